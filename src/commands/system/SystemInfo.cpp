// System information and power: ending the session, facts about the machine and
// the screen's display modes.

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/SessionControl.h"
#include "commands/ShellState.h"
#include "platform/Desktop.h"
#include "platform/MachineInfo.h"
#include "platform/Paths.h"
#include "platform/Power.h"
#include "platform/Services.h"
#include "platform/System.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;
using platform::DisplayMode;
using platform::PowerAction;

// The six session commands: the close decision is detached first, so that the
// window closes without its checks when the session ends; "ask" asks first, and
// Cancel attaches it again.
void EndSession(Context& c, Args& a, PowerAction action) {
  // Argument 1 is the mode ("ask" or anything else), argument 2 the question shown when asking.
  std::string mode = a.value(1);
  std::string question = a.value(2);
  // closeByKey stays false while the dialog is up and after a cancel; it is set true only just
  // before the request.
  c.state.closeByKey = false;
  c.state.closeDecisionDetached = true;
  if (mode == "ask") {
    platform::Answer answer = c.platform.dialogs->MessageBox(platform::DialogKind::Information, c.session.Title(),
                                                             question, platform::Buttons::OkCancel);
    // Any answer but Ok, including a dismissed dialog, cancels, leaving closeByKey false.
    if (answer != platform::Answer::Ok) {
      c.state.closeDecisionDetached = false;
      return;
    }
  }
  c.state.closeByKey = true;
  // The flags are already set when the request goes out, so a window close it causes sees them.
  c.platform.power->Request(action);
}

// The six commands differ only in the action passed on.
void PowerOff(Context& c, Args& a) { EndSession(c, a, PowerAction::PowerOff); }
void Shutdown(Context& c, Args& a) { EndSession(c, a, PowerAction::Shutdown); }
void Restart(Context& c, Args& a) { EndSession(c, a, PowerAction::Reboot); }
void LogOff(Context& c, Args& a) { EndSession(c, a, PowerAction::LogOff); }
void Suspend(Context& c, Args& a) { EndSession(c, a, PowerAction::Suspend); }
void Hibernate(Context& c, Args& a) { EndSession(c, a, PowerAction::Hibernate); }

void GetCpuSpeed(Context& c, Args& a) {
  std::string variable = a.result(1);
  // The speed is stored as decimal text in MHz.
  c.movie.SetVariable(variable, std::to_string(platform::CpuSpeedMhz()));
}

void GetRamSize(Context& c, Args& a) {
  // Physical memory in KiB, as decimal text.
  c.movie.SetVariable(a.result(1), std::to_string(platform::PhysicalMemoryKiB()));
}

void HdSerial(Context& c, Args& a) {
  // Serial text of the volume at drive C's root, whatever the platform maps that to.
  c.movie.SetVariable(a.result(1), platform::VolumeSerialText(platform::DriveRoot('C')));
}

// Always the fixed text "other".
void GetOsVersion(Context& c, Args& a) { c.movie.SetVariable(a.result(1), "other"); }

void GetLocalTime(Context& c, Args& a) { c.movie.SetVariable(a.result(1), platform::LocalTimeText()); }

void GetResolution(Context& c, Args& a) {
  std::string width = a.result(1);
  std::string height = a.result(2);
  std::string depth = a.result(3);
  DisplayMode mode = c.platform.desktop->CurrentMode();
  c.movie.SetVariable(width, std::to_string(mode.width));
  c.movie.SetVariable(height, std::to_string(mode.height));
  // When the third result names the same variable as the second, the height is kept and no depth
  // is written.
  if (depth != height) c.movie.SetVariable(depth, std::to_string(mode.depth));
}

void SetResolution(Context& c, Args& a) {
  // Width and height are parsed leniently, unlike SetDxRes, which parses strictly.
  int width = a.lenientInt(1);
  int height = a.lenientInt(2);
  std::string variable = a.result(3);
  bool changed = c.platform.desktop->SetScreenSize(width, height);
  // The result is the text "true" or "false"; the depth is never changed here.
  c.movie.SetVariable(variable, changed ? "true" : "false");
}

// "WIDTHxHEIGHT:COLOURS" for every mode (COLOURS = 2 ^ depth), in text order,
// repeated modes kept, joined with ",".
void GetDisplayModes(Context& c, Args& a) {
  std::string variable = a.result(1);
  std::vector<std::string> texts;
  for (const DisplayMode& m : c.platform.desktop->Modes()) {
    // Depths outside 0..63 give 0 instead of an undefined shift; depth 24 gives
    // "1024x768:16777216".
    unsigned long long colours = m.depth >= 0 && m.depth < 64 ? 1ULL << m.depth : 0;
    texts.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + ":" + std::to_string(colours));
  }
  // The sort compares bytes, so "1024x768:…" comes before "640x480:…" because '1' < '6'.
  std::sort(texts.begin(), texts.end());  // digits, "x" and ":" only: no case to fold
  std::string list;
  // A comma goes before every entry but the first; no modes give an empty string.
  for (const std::string& t : texts) list += (list.empty() ? "" : ",") + t;
  c.movie.SetVariable(variable, list);
}

// The full-screen mode switch: the screen takes a mode it offers at the current
// depth (an X server cannot change its depth while it runs) and the window covers it.
void SetDxRes(Context& c, Args& a) {
  // All three arguments are parsed before anything changes, so a bad number throws with the screen
  // untouched.
  int bits = a.strictInt(3);
  int width = a.strictInt(1);
  int height = a.strictInt(2);
  platform::Desktop& desktop = *c.platform.desktop;
  DisplayMode wanted{width, height, bits};
  std::vector<DisplayMode> modes = desktop.Modes();
  // The mode must match width, height and depth exactly among the modes offered.
  bool offered = std::find(modes.begin(), modes.end(), wanted) != modes.end();
  DisplayMode current = desktop.CurrentMode();
  // The size is switched only when it differs from the current one; a matching depth and size need
  // no call.
  if (!offered || bits != current.depth ||
      ((current.width != width || current.height != height) && !desktop.SetScreenSize(width, height))) {
    throw CommandError("Display mode cannot be changed (" + std::to_string(width) + "x" + std::to_string(height) +
                       " " + std::to_string(bits) + "bit)");
  }
  platform::MainWindow& window = *c.platform.window;
  // After the switch the window loses its decoration and covers the screen from the origin at the
  // new size.
  window.SetDecorated(false);
  window.SetBounds({0, 0, width, height});
  window.Present();
}

void UnsetDxRes(Context&, Args&) {}

// Command names are lower case, each mapped to its handler.
constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.poweroff", PowerOff},
    {"quorvane.shutdown", Shutdown},
    {"quorvane.restart", Restart},
    {"quorvane.logoff", LogOff},
    {"quorvane.suspend", Suspend},
    {"quorvane.hibernate", Hibernate},
    {"quorvane.getcpuspeed", GetCpuSpeed},
    {"quorvane.getramsize", GetRamSize},
    {"quorvane.hdserial", HdSerial},
    {"quorvane.getosversion", GetOsVersion},
    {"quorvane.getlocaltime", GetLocalTime},
    {"quorvane.getresolution", GetResolution},
    {"quorvane.setresolution", SetResolution},
    {"quorvane.getdisplaymodes", GetDisplayModes},
    {"quorvane.setdxres", SetDxRes},
    {"quorvane.unsetdxres", UnsetDxRes},
};

}  // namespace

// A span over the static table, valid for the whole run.
std::span<const bridge::CommandDef> SystemInfoCommands() { return kCommands; }

}  // namespace quorvane::commands
