// A movie's file dialog (FileReference) without a display: the dialog line it
// writes and how the answer queue's word becomes the chosen paths.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/System.h"
#include "platform/headless/HeadlessDialogs.h"

namespace quorvane::platform {
namespace {

// Shows the dialog with answer queued (nullptr: none): the chosen paths and
// what was written to the event log.
std::pair<std::vector<std::string>, std::string> Ask(const FileChoice& choice, const char* answer) {
  AnswerQueue answers;
  if (answer) answers.Push(answer);
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  std::vector<std::string> chosen;
  {
    EventLog log(out);
    HeadlessDialogs dialogs(answers, log);
    chosen = dialogs.ChooseFiles(choice);
  }
  std::fclose(out);
  std::string written(text, size);
  std::free(text);
  return {chosen, written};
}

TEST(MovieFileDialog, AnswersBecomeFullPathsAndOnlyAManyDialogSplitsThem) {
  const std::string here = CurrentDirectory();
  const std::string prefix = here == "/" ? "" : here;
  struct Case {
    const char* what;
    bool many;
    const char* answer;  // nullptr: the queue is empty
    std::vector<std::string> chosen;
  };
  const Case cases[] = {
      {"one path", false, "/tmp/a.txt", {"/tmp/a.txt"}},
      {"relative path", false, "a.txt", {prefix + "/a.txt"}},
      {"a bar in one name", false, "/tmp/a|b.txt", {"/tmp/a|b.txt"}},
      {"several", true, "/tmp/a.txt|b.txt||", {"/tmp/a.txt", prefix + "/b.txt"}},
      {"cancel", true, "cancel", {}},
      {"no answer", false, nullptr, {}},
  };
  for (const Case& c : cases) {
    FileChoice choice;
    choice.many = c.many;
    choice.filters = {{"Text", {"*.txt", "*.log"}}, {"All", {"*"}}};
    const auto [chosen, written] = Ask(choice, c.answer);
    EXPECT_EQ(chosen, c.chosen) << c.what;
    EXPECT_EQ(written, std::string("!dialog files ") + (c.many ? "many" : "open") +
                           "; name=; filter=Text|*.txt;*.log|All|*\n")
        << c.what;
  }
}

TEST(MovieFileDialog, ASaveDialogShowsTheOfferedName) {
  FileChoice choice;
  choice.save = true;
  choice.defaultName = "report.txt";
  const auto [chosen, written] = Ask(choice, "/tmp/saved.txt");
  EXPECT_EQ(chosen, std::vector<std::string>{"/tmp/saved.txt"});
  EXPECT_EQ(written, "!dialog files save; name=report.txt; filter=\n");
}

}  // namespace
}  // namespace quorvane::platform
