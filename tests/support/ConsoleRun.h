#pragma once
#include <map>
#include <string>
#include <vector>

namespace quorvane::testing {

struct ConsoleResult {
  int status = -1;
  std::string out;                 // standard output
  std::string err;                 // standard error
  std::vector<std::string> lines;  // standard output split at "\n"
  // The last value written to a variable ("NAME=VALUE" lines), if any.
  std::map<std::string, std::string> variables;
  bool Has(const std::string& line) const;
  // The non-empty lines after start-up: without the "qvn_" start-up variables and
  // the "!prop" lines of the movie's properties.
  std::vector<std::string> Events() const;
  // True when an "!error" line mentions the text.
  bool HasErrorWith(const std::string& text) const;
};

// Runs any program with arguments, input, extra environment and working folder.
ConsoleResult RunFile(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = {}, const std::vector<std::string>& env = {},
                      const std::string& cwd = {});

// Runs the built program with arguments and script on standard input.
// env: extra "NAME=VALUE" settings for the child; cwd: its working folder (empty: ours).
ConsoleResult RunProgram(const std::vector<std::string>& args, const std::string& input = {},
                         const std::vector<std::string>& env = {}, const std::string& cwd = {});

// quorvane console ARGS with script on standard input.
ConsoleResult RunConsole(const std::string& script, const std::vector<std::string>& args = {},
                         const std::vector<std::string>& env = {}, const std::string& cwd = {});

// RunProgram in a child process that may write no file larger than limit bytes
// (RLIMIT_FSIZE), with SIGXFSZ ignored so that a write beyond the limit fails (EFBIG)
// instead of ending the program. The input is written beforehand and the output
// comes through a pipe, so neither meets the limit.
ConsoleResult RunProgramWithFileSizeLimit(const std::vector<std::string>& args, const std::string& input,
                                          unsigned long limit, const std::vector<std::string>& env = {},
                                          const std::string& cwd = {});

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The run's own temporary folder inside a shared one given as TMPDIR:
// SHARED + "/quorvane-UID".
std::string OwnTempFolder(const std::string& shared);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

}  // namespace quorvane::testing
