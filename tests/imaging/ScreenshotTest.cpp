/*
 * Tests the screenshot commands without a display, with a console running a generated one-frame
 * 200x100 movie and an options file written beside it. SetUp builds the movie with SwfBuilder and
 * writes 34 CRLF-ended option lines. Run starts the console with both files and checks its exit
 * status. Shot appends the output path to a command's arguments, runs it and parses the 32-bit BMP
 * it wrote. Inside the movie, expected pixels are the "#336699" background; outside, they are 0.
 */
#include <gtest/gtest.h>

#include "commands/imaging/Bitmap.h"
#include "imaging/ImagingTestSupport.h"
#include "support/ConsoleRun.h"
#include "support/SwfBuilder.h"

namespace quorvane::testing {
namespace {

using commands::imaging::Bitmap;

// Without a display the screen is black and the movie's frame (its background
// colour until the renderer draws it) sits at the window's position.
class HeadlessScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 200 and 100 are the movie's size, which the shot tests expect back.
    SwfBuilder movie(8, 12, 200, 100);
    movie.ShowFrame();
    ASSERT_TRUE(movie.WriteFile(dir / "movie.swf"));
    std::string options;
    // The options file has exactly 34 lines in a fixed order. The "#336699" entry is the colour
    // the tests expect as the movie's background.
    for (int i = 0; i < 34; ++i) {
      const char* defaults[] = {"NO", "BT1", "Shots", "SOT1", "NOR", "720", "1024", "CEN", "0", "0",
                                "HI", "SM0", "LC2", "RC3", "ESC", "TR0", "125", "FI0", "10", "FO0",
                                "10", "NO", "KAR0", "SCA0", "", "#336699", "TRC0", "SIT1", "SIT0", "SC1",
                                "", "", "LM1", "No"};
      options += std::string(defaults[i]) + "\r\n";
    }
    WriteText(dir / "options.txt", options);
  }
  ConsoleResult Run(const std::string& script) {
    ConsoleResult r = RunConsole(script, {"--movie", dir / "movie.swf", "--options", dir / "options.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  Bitmap Shot(const std::string& command, const std::string& args, const std::string& name) {
    // With no arguments the path is the only one; otherwise a comma joins it to the rest.
    ConsoleResult r = Run(command + " " + args + (args.empty() ? "" : ",") + "\"" + dir / name + "\"\n");
    EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
    const std::vector<uint8_t> file = ReadBytes(dir / name);
    EXPECT_GE(file.size(), 54u);
    // The guard keeps Get16 from reading bytes 28 and 29 of a file that is too short.
    if (file.size() >= 54) EXPECT_EQ(Get16(file, 28), 32);
    return commands::imaging::ReadBmp(file);
  }
  TempDir dir;
};

TEST_F(HeadlessScreenshots, MovieIsItsBackgroundColour) {
  Bitmap b = Shot("quorvane.savebmp_movie", "", "movie.bmp");
  ASSERT_EQ(b.width, 200);
  ASSERT_EQ(b.height, 100);
  // The whole value is compared, so the pixel's top byte must be zero as well.
  for (uint32_t p : b.pixels) ASSERT_EQ(p, 0x336699u);
}

TEST_F(HeadlessScreenshots, MovieAreaOfTheWholeMovieEqualsTheMovieShot) {
  Shot("quorvane.savebmp_movie", "", "movie.bmp");
  Shot("quorvane.savebmp_moviearea", "\"0\",\"0\",\"200\",\"100\"", "area.bmp");
  // The two files are compared byte for byte, headers included.
  EXPECT_EQ(ReadBytes(dir / "movie.bmp"), ReadBytes(dir / "area.bmp"));
}

TEST_F(HeadlessScreenshots, RectanglesAreNotClippedToTheMovie) {
  // 10 pixels left of and 5 above the movie: black there, the movie elsewhere.
  Bitmap b = Shot("quorvane.savebmp_moviearea", "\"-10\",\"-5\",\"30\",\"20\"", "edge.bmp");
  ASSERT_EQ(b.width, 30);
  ASSERT_EQ(b.height, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      // The movie begins at column 10 and row 5 of the shot; everything above or left of it is
      // black.
      const uint32_t expected = x >= 10 && y >= 5 ? 0x336699u : 0u;
      ASSERT_EQ(b.pixels[static_cast<size_t>(y * 30 + x)], expected) << x << "," << y;
    }
  }
}

TEST_F(HeadlessScreenshots, ScreenRectanglesWithBothCopyModes) {
  // The virtual window stands at the screen's top-left corner.
  for (const char* command : {"quorvane.savebmp", "quorvane.savebmp_alt"}) {
    SCOPED_TRACE(command);
    // A 20x10 rectangle at (190, 95) straddles the movie's right and bottom edges at 200 and 100.
    Bitmap b = Shot(command, "\"190\",\"95\",\"20\",\"10\"", "screen.bmp");
    ASSERT_EQ(b.width, 20);
    ASSERT_EQ(b.pixels[0], 0x336699u);               // (190, 95): inside
    ASSERT_EQ(b.pixels[9], 0x336699u);               // (199, 95)
    ASSERT_EQ(b.pixels[10], 0u);                     // (200, 95): right of the movie
    ASSERT_EQ(b.pixels[5 * 20], 0u);                 // (190, 100): below it
  }
}

TEST_F(HeadlessScreenshots, ZeroSizeWritesTheEmptyBitmap) {
  // Zero width, zero height and a negative width each give a header-only file; the width is at
  // byte 18 and the height at byte 22.
  for (const char* args : {"\"0\",\"0\",\"0\",\"10\"", "\"0\",\"0\",\"10\",\"0\"", "\"5\",\"5\",\"-4\",\"4\""}) {
    SCOPED_TRACE(args);
    ConsoleResult r = Run(std::string("quorvane.savebmp ") + args + ",\"" + dir / "empty.bmp" + "\"\n");
    EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
    const std::vector<uint8_t> file = ReadBytes(dir / "empty.bmp");
    ASSERT_EQ(file.size(), 54u);
    EXPECT_EQ(Get32(file, 18), 0u);
    EXPECT_EQ(Get32(file, 22), 0u);
  }
}

// The output is always a BMP, whatever extension the name has.
TEST_F(HeadlessScreenshots, SavedUnderTheGivenNameWhateverItsExtension) {
  Shot("quorvane.savebmp_movie", "", "shot.png");
  const std::vector<uint8_t> file = ReadBytes(dir / "shot.png");
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
}

TEST_F(HeadlessScreenshots, Errors) {
  struct Case {
    std::string command, args, message;
  } cases[] = {
      {"quorvane.savebmp", "\"1.5\",\"0\",\"1\",\"1\",\"" + dir / "a.bmp" + "\"", "'1.5' is not a valid integer value"},
      {"quorvane.savebmp_moviearea", "\"0\",\"0\",\"1\",\"x\",\"" + dir / "a.bmp" + "\"", "'x' is not a valid integer value"},
      {"quorvane.savebmp_movie", "\"" + dir / "no/a.bmp" + "\"", "Cannot create file " + dir / "no/a.bmp"},
      {"quorvane.savebmp", "\"0\",\"0\",\"100000\",\"100000\",\"" + dir / "a.bmp" + "\"", "Screenshot too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ConsoleResult r = Run(c.command + " " + c.args + "\n");
    EXPECT_TRUE(r.Has(ErrorLine(c.command, c.args, c.message))) << r.out;
  }
  // None of the failing cases may leave a.bmp behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.bmp"));
}

TEST(HeadlessScreenshotsWithoutMovie, TheWindowSizeStandsInForTheStage) {
  TempDir dir;
  // Runs with no --movie or --options, so the window size sets the shot's dimensions and no
  // background colour is applied.
  ConsoleResult r = RunConsole("quorvane.savebmp_movie \"" + dir / "m.bmp" + "\"\n");
  EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
  Bitmap b = commands::imaging::ReadBmp(ReadBytes(dir / "m.bmp"));
  EXPECT_GT(b.width, 0);
  EXPECT_GT(b.height, 0);
  for (uint32_t p : b.pixels) ASSERT_EQ(p, 0xffffffu);  // no background colour: white
}

}  // namespace
}  // namespace quorvane::testing
