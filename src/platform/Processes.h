// Starting, watching and stopping other programs, and opening documents with the
// desktop's default application.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvane::platform {

// A failure the operating system reported: its error number and its own message.
class SystemError : public std::runtime_error {
 public:
  SystemError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  explicit SystemError(int code);  // the message of the error number
  int code() const { return code_; }

 private:
  int code_;
};

// Priority classes, started as nice values: idle 19, normal 0, high -10,
// real-time -20 (a value the system refuses leaves the child at normal priority).
enum class ProcessPriority { Idle, Normal, High, RealTime };
int NiceValue(ProcessPriority priority);

enum class ShowState { Hidden, Minimized, Maximized, Normal };

// What a child is started with.
struct ChildStart {
  std::string application;    // program file; empty: the first word of the command line
  std::string commandLine;    // split like a shell would; the child's whole argument list
  std::string workingFolder;  // empty: the projector's current folder
  ProcessPriority priority = ProcessPriority::Normal;
};

// Starts a child (fork and exec; its nice value is set before the exec) and returns
// its process id at once; nothing waits for it (it is reaped in the background when
// it ends). Throws SystemError when it cannot start:
// a program that does not exist, a folder that cannot be entered, a command line
// that does not parse, nothing to start.
int StartChild(const ChildStart& start);

// The niceness a process runs at, or nullopt when it is gone.
std::optional<int> ProcessNice(int pid);

// Opens a file, folder or address with the desktop's default application, as a
// double-click would; a program file (or a bare program name found in PATH) is
// started. Reports nothing.
void OpenWithDesktop(const std::string& target);

// Ends the process at once (SIGKILL). Throws SystemError when it cannot be reached
// (it has ended, or it belongs to someone else).
void TerminateProcess(int pid);

// True when a process with this id exists and may be signalled by us.
bool ProcessReachable(int pid);

// Waits up to ms milliseconds for the process to end; true when it has ended.
bool WaitForProcessEnd(int pid, int ms);

int CurrentProcessId();

}  // namespace quorvane::platform
