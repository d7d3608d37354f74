/*
 * End-to-end tests that start the program as a child process, in console mode or through its pack,
 * run, info and commands subcommands, and check exit status, standard error and output lines. In
 * console mode each input line is either a command name followed by its argument text, or a ":"
 * directive such as :set, :get, :answer, :wait or :until. Output lines are either name=value
 * variables or events that begin with "!". Tests that touch files make their own TempDir and point
 * TMPDIR at it, so the temporary folder is known to the test through OwnTempFolder. One test needs
 * root and setpriv and skips without them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/EventLog.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

const std::string kMovie = std::string(QUORVANE_FIXTURES) + "/empty.swf";

// Builds the expected "!error" event line: the dialog text with each "\r" written as a backslash
// and "r", at frame 1.
std::string ErrorLine(const std::string& command, const std::string& args, const std::string& m) {
  return "!error Quorvane Studio Error Handler\\r\\rFSCommand: " + command + "\\rParameter(s): " + args +
         "\\rFrame Number: 1\\rQVN error: " + m +
         "\\r\\rPress IGNORE to continue, or ABORT to end program.";
}

// The first 21 lines are always the startup variables, in this order, before any input is read.
// qvn_temp comes from TMPDIR.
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
  EXPECT_EQ(r.variables["qvn_temp"], OwnTempFolder("/var/tmp"));
  EXPECT_EQ(r.variables["qvn_winverstring_det"], "MS OS unknown");
  EXPECT_EQ(r.variables["qvn_hdserial"].size(), 9u);
}

TEST(Console, EveryControlCharacterAndBadByteIsEscaped) {
  using platform::EventLog;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a\\b\rc\nd\te", "a\\\\b\\rc\\nd\\te"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"\x0b\x0c\x1b\x7f", "\\x0b\\x0c\\x1b\\x7f"},
      {"nel\xc2\x85 ls\xe2\x80\xa8 ps\xe2\x80\xa9", "nel\\u0085 ls\\u2028 ps\\u2029"},
      {"bad\xff \xc3 \xc0\xaf \xed\xa0\x80", "bad\\xff \\xc3 \\xc0\\xaf \\xed\\xa0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(EventLog::Escape(c.in), c.out);
  EXPECT_EQ(EventLog::EscapeName("!error x"), "\\x21error x");
  EXPECT_EQ(EventLog::EscapeName(":get"), "\\x3aget");
  EXPECT_EQ(EventLog::EscapeName("a=b=c"), "a\\x3db\\x3dc");
  EXPECT_EQ(EventLog::EscapeName("x!"), "x!");

  // Through the console: one value is one line, and a name cannot pass for an event.
  ConsoleResult r = RunConsole(
      ":set v a\x0b\x0c\x1b\xc2\x85\xe2\x80\xa8z\n"
      "quorvane.setvar \"copy\",v\n"
      "quorvane.setvar \"!error spoofed\",\"1\"\n"
      "quorvane.setvar \"k=v\",\"2\"\n");
  EXPECT_TRUE(r.Has("copy=a\\x0b\\x0c\\x1b\\u0085\\u2028z")) << r.out;
  EXPECT_TRUE(r.Has("\\x21error spoofed=1")) << r.out;
  EXPECT_TRUE(r.Has("k\\x3dv=2")) << r.out;
  // None of the spoofed names may produce a line that reads as an error event.
  for (const std::string& line : r.lines) EXPECT_FALSE(line.starts_with("!error")) << line;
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
  // The value appears as logged, with each backslash doubled by the escaping.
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

// The error from "quorvane.other a,b,c" is trapped, so only three errors count, all after
// showerrors. After ":answer abort" the next error ends the run with status 0, before "after" is
// set.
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

// The exit code comes from the argument, and no later line is run.
TEST(Console, ExitWithCodeEndsAtOnce) {
  ConsoleResult r = RunConsole("quorvane.exitwithcode \"3\"\nquorvane.setvar \"x\",\"y\"\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.variables.count("x"), 0u);
}

// The --answer flags are used in order: cancel keeps the run going, then ok ends it.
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
  // Builds 34 CRLF lines: "AF4" on index 14, "0" on indices 8, 9, 16, 18 and 20, the rest blank.
  for (int i = 0; i < 34; ++i) options += (i == 14 ? "AF4" : i == 8 || i == 9 || i == 16 || i == 18 || i == 20 ? "0" : "") + std::string("\r\n");
  WriteText(dir / "opts.ini", options);
  ConsoleResult r = RunConsole(
      "quorvane.setexithandler \"bye\"\n"
      "quorvane.exit \"now\",\"\"\n"
      "quorvane.setvar \"after\",\"exit\"\n",
      {"--options", dir / "opts.ini"});
  EXPECT_EQ(r.status, 0);
  // The exit handler's label is still announced as a "!goto" event, even though the run ends
  // before "after" is set.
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
  EXPECT_EQ(r.variables["t"], OwnTempFolder(dir.path()) + "/");
  EXPECT_EQ(r.variables["e"], std::filesystem::canonical(QUORVANE_BINARY).parent_path().string() + "/");
  EXPECT_TRUE(r.Has("!prop Base file:///D:/Movies/"));
  EXPECT_TRUE(r.Has("!prop Base file://" + std::filesystem::canonical(dir.path()).string() + "/"));
  EXPECT_TRUE(r.Has("!prop Base http://example.test/x/"));
  EXPECT_TRUE(r.Has("!dialog message 524288"));
}

// loadswf and prepfile copy from the working folder into the run's temporary folder and keep the
// subfolders; backslashes in the argument act as separators.
TEST(Console, LoadSwfAndPrepFileCopyIntoTheTemporaryFolder) {
  TempDir work, shared;
  const std::string temp = OwnTempFolder(shared.path());
  std::filesystem::create_directories(work / "movies/sub");
  std::filesystem::create_directory(temp);
  // Made owner-only beforehand so the run accepts it as its own; the stale b.swf must be
  // overwritten.
  std::filesystem::permissions(temp, std::filesystem::perms::owner_all);
  WriteText(work / "movies/sub/a.swf", "first");
  WriteText(work / "b.swf", "second");
  WriteText(temp + "/b.swf", "stale");
  // A link under the name in the temporary folder is replaced, never written through.
  WriteText(work / "c.swf", "third");
  WriteText(work / "victim.txt", "keep");
  std::filesystem::create_symlink(work / "victim.txt", temp + "/c.swf");
  ConsoleResult r = RunConsole(
      "quorvane.loadswf \"movies\\sub\\a.swf\"\n"
      "quorvane.prepfile \"b.swf\"\n"
      "quorvane.loadswf \"c.swf\"\n"
      "quorvane.loadswf \"missing.swf\"\n",
      {}, {"TMPDIR=" + shared.path()}, work.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadText(temp + "/movies/sub/a.swf"), "first");
  EXPECT_EQ(ReadText(temp + "/b.swf"), "second");
  EXPECT_FALSE(std::filesystem::is_symlink(temp + "/c.swf"));
  EXPECT_EQ(ReadText(temp + "/c.swf"), "third");
  EXPECT_EQ(ReadText(work / "victim.txt"), "keep");
  // A copy that fails is reported.
  std::vector<std::string> errors;
  for (const auto& line : r.lines) {
    if (line.starts_with("!error")) errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), 1u) << r.out;
  // Only the missing source fails; the message names its canonical path and the run still ends
  // with status 0.
  EXPECT_NE(errors[0].find("Cannot copy " + std::filesystem::canonical(work.path()).string() + "/missing.swf"),
            std::string::npos)
      << errors[0];
}

// Another user who made the run's temporary folder first (or a file under a
// movie's name in it) never gets a movie played or a file written: the run takes a
// fresh folder of its own and tells the movie that one.
TEST(Console, AnotherUsersTemporaryFolderIsNeverUsed) {
  if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root and setpriv to act as a second user";
  }
  TempDir work, shared;
  // World-writable with the sticky bit, as a shared temporary folder would be.
  std::filesystem::permissions(shared.path(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  const std::string theirs = OwnTempFolder(shared.path());
  // The other user (uid 4242) makes the folder, open to all, with a movie in it.
  const std::string plant = "setpriv --reuid=4242 --regid=4242 --clear-groups sh -c 'mkdir -m 0777 " + theirs +
                            " && echo theirs > " + theirs + "/show.swf'";
  ASSERT_EQ(std::system(plant.c_str()), 0);
  WriteText(work / "show.swf", "mine");
  ConsoleResult r = RunConsole("quorvane.tempdir t\nquorvane.loadswf \"show.swf\"\n", {},
                               {"TMPDIR=" + shared.path()}, work.path());
  const std::string ours = r.variables["t"];
  ASSERT_FALSE(ours.empty());
  // The run rejects the other user's folder and uses a new one named after it with a "-" suffix,
  // owned by root and mode 0700.
  EXPECT_NE(ours, theirs + "/");
  EXPECT_TRUE(ours.starts_with(theirs + "-")) << ours;
  struct stat st {};
  ASSERT_EQ(::lstat(ours.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ReadText(ours + "show.swf"), "mine");
  EXPECT_EQ(ReadText(theirs + "/show.swf"), "theirs\n");
  // qvn_temp is reported without the trailing slash that tempdir adds.
  EXPECT_EQ(r.variables["qvn_temp"] + "/", ours);
  std::filesystem::remove_all(ours);
}

// loadmovie becomes a "!loadmovie level path" event, and a missing variable in the second field is
// reported as parameter 2.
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
  // "abc" sits on a line read as a number, so the set-up shows an error dialog and stops there.
  // The startup variables are then never sent, but console commands still run.
  WriteText(dir / "opts.ini", "NO\r\nBT1\r\nShow\r\nSOT1\r\nFLA\r\n1\r\n1\r\nCEN\r\nabc\r\n0\r\n");
  ConsoleResult r = RunConsole("quorvane.setvar \"x\",\"1\"\n", {"--options", dir / "opts.ini"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("!dialog error 'abc' is not a valid integer value")) << r.out;
  EXPECT_EQ(r.variables.count("qvn_appdir"), 0u);
  EXPECT_EQ(r.variables["x"], "1");
}

// :get prints name=value or "!missing". :until prints "!timeout" when the value does not match in
// time. Comments and blank lines are ignored, and a --set variable is not echoed.
TEST(Console, Directives) {
  ConsoleResult r = RunConsole(
      ":set v a b\n:get v\n:get none\n:wait 1\n:until v a b 1\n:until v c 1\n# comment\n\n",
      {"--set", "pre=1"});
  EXPECT_TRUE(r.Has("v=a b"));
  EXPECT_TRUE(r.Has("!missing none"));
  EXPECT_TRUE(r.Has("!timeout v"));
  EXPECT_FALSE(r.Has("pre=1"));
}

// Bad usage exits with 2. An options file that cannot be read exits with 1 and names the path on
// standard error.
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

// With --preserve-status, status 0 means the projector ended cleanly on SIGTERM rather than being
// killed. Its temporary folder must not keep rf.swf or pkgopts.ini.
TEST(Tool, PackedProjectorStartsHeadlessAndStopsOnSignal) {
  TempDir dir;
  WriteText(dir / "about.txt", "About this show");
  ConsoleResult pack = RunProgram({"pack", "--movie", kMovie, "--about-text", dir / "about.txt",
                                   "--resource", "DATA=" + dir / "about.txt", "-o", dir / "show"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  ConsoleResult run = RunFile("timeout", {"--preserve-status", "-s", "TERM", "2", dir / "show", "x"},
                              "", {"TMPDIR=" + dir.path()}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.variables["qvn_temp"], OwnTempFolder(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(OwnTempFolder(dir.path()) + "/rf.swf"));
  EXPECT_FALSE(std::filesystem::exists(OwnTempFolder(dir.path()) + "/pkgopts.ini"));
}

TEST(Tool, AMovieThatCannotBePlayedEndsTheRun) {
  TempDir dir;
  // Pack accepts this file, but it cannot be played.
  WriteText(dir / "damaged.swf", std::string("FWS\x08\xff\xff\x00\x00junk", 12));
  ASSERT_EQ(::mkfifo((dir / "pipe.swf").c_str(), 0600), 0);
  ASSERT_EQ(RunProgram({"pack", "--movie", dir / "damaged.swf", "-o", dir / "show"}).status, 0);
  struct Case {
    std::vector<std::string> command;
    std::string message;
  } cases[] = {
      {{QUORVANE_BINARY, "run", dir / "damaged.swf", "--headless"}, "invalid movie"},
      {{QUORVANE_BINARY, "run", dir / "pipe.swf", "--headless"}, "cannot read"},  // never waits on a pipe
      {{dir / "show"}, "invalid movie"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-s", "KILL", "20"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    // Without a display the reason goes to standard error only.
    ConsoleResult r = RunFile("timeout", args, "", {"TMPDIR=" + dir.path(), "DISPLAY="}, dir.path());
    EXPECT_EQ(r.status, 1) << c.command[1] << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A movie that loads a pipe into a level: refused, the run goes on.
  ConsoleResult r = RunFile("timeout", {"-s", "KILL", "20", QUORVANE_BINARY, "console", "--movie", kMovie},
                            "quorvane.loadmovie \"1\",\"pipe.swf\"\nquorvane.setvar \"after\",\"1\"\n",
                            {"TMPDIR=" + dir.path()}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.variables["after"], "1");
}

TEST(Tool, DamagedPayloadIsReported) {
  TempDir dir;
  ASSERT_EQ(RunProgram({"pack", "--movie", kMovie, "-o", dir / "show"}).status, 0);
  std::fstream f(dir / "show", std::ios::in | std::ios::out | std::ios::binary);
  // Changes one byte 60 bytes before the end of the packed projector.
  f.seekp(-60, std::ios::end);
  f.put('\x7f');
  f.close();
  ConsoleResult run = RunFile(dir / "show", {}, "", {"DISPLAY="});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("damaged payload"), std::string::npos) << run.err;
}

// The output is written to a new file of a unique name beside it and renamed over it:
// no fixed scratch name a link could send elsewhere, and a failed write keeps the old file.
TEST(Tool, PackReplacesItsOutputInOneStep) {
  TempDir dir;
  WriteText(dir / "victim", "keep");
  // A link under the ".part" name would redirect a fixed scratch name, so it must be left
  // untouched.
  std::filesystem::create_symlink(dir / "victim", dir / "show.part");
  WriteText(dir / "show", "old");
  // A 4096-byte file size limit makes the write fail, so status 1 and the old file must remain.
  ConsoleResult full = RunProgramWithFileSizeLimit({"pack", "--movie", kMovie, "-o", dir / "show"}, "", 4096);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(ReadText(dir / "show"), "old");
  ASSERT_EQ(RunProgram({"pack", "--movie", kMovie, "-o", dir / "show"}).status, 0);
  EXPECT_GT(std::filesystem::file_size(dir / "show"), 4096u);
  EXPECT_EQ(ReadText(dir / "victim"), "keep");
  // victim, the show.part link and show: no scratch file is left behind.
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
  // Without -o, pack is a usage error.
  EXPECT_EQ(RunProgram({"pack", "--movie", kMovie}).status, 2);
}

}  // namespace
}  // namespace quorvane::testing
