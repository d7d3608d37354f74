// The demo movie in a real window: a click on a button runs its command, whose
// result shows in a text field; the exit button ends the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

TEST(DemoMovie, ButtonsRunCommandsAndTheExitButtonEndsTheRun) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  const std::string demo = std::string(QUORVANE_BINARY_DIR) + "/examples/demo.swf";
  ASSERT_TRUE(std::filesystem::exists(demo)) << demo;
  TempDir dir;
  // The window is 550 x 400 at most frame-less (option line 29 "SC1"); the buttons sit
  // at y 300..336 of the stage, the first at x 20..170 and the exit at x 380..530.
  const std::string script =
      "cd " + dir.path() + " && (" + std::string(QUORVANE_BINARY) + " run " + demo +
      " > out.txt 2>err.txt & echo $! > pid) && sleep 2 && "
      "wid=$(xdotool search --sync --onlyvisible --pid $(cat pid) | head -1) && "
      "eval $(xdotool getwindowgeometry --shell $wid) && "
      "xdotool mousemove $((X + 95)) $((Y + 318)) click 1 && sleep 0.7 && "
      "import -window root shot.png && "
      "xdotool mousemove $((X + 455)) $((Y + 318)) click 1 && "
      "for i in 1 2 3 4 5 6 7 8 9 10; do kill -0 $(cat pid) 2>/dev/null || break; sleep 0.3; done; "
      "kill -0 $(cat pid) 2>/dev/null && { kill $(cat pid); echo still-running > state; } || echo exited > state";
  ASSERT_EQ(std::system(("timeout 30 bash -c '" + script + "'").c_str()), 0);
  EXPECT_EQ(ReadText(dir / "state"), "exited\n") << ReadText(dir / "err.txt");
  std::string out = ReadText(dir / "out.txt");
  EXPECT_NE(out.find("clicked=hello from the first button\n"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(dir / "shot.png"));
}

}  // namespace
}  // namespace quorvane::testing
