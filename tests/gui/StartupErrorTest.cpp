// A run that cannot start on the test display: the reason is shown in an error
// message box titled with the program's name (a file manager shows no standard
// error), Return closes it and the run ends with status 1.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gui/WindowTestSupport.h"

namespace quorvane::testing {
namespace {

TEST(StartupError, IsShownInAMessageBoxUntilClosed) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  if (Shell("command -v xdotool xwininfo").empty()) GTEST_SKIP() << "xdotool and xwininfo needed";
  TempDir dir;
  WriteText(dir / "damaged.swf", std::string("FWS\x08\xff\xff\x00\x00junk", 12));
  ASSERT_EQ(RunProgram({"pack", "--movie", dir / "damaged.swf", "-o", dir / "show"}).status, 0);
  ASSERT_EQ(RunProgram({"pack", "--movie", QUORVANE_FIXTURES "/empty.swf", "-o", dir / "broken"}).status, 0);
  {
    std::fstream f(dir / "broken", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-60, std::ios::end);
    f.put('\x7f');
  }
  const std::string tool = std::filesystem::path(QUORVANE_BINARY).filename();
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string title, reason;
  } cases[] = {
      {QUORVANE_BINARY, {"run", dir / "damaged.swf"}, tool, "invalid movie: "},
      {QUORVANE_BINARY, {"run", dir / "missing.swf"}, tool, "cannot read " + dir / "missing.swf"},
      {dir / "show", {}, "show", "invalid movie: "},
      {dir / "broken", {}, "broken", "damaged payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + (c.args.empty() ? "" : c.args.back()));
    Running run(c.program, c.args, {"TMPDIR=" + dir.path(), "NO_AT_BRIDGE=1"});
    const unsigned long id = FindWindow(c.title);
    ASSERT_NE(id, 0u) << run.output();
    EXPECT_TRUE(run.Alive());
    EXPECT_NE(run.output().find("!dialog error "), std::string::npos) << run.output();
    EXPECT_NE(run.output().find(c.reason), std::string::npos) << run.output();
    FocusAndKey(id, "Return");
    EXPECT_EQ(run.WaitExit(), 1);
  }
}

}  // namespace
}  // namespace quorvane::testing
