#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

const std::string kMovie = std::string(QUORVANE_FIXTURES) + "/empty.swf";

std::string ErrorLine(const std::string& command, const std::string& args, const std::string& m) {
  return "!error Quorvane Studio Error Handler\\r\\rFSCommand: " + command + "\\rParameter(s): " + args +
         "\\rFrame Number: 1\\rQVN error: " + m +
         "\\r\\rPress IGNORE to continue, or ABORT to end program.";
}

TEST(Console, StartupVariablesComeFirstInOrder) {
  ConsoleResult r = RunConsole("", {}, {"TMPDIR=/var/tmp"});
  ASSERT_EQ(r.status, 0);
  const char* names[] = {"qvn_appdir", "qvn_programfiles", "qvn_windows", "qvn_system", "qvn_temp",
                         "qvn_desktop", "qvn_personal", "qvn_favorites", "qvn_startup", "qvn_recent",
                         "qvn_fonts", "qvn_history", "qvn_computername", "qvn_computercompany",
                         "qvn_computerowner", "qvn_winverstring", "qvn_programs", "qvn_hdserial",
                         "qvn_language", "qvn_winverstring_det", "qvn_servicepack"};
  ASSERT_GE(r.lines.size(), 21u);
  for (size_t i = 0; i < 21; ++i) EXPECT_EQ(r.lines[i].substr(0, r.lines[i].find('=')), names[i]);
  EXPECT_EQ(r.variables["qvn_temp"], "/var/tmp");
  EXPECT_EQ(r.variables["qvn_winverstring_det"], "MS OS unknown");
  EXPECT_EQ(r.variables["qvn_hdserial"].size(), 9u);
}

TEST(Console, ArgumentConvention) {
  ConsoleResult r = RunConsole(
      ":set folder docs\n"
      "quorvane.setvar \"a\",\"C:\\\"&folder&\"\\file.txt\"\n"
      "quorvane.setvar \"b\",\"x@AMP@y\"\n"
      "quorvane.setvar \"c\",folder\n"
      "quorvane.setvar \"d\",\"Hello\" \n"
      "quorvane.setvar nosuch,\"v\"\n"
      "quorvane.nosuchcommand nosuch\n"
      "other.setvar \"e\",\"v\"\n"
      "QUORVANE.SETVAR \"f\",\"v\"\n");
  EXPECT_EQ(r.variables["a"], "C:\\\\docs\\\\file.txt");
  EXPECT_EQ(r.variables["b"], "x&y");
  EXPECT_EQ(r.variables["c"], "docs");
  EXPECT_EQ(r.variables["d"], "Hello\"");
  EXPECT_EQ(r.variables.count("e"), 0u);
  EXPECT_EQ(r.variables["f"], "v");
  EXPECT_TRUE(r.Has(ErrorLine(
      "quorvane.setvar", "nosuch,\"v\"",
      "Variable `nosuch` (parameter number: 1) does not exist in the movie, or is null and is required.")))
      << r.out;
}

TEST(Console, ErrorsTrapAndAbort) {
  ConsoleResult r = RunConsole(
      "quorvane.traperrors\n"
      "quorvane.other a,b,c\n"
      "quorvane.showerrors\n"
      "quorvane.exitwithcode \"abc\"\n"
      "quorvane.loadmovie \"x\",\"y\"\n"
      "quorvane.setvar \"still\",\"here\"\n"
      ":answer abort\n"
      "quorvane.other a\n"
      "quorvane.setvar \"after\",\"abort\"\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has(ErrorLine("quorvane.exitwithcode", "\"abc\"",
                              "QVN has encountered the following error: 'abc' is not a valid integer value")))
      << r.out;
  EXPECT_EQ(r.variables["still"], "here");
  EXPECT_EQ(r.variables.count("after"), 0u);
  int errors = 0;
  for (const auto& line : r.lines) errors += line.starts_with("!error");
  EXPECT_EQ(errors, 3);
}

