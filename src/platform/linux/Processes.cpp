#include "platform/Processes.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Paths.h"
#include "platform/linux/Fd.h"
#include "platform/linux/GObjectPtr.h"

namespace quorvane::platform {

namespace {

// A descriptor that refers to one process for as long as it is open (not ok when
// the process is gone, errno telling why).
Fd ProcessHandle(int pid) {
  if (pid <= 0) {
    errno = ESRCH;
    return Fd();
  }
  return Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  if (commandLine.find_first_not_of(" \t\r\n") == std::string::npos) return words;
  gchar** argv = nullptr;
  GError* error = nullptr;
  if (!g_shell_parse_argv(commandLine.c_str(), nullptr, &argv, &error)) {
    std::string message = error ? error->message : "The command line cannot be read";
    g_clear_error(&error);
    throw SystemError(EINVAL, message);
  }
  for (gchar** p = argv; *p; ++p) words.emplace_back(*p);
  g_strfreev(argv);
  return words;
}

void Ignore(GPid, gint, gpointer) {}

}  // namespace

SystemError::SystemError(int code) : SystemError(code, std::strerror(code)) {}

int NiceValue(ProcessPriority priority) {
  switch (priority) {
    case ProcessPriority::Idle: return 19;
    case ProcessPriority::High: return -10;
    case ProcessPriority::RealTime: return -20;
    case ProcessPriority::Normal: break;
  }
  return 0;
}

int StartChild(const ChildStart& start) {
  std::vector<std::string> words = SplitCommandLine(start.commandLine);
  std::string program = Trimmed(start.application);
  if (!program.empty()) {
    program = NativePath(program);
    if (words.empty()) words.push_back(program);
  } else if (!words.empty()) {
    program = words.front();
  } else {
    throw SystemError(EINVAL, "There is no program to start");
  }
  std::string folder = Trimmed(start.workingFolder);
  if (!folder.empty()) folder = NativePath(folder);
  // A relative program path names a file of the projector's folder, not the child's.
  if (program.find('/') != std::string::npos && program.front() != '/') program = AbsolutePath(program);

  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const bool searchPath = program.find('/') == std::string::npos;
  const int nice = NiceValue(start.priority);

  // The child reports a failed start through this pipe (its error number); a
  // successful exec closes it unread.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw SystemError(errno);
  pid_t pid = ::fork();
  if (pid < 0) {
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw SystemError(error);
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    int error = 0;
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) error = errno;
    // Best effort: without the privilege a raised priority stays normal.
    if (error == 0) ::setpriority(PRIO_PROCESS, 0, nice);
    if (error == 0) {
      searchPath ? ::execvp(program.c_str(), argv.data()) : ::execv(program.c_str(), argv.data());
      error = errno;
    }
    ssize_t written = ::write(report[1], &error, sizeof error);
    (void)written;
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    ::waitpid(pid, nullptr, 0);
    throw SystemError(error);
  }
  // GLib reaps the child when it ends, so an ended child leaves no zombie behind.
  g_child_watch_add(pid, Ignore, nullptr);
  return pid;
}

std::optional<int> ProcessNice(int pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The second field (the command name) may hold blanks; count from its ")".
  size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int n = 3; n <= 19 && fields >> field; ++n) {
    if (n == 19) return std::stoi(field);
  }
  return std::nullopt;
}

namespace {

// A program file a double-click would run: executable by us and a binary or a
// script by its content (a document that merely has the execute bit is opened).
bool IsProgramFile(const std::string& path) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) || ::access(path.c_str(), X_OK) != 0) return false;
  gboolean uncertain = FALSE;
  std::vector<char> head(4096);
  FILE* file = std::fopen(path.c_str(), "rb");
  size_t n = file ? std::fread(head.data(), 1, head.size(), file) : 0;
  if (file) std::fclose(file);
  char* type = g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(head.data()), n, &uncertain);
  bool program = false;
  for (const char* kind : {"application/x-executable", "application/x-sharedlib", "application/x-shellscript"}) {
    program = program || g_content_type_is_a(type, kind);
  }
  g_free(type);
  return program;
}

}  // namespace

void OpenWithDesktop(const std::string& target) {
  if (target.empty()) return;
  if (g_uri_peek_scheme(target.c_str()) && target.size() > 2 && target[1] != ':') {
    // An address: http://..., mailto:..., file://...
    g_app_info_launch_default_for_uri(target.c_str(), nullptr, nullptr);
    return;
  }
  std::string path = AbsolutePath(NativePath(target));
  // A bare program name that names no file here is looked up in PATH, as the
  // Windows shell finds "calc".
  if (target.find_first_of("/\\") == std::string::npos && !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    if (char* found = g_find_program_in_path(target.c_str())) {
      path = found;
      g_free(found);
    }
  }
  if (IsProgramFile(path)) {
    try {
      StartChild({path, {}, {}, ProcessPriority::Normal});
    } catch (const SystemError&) {
      // Nothing is reported, as for any other target.
    }
    return;
  }
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  char* uri = g_file_get_uri(file.get());
  g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
}

void TerminateProcess(int pid) {
  Fd process = ProcessHandle(pid);
  if (process.get() < 0) throw SystemError(errno);
  if (::syscall(SYS_pidfd_send_signal, process.get(), SIGKILL, nullptr, 0) != 0) throw SystemError(errno);
}

bool ProcessReachable(int pid) {
  Fd process = ProcessHandle(pid);
  return process.get() >= 0 && ::syscall(SYS_pidfd_send_signal, process.get(), 0, nullptr, 0) == 0;
}

bool WaitForProcessEnd(int pid, int ms) {
  Fd process = ProcessHandle(pid);
  if (process.get() < 0) return true;
  pollfd p{process.get(), POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, ms < 0 ? 0 : ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

}  // namespace quorvane::platform
