// System information and session commands through the console (headless: the
// session end is recorded, the screen is the virtual one), and the logind client
// against a logind stand-in on a private bus.

#include <gtest/gtest.h>
#include <sys/sysinfo.h>

#include <regex>

#include "platform/linux/LogindPower.h"
#include "registry/RegistryHelpers.h"
#include "support/BackgroundProcess.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

using Lines = std::vector<std::string>;

// Five calls per command with two queued answers: the first "ask" takes OK and the second takes
// Cancel. Cancel drops that power request. "noask", the empty string and uppercase "ASK" all skip
// the dialog and still request the action. That gives four power lines and two dialogs per
// command.
TEST(SessionEnd, EachCommandAsksWhenToldAndRequestsItsAction) {
  struct Case {
    std::string command, action;
  };
  // Only "restart" requests an action under another name ("reboot"). Every other command requests
  // its own name.
  const Case cases[] = {{"poweroff", "poweroff"}, {"shutdown", "shutdown"},   {"restart", "reboot"},
                        {"logoff", "logoff"},     {"suspend", "suspend"},     {"hibernate", "hibernate"}};
  for (const Case& c : cases) {
    // The "--answer" values are taken in order, one per dialog shown. The two "ask" lines
    // therefore get "ok" and "cancel" in that order.
    ConsoleResult r = RunConsole("quorvane." + c.command + " \"ask\",\"Really?\"\n" +  // OK
                                     "quorvane." + c.command + " \"ask\",\"Again?\"\n" +  // Cancel
                                     "quorvane." + c.command + " \"noask\",\"unused\"\n" +
                                     "quorvane." + c.command + " \"\",\"\"\n" +
                                     "quorvane." + c.command + " \"ASK\",\"not asked\"\n",
                                 {"--answer", "ok", "--answer", "cancel"});
    EXPECT_EQ(EventLines(r), (Lines{"!dialog information Really?", "!power " + c.action,
                                    "!dialog information Again?", "!power " + c.action, "!power " + c.action,
                                    "!power " + c.action}))
        << c.command;
  }
}

// Covers what quorvane.exit does after a shutdown request.
TEST(SessionEnd, CloseDecisionIsDetachedUnlessCancelled) {
  // Attached, the exit handler label is where a close goes; detached, the window
  // closes without it.
  ConsoleResult cancelled = RunConsole(
      "quorvane.setexithandler \"bye\"\nquorvane.shutdown \"ask\",\"Sure?\"\nquorvane.exit\n", {"--answer", "cancel"});
  // After a cancelled shutdown the exit handler still applies, so quorvane.exit jumps to "bye".
  EXPECT_EQ(EventLines(cancelled), (Lines{"!dialog information Sure?", "!goto bye"}));
  // The ":get after" line checks that nothing runs once the window has closed.
  ConsoleResult detached = RunConsole(
      "quorvane.setexithandler \"bye\"\nquorvane.shutdown \"noask\",\"\"\nquorvane.exit\n:get after\n");
  // After a shutdown without asking, exit no longer goes to "bye". The power request is the only
  // event, and nothing after the exit adds a line.
  EXPECT_EQ(EventLines(detached), (Lines{"!power shutdown"}));
  EXPECT_EQ(detached.status, 0);
}

