// The dialog commands through the console: what each dialog shows and how its
// answer (from the console's answer queue) reaches the movie.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;


TEST(Prompt, ShowsAMessageThatTakesNoAnswer) {
  ConsoleResult r = RunConsole(
      "quorvane.prompt \"Hello there\"\n"
      "quorvane.prompt_adv \"Sure?\",\"confirm\",answer\n",
      {"--answer", "ok"});
  // Each dialog line is followed by the variable its command wrote, so the single "ok" reaching
  // prompt_adv as answer=true shows the plain prompt took no answer from the queue and wrote
  // nothing.
  EXPECT_EQ(r.Events(), (std::vector<std::string>{"!dialog message Hello there", "!dialog confirmation Sure?",
                                                 "answer=true"}));
}

TEST(PromptAdv, EachKindShowsItsDialogAndWritesTheButton) {
  // One prompt_adv run per kind: the dialog line the kind should show and the value written to res
  // for the queued answer.
  struct Case {
    const char* kind;
    const char* answer;  // nullptr: the queue is empty
    const char* dialog;
    const char* result;
  };
  // Each kind has its own dialog word, and "empty" shows a plain message. Only "ok" writes "true";
  // "cancel" and an empty queue both write "false".
  const Case cases[] = {
      {"alert", "ok", "!dialog warning T", "true"},
      {"error", "cancel", "!dialog error T", "false"},
      {"info", "ok", "!dialog information T", "true"},
      {"confirm", nullptr, "!dialog confirmation T", "false"},  // closed: not OK
      {"empty", "ok", "!dialog message T", "true"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    // With no --answer the queue is empty, which the command treats as a dialog closed without OK.
    if (c.answer) args = {"--answer", c.answer};
    ConsoleResult r = RunConsole(std::string("quorvane.prompt_adv \"T\",\"") + c.kind + "\",res\n", args);
    EXPECT_EQ(r.Events(), (std::vector<std::string>{c.dialog, std::string("res=") + c.result})) << c.kind;
  }
}

// Kinds are matched exactly: "Confirm" and an empty kind show no dialog and leave res as set, even
// though an answer is queued.
TEST(PromptAdv, AnUnknownKindShowsNothingAndWritesNothing) {
  ConsoleResult r = RunConsole(
      ":set res old\n"
      "quorvane.prompt_adv \"T\",\"Confirm\",res\n"
      "quorvane.prompt_adv \"T\",\"\",res\n"
      ":get res\n",
      {"--answer", "ok"});
  // Only the :get line adds an event, so neither prompt_adv call wrote res.
  EXPECT_EQ(r.Events(), (std::vector<std::string>{"res=old"}));
}

// The six setters run once, and each of the four browsefile calls shows the same dialog line, so
// the settings last across openings instead of resetting after one.
TEST(BrowseFile, SettingsStayBetweenOpeningsAndCancelWritesEmpty) {
  TempDir dir;
  WriteText(dir / "notes.txt", "x");
  WriteText(dir / "plain", "x");
  // The four answers are used in order, one per browsefile call. The last argument starts the
  // console in dir, so the relative names resolve there.
  ConsoleResult r = RunConsole(
      "quorvane.browsefiletitle \"Pick one\"\n"
      "quorvane.browsefiledir \"" + dir.path() + "\"\n"
      "quorvane.browsefile_filterlist \"Text|*.txt;*.log|All|*.*\"\n"
      "quorvane.browsefile_defext \"txt\"\n"
      "quorvane.browsefile_buttontext \"Take\"\n"
      "quorvane.browsefile_filtertext \"Kind:\"\n"
      ":set f old\n"
      "quorvane.browsefile f\n"
      "quorvane.browsefile f\n"
      "quorvane.browsefile f\n"
      "quorvane.browsefile f\n"
      "quorvane.getcurrentdir here\n",
      {"--answer", "cancel", "--answer", dir / "notes.txt", "--answer", dir / "notes", "--answer",
       dir / "plain"},
      {}, dir.path());
  // The dialog line lists title, folder, filter list, default extension, button text and filter
  // label in this fixed order.
  const std::string shown = "!dialog file title=Pick one; folder=" + dir.path() +
                            "; filter=Text|*.txt;*.log|All|*.*; ext=txt; button=Take; label=Kind:";
  // Trace of the four answers: "cancel" writes an empty f over "old"; notes.txt comes back as
  // given; "notes" does not exist, so "txt" is added; "plain" exists, so it stays bare.
  EXPECT_EQ(r.Events(), (std::vector<std::string>{
                           shown, "f=", shown, "f=" + dir / "notes.txt",
                           // the default extension is added to a name without one...
                           shown, "f=" + dir / "notes.txt",
                           // ...unless the name exists as it is
                           shown, "f=" + dir / "plain", "here=" + fs::canonical(dir.path()).string()}));
}

// The answer is joined to the console's current folder in its canonical form, and the file need
// not exist: sub/a.bin is never created.
TEST(BrowseFile, ARelativeAnswerIsTheFullPathInTheCurrentFolder) {
  TempDir dir;
  ConsoleResult r = RunConsole("quorvane.browsefile f\n", {"--answer", "sub/a.bin"}, {}, dir.path());
  EXPECT_EQ(r.variables["f"], fs::canonical(dir.path()).string() + "/sub/a.bin");
}

// Answers used in order: "cancel" writes an empty d, then a folder with a trailing slash comes
// back without it, then "/usr" is taken as given. The last call finds the queue empty and writes
// an empty d.
TEST(BrowseFolder, ThePreselectedFolderIsShownOnlyByBrowseFolderDir) {
  TempDir dir;
  ConsoleResult r = RunConsole(
      "quorvane.browsefolderdir \"" + dir.path() + "\",d\n"
      "quorvane.browsefolder d\n"
      "quorvane.browsefolderdir \"" + dir.path() + "\",d\n"
      "quorvane.browsefolderdir \"/tmp\",d\n",
      {"--answer", "cancel", "--answer", dir.path() + "/", "--answer", "/usr"});
  // The plain browsefolder shows an empty folder, so a preselection made by an earlier
  // browsefolderdir does not carry over to it.
  EXPECT_EQ(r.Events(), (std::vector<std::string>{"!dialog folder " + dir.path(), "d=", "!dialog folder ",
                                                 "d=" + dir.path(), "!dialog folder " + dir.path(), "d=/usr",
                                                 "!dialog folder /tmp", "d="}));
}

// The program's command listing must include every dialog command under its full name.
TEST(Dialogs, AreListedCommands) {
  ConsoleResult r = RunProgram({"commands"});
  for (const char* name : {"quorvane.prompt", "quorvane.prompt_adv", "quorvane.browsefile", "quorvane.browsefiletitle",
                           "quorvane.browsefiledir", "quorvane.browsefile_filterlist", "quorvane.browsefile_defext",
                           "quorvane.browsefile_buttontext", "quorvane.browsefile_filtertext",
                           "quorvane.browsefolder", "quorvane.browsefolderdir"}) {
    EXPECT_TRUE(r.Has(name)) << name;
  }
}

}  // namespace
}  // namespace quorvane::testing
