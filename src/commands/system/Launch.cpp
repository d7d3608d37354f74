// Program launching: opening a document the way a double-click would, starting a
// child process with its window settings and priority, and stopping it again.

#include <string>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "platform/Desktop.h"
#include "platform/Processes.h"
#include "platform/Services.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;
using platform::ProcessPriority;
using platform::ShowState;
using platform::SystemError;

// What the launcher keeps between commands. The priority and show state change only
// when a start names one of "1" to "4"; the last id stays after the child ends.
struct Launcher {
  platform::ChildStart start;
  platform::ChildWindowHints window;
  int lastId = 0;
  bool started = false;
};

Launcher& TheLauncher() {
  static Launcher launcher;
  return launcher;
}

// "System Error.  Code: N." and the system's own message on the next line.
CommandError SystemErrorText(const SystemError& e) {
  return CommandError("System Error.  Code: " + std::to_string(e.code()) + ".\n" + e.what());
}

// "1" to "4" as an index 0 to 3; -1 for any other text.
int ChoiceOfFour(const std::string& text) {
  return text.size() == 1 && text[0] >= '1' && text[0] <= '4' ? text[0] - '1' : -1;
}

void Exec(Context&, Args& a) { platform::OpenWithDesktop(a.value(1)); }

void ExecAdv(Context& c, Args& a) {
  Launcher& launcher = TheLauncher();
  std::string title = a.value(1);
  int top = a.strictInt(2);
  int left = a.strictInt(3);
  int height = a.strictInt(4);
  int width = a.strictInt(5);
  std::string application = a.value(6);
  std::string commandLine = a.value(7);
  std::string folder = a.value(8);
  std::string priority = a.value(9);
  std::string show = a.value(10);

  launcher.window.title = title;
  launcher.window.top = top;
  launcher.window.left = left;
  launcher.window.height = height;
  launcher.window.width = width;
  launcher.start.application = application;
  launcher.start.commandLine = commandLine;
  launcher.start.workingFolder = folder;
  static constexpr ProcessPriority kPriorities[] = {ProcessPriority::Idle, ProcessPriority::Normal,
                                                    ProcessPriority::High, ProcessPriority::RealTime};
  if (int n = ChoiceOfFour(priority); n >= 0) launcher.start.priority = kPriorities[n];
  static constexpr ShowState kShowStates[] = {ShowState::Hidden, ShowState::Minimized, ShowState::Maximized,
                                              ShowState::Normal};
  if (int n = ChoiceOfFour(show); n >= 0) launcher.window.show = kShowStates[n];

  launcher.lastId = 0;
  try {
    launcher.lastId = platform::StartChild(launcher.start);
  } catch (const SystemError& e) {
    launcher.started = false;
    throw SystemErrorText(e);
  }
  launcher.started = true;
  c.platform.desktop->ArrangeChildWindow(launcher.lastId, launcher.window);
}

void ExecAdvLastId(Context& c, Args& a) {
  c.movie.SetVariable(a.result(1), std::to_string(TheLauncher().lastId));
}

const Launcher& RunningLauncher() {
  const Launcher& launcher = TheLauncher();
  if (!launcher.started) throw CommandError("Process is not running");
  return launcher;
}

void ExecAdvClose(Context&, Args&) {
  const Launcher& launcher = RunningLauncher();
  try {
    platform::TerminateProcess(launcher.lastId);
  } catch (const SystemError& e) {
    throw SystemErrorText(e);
  }
}

void ExecAdvKill(Context& c, Args&) {
  c.platform.desktop->CloseWindowsOfProcess(RunningLauncher().lastId);
}

// Closes the process's windows, waits up to the time-out for it to end, then ends
// it. The projector itself, an id that names no process of ours and ids below 1
// (process groups) are left alone.
void ExecAdvKillById(Context& c, Args& a) {
  int pid = a.strictInt(1);
  int timeout = a.strictInt(2);
  if (pid <= 0 || pid == platform::CurrentProcessId() || !platform::ProcessReachable(pid)) return;
  c.platform.desktop->CloseWindowsOfProcess(pid);
  if (platform::WaitForProcessEnd(pid, timeout)) return;
  try {
    platform::TerminateProcess(pid);
  } catch (const SystemError&) {
    // It ended meanwhile, or is not ours to end: nothing is reported.
  }
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.exec", Exec},
    {"quorvane.exec_adv", ExecAdv},
    {"quorvane.exec_adv_lastid", ExecAdvLastId},
    {"quorvane.exec_adv_close", ExecAdvClose},
    {"quorvane.exec_adv_kill", ExecAdvKill},
    {"quorvane.exec_adv_killbyid", ExecAdvKillById},
};

}  // namespace

std::span<const bridge::CommandDef> LaunchCommands() { return kCommands; }

}  // namespace quorvane::commands