TEST(Console, ExitWithCodeEndsAtOnce) {
  ConsoleResult r = RunConsole("quorvane.exitwithcode \"3\"\nquorvane.setvar \"x\",\"y\"\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.variables.count("x"), 0u);
}

TEST(Console, ExitAskCancelThenOk) {
  ConsoleResult r = RunConsole(
      ":set msg Quit?\n"
      "quorvane.exit \"ask\",msg\n"
      "quorvane.setvar \"running\",\"yes\"\n"
      "quorvane.exit \"ask\",msg\n"
      "quorvane.setvar \"after\",\"exit\"\n",
      {"--answer", "cancel", "--answer", "ok"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("!dialog information Quit?"));
  EXPECT_EQ(r.variables["running"], "yes");
  EXPECT_EQ(r.variables.count("after"), 0u);
}

TEST(Console, ExitOverridesCloseKeysButTheHandlerStillHearsOfIt) {
  TempDir dir;
  std::string options;
  for (int i = 0; i < 34; ++i) options += (i == 14 ? "AF4" : i == 8 || i == 9 || i == 16 || i == 18 || i == 20 ? "0" : "") + std::string("\r\n");
  WriteText(dir / "opts.ini", options);
  ConsoleResult r = RunConsole(
      "quorvane.setexithandler \"bye\"\n"
      "quorvane.exit \"now\",\"\"\n"
      "quorvane.setvar \"after\",\"exit\"\n",
      {"--options", dir / "opts.ini"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("!goto bye")) << r.out;
  EXPECT_EQ(r.variables.count("after"), 0u);
}

TEST(Console, CommandLineAndFolders) {
  TempDir dir;
  ConsoleResult r = RunConsole(
      "quorvane.cmdparameters \"0\",p0\n"
      "quorvane.cmdparameters \"1x\",p1\n"
      "quorvane.cmdparameters \"2\",p2\n"
      "quorvane.cmdparameters \"9\",p9\n"
      "quorvane.appdir \"dir\"\n"
      "quorvane.tempdir t\n"
      "quorvane.executablepath e\n"
      "quorvane.setswfdir_adv \"D:\\Movies\"\n"
      "quorvane.setswfdir\n"
      "quorvane.baseurl \"http://example.test/x/\"\n"
      "quorvane.version\n",
      {"--", "first", "second arg"}, {"TMPDIR=" + dir.path()}, dir.path());
  EXPECT_EQ(r.variables["p0"], std::filesystem::canonical(QUORVANE_BINARY).string());
  EXPECT_EQ(r.variables["p1"], "first");
  EXPECT_EQ(r.variables["p2"], "second arg");
  EXPECT_EQ(r.variables["p9"], "");
  EXPECT_EQ(r.variables["dir"], std::filesystem::canonical(dir.path()).string());
  EXPECT_EQ(r.variables["t"], dir.path() + "/");
  EXPECT_EQ(r.variables["e"], std::filesystem::canonical(QUORVANE_BINARY).parent_path().string() + "/");
  EXPECT_TRUE(r.Has("!prop Base file:///D:/Movies/"));
  EXPECT_TRUE(r.Has("!prop Base file://" + std::filesystem::canonical(dir.path()).string() + "/"));
  EXPECT_TRUE(r.Has("!prop Base http://example.test/x/"));
  EXPECT_TRUE(r.Has("!dialog message 524288"));
}

TEST(Console, LoadSwfAndPrepFileCopyIntoTheTemporaryFolder) {
  TempDir work, temp;
  std::filesystem::create_directories(work / "movies/sub");
  WriteText(work / "movies/sub/a.swf", "first");
  WriteText(work / "b.swf", "second");
  WriteText(temp / "b.swf", "stale");
  // A link under the name in the temporary folder is replaced, never written through.
  WriteText(work / "c.swf", "third");
  WriteText(work / "victim.txt", "keep");
  std::filesystem::create_symlink(work / "victim.txt", temp / "c.swf");
  ConsoleResult r = RunConsole(
      "quorvane.loadswf \"movies\\sub\\a.swf\"\n"
      "quorvane.prepfile \"b.swf\"\n"
      "quorvane.loadswf \"c.swf\"\n"
      "quorvane.loadswf \"missing.swf\"\n",
      {}, {"TMPDIR=" + temp.path()}, work.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadText(temp / "movies/sub/a.swf"), "first");
  EXPECT_EQ(ReadText(temp / "b.swf"), "second");
  EXPECT_FALSE(std::filesystem::is_symlink(temp / "c.swf"));
  EXPECT_EQ(ReadText(temp / "c.swf"), "third");
  EXPECT_EQ(ReadText(work / "victim.txt"), "keep");
  for (const auto& line : r.lines) EXPECT_FALSE(line.starts_with("!error")) << line;
}

TEST(Console, ScreenSaverFlagsAndOther) {
  ConsoleResult r = RunConsole(
      "quorvane.mousemoveexits\n"
      "quorvane.keypressexits\n"
      "quorvane.loadmovie \"1\",\"other.swf\"\n"
      ":set b 2\n"
      "quorvane.other \"1\",b,\"3\"\n"
      "quorvane.other \"1\",nob,\"3\"\n");
  EXPECT_TRUE(r.Has("!loadmovie 1 other.swf"));
  EXPECT_TRUE(r.Has(ErrorLine(
      "quorvane.other", "\"1\",nob,\"3\"",
      "Variable `nob` (parameter number: 2) does not exist in the movie, or is null and is required.")));
}

TEST(Console, BadOptionLineSkipsTheRestOfTheSetUp) {
  TempDir dir;
  WriteText(dir / "opts.ini", "NO\r\nBT1\r\nShow\r\nSOT1\r\nFLA\r\n1\r\n1\r\nCEN\r\nabc\r\n0\r\n");
  ConsoleResult r = RunConsole("quorvane.setvar \"x\",\"1\"\n", {"--options", dir / "opts.ini"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("!dialog error 'abc' is not a valid integer value")) << r.out;
  EXPECT_EQ(r.variables.count("qvn_appdir"), 0u);
  EXPECT_EQ(r.variables["x"], "1");
}

TEST(Console, Directives) {
  ConsoleResult r = RunConsole(
      ":set v a b\n:get v\n:get none\n:wait 1\n:until v a b 1\n:until v c 1\n# comment\n\n",
      {"--set", "pre=1"});
  EXPECT_TRUE(r.Has("v=a b"));
  EXPECT_TRUE(r.Has("!missing none"));
  EXPECT_TRUE(r.Has("!timeout v"));
  EXPECT_FALSE(r.Has("pre=1"));
}

TEST(Console, UsageErrors) {
  EXPECT_EQ(RunConsole("", {"--bogus"}).status, 2);
  EXPECT_EQ(RunConsole("", {"--set", "novalue"}).status, 2);
  EXPECT_EQ(RunProgram({}).status, 2);
  EXPECT_EQ(RunProgram({"frobnicate"}).status, 2);
  EXPECT_EQ(RunProgram({"--version"}).status, 0);
  ConsoleResult missing = RunConsole("", {"--options", "/nonexistent/opts.ini"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("/nonexistent/opts.ini"), std::string::npos);
}

TEST(Tool, CommandsAreListedSorted) {
  ConsoleResult r = RunProgram({"commands"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("quorvane.exit"));
  EXPECT_TRUE(std::is_sorted(r.lines.begin(), r.lines.end()));
}

TEST(Tool, PackedProjectorStartsHeadlessAndStopsOnSignal) {
  TempDir dir;
  WriteText(dir / "about.txt", "About this show");
  ConsoleResult pack = RunProgram({"pack", "--movie", kMovie, "--about-text", dir / "about.txt",
                                   "--resource", "DATA=" + dir / "about.txt", "-o", dir / "show"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  ConsoleResult run = RunFile("timeout", {"--preserve-status", "-s", "TERM", "2", dir / "show", "x"},
                              "", {"TMPDIR=" + dir.path()}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.variables["qvn_temp"], dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / "rf.swf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pkgopts.ini"));
}

TEST(Tool, DamagedPayloadIsReported) {
  TempDir dir;
  ASSERT_EQ(RunProgram({"pack", "--movie", kMovie, "-o", dir / "show"}).status, 0);
  std::fstream f(dir / "show", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(-60, std::ios::end);
  f.put('\x7f');
  f.close();
  ConsoleResult run = RunFile(dir / "show", {});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("damaged payload"), std::string::npos) << run.err;
}

// The output is written to a new file of a unique name beside it and renamed over it:
// no fixed scratch name a link could send elsewhere, and a failed write keeps the old file.
TEST(Tool, PackReplacesItsOutputInOneStep) {
  TempDir dir;
  WriteText(dir / "victim", "keep");
  std::filesystem::create_symlink(dir / "victim", dir / "show.part");
  WriteText(dir / "show", "old");
  ConsoleResult full = RunProgramWithFileSizeLimit({"pack", "--movie", kMovie, "-o", dir / "show"}, "", 4096);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(ReadText(dir / "show"), "old");
  ASSERT_EQ(RunProgram({"pack", "--movie", kMovie, "-o", dir / "show"}).status, 0);
  EXPECT_GT(std::filesystem::file_size(dir / "show"), 4096u);
  EXPECT_EQ(ReadText(dir / "victim"), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
  EXPECT_NE(std::filesystem::status(dir / "show").permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
}

TEST(Tool, PackRefusesWhatIsNotAMovie) {
  TempDir dir;
  WriteText(dir / "x.swf", "not a movie at all");
  ConsoleResult r = RunProgram({"pack", "--movie", dir / "x.swf", "-o", dir / "show"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a SWF movie"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "show"));
  EXPECT_EQ(RunProgram({"pack", "--movie", kMovie}).status, 2);
}

}  // namespace
}  // namespace quorvane::testing