TEST(SessionEnd, LogindReceivesEachActionWithoutInteraction) {
  PrivateBus bus;
  TempDir dir;
  BackgroundProcess logind({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind", "-l",
                            dir / "calls.log"},
                           {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()});
  ASSERT_TRUE(bus.WaitForName("org.freedesktop.login1"));
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  ::setenv("XDG_SESSION_ID", "c7", 1);
  auto power = platform::MakeLogindPower();
  using platform::PowerAction;
  // All six actions are requested in order. The expected calls below follow that order.
  for (PowerAction a : {PowerAction::PowerOff, PowerAction::Shutdown, PowerAction::Reboot, PowerAction::Suspend,
                        PowerAction::Hibernate, PowerAction::LogOff}) {
    power->Request(a);
  }
  std::vector<std::string> calls;
  // Keeps the method name and its arguments and drops the leading numeric field. For example,
  // "12.5 Reboot False" yields "Reboot False".
  std::regex call(R"(^[0-9.]+ (\w+ .*)$)");
  std::istringstream log(ReadText(dir / "calls.log"));
  for (std::string line; std::getline(log, line);) {
    std::smatch m;
    if (std::regex_match(line, m, call)) calls.push_back(m[1]);
  }
  // PowerOff and Shutdown both become PowerOff. Each power call carries False, and LogOff becomes
  // TerminateSession for session "c7".
  EXPECT_EQ(calls, (Lines{"PowerOff False", "PowerOff False", "Reboot False", "Suspend False", "Hibernate False",
                          "TerminateSession \"c7\""}));
}

TEST(SystemInfo, MachineFacts) {
  // LC_ALL=C and TZ=UTC fix the locale and zone for the values read back.
  ConsoleResult r = RunConsole(
      "quorvane.getcpuspeed mhz\n"
      "quorvane.getramsize ram\n"
      "quorvane.getosversion os\n"
      "quorvane.getlocaltime time\n"
      "quorvane.hdserial serial\n",
      {}, {"LC_ALL=C", "TZ=UTC"});
  EXPECT_GT(std::stoll(r.variables.at("mhz")), 0);
  struct sysinfo info {};
  ASSERT_EQ(::sysinfo(&info), 0);
  // The widening cast happens before the multiply, so totalram times mem_unit cannot overflow a
  // narrow unsigned long. The result is in KiB, for example 2,000,000 units × 4096 / 1024 =
  // 8,000,000.
  EXPECT_EQ(r.variables.at("ram"), std::to_string(static_cast<unsigned long long>(info.totalram) * info.mem_unit / 1024));
  EXPECT_EQ(r.variables.at("os"), "other");
  // The pattern only checks the HH:MM:SS shape; it does not check that hours or seconds are in
  // range.
  EXPECT_TRUE(std::regex_match(r.variables.at("time"), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << r.variables.at("time");
  // The serial must be two groups of four uppercase hex digits joined by a dash.
  EXPECT_TRUE(std::regex_match(r.variables.at("serial"), std::regex("[0-9A-F]{4}-[0-9A-F]{4}")));
}

// The virtual screen is 1024x768 at 24 bits and offers only that mode; 16777216 is 2^24 colours.
// Setting that same mode emits a screen event and gives true. A height of "none" gives false with
// no error. setdxres accepts the current mode, reports any other mode as an error, and rejects a
// depth that is not an integer. unsetdxres adds no line.
TEST(DisplayModes, VirtualScreen) {
  ConsoleResult r = RunConsole(
      "quorvane.getresolution w,h\n"
      "quorvane.getresolution w,h,d\n"
      "quorvane.getdisplaymodes modes\n"
      "quorvane.setresolution \"1024\",\"768\",same\n"
      "quorvane.setresolution \"800\",\"none\",refused\n"
      "quorvane.setdxres \"1024\",\"768\",\"24\"\n"
      "quorvane.setdxres \"640\",\"480\",\"16\"\n"
      "quorvane.setdxres \"640\",\"480\",\"x\"\n"
      "quorvane.unsetdxres\n");
  EXPECT_EQ(EventLines(r), (Lines{"w=1024", "h=768", "w=1024", "h=768", "d=24", "modes=1024x768:16777216",
                                  "!screen 1024x768", "same=true", "refused=false",
                                  ErrorLine("quorvane.setdxres", "\"640\",\"480\",\"16\"",
                                            "Display mode cannot be changed (640x480 16bit)"),
                                  ErrorLine("quorvane.setdxres", "\"640\",\"480\",\"x\"",
                                            "'x' is not a valid integer value")}));
}

}  // namespace
}  // namespace quorvane::testing
