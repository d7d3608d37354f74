#pragma once
// Helpers of the file and text file tests: console runs with a clean environment
// of folders, literal arguments and the console's escaped values.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ConsoleRun.h"

namespace quorvane::testing::files {

namespace fs = std::filesystem;

// A console value with its escapes (\\, \r, \n, \t) undone.
inline std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[++i];
      out += n == 'r' ? '\r' : n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A literal argument: the text in double quotes.
inline std::string Lit(const std::string& text) { return "\"" + text + "\""; }

// The value last written to a variable, unescaped; "<unset>" when never written.
inline std::string Var(const ConsoleResult& r, const std::string& name) {
  auto it = r.variables.find(name);
  return it == r.variables.end() ? std::string("<unset>") : Unescape(it->second);
}

// Lines of the result that report dialogs or errors.
inline std::vector<std::string> Boxes(const ConsoleResult& r) {
  std::vector<std::string> boxes;
  for (const std::string& l : r.lines) {
    if (l.starts_with("!error") || l.starts_with("!dialog")) boxes.push_back(Unescape(l));
  }
  return boxes;
}

// Names of a folder in the order the file system lists them.
inline std::vector<std::string> ListedNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// True when the run reported an error whose box holds this text.
inline bool HasErrorText(const ConsoleResult& r, const std::string& text) {
  for (const std::string& b : Boxes(r)) {
    if (b.starts_with("!error") && b.find(text) != std::string::npos) return true;
  }
  return false;
}

// True when the run reported the command error with this message.
inline bool HasError(const ConsoleResult& r, const std::string& message) {
  return HasErrorText(r, "following error: " + message + "\r");
}

// The same for a command that reads no arguments (saveutf8): its errors say so.
inline bool HasErrorWithoutArguments(const ConsoleResult& r, const std::string& message) {
  return HasErrorText(r, "QVN error: " + message + " (No arguments given.)\r");
}

// RunIn in a child process that may write no file larger than limit bytes (see
// RunProgramWithFileSizeLimit).
inline ConsoleResult RunInWithFileSizeLimit(const TempDir& dir, const std::string& script, unsigned long limit) {
  fs::create_directories(dir.path() + "/tmp");
  return RunProgramWithFileSizeLimit({"console"}, script, limit,
                                     {"HOME=" + dir.path(), "TMPDIR=" + dir.path() + "/tmp"}, dir.path());
}

inline void MakeFile(const std::string& path, const std::string& text = "x") {
  fs::create_directories(fs::path(path).parent_path());
  WriteText(path, text);
}

// The run's own temporary folder inside the test's "shared" folder, reached as "tmp".
inline void PrepareTempFolder(const TempDir& dir) {
  const std::string own = OwnTempFolder(dir.path() + "/shared");
  if (fs::exists(fs::symlink_status(dir.path() + "/tmp"))) return;
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all);
  fs::create_directory_symlink(own, dir.path() + "/tmp");
}

// A console run inside folder with the user folders and the temporary folder kept
// inside the test's own folder: the shared one is "shared", the run's own folder in
// it is reached as "tmp" (a link the test makes for its own reading and writing).
inline ConsoleResult RunIn(const TempDir& dir, const std::string& script,
                           const std::vector<std::string>& env = {},
                           const std::vector<std::string>& args = {}) {
  std::vector<std::string> all = {
      "HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path() + "/.config",
      "XDG_DATA_HOME=" + dir.path() + "/.local/share", "GSETTINGS_BACKEND=keyfile",
      "TMPDIR=" + dir.path() + "/shared"};
  PrepareTempFolder(dir);
  all.insert(all.end(), env.begin(), env.end());  // later settings win
  return RunConsole(script, args, all, dir.path());
}

}  // namespace quorvane::testing::files
