// Desktop input, sound and device commands through the console: the pointer and
// windows of a headless run (recorded), a joystick stood in by a FIFO, volume and
// speech through a sound server of the test's own (a null sink), CD trays without
// a drive, SANE's test scanner and the tips dialog.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

#include "commands/imaging/Bitmap.h"
#include "registry/RegistryHelpers.h"
#include "support/BackgroundProcess.h"
#include "support/ConsoleRun.h"
#include "support/SoundServer.h"

namespace quorvane::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(Pointer, MovesAndClicks) {
  // mouseevent takes an action, x, y and a flag. With true the pointer returns to where it was
  // after the click, and an empty flag or false leaves it at the click point. Actions are matched
  // with regard to case, so lc is unknown.
  ConsoleResult r = RunConsole(
      "quorvane.setmouseposition \"10\",\"20\"\n"
      "quorvane.getmouseposition x,y\n"
      "quorvane.mouseevent \"LC\",\"100\",\"200\",\"true\"\n"
      "quorvane.mouseevent \"MC\",\"1\",\"2\",\"\"\n"
      "quorvane.mouseevent \"RC\",\"3\",\"4\",\"false\"\n"
      "quorvane.mouseevent \"LDC\",\"5\",\"6\",\"\"\n"
      "quorvane.mouseevent \"lc\",\"7\",\"8\",\"true\"\n"
      "quorvane.getmouseposition x,y\n");
  // The double click LDC records two down and up pairs at one point.
  EXPECT_EQ(EventLines(r),
            (Lines{"!pointer 10 20", "x=10", "y=20",                                            //
                   "!pointer 100 200", "!button left down", "!button left up", "!pointer 10 20",  // put back
                   "!pointer 1 2", "!button middle down", "!button middle up",                  //
                   "!pointer 3 4", "!button right down", "!button right up",                    //
                   "!pointer 5 6", "!button left down", "!button left up", "!button left down",
                   "!button left up",
                   "!pointer 5 6",  // an unknown action clicks nowhere but still puts the pointer back
                   "x=5", "y=6"}));
}

TEST(Windows, HeadlessRunHasNoOtherWindows) {
  // The window list of a headless run is empty, but focus and sendmessage are recorded for any
  // handle. Only the non-integer message number fails.
  ConsoleResult r = RunConsole(
      "quorvane.getwindowlist list\n"
      "quorvane.setwindowfocus \"4194311\"\n"
      "quorvane.sendmessage \"4194311\",\"1025\",\"-7\",\"99\"\n"
      "quorvane.sendmessage \"4194311\",\"16\",\"0\",\"0\"\n"
      "quorvane.sendmessage \"4194311\",\"x\",\"0\",\"0\"\n");
  EXPECT_EQ(EventLines(r), (Lines{"list=", "!focus 4194311", "!sendmessage 4194311 1025 -7 99",
                                  "!sendmessage 4194311 16 0 0",
                                  ErrorLine("quorvane.sendmessage", "\"4194311\",\"x\",\"0\",\"0\"",
                                            "'x' is not a valid integer value")}));
}

// Joystick records as the Linux joystick device delivers them.
void WriteJoystick(int fd, uint8_t type, uint8_t number, int16_t value) {
  // Zero-initialising the record leaves its time field at 0, because only type, number and value
  // are set.
  js_event e{};
  e.type = type;
  e.number = number;
  e.value = value;
  // Each record must go out whole in one write, since the reader takes the stream record by
  // record.
  ASSERT_EQ(::write(fd, &e, sizeof e), static_cast<ssize_t>(sizeof e));
}

