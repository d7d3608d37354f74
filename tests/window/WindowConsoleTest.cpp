// Window commands through the console, on the virtual window of a run without a
// display.

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/imaging/Bitmap.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

// rfind with a start of 0 matches only at position 0, so this is a prefix test on each line.
bool HasPrefix(const ConsoleResult& r, const std::string& prefix) {
  for (const std::string& l : r.lines) {
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// True for a line that starts with "!error" and contains the text anywhere in it.
bool ErrorMentions(const ConsoleResult& r, const std::string& text) {
  for (const std::string& l : r.lines) {
    if (l.rfind("!error", 0) == 0 && l.find(text) != std::string::npos) return true;
  }
  return false;
}

// Shaking with any count, including zero, leaves the window where it was placed: 100,50.
TEST(WindowCommands, PositionAndSizeReadBack) {
  ConsoleResult r = RunConsole(
      "quorvane.position \"100\",\"50\"\nquorvane.getposition x,y\n"
      "quorvane.size \"640\",\"480\"\nquorvane.getsize w,h\n"
      "quorvane.shake \"3\"\nquorvane.getposition sx,sy\n"
      "quorvane.shake \"0\"\nquorvane.getposition zx,zy\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.variables["x"], "100");
  EXPECT_EQ(r.variables["y"], "50");
  EXPECT_EQ(r.variables["w"], "640");
  EXPECT_EQ(r.variables["h"], "480");
  EXPECT_EQ(r.variables["sx"], "100");
  EXPECT_EQ(r.variables["sy"], "50");
  EXPECT_EQ(r.variables["zx"], "100");
}

// Integers are parsed strictly. A trailing letter or an empty string is an error naming the text
// given.
TEST(WindowCommands, NumbersAreStrict) {
  ConsoleResult r = RunConsole("quorvane.position \"1x\",\"50\"\nquorvane.size \"\",\"1\"\n");
  EXPECT_TRUE(ErrorMentions(r, "'1x' is not a valid integer value"));
  EXPECT_TRUE(ErrorMentions(r, "'' is not a valid integer value"));
}

// An out-of-range or non-numeric alpha shows a message dialog instead of raising an error. The
// valid 128 adds nothing.
TEST(WindowCommands, AlphaOwnMessageForText) {
  ConsoleResult r = RunConsole("quorvane.alpha \"abc\"\nquorvane.alpha \"300\"\nquorvane.alpha \"128\"\n");
  EXPECT_TRUE(r.Has("!dialog message Alpha values can only be integers between 0 and 255."));
  EXPECT_FALSE(HasPrefix(r, "!error"));
}

// The virtual screen has monitor 0 only, so index 1 is out of bounds.
TEST(WindowCommands, MissingMonitorIsAListIndexError) {
  ConsoleResult r = RunConsole("quorvane.showinscreen \"1\"\nquorvane.showinscreen \"0\"\nquorvane.showinscreen \"x\"\n");
  EXPECT_TRUE(ErrorMentions(r, "List index out of bounds (1)"));
  int errors = 0;
  for (const std::string& l : r.lines) errors += l.rfind("!error", 0) == 0;
  EXPECT_EQ(errors, 1);  // "x" reads leniently as 0
}

// Both spellings of the background-colour command reach the movie's BGColor property in turn. The
// scaling commands set ScaleMode and Scale.
TEST(WindowCommands, ColoursAndScalingReachTheMovie) {
  ConsoleResult r = RunConsole(
      "quorvane.setbgcolour \"#FF0000\"\nquorvane.setbgcolor \"#00FF00\"\n"
      "quorvane.allowscale \"true\",\"true\"\nquorvane.setshowallmode\n"
      "quorvane.settransparentcolor \"#12\"\n");
  EXPECT_TRUE(r.Has("!prop BGColor #FF0000"));
  EXPECT_TRUE(r.Has("!prop BGColor #00FF00"));
  EXPECT_TRUE(r.Has("!prop ScaleMode 2"));
  EXPECT_TRUE(r.Has("!prop Scale NoScale"));
  EXPECT_TRUE(HasPrefix(r, "!error"));  // a colour too short
}

// A 4x4, 24-bit bitmap written in memory is a loadable mask. maskon, maskadd and maskoff with it
// give no errors. Non-bitmap content and a missing file each give their own error, so exactly two
// errors appear.
TEST(WindowCommands, MaskNeedsALoadableBitmap) {
  TempDir dir;
  commands::imaging::Bitmap b;
  b.width = b.height = 4;
  b.pixels.assign(16, 0xff00ff);
  b.pixels[5] = 0;
  auto bytes = commands::imaging::WriteBmp(b, 24);
  WriteText(dir / "mask.bmp", std::string(bytes.begin(), bytes.end()));
  WriteText(dir / "not.bmp", "no picture");
  ConsoleResult r = RunConsole("quorvane.maskon \"" + dir / "mask.bmp" + "\"\nquorvane.maskadd \"1\",\"1\",\"" +
                               dir / "mask.bmp" + "\"\nquorvane.maskoff\nquorvane.maskon \"" + dir / "not.bmp" +
                               "\"\nquorvane.maskon \"" + dir / "missing.bmp" + "\"\n");
  EXPECT_TRUE(ErrorMentions(r, "Bitmap image is not valid"));
  EXPECT_TRUE(ErrorMentions(r, "Cannot open file"));
  int errors = 0;
  for (const std::string& l : r.lines) errors += l.rfind("!error", 0) == 0;
  EXPECT_EQ(errors, 2);
}

// With no display, printvar writes to the file named by QUORVANE_PRINT_PDF. An empty value means
// no printer, which is reported as an error.
TEST(PrintVar, HeadlessPrintsToThePdfNamedInTheEnvironment) {
  TempDir dir;
  ConsoleResult r = RunConsole(":set t first line\nquorvane.printvar t,\"false\"\n", {},
                               {"QUORVANE_PRINT_PDF=" + dir / "out.pdf"});
  EXPECT_FALSE(HasPrefix(r, "!error")) << r.out;
  std::string pdf = ReadText(dir / "out.pdf");
  ASSERT_GT(pdf.size(), 100u);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  ConsoleResult none = RunConsole("quorvane.printvar \"x\",\"true\"\n", {}, {"QUORVANE_PRINT_PDF="});
  EXPECT_TRUE(ErrorMentions(none, "There is no default printer currently selected"));
}

TEST(Exit, CloseKeysAndExitHandler) {
  TempDir dir;
  // Line 14 "AF4": only "quorvane.exit" closes; an exit handler label still jumps.
  std::string options = "NO\r\nBT1\r\nShow\r\nSOT0\r\nNO\r\n0\r\n0\r\nCEN\r\n0\r\n0\r\nHI\r\nSM0\r\nLC2\r\nRC2\r\nAF4\r\n";
  WriteText(dir / "o.ini", options);
  ConsoleResult r = RunConsole("quorvane.setexithandler \"bye\"\nquorvane.exit\nquorvane.setvar \"after\",\"1\"\n",
                               {"--options", dir / "o.ini"});
  // Exit still ends the run with status 0 after jumping to the handler label.
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("!goto bye"));
  // The setvar after quorvane.exit never runs, so no "after" variable is recorded.
  EXPECT_EQ(r.variables.count("after"), 0u);
}

}  // namespace
}  // namespace quorvane::testing
