// FileReference and FileReferenceList without a network: which type lists
// browse accepts, one dialog open at a time, the dialog's answer reaching the
// listeners, and the chosen files described by name, size, type and dates.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "movie/player.h"
#include "support/ConsoleRun.h"
#include "support/MovieRun.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::movie::avm1::FileBrowse;
using quorvane::testing::ActionBuilder;
using quorvane::testing::TempDir;
using quorvane::testing::CallOn;
using quorvane::testing::SwfBuilder;

namespace fs = std::filesystem;

namespace {

// name = new flash.net.<cls>()
void NewNet(ActionBuilder& a, const std::string& name, const std::string& cls) {
  // The 0 pushed right after the name is the constructor's argument count. It must sit below
  // flash.net and the class name, which Op(0x53) takes off the top, so the new object is left for
  // SetVariable to store under name.
  a.Push(name).Push({0, "flash"}).GetVariable().Push("net").GetMember().Push(cls).Op(0x53).SetVariable();
}

// object.<handler> = function (a, b, c) { body }, added to owner's listeners.
void Listen(ActionBuilder& a, const std::string& owner, const std::string& handler, const ActionBuilder& body) {
  // This reads the variable listener, so a caller must first store an object there. The handler's
  // parameters are a, b and c, so a body built by TraceOf reads the event's first argument as a.
  a.Push("listener").GetVariable().Push(handler);
  a.DefineFunction("", {"a", "b", "c"}, body).SetMember();
  a.Push("listener").GetVariable().Push({1, owner}).GetVariable().Push("addListener").Op(0x52).Pop();
}

// trace(label + a.<field>) as a listener's body; no field: the label alone.
ActionBuilder TraceOf(const std::string& label, const std::string& field = "") {
  ActionBuilder body;
  body.Push(label);
  // a.field is read and appended to the label only when a field is given. For example,
  // TraceOf("cancel ", "name") traces "cancel undefined" for an object without a name.
  if (!field.empty()) body.Push("a").GetVariable().Push(field).GetMember().Op(0x47);
  body.Trace();
  return body;
}

// A movie of the given frames (the last one stops) played with a file dialog
// that answers `answer` and keeps what it was asked.
struct DialogRun {
  // Every dialog gets the same answer. When it is left empty, the dialog cancels, which the
  // onCancel test relies on.
  std::vector<std::string> answer;
  std::vector<FileBrowse> asked;
  std::vector<std::string> traces;

  std::vector<std::string> Play(std::vector<ActionBuilder> frames) {
    Player player;
    player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
    player.SetFileChooser([&](const FileBrowse& b) {
      asked.push_back(b);
      return answer;
    });
    // frames is taken by value so that Stop can be appended to the last frame without changing the
    // caller's copy. frames must not be empty.
    frames.back().Stop();
    SwfBuilder movie(8);
    for (const ActionBuilder& f : frames) movie.DoAction(f).ShowFrame();
    std::string error;
    // EXPECT is used rather than ASSERT because an ASSERT macro returns from the function and only
    // compiles in one returning void.
    EXPECT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
    // This advances once more than there are frames. The Stop keeps the playhead on the last
    // frame, so no frame's script runs twice.
    for (size_t i = 0; i < frames.size() + 1; ++i) player.AdvanceFrame();
    return traces;
  }
};

// Pushes {description: d, extension: e} with only the fields given.
void PushFilter(ActionBuilder& a, const char* description, const char* extension) {
  int fields = 0;
  for (const auto& [name, value] : {std::pair{"description", description}, std::pair{"extension", extension}}) {
    // Only nullptr leaves a field out; an empty string still counts as given, which the empty
    // description case needs. For example, PushFilter(a, "Text", nullptr) pushes "description",
    // "Text" and a count of 1.
    if (!value) continue;
    a.Push({name, value});
    ++fields;
  }
  a.Push(fields).Op(0x43);
}

}  // namespace