TEST(Joystick, FifoDrivesPointerButtonsAndKeys) {
  TempDir dir;
  std::string fifo = dir / "js0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread feeder([&] {
    // Opening a FIFO for writing blocks until a reader opens it, so the events are written only
    // once the reader exists. Closing the FIFO at the end gives that reader end of file.
    int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for "joystickon"
    ASSERT_GE(fd, 0);
    WriteJoystick(fd, JS_EVENT_AXIS | JS_EVENT_INIT, 0, 0);  // start state: not reported
    WriteJoystick(fd, JS_EVENT_BUTTON | JS_EVENT_INIT, 0, 0);
    WriteJoystick(fd, JS_EVENT_AXIS, 0, 32767);   // right edge
    WriteJoystick(fd, JS_EVENT_AXIS, 1, -32767);  // top edge
    WriteJoystick(fd, JS_EVENT_BUTTON, 0, 1);     // left button
    WriteJoystick(fd, JS_EVENT_BUTTON, 0, 0);
    WriteJoystick(fd, JS_EVENT_BUTTON, 2, 1);     // "A" goes down and stays ...
    WriteJoystick(fd, JS_EVENT_BUTTON, 1, 1);     // ... while Space goes down
    WriteJoystick(fd, JS_EVENT_BUTTON, 5, 1);     // a fifth button does nothing
    ::close(fd);
  });
  // The joystick device comes from QUORVANE_JOYSTICK. The 1500 ms wait gives the reader time to
  // take every record before joystickoff.
  ConsoleResult r = RunConsole(
      "quorvane.getposition left,top\n"
      "quorvane.getsize width,height\n"
      "quorvane.joystickon\n"
      ":wait 1500\n"
      "quorvane.joystickoff\n",
      {"--title", "Pad"}, {"QUORVANE_JOYSTICK=" + fifo});
  feeder.join();
  // The virtual window's client area is its whole area: y = top - 3 + the share.
  int left = std::stoi(r.variables.at("left")), top = std::stoi(r.variables.at("top"));
  int width = std::stoi(r.variables.at("width")), height = std::stoi(r.variables.at("height"));
  // Axis 0 at its maximum puts x on the window's right edge.
  int x = left + width;
  // Axis 1 has not moved yet, so y sits at the middle of the height. For example, top 100 and
  // height 301: 301 / 2.0 is 150.5, nearbyint rounds it to the even 150, and y is 100 - 3 + 150 =
  // 247.
  int middle = top - 3 + static_cast<int>(std::nearbyint(height / 2.0));
  std::vector<std::string> lines = EventLines(r);
  // The first four lines are the position and size variables, so the comparison starts after them.
  ASSERT_GE(lines.size(), 4u) << r.out;
  // Axis 1 at its minimum moves the pointer to top - 3, the top edge.
  EXPECT_EQ(Lines(lines.begin() + 4, lines.end()),
            (Lines{"!pointer " + std::to_string(x) + " " + std::to_string(middle),
                   "!pointer " + std::to_string(x) + " " + std::to_string(top - 3), "!button left down",
                   "!button left up", "!keys +a", "!keys -a",  // "A" alone
                   "!keys +space", "!keys +a", "!keys -space", "!keys -a"}))  // every held button, downs first
      << r.out;
}

TEST(Joystick, MissingDeviceAndOffBeforeOn) {
  // The first joystickoff has no reader to stop and fails. joystickon with no device shows a
  // dialog, and the second joystickoff then adds no line.
  ConsoleResult r = RunConsole("quorvane.joystickoff\nquorvane.joystickon\nquorvane.joystickoff\n", {"--title", "Pad"},
                               {"QUORVANE_JOYSTICK=/nonexistent/js0"});
  EXPECT_EQ(EventLines(r),
            (Lines{NoArgumentErrorLine("quorvane.joystickoff", "There is no joystick reader"),
                   "!dialog message This system does not have a joystick connected, or your joystick is not "
                   "configured correctly."}));
}

