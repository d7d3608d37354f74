/*
 * Runs the built program, or any program, as a child that reads its input from a temporary file.
 * Its output is captured and parsed by ResultOf into lines and NAME=VALUE variables. RunFile
 * builds a shell command with every word single-quoted. RunProgramWithFileSizeLimit forks directly
 * so the child can lower RLIMIT_FSIZE and ignore SIGXFSZ before exec. RunConsole and RunProgram
 * only prepend "console" and the binary path.
 */
#include "support/ConsoleRun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::testing {

namespace {

// The result of a finished run: its wait status and what it wrote.
ConsoleResult ResultOf(int raw, std::string out, std::string err) {
  ConsoleResult r;
  // A child ended by a signal gets status -1 instead of an exit code.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = std::move(out);
  r.err = std::move(err);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    r.lines.push_back(line);
    // Lines starting with "!" are events, never variables. The split is at the first "=", so
    // "a=b=c" sets a to "b=c", and a later assignment to the same name overwrites an earlier one.
    if (!line.empty() && line[0] != '!') {
      size_t eq = line.find('=');
      if (eq != std::string::npos) r.variables[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return r;
}

// Each embedded quote becomes '\'' (close the quote, an escaped quote, reopen), so it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

}  // namespace

bool ConsoleResult::Has(const std::string& line) const {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

std::vector<std::string> ConsoleResult::Events() const {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    // Empty lines are dropped here too, along with the start-up and property lines.
    if (!l.empty() && l.rfind("qvn_", 0) != 0 && l.rfind("!prop ", 0) != 0) out.push_back(l);
  }
  return out;
}

bool ConsoleResult::HasErrorWith(const std::string& text) const {
  for (const std::string& l : lines) {
    if (l.rfind("!error ", 0) == 0 && l.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened yields an empty string, not an error.
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvn-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real folder path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

ConsoleResult RunProgram(const std::vector<std::string>& args, const std::string& input,
                         const std::vector<std::string>& env, const std::string& cwd) {
  return RunFile(QUORVANE_BINARY, args, input, env, cwd);
}

ConsoleResult RunFile(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::vector<std::string>& env,
                      const std::string& cwd) {
  TempDir io;
  WriteText(io / "in", input);
  std::string cmd;
  if (!cwd.empty()) cmd += "cd " + Quote(cwd) + " && ";
  if (!env.empty()) {
    // env runs the program with these settings added to the inherited environment; with no
    // settings the prefix is left out.
    cmd += "env";
    for (const std::string& e : env) cmd += " " + Quote(e);
    cmd += " ";
  }
  cmd += Quote(program);
  for (const std::string& a : args) cmd += " " + Quote(a);
  // std::system waits for the child, so the out and err files are complete before ReadText reads
  // them and io is removed.
  cmd += " <" + Quote(io / "in") + " >" + Quote(io / "out") + " 2>" + Quote(io / "err");
  int raw = std::system(cmd.c_str());
  return ResultOf(raw, ReadText(io / "out"), ReadText(io / "err"));
}


ConsoleResult RunProgramWithFileSizeLimit(const std::vector<std::string>& args, const std::string& input,
                                          unsigned long limit, const std::vector<std::string>& env,
                                          const std::string& cwd) {
  std::vector<const char*> argv{QUORVANE_BINARY};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  TempDir io;
  WriteText(io / "in", input);
  int output[2];
  if (::pipe(output) != 0) throw std::runtime_error("pipe failed");
  pid_t child = ::fork();
  if (child == 0) {
    int in = ::open((io / "in").c_str(), O_RDONLY);
    int err = ::open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Setup failures exit with 126 and a failed execv with 127, which ResultOf reports as the
    // status.
    if (in < 0 || err < 0 || (!cwd.empty() && ::chdir(cwd.c_str()) != 0)) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(output[1], 1);
    ::dup2(err, 2);
    ::close(output[0]);
    // putenv keeps the pointer itself; the strings stay alive in this child's copy of env until
    // execv copies the environment.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit fileSize {};
    ::getrlimit(RLIMIT_FSIZE, &fileSize);
    // Only the soft limit changes. If limit is above the hard limit, setrlimit fails and the child
    // exits with 126.
    fileSize.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(126);
    ::execv(QUORVANE_BINARY, const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  ::close(output[1]);
  std::string out;
  char buf[4096];
  // Reads to end of file (0), retrying after EINTR. Draining the pipe before waitpid keeps a child
  // with a lot of output from blocking on a full pipe.
  for (ssize_t n; (n = ::read(output[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(output[0]);
  // The child is reaped only after its output is drained.
  int raw = 0;
  ::waitpid(child, &raw, 0);
  return ResultOf(raw, std::move(out), ReadText(io / "err"));
}

ConsoleResult RunConsole(const std::string& script, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd) {
  std::vector<std::string> all{"console"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(all, script, env, cwd);
}

std::string OwnTempFolder(const std::string& shared) {
  // For example, "/tmp" with effective uid 1000 gives "/tmp/quorvane-1000".
  return shared + "/quorvane-" + std::to_string(::geteuid());
}

}  // namespace quorvane::testing
