/*
 * Starts helper programs with posix_spawnp and ends them by signalling and reaping them.
 * BackgroundProcess ties a spawned program to an object's lifetime, with its standard output in a
 * file inside its own TempDir. PrivateBus builds on it to run a dbus-daemon on a socket in its
 * folder, and polls through WaitUntil. Members are initialised in declaration order, so dir_ must
 * come before output_, address_ and daemon_, which are built from it.
 */
#include "support/BackgroundProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quorvane::testing {

pid_t SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdoutFd,
                   const std::string& stdoutPath, bool ownGroup) {
  if (argv.empty()) return -1;
  std::vector<std::string> environment;
  // The strings live in environment and words until posix_spawnp returns, so the char* arrays
  // pointing into them stay valid. argv is copied because data() on a const string gives const
  // char*.
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  for (const std::string& setting : env) environment.push_back(setting);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input from /dev/null means the child never waits on the test's own input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (ownGroup) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // A process group of 0 makes a new group whose id is the child's pid, which is why StopProcess
    // can signal -pid.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid = -1;
  // posix_spawnp returns an error number instead of failing through pid, so pid is reset to -1
  // explicitly.
  if (posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

void StopProcess(pid_t pid, bool ownGroup, int ms) {
  if (pid <= 0) return;
  const pid_t target = ownGroup ? -pid : pid;
  ::kill(target, SIGTERM);
  // The WNOHANG poll also reaps the child once it exits. Only when ms pass without that does it
  // send SIGKILL and block in waitpid.
  if (!WaitUntil([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, ms)) {
    ::kill(target, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : output_(dir_ / "stdout") {
  pid_ = SpawnProcess(argv, env, -1, output_);
  if (pid_ < 0) throw std::runtime_error("cannot start " + (argv.empty() ? std::string("nothing") : argv[0]));
}

BackgroundProcess::~BackgroundProcess() { StopProcess(pid_, false); }

// Signal 0 only tests that the pid exists. An exited child that has not been reaped yet still
// counts as running until the destructor's waitpid.
bool BackgroundProcess::Running() const { return ::kill(pid_, 0) == 0; }

bool WaitUntil(const std::function<bool()>& check, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!check()) {
    // At the deadline it checks once more, so a condition that became true during the last sleep
    // still counts.
    if (std::chrono::steady_clock::now() >= end) return check();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

PrivateBus::PrivateBus()
    : address_("unix:path=" + dir_ / "bus.sock"),
      daemon_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_}) {
  // The result is ignored: the constructor returns after the default 10 s even if the socket never
  // appears.
  WaitUntil([this] { return access((dir_ / "bus.sock").c_str(), F_OK) == 0; });
}

bool PrivateBus::WaitForName(const std::string& name, int ms) const {
  std::string command = "dbus-send --bus=" + address_ +
                        " --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                        "org.freedesktop.DBus.NameHasOwner string:" + name + " 2>/dev/null | grep -q 'boolean true'";
  // grep -q makes the shell exit with 0 only when the reply contains "boolean true". A missing
  // name, or a bus that is not up yet, keeps WaitUntil polling.
  return WaitUntil([&] { return std::system(command.c_str()) == 0; }, ms);
}

}  // namespace quorvane::testing