TEST(CdTray, ErrorsWithoutADrive) {
  TempDir dir;
  // Drive letters map to paths through QUORVANE_DRIVE_ variables: E is /dev/null, whose ioctl
  // fails, and F is a plain folder. The letters q and empty have no mapping, and getcddrive finds
  // no drive.
  ConsoleResult r = RunConsole(
      "quorvane.opencdtray \"E:\"\n"
      "quorvane.closecdtray \"q\"\n"
      "quorvane.opencdtray \"F\"\n"
      "quorvane.closecdtray \"\"\n"
      "quorvane.getcddrive drive\n",
      {}, {"QUORVANE_DRIVE_E=/dev/null", "QUORVANE_DRIVE_F=" + dir.path()});
  // A carriage return separates the two lines of the message.
  const std::string noDrive = "Cannot open CDAUDIO-Device\rMCI-Error: No such device";
  EXPECT_EQ(EventLines(r), (Lines{ErrorLine("quorvane.opencdtray", "\"E:\"", "MCI-Error: Inappropriate ioctl for device"),
                                  ErrorLine("quorvane.closecdtray", "\"q\"", noDrive),
                                  ErrorLine("quorvane.opencdtray", "\"F\"", noDrive),
                                  ErrorLine("quorvane.closecdtray", "\"\"", noDrive), "drive="}));
}

TEST(Sound, WaveVolumeAndBalance) {
  SoundServer sound;
  ASSERT_TRUE(sound.ready());
  struct Step {
    std::string command, volume;
  };
  // Volume 128 becomes 128 × 256 = 32768 on each channel. Balance 25 then splits twice that in the
  // ratio 25:75, which gives 16384 and 49152.
  const Step steps[] = {
      {"quorvane.setwavevolume \"128\"", "32768 32768"},        // balance 50 kept
      {"quorvane.setwavebalance \"25\"", "16384 49152"},        // volume 128 kept
      {"quorvane.setwavevolume \"256\"", "0 0"},                // 256 is 0
      {"quorvane.setwavebalance \"80\"", "0 0"},                // silent stays silent
      {"quorvane.setwavevolume_adv \"1000\",\"2000\"", "1000 2000"},
      {"quorvane.setwavevolume_adv \"65535\",\"65535\"", "65536 65536"},  // full volume
  };
  for (const Step& s : steps) {
    // Each step is its own console run against the same sound server, and the step succeeds only
    // if it produces no line.
    ConsoleResult r = RunConsole(s.command + "\n", {}, {sound.Setting()});
    EXPECT_EQ(EventLines(r), Lines{}) << s.command;
    EXPECT_EQ(sound.Volume(), s.volume) << s.command;
  }
}

TEST(Sound, WithoutServerNothingHappens) {
  TempDir dir;
  ConsoleResult r = RunConsole("quorvane.setwavevolume \"100\"\nquorvane.setwavebalance \"10\"\n", {},
                               {"PULSE_SERVER=unix:" + dir / "none"});
  // With no server at the given socket, the volume and balance commands produce no line at all.
  EXPECT_EQ(EventLines(r), Lines{});
}

TEST(Speech, SpeaksThroughTheSoundServer) {
  SoundServer sound;
  ASSERT_TRUE(sound.ready());
  std::string capture = sound.dir() / "capture.raw";
  // parec records the null sink's monitor as raw samples into capture.
  BackgroundProcess recorder({"/bin/sh", "-c", "exec parec -d null.monitor --raw > " + capture},
                             {sound.Setting()});
  // The monitor of the null sink delivers silence (zero samples) until something plays.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(capture) && std::filesystem::file_size(capture) > 0; }));
  // done=yes shows that say returned and the script went on.
  ConsoleResult r = RunConsole("quorvane.say \"Hello from the projector\"\n:set done yes\n:get done\n", {},
                               {sound.Setting()});
  EXPECT_EQ(EventLines(r), Lines{"done=yes"}) << r.err;
  // Any non-zero byte in the capture means sound reached the null sink.
  EXPECT_TRUE(WaitUntil([&] { return ReadText(capture).find_first_not_of('\0') != std::string::npos; }));
}

