// Program launching through the console, with real child processes: what they were
// started with (arguments, folder, niceness), the launcher's kept state, and
// stopping them again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/EventLog.h"
#include "registry/RegistryHelpers.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

using Lines = std::vector<std::string>;

// A child that writes "PID NICE FOLDER ARGS..." to the file named by its first
// argument, then waits to be stopped.
std::string RecordingChild(const TempDir& dir, const std::string& file, const std::string& arguments = {}) {
  // $$ is the shell's own id. Field 19 of its stat file is the nice value, counted by spaces,
  // which works because the name sh has none. $PWD is its folder, and "$@" holds the arguments
  // after the word child, which fills $0. exec lets sleep take over the same process, so the
  // recorded id is the one the launcher reports and later stops.
  return "/bin/sh -c 'echo $$ $(cut -d\" \" -f19 /proc/$$/stat) $PWD \"$@\" > " + dir / file +
         "; exec sleep 60' child " + arguments;
}

// A process counts as gone when its stat file cannot be read, or when the state just after the
// closing parenthesis of its name is Z.
bool ProcessGone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  return line.find(") Z ") != std::string::npos;  // ended, waiting to be reaped
}

// Splits on any whitespace, so the trailing newline of the recorded line adds no empty word.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The folder is passed with spaces around it, yet the child records dir/work, so the folder is
// trimmed. The event lists the second and first placement numbers, then the fourth and third, and
// shows state "3" as maximized.
TEST(Launch, StartsChildWithItsFolderPriorityAndArguments) {
  TempDir dir;
  std::filesystem::create_directory(dir / "work");
  ConsoleResult r = RunConsole(":set cmd " + RecordingChild(dir, "started", "one two") +
                               "\n"
                               "quorvane.exec_adv \"Title\",\"10\",\"20\",\"300\",\"400\",\"\",cmd,\" " +
                               dir / "work" +
                               " \",\"3\",\"3\"\n"
                               "quorvane.exec_adv_lastid id\n"
                               ":wait 1500\n"
                               "quorvane.exec_adv_close\n"
                               ":wait 300\n"
                               "quorvane.exec_adv_lastid after\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The last id is the child's process id; RecordingChild's exec keeps it equal to the id the
  // child recorded.
  int pid = std::stoi(r.variables.at("id"));
  EXPECT_GT(pid, 0);
  // Closing the child does not clear the last id.
  EXPECT_EQ(r.variables.at("after"), r.variables.at("id"));
  EXPECT_TRUE(r.Has("!childwindow " + std::to_string(pid) + " Title,20,10,400,300,maximized")) << r.out;
  std::vector<std::string> seen = Words(ReadText(dir / "started"));
  int nice = ::geteuid() == 0 ? -10 : 0;  // a raised priority needs the privilege
  EXPECT_EQ(seen, (Lines{std::to_string(pid), std::to_string(nice), dir / "work", "one", "two"}));
  // exec_adv_close ended the child within the 300 ms wait.
  EXPECT_TRUE(ProcessGone(pid));
}

// The first start asks for priority 1 and show state 2. The second passes 9 and an empty state,
// which are outside 1 to 4, so the earlier settings carry over to it.
TEST(Launch, PriorityAndShowStateStayWhenNotOneToFour) {
  TempDir dir;
  ConsoleResult r = RunConsole(":set first " + RecordingChild(dir, "first") + "\n:set second " +
                               RecordingChild(dir, "second") +
                               "\n"
                               "quorvane.exec_adv \"\",\"0\",\"0\",\"0\",\"0\",\"\",first,\"\",\"1\",\"2\"\n"
                               "quorvane.exec_adv_lastid one\n"
                               "quorvane.exec_adv \"\",\"0\",\"0\",\"0\",\"0\",\"\",second,\"\",\"9\",\"\"\n"
                               "quorvane.exec_adv_lastid two\n"
                               ":wait 1500\n"
                               "quorvane.exec_adv_killbyid one,\"0\"\n"
                               "quorvane.exec_adv_killbyid two,\"0\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* name : {"first", "second"}) {
    std::vector<std::string> seen = Words(ReadText(dir / name));
    ASSERT_GE(seen.size(), 2u) << name;
    EXPECT_EQ(seen[1], "19") << name;  // idle, kept by the second start's "9"
  }
  // Only the second start's event is checked: its minimized state is carried over from the first
  // start's "2".
  EXPECT_TRUE(r.Has("!childwindow " + r.variables.at("two") + " ,0,0,0,0,minimized")) << r.out;
}

// Each failure gives an error line with the system error code and its text, leaves the last id at
// 0, and leaves nothing for exec_adv_close to stop.
TEST(Launch, FailuresReportTheSystemError) {
  struct Case {
    std::string application, commandLine, message;
  };
  // Code 2 comes both from a missing path and from a command-line program not found on the search
  // path. A folder given as the program gives 13, and nothing at all gives 22 with its own text.
  const Case cases[] = {
      {"/no/such/program", "", "System Error.  Code: 2.\nNo such file or directory"},
      {"", "no-such-program-anywhere --flag", "System Error.  Code: 2.\nNo such file or directory"},
      {"", "", "System Error.  Code: 22.\nThere is no program to start"},
      {"/bin", "", "System Error.  Code: 13.\nPermission denied"},
  };
  for (const Case& c : cases) {
    // The same argument text is placed in the expected error line, because that line echoes the
    // arguments.
    std::string args = "\"\",\"0\",\"0\",\"0\",\"0\",\"" + c.application + "\",\"" + c.commandLine + "\",\"\",\"\",\"\"";
    ConsoleResult r = RunConsole("quorvane.exec_adv " + args +
                                 "\n"
                                 "quorvane.exec_adv_lastid id\n"
                                 "quorvane.exec_adv_close\n");
    EXPECT_EQ(EventLines(r), (Lines{ErrorLine("quorvane.exec_adv", args, c.message), "id=0",
                                    NoArgumentErrorLine("quorvane.exec_adv_close", "Process is not running")}))
        << c.application << c.commandLine;
  }
}

// An unbalanced quote makes the command line unreadable (code 22), and a missing folder gives code
// 2; neither start sets the last id.
TEST(Launch, UnreadableCommandLineAndFolder) {
  TempDir dir;
  ConsoleResult r = RunConsole(
      "quorvane.exec_adv \"\",\"0\",\"0\",\"0\",\"0\",\"\",\"sh -c 'unclosed\",\"\",\"\",\"\"\n"
      "quorvane.exec_adv \"\",\"0\",\"0\",\"0\",\"0\",\"\",\"/bin/true\",\"" + dir / "missing" + "\",\"\",\"\"\n"
      "quorvane.exec_adv_lastid id\n");
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> errors;
  for (const std::string& line : r.lines) {
    if (line.rfind("!error ", 0) == 0) errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), 2u) << r.out;
  // The error line writes the message's newline as a backslash and an n, hence the doubled
  // backslash here.
  EXPECT_NE(errors[0].find("System Error.  Code: 22.\\n"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("System Error.  Code: 2.\\nNo such file or directory"), std::string::npos) << errors[1];
  EXPECT_EQ(r.variables.at("id"), "0");
}

TEST(Launch, StopBeforeAnyStartIsNotRunning) {
  // Before any start, neither stop command has a process to act on, and the last id is 0.
  ConsoleResult r = RunConsole("quorvane.exec_adv_close\nquorvane.exec_adv_kill\nquorvane.exec_adv_lastid id\n");
  EXPECT_EQ(EventLines(r), (Lines{NoArgumentErrorLine("quorvane.exec_adv_close", "Process is not running"),
                                  NoArgumentErrorLine("quorvane.exec_adv_kill", "Process is not running"), "id=0"}));
}

// /bin/true ends within the wait, yet its id stays the last id. Closing it then fails with code 3,
// while exec_adv_kill still sends a close-windows request.
TEST(Launch, EndedChildKeepsItsIdAndCannotBeClosed) {
  ConsoleResult r = RunConsole(
      "quorvane.exec_adv \"\",\"0\",\"0\",\"0\",\"0\",\"/bin/true\",\"\",\"\",\"\",\"\"\n"
      "quorvane.exec_adv_lastid id\n"
      ":wait 1000\n"
      "quorvane.exec_adv_lastid after\n"
      "quorvane.exec_adv_close\n"
      "quorvane.exec_adv_kill\n");
  ASSERT_NE(r.variables.at("id"), "0");
  EXPECT_EQ(r.variables.at("after"), r.variables.at("id"));
  EXPECT_TRUE(r.Has(NoArgumentErrorLine("quorvane.exec_adv_close", "System Error.  Code: 3.\nNo such process"))) << r.out;
  // Asking an ended child's windows to close is no error.
  EXPECT_TRUE(r.Has("!closewindows " + r.variables.at("id"))) << r.out;
}

// A placement that is not an integer fails argument conversion before anything starts, so the
// child that would create ran never runs.
TEST(Launch, NonNumericPlacementStartsNothing) {
  TempDir dir;
  std::string args = "\"\",\"top\",\"0\",\"0\",\"0\",\"\",\"/bin/sh -c 'touch " + dir / "ran" + "'\",\"\",\"\",\"\"";
  ConsoleResult r = RunConsole("quorvane.exec_adv " + args + "\n:wait 300\nquorvane.exec_adv_lastid id\n");
  EXPECT_EQ(EventLines(r), (Lines{ErrorLine("quorvane.exec_adv", args, "'top' is not a valid integer value"), "id=0"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

// With a 100 ms wait, killbyid asks the real child's windows to close and ends it. The ids 0, -1
// and one no process has produce no event, and "x" fails conversion.
TEST(Launch, KillByIdClosesWaitsAndEnds) {
  TempDir dir;
  ConsoleResult r = RunConsole(":set cmd " + RecordingChild(dir, "started") +
                               "\n"
                               "quorvane.exec_adv \"\",\"0\",\"0\",\"0\",\"0\",\"\",cmd,\"\",\"\",\"\"\n"
                               "quorvane.exec_adv_lastid id\n"
                               "quorvane.exec_adv_killbyid id,\"100\"\n"
                               ":wait 300\n"
                               "quorvane.exec_adv_killbyid \"0\",\"100\"\n"
                               "quorvane.exec_adv_killbyid \"-1\",\"100\"\n"
                               "quorvane.exec_adv_killbyid \"999999999\",\"100\"\n"
                               "quorvane.exec_adv_killbyid \"x\",\"100\"\n");
  int pid = std::stoi(r.variables.at("id"));
  EXPECT_TRUE(ProcessGone(pid));
  std::vector<std::string> events;
  // Error lines are dropped, so only the three non-error events are compared.
  for (const std::string& line : EventLines(r)) {
    if (line.rfind("!error", 0) != 0) events.push_back(line);
  }
  // Only the real process was asked to close; ids 0 and below (process groups) and
  // unknown ids are left alone.
  EXPECT_EQ(events, (Lines{"!childwindow " + std::to_string(pid) + " ,0,0,0,0,normal", "id=" + std::to_string(pid),
                           "!closewindows " + std::to_string(pid)}));
  EXPECT_TRUE(r.Has(ErrorLine("quorvane.exec_adv_killbyid", "\"x\",\"100\"", "'x' is not a valid integer value")));
}

// The XDG variables point the default-application lookup at the temporary folders. The system
// search folders are replaced by a path that does not exist, so installed desktop files cannot
// answer.
TEST(Launch, ExecOpensWithTheDefaultApplication) {
  TempDir dir;
  std::filesystem::create_directories(dir / "data/applications");
  std::filesystem::create_directories(dir / "config");
  WriteText(dir / "data/applications/recorder.desktop",
            "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=text/plain;\n"
            "Exec=/bin/sh -c 'echo \"$1\" > " + dir / "opened" + "' recorder %f\n");
  WriteText(dir / "config/mimeapps.list", "[Default Applications]\ntext/plain=recorder.desktop\n");
  WriteText(dir / "note.txt", "hello\n");
  ConsoleResult r = RunConsole("quorvane.exec \"" + dir / "note.txt" + "\"\n:wait 1500\n", {},
                               {"XDG_DATA_HOME=" + dir / "data", "XDG_CONFIG_HOME=" + dir / "config",
                                "XDG_DATA_DIRS=" + dir / "none", "XDG_CONFIG_DIRS=" + dir / "none"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(dir / "opened"), dir / "note.txt" + "\n");
}

// One program is found by its full path and the other by name through PATH. The executable text
// file is handed to the document opener, not run.
TEST(Launch, ExecStartsProgramsByPathOrName) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bin");
  for (const char* name : {"by-path", "by-name"}) {
    WriteText(dir / ("bin/" + std::string(name)), std::string("#!/bin/sh\necho ran > ") + dir / name + ".out\n");
    std::filesystem::permissions(dir / ("bin/" + std::string(name)), std::filesystem::perms::owner_all);
  }
  // A document with the execute bit is opened, not run.
  WriteText(dir / "notes.txt", "echo ran > " + dir / "notes.out" + "\n");
  std::filesystem::permissions(dir / "notes.txt", std::filesystem::perms::owner_all);
  // The MIME database, but no application to open the document with.
  std::filesystem::create_directory(dir / "share");
  // The system MIME database is linked in so the document's type can be found; no desktop file
  // handles that type, so notes.out must never appear.
  std::filesystem::create_directory_symlink("/usr/share/mime", dir / "share/mime");
  ConsoleResult r = RunConsole("quorvane.exec \"" + dir / "bin/by-path" + "\"\nquorvane.exec \"by-name\"\n" +
                                   "quorvane.exec \"" + dir / "notes.txt" + "\"\n:wait 1500\n",
                               {}, {"PATH=" + dir / "bin" + ":/usr/bin:/bin", "XDG_DATA_HOME=" + dir / "data",
                                    "XDG_DATA_DIRS=" + dir / "share", "XDG_CONFIG_HOME=" + dir / "config"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(dir / "by-path.out"), "ran\n");
  EXPECT_EQ(ReadText(dir / "by-name.out"), "ran\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "notes.out"));
}

}  // namespace
}  // namespace quorvane::testing