TEST(FileReference, BrowseAcceptsNothingOrAListOfFiltersWithOwnDescriptionAndExtension) {
  struct Case {
    const char* name;
    std::function<int(ActionBuilder&)> pushArgs;  // returns the argument count
    std::string expected;
  };
  const Case cases[] = {
      {"no argument", [](ActionBuilder&) { return 0; }, "true"},
      {"one good filter", [](ActionBuilder& a) { PushFilter(a, "Text", "*.txt;*.log"); a.Push(1).Op(0x42); return 1; }, "true"},
      {"empty list", [](ActionBuilder& a) { a.Push(0).Op(0x42); return 1; }, "false"},
      {"text", [](ActionBuilder& a) { a.Push("*.txt"); return 1; }, "false"},
      {"undefined", [](ActionBuilder& a) { a.Push(quorvane::testing::Undefined{}); return 1; }, "false"},
      {"element not an object", [](ActionBuilder& a) { a.Push({"x", 1}).Op(0x42); return 1; }, "false"},
      {"empty description", [](ActionBuilder& a) { PushFilter(a, "", "*.txt"); a.Push(1).Op(0x42); return 1; }, "false"},
      {"no extension", [](ActionBuilder& a) { PushFilter(a, "Text", nullptr); a.Push(1).Op(0x42); return 1; }, "false"},
      {"a bad filter after a good one",
       [](ActionBuilder& a) {
         // The last element pushed becomes element 0, so the Text filter comes first and the bad
         // one second. One bad filter anywhere in the list makes browse answer false.
         PushFilter(a, "Bad", "");
         PushFilter(a, "Text", "*.txt");
         a.Push(2).Op(0x42);
         return 1;
       },
       "false"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    NewNet(a, "list", "FileReferenceList");
    const int count = c.pushArgs(a);
    // count lands below the list and the method name, as the call needs. In the no-argument case
    // it is 0 with nothing under it.
    a.Push({count, "list"}).GetVariable().Push("browse").Op(0x52).Trace();
    DialogRun run;
    EXPECT_EQ(run.Play({a}), std::vector<std::string>{c.expected}) << c.name;
    EXPECT_EQ(run.asked.size(), c.expected == "true" ? 1u : 0u) << c.name;
  }
  // The dialog offers the filters, for several files.
  ActionBuilder a;
  NewNet(a, "list", "FileReferenceList");
  PushFilter(a, "Text", "*.txt;*.log");
  a.Push(1).Op(0x42).Push({1, "list"}).GetVariable().Push("browse").Op(0x52).Pop();
  DialogRun run;
  run.Play({a});
  ASSERT_EQ(run.asked.size(), 1u);
  EXPECT_TRUE(run.asked[0].many);
  EXPECT_FALSE(run.asked[0].save);
  EXPECT_EQ(run.asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"Text", "*.txt;*.log"}}));
}

TEST(FileReference, OneDialogIsOpenAtATimeAndACancelledOneTellsOnCancel) {
  ActionBuilder first;
  first.Push({"listener", 0, "Object"}).Op(0x40).SetVariable();
  NewNet(first, "one", "FileReference");
  NewNet(first, "two", "FileReference");
  Listen(first, "one", "onCancel", TraceOf("cancel ", "name"));
  CallOn(first, "one", "browse").Trace();
  // While the first dialog waits, a second browse and a download on another object both answer
  // false. The empty answer then cancels the first dialog, and a.name is undefined because no file
  // was chosen.
  CallOn(first, "one", "browse").Trace();  // the first dialog waits
  CallOn(first, "two", "download", {"http://example.com/file.txt"}).Trace();
  ActionBuilder second;
  // In the next frame, a web address opens a save dialog whose default name is the last part of
  // the path without the query. A bare file name opens no dialog.
  CallOn(second, "two", "download", {"http://example.com/dir/file.txt?x=1"}).Trace();
  CallOn(second, "two", "download", {"file.txt"}).Trace();  // no web address
  DialogRun run;
  EXPECT_EQ(run.Play({first, second}),
            (std::vector<std::string>{"true", "false", "false", "cancel undefined", "true", "false"}));
  ASSERT_EQ(run.asked.size(), 2u);
  EXPECT_TRUE(run.asked[1].save);
  EXPECT_EQ(run.asked[1].defaultName, "file.txt");
}

TEST(FileReference, ChosenFilesAreDescribedAndListed) {
  TempDir tmp;
  const fs::path dir = tmp.path();
  // Each temporary stream closes at the end of its statement, so both files hold their bytes
  // before the dialog answers with them: 5 bytes for notes.txt and 3 for README.
  std::ofstream(dir / "notes.txt") << "hello";
  std::ofstream(dir / "README") << "abc";

  ActionBuilder a;
  a.Push({"listener", 0, "Object"}).Op(0x40).SetVariable();
  NewNet(a, "list", "FileReferenceList");
  ActionBuilder onSelect;
  // The handler traces the list's length first, then the name, size and type of each file.
  // notes.txt gives the type ".txt", while README, a name without a dot, gives undefined.
  onSelect.Push("a").GetVariable().Push("fileList").GetMember().Push("length").GetMember().Trace();
  for (const char* index : {"0", "1"}) {
    for (const char* field : {"name", "size", "type"}) {
      onSelect.Push("a").GetVariable().Push("fileList").GetMember().Push(index).GetMember().Push(field).GetMember().Trace();
    }
  }
  // typeof a.fileList[0].modificationDate
  onSelect.Push("a").GetVariable().Push("fileList").GetMember().Push("0").GetMember();
  onSelect.Push("modificationDate").GetMember().Op(0x44).Trace();
  Listen(a, "list", "onSelect", onSelect);
  CallOn(a, "list", "browse").Pop();
  DialogRun run;
  run.answer = {(dir / "notes.txt").string(), (dir / "README").string()};
  EXPECT_EQ(run.Play({a}), (std::vector<std::string>{"2", "notes.txt", "5", ".txt", "README", "3", "undefined",
                                                      "object"}));
}

TEST(FileReference, UploadNeedsAChosenFileAndAWebAddress) {
  ActionBuilder a;
  NewNet(a, "file", "FileReference");
  // No file has been chosen, so upload answers false. cancel answers undefined, and name stays
  // undefined.
  CallOn(a, "file", "upload", {"http://example.com/upload"}).Trace();
  CallOn(a, "file", "cancel").Trace();
  a.Push("file").GetVariable().Push("name").GetMember().Trace();
  DialogRun run;
  EXPECT_EQ(run.Play({a}), (std::vector<std::string>{"false", "undefined", "undefined"}));
}
