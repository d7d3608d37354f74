#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/ConsoleRun.h"
#include "support/SwfBuilder.h"

namespace quorvane::testing {
namespace {

// A compressed movie that reads its first command-line argument and ends the run
// with it as the exit code, through an fscommand whose name is built at run time.
std::vector<uint8_t> ExitWithArgumentMovie() {
  ActionBuilder a;
  a.FSCommand("quorvane.cmdparameters", "\"1\",code");
  a.Push({"FSCommand:quorvane."}).Push({"exitwithcode"}).Op(0x21);  // StringAdd
  a.Push({"code"}).GetUrl2(0);
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  return movie.Build(/*compressed=*/true);
}

TEST(Projector, ExitsWithTheCodeFromItsCommandLine) {
  TempDir dir;
  std::vector<uint8_t> bytes = ExitWithArgumentMovie();
  WriteText(dir / "exit.swf", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(RunProgram({"pack", "--movie", dir / "exit.swf", "-o", dir / "show"}).status, 0);
  ConsoleResult run = RunFile("timeout", {"10", dir / "show", "7"}, "", {"TMPDIR=" + dir.path()});
  EXPECT_EQ(run.status, 7) << run.out << run.err;
  EXPECT_EQ(run.variables["code"], "7");

  ConsoleResult tool = RunProgram({"run", dir / "exit.swf", "--headless", "--", "9"}, "",
                                  {"TMPDIR=" + dir.path()});
  EXPECT_EQ(tool.status, 9) << tool.err;
}

TEST(Projector, TestModeRunsFramesAndPrintsTraces) {
  TempDir dir;
  ActionBuilder first, second;
  first.TraceText("one");
  second.TraceText("two").FSCommand("done", "").TraceText("after");
  SwfBuilder movie(8);
  movie.DoAction(first).ShowFrame().DoAction(second).ShowFrame();
  ASSERT_TRUE(movie.WriteFile(dir / "t.swf"));
  ConsoleResult r = RunProgram({"run", dir / "t.swf", "--headless", "--frames", "5", "--trace",
                                "--end-on-fscommand", "DONE"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "one\ntwo\nafter\n");
  ConsoleResult events = RunProgram({"run", dir / "t.swf", "--headless", "--frames", "1"});
  EXPECT_TRUE(events.Has("!trace one")) << events.out;
  EXPECT_TRUE(events.Has("qvn_servicepack="));
}

TEST(Projector, ConsoleDrivesAMovie) {
  TempDir dir;
  std::vector<uint8_t> bytes = SwfBuilder::FSCommandMovie("quorvane.setvar", "\"fromMovie\",\"yes\"");
  WriteText(dir / "m.swf", std::string(bytes.begin(), bytes.end()));
  ConsoleResult r = RunConsole(":until fromMovie yes 5000\nquorvane.setvar \"x\",fromMovie\n",
                               {"--movie", dir / "m.swf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.variables["x"], "yes") << r.out;
}

// The program carries no debugging information (it is in quorvane.debug beside it,
// where gdb finds it), so a projector is small; pack says how big it is.
TEST(Tool, PackWritesASmallProjectorAndSaysItsSize) {
  TempDir dir;
  ConsoleResult pack = RunProgram({"pack", "--movie", QUORVANE_FIXTURES "/empty.swf", "-o", dir / "show"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  const auto size = std::filesystem::file_size(dir / "show");
  EXPECT_LT(size, 4u << 20);
  char expected[64];
  std::snprintf(expected, sizeof expected, " (%.1f MB)", static_cast<double>(size) / 1e6);
  EXPECT_EQ(pack.out, "wrote " + dir / "show" + expected + "\n");

  ConsoleResult run = RunFile("timeout", {"--preserve-status", "-s", "TERM", "2", dir / "show"}, "",
                              {"TMPDIR=" + dir.path()}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.variables["qvn_temp"], OwnTempFolder(dir.path())) << run.out;

  ConsoleResult gdb = RunFile("gdb", {"-batch", "-ex", "info line main", QUORVANE_BINARY});
  if (gdb.status == 127) GTEST_SKIP() << "no gdb";
  EXPECT_NE(gdb.out.find("main.cpp"), std::string::npos) << gdb.out << gdb.err;
}

TEST(Tool, InfoDescribesAMovie) {
  TempDir dir;
  SwfBuilder movie(7, 24, 320, 240);
  movie.ShowFrame().ShowFrame();
  ASSERT_TRUE(movie.WriteFile(dir / "i.swf", true));
  ConsoleResult r = RunProgram({"info", dir / "i.swf"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("version: 7"));
  EXPECT_TRUE(r.Has("compression: zlib (CWS)"));
  EXPECT_TRUE(r.Has("stage: 320 x 240 pixels"));
  EXPECT_TRUE(r.Has("frame rate: 24 fps"));
  EXPECT_TRUE(r.Has("frames: 2"));
  WriteText(dir / "bad.swf", "garbage here");
  EXPECT_EQ(RunProgram({"info", dir / "bad.swf"}).status, 1);
}

// quorvane run plays a movie as a projector beside it would: its folder is
// the base relative loads start from, wherever the run was started; and
// --snapshot writes the last frame at the stage's size.
TEST(Projector, RunUsesTheMoviesFolderAndWritesASnapshot) {
  TempDir dir;
  std::filesystem::create_directories(dir / "show");
  WriteText(dir / "show/data.txt", "word=beside");
  ActionBuilder onLoad;
  onLoad.Push("this").GetVariable().Push("word").GetMember().Trace();
  ActionBuilder a;
  a.Push({"v", 0, "LoadVars"}).Op(0x40).SetVariable();
  a.Push("v").GetVariable().Push("onLoad").DefineFunction("", {"ok"}, onLoad).SetMember();
  a.Push({"data.txt", 1, "v"}).GetVariable().Push("load").Op(0x52).Pop();
  a.Stop();
  SwfBuilder movie(8, 12, 40, 30);
  movie.SetBackgroundColor(255, 0, 0).DoAction(a).ShowFrame();
  ASSERT_TRUE(movie.WriteFile(dir / "show/m.swf"));
  ConsoleResult r = RunProgram({"run", "show/m.swf", "--headless", "--frames", "3", "--trace", "--snapshot", "shot.png"},
                               "", {}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "beside\n");
  const std::string png = ReadText(dir / "shot.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
           static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 40u);  // IHDR width and height
  EXPECT_EQ(be32(20), 30u);
}

// The console shows the movie's first frame before it reads its first line.
TEST(Projector, ConsoleMovieHasRunItsFirstFrameBeforeTheFirstLine) {
  TempDir dir;
  SwfBuilder movie(8);
  movie.DoAction(ActionBuilder().SetVar("ready", "yes").Stop()).ShowFrame();
  ASSERT_TRUE(movie.WriteFile(dir / "m.swf"));
  ConsoleResult r = RunConsole(":get ready\n", {"--movie", dir / "m.swf"});
  EXPECT_TRUE(r.Has("ready=yes")) << r.out;
}

}  // namespace
}  // namespace quorvane::testing
