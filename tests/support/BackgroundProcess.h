// Peers that tests start and stop themselves: any program run in the background
// (stopped by its own process id when the object goes), and a private D-Bus bus.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/ConsoleRun.h"

namespace quorvane::testing {

// Starts argv[0] (looked up on PATH) with this process's environment plus env
// ("NAME=value" entries, later ones winning), standard input from /dev/null and
// standard output to stdoutFd, or to the file stdoutPath when stdoutFd is -1. With
// ownGroup it leads a process group of its own, so StopProcess ends its children
// too. The process id, or -1 when it cannot start.
pid_t SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdoutFd,
                   const std::string& stdoutPath = "", bool ownGroup = false);

// Ends a process SpawnProcess started (its group when ownGroup): SIGTERM, then
// SIGKILL after ms, and reaps it.
void StopProcess(pid_t pid, bool ownGroup, int ms = 3000);

// A program running in the background while the object lives; its standard output
// goes to a file the test may read. Ends it (SIGTERM, then SIGKILL) and reaps it.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  int pid() const { return pid_; }
  // What the program wrote to standard output so far.
  std::string Output() const { return ReadText(output_); }
  bool Running() const;

 private:
  TempDir dir_;
  std::string output_;
  int pid_ = -1;
};

// Calls check every 20 ms until it is true or ms pass; its last answer.
bool WaitUntil(const std::function<bool()>& check, int ms = 10000);

// A D-Bus daemon of the test's own on a Unix socket in a temporary folder.
class PrivateBus {
 public:
  PrivateBus();
  const std::string& address() const { return address_; }
  // True once a connection owns the name on this bus (waits up to ms).
  bool WaitForName(const std::string& name, int ms = 10000) const;

 private:
  TempDir dir_;
  std::string address_;
  BackgroundProcess daemon_;
};

}  // namespace quorvane::testing