TEST(Speech, WithoutSoundOutputReportsAnError) {
  TempDir dir;
  ConsoleResult r = RunConsole("quorvane.say \"Hello\"\n", {},
                               {"PULSE_SERVER=unix:" + dir / "none", "ALSA_CONFIG_PATH=" + dir / "none"});
  std::vector<std::string> lines = EventLines(r);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  // Only the fixed start of the message is checked.
  EXPECT_NE(lines[0].find("QVN has encountered the following error: The "), std::string::npos) << lines[0];
}

TEST(Scanner, OneScanWithTheTestBackendBecomesABmp) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sane");
  // dll.conf enables only SANE's test backend, and test.conf sets up one colour device at 25 dpi
  // with the colour pattern picture, which keeps the scan small.
  WriteText(dir / "sane/dll.conf", "test\n");
  WriteText(dir / "sane/test.conf", "number_of_devices 1\nmode Color\ndepth 8\nresolution 25\n"
                                    "test-picture \"Color pattern\"\n");
  ConsoleResult r = RunConsole("quorvane.twain_acquire \"" + dir / "scan.bmp" + "\"\n", {},
                               {"SANE_CONFIG_DIR=" + dir / "sane"});
  EXPECT_EQ(EventLines(r), Lines{}) << r.out;
  std::string bytes = ReadText(dir / "scan.bmp");
  commands::imaging::Bitmap picture =
      commands::imaging::ReadBmp({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_GT(picture.width, 10);
  EXPECT_GT(picture.height, 10);
  std::set<uint32_t> colours;
  // The mask drops the top byte, so only the colour of each pixel counts.
  for (uint32_t p : picture.pixels) colours.insert(p & 0xFFFFFF);
  EXPECT_GT(colours.size(), 2u);  // the colour pattern, not a blank page
}

TEST(Scanner, NoDevice) {
  TempDir dir;
  // An empty dll.conf loads no backend, so no device can be found.
  WriteText(dir / "dll.conf", "");
  ConsoleResult r = RunConsole("quorvane.twain_acquire \"" + dir / "scan.bmp" + "\"\n", {},
                               {"SANE_CONFIG_DIR=" + dir.path()});
  EXPECT_EQ(EventLines(r), (Lines{ErrorLine("quorvane.twain_acquire", "\"" + dir / "scan.bmp" + "\"",
                                            "No scanner was found")}));
  EXPECT_FALSE(std::filesystem::exists(dir / "scan.bmp"));
}

TEST(Tips, DialogAndKeptFlag) {
  // One RegistryRun serves every case, and tips are separated by semicolons.
  RegistryRun reg;
  struct Case {
    std::string tips, answer;
    std::set<std::string> shown;  // the dialog lines that may come (the first tip is random)
    std::string result;
  };
  // A trailing semicolon is accepted, and the answer no gives false.
  const Case cases[] = {
      {"One;Two", "ok", {"!dialog tips One", "!dialog tips Two"}, "true"},
      {"One;Two;", "no", {"!dialog tips One", "!dialog tips Two"}, "false"},
      {"Only;;Last", "ok", {"!dialog tips Only", "!dialog tips Last"}, "true"},  // an empty tip chosen: the first
      {"", "no", {}, "true"},                           // nothing to show: the box stays checked
  };
  for (const Case& c : cases) {
    ConsoleResult r = reg.Run("quorvane.showtips \"" + c.tips + "\",shown\n", {"--title", "Tipped", "--answer", c.answer});
    std::vector<std::string> lines = EventLines(r);
    // Only the result line appears when there is nothing to show. Otherwise a tip dialog line
    // comes before it.
    ASSERT_EQ(lines.size(), c.shown.empty() ? 1u : 2u) << r.out;
    if (!c.shown.empty()) EXPECT_TRUE(c.shown.count(lines[0])) << lines[0];
    EXPECT_EQ(lines.back(), "shown=" + c.result) << c.tips;
    // The Tips key exists after every case, including the one with no tips.
    ConsoleResult stored = reg.Run("quorvane.regkeyexists \"2\",\"Software\\Quorvane\\Tips\",there\n");
    EXPECT_TRUE(stored.Has("there=true"));
  }
}

}  // namespace
}  // namespace quorvane::testing
