// The main window's behaviour as plain logic, against the virtual window.

#include <gtest/gtest.h>

#include "platform/headless/VirtualWindow.h"
#include "shell/AboutWindow.h"
#include "shell/PreviewWindow.h"
#include "commands/ProjectorOptions.h"
#include "shell/WindowActivation.h"
#include "shell/WindowInput.h"
#include "commands/window/WindowLayout.h"
#include "commands/window/WindowMask.h"
#include "shell/WindowOptions.h"

namespace quorvane::shell {
namespace {

using platform::InputEvent;
using platform::VirtualWindow;
using platform::WindowRect;
using Action = FilterDecision::Action;
using commands::MaskPicture;
using commands::MaskRegion;
using commands::MoveOntoMonitor;
using commands::MoviePlacement;
using commands::WindowMask;

// Stage offsets are (client − stage) / 2 in integer division, which truncates toward zero. For
// example, (549 − 550) / 2 = 0 and (0 − 3) / 2 = −1. When the client is smaller, the offset is
// negative rather than clamped.
TEST(NoScaleLayout, CentresTheStageTruncatingTowardZero) {
  struct Case {
    platform::WindowSize client;
    int stageWidth, stageHeight;
    WindowRect expected;
  } cases[] = {
      {{800, 600}, 550, 400, {125, 100, 550, 400}},
      {{551, 401}, 550, 400, {0, 0, 550, 400}},
      {{400, 300}, 550, 400, {-75, -50, 550, 400}},
      {{549, 399}, 550, 400, {0, 0, 550, 400}},  // -1/2 truncates to 0
      {{0, 0}, 3, 3, {-1, -1, 3, 3}},
  };
  for (const Case& c : cases) {
    auto placed = MoviePlacement(true, c.client, c.stageWidth, c.stageHeight);
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, c.expected) << c.client.width << "x" << c.client.height;
  }
  // With false as the first argument, MoviePlacement gives no placement at all.
  EXPECT_FALSE(MoviePlacement(false, {800, 600}, 550, 400));
}

// Each axis is clamped into the monitor. For example, 1700 + 300 = 2000 passes the right edge at
// 1824, so left becomes 1524. When the window is larger than the monitor, it is pinned to the left
// and top edges.
TEST(ShowInScreen, MovesTheWindowOntoTheMonitor) {
  const WindowRect monitor{1024, 0, 800, 600};
  struct Case {
    WindowRect window, expected;
  } cases[] = {
      {{100, 100, 300, 200}, {1024, 100, 300, 200}},    // left of it
      {{1700, 500, 300, 200}, {1524, 400, 300, 200}},   // beyond right and bottom
      {{1100, -20, 300, 200}, {1100, 0, 300, 200}},     // above
      {{1100, 50, 1000, 700}, {1024, 0, 1000, 700}},    // larger: left and top edges win
  };
  for (const Case& c : cases) EXPECT_EQ(MoveOntoMonitor(c.window, monitor), c.expected);
}

// DropListText puts a '|' before each path, so no paths gives an empty string. With neither drop
// mode on, DropWrites writes nothing. Single mode writes each file in turn to the same variable.
// List mode writes the joined text once.
TEST(Drops, ListTextAndVariableWrites) {
  EXPECT_EQ(DropListText({}), "");
  EXPECT_EQ(DropListText({"/a/one.txt", "/b/two words.txt"}), "|/a/one.txt|/b/two words.txt");
  commands::ShellState s;
  EXPECT_TRUE(DropWrites(s, {"/x"}).empty());
  s.dropSingleOn = true;
  s.dropSingleVariable = "one";
  using W = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(DropWrites(s, {"/x", "/y"}), (W{{"one", "/x"}, {"one", "/y"}}));
  s.dropSingleOn = false;
  s.dropListOn = true;
  s.dropListVariable = "all";
  EXPECT_EQ(DropWrites(s, {"/x", "/y"}), (W{{"all", "|/x|/y"}}));
  s.dropListVariable.clear();  // a list without a variable writes nothing
  EXPECT_TRUE(DropWrites(s, {"/x"}).empty());
}

// The limit applies per axis: a move of up to 5 pixels from the start stays and 6 exits. So
// (105,105) stays and (106,100) exits.
TEST(ScreenSaver, FivePixelsStayBeyondFiveEnds) {
  const commands::Point start{100, 100};
  struct Case {
    int x, y;
    bool exits;
  } cases[] = {{105, 100, false}, {95, 105, false}, {106, 100, true}, {100, 94, true}, {100, 100, false}};
  for (const Case& c : cases) EXPECT_EQ(MovedBeyondScreenSaverLimit(start, c.x, c.y), c.exits) << c.x << "," << c.y;

  commands::ShellState s;
  s.screenSaverMode = true;
  s.mouseMoveExits = true;
  s.startCursor = start;
  DragState drag;
  InputEvent move{InputEvent::Kind::Motion, 0, 0, 0, 105, 105};
  // The same limit applies inside FilterInput, which terminates only when screen-saver mode and
  // mouseMoveExits are both on.
  EXPECT_EQ(FilterInput(move, s, drag, {}, false).action, Action::None);
  move.screenX = 106;
  EXPECT_EQ(FilterInput(move, s, drag, {}, false).action, Action::Terminate);
  // Outside screen-saver mode the rule does nothing.
  s.screenSaverMode = false;
  EXPECT_EQ(FilterInput(move, s, drag, {}, false).action, Action::None);
}

// In screen-saver mode, a key terminates only when keyPressExits is set. Even then, a key event
// with character 0 does not.
TEST(ScreenSaver, KeyPressExitsOnlyWhenAsked) {
  commands::ShellState s;
  s.screenSaverMode = true;
  DragState drag;
  InputEvent key{InputEvent::Kind::KeyDown, 0, 'a', 'a', 0, 0};
  EXPECT_EQ(FilterInput(key, s, drag, {}, false).action, Action::None);
  s.keyPressExits = true;
  EXPECT_EQ(FilterInput(key, s, drag, {}, false).action, Action::Terminate);
  InputEvent shift{InputEvent::Kind::KeyDown, 0, 0xffe1, 0, 0, 0};  // no character
  EXPECT_EQ(FilterInput(shift, s, drag, {}, false).action, Action::None);
}

// Escape is consumed, and the close is recorded in the shared state as well as in the returned
// action.
TEST(MessageFilter, EscapeSetsCloseByKey) {
  commands::ShellState s;
  DragState drag;
  InputEvent esc{InputEvent::Kind::KeyDown, 0, platform::kKeyEscape, 27, 0, 0};
  FilterDecision d = FilterInput(esc, s, drag, {}, false);
  EXPECT_TRUE(d.consumed);
  EXPECT_EQ(d.action, Action::CloseByKey);
  EXPECT_TRUE(s.closeByKey);
}

// The press records where the window was grabbed, 230 − 200 = 30 and 110 − 100 = 10. The motion to
// (300,150) then moves the top-left to (270,140). The release ends the drag, after which motion
// passes through unconsumed.
TEST(MessageFilter, DraggingWithEitherButtonKeepsTheGrabOffset) {
  for (int button : {platform::kLeftButton, platform::kRightButton}) {
    commands::ShellState s;
    (button == platform::kLeftButton ? s.leftDrag : s.rightDrag) = true;
    DragState drag;
    const commands::Point topLeft{200, 100};
    FilterDecision press = FilterInput({InputEvent::Kind::ButtonPress, button, 0, 0, 230, 110}, s, drag, topLeft, false);
    EXPECT_TRUE(press.consumed);
    EXPECT_TRUE(drag.dragging);
    FilterDecision move = FilterInput({InputEvent::Kind::Motion, 0, 0, 0, 300, 150}, s, drag, topLeft, false);
    EXPECT_EQ(move.action, Action::MoveWindow);
    EXPECT_EQ(move.moveTo.x, 270);
    EXPECT_EQ(move.moveTo.y, 140);
    FilterDecision release = FilterInput({InputEvent::Kind::ButtonRelease, button, 0, 0, 300, 150}, s, drag, topLeft, false);
    EXPECT_TRUE(release.consumed);
    EXPECT_FALSE(drag.dragging);
    // Not dragging: moves pass.
    EXPECT_FALSE(FilterInput({InputEvent::Kind::Motion, 0, 0, 0, 1, 1}, s, drag, topLeft, false).consumed);
  }
  // Without a drag mode nothing is consumed.
  commands::ShellState s;
  DragState drag;
  EXPECT_FALSE(FilterInput({InputEvent::Kind::ButtonPress, 1, 0, 0, 1, 1}, s, drag, {}, false).consumed);
  EXPECT_FALSE(drag.dragging);
}

// With a custom context menu, the right button is always swallowed. Only when the last argument is
// true does it yield ContextMenu. The left button is never taken.
TEST(MessageFilter, CustomContextMenuSwallowsTheRightButton) {
  commands::ShellState s;
  s.customContextMenu = true;
  DragState drag;
  InputEvent right{InputEvent::Kind::ButtonPress, platform::kRightButton, 0, 0, 5, 6};
  FilterDecision disabled = FilterInput(right, s, drag, {}, false);
  EXPECT_TRUE(disabled.consumed);  // neither our menu nor the player's
  EXPECT_EQ(disabled.action, Action::None);
  EXPECT_EQ(FilterInput(right, s, drag, {}, true).action, Action::ContextMenu);
  InputEvent left{InputEvent::Kind::ButtonPress, platform::kLeftButton, 0, 0, 5, 6};
  EXPECT_FALSE(FilterInput(left, s, drag, {}, true).consumed);
}

// Activation maximises once and clears the flag. It applies the custom position (left 200, top 10)
// shifted left by kOffscreenShift and calls relayout once.
TEST(Activation, StepsInOrder) {
  commands::ShellState s;
  VirtualWindow w;
  w.SetBounds({40, 30, 500, 400});
  s.maximizeOnActivate = true;
  s.customPosition = true;
  s.customTop = 10;
  s.customLeft = 200;
  s.offscreenStart = true;
  int relayouts = 0;
  ActivationHooks hooks;
  hooks.relayout = [&] { ++relayouts; };
  OffscreenShift shift;
  RunActivation(s, w, {}, hooks, shift);
  EXPECT_EQ(w.State(), platform::WindowState::Maximized);
  EXPECT_FALSE(s.maximizeOnActivate);
  EXPECT_EQ(w.Bounds(), (WindowRect{200 - kOffscreenShift, 10, 500, 400}));
  EXPECT_EQ(relayouts, 1);
  // Again: the custom position and the off-screen shift repeat, maximise does not.
  w.Restore();
  RunActivation(s, w, {}, hooks, shift);
  EXPECT_EQ(w.State(), platform::WindowState::Normal);
  EXPECT_EQ(w.Bounds().left, 200 - kOffscreenShift);
  // The armed restore brings it back once.
  EXPECT_TRUE(RestoreOffscreen(s, w, shift));
  EXPECT_EQ(w.Bounds().left, 200);
  EXPECT_FALSE(RestoreOffscreen(s, w, shift));
}

// The shift does not accumulate: three activations still leave left at 352 − kOffscreenShift.
TEST(Activation, OffscreenShiftNeverAddsUp) {
  commands::ShellState s;
  s.offscreenStart = true;
  VirtualWindow w;
  w.SetBounds({352, 10, 320, 200});
  OffscreenShift shift;
  for (int i = 0; i < 3; ++i) RunActivation(s, w, {}, {}, shift);
  EXPECT_EQ(w.Bounds().left, 352 - kOffscreenShift);
  EXPECT_TRUE(RestoreOffscreen(s, w, shift));
  EXPECT_EQ(w.Bounds().left, 352);
  RunActivation(s, w, {}, {}, shift);  // the flag is cleared: no shift any more
  EXPECT_EQ(w.Bounds().left, 352);
}

// The fade steps the alpha from 1 by fadeInStep while below the level: 1, 11, …, 121 is 13 values.
// It ends on 125, and processPending runs once per step.
TEST(Activation, FadeInOnceThenTheAlphaLevel) {
  commands::ShellState s;
  s.transparencyOn = s.fadeIn = true;
  s.alphaLevel = 125;
  s.fadeInStep = 10;
  VirtualWindow w;
  int pending = 0;
  ActivationHooks hooks;
  hooks.processPending = [&] { ++pending; };
  OffscreenShift shift;
  RunActivation(s, w, {}, hooks, shift);
  std::vector<int> expected;
  for (int v = 1; v < 125; v += 10) expected.push_back(v);
  expected.push_back(125);
  EXPECT_EQ(w.AlphaHistory(), expected);
  EXPECT_EQ(pending, 13);
  EXPECT_TRUE(w.AlphaBlending());
  EXPECT_TRUE(s.fadeDone);
  // A second activation only sets the level again, adding one alpha entry and no fade.
  RunActivation(s, w, {}, hooks, shift);  // no second fade
  EXPECT_EQ(w.AlphaHistory().size(), expected.size() + 1);
  // An alpha level beyond a byte ends at 255.
  commands::ShellState big;
  big.transparencyOn = true;
  big.alphaLevel = 300;
  VirtualWindow w2;
  RunActivation(big, w2, {}, hooks, shift);
  // Levels above a byte are clamped, so 300 becomes 255.
  EXPECT_EQ(w2.Alpha(), 255);
}

TEST(Activation, SlashCHidesTheWindowForTheAboutWindow) {
  commands::ShellState s;
  VirtualWindow w;
  w.Show();
  int abouts = 0;
  ActivationHooks hooks;
  hooks.showAbout = [&] { ++abouts; };
  OffscreenShift shift;
  // Arguments other than "/C" after "/S" show no about window.
  RunActivation(s, w, {"/S", "x"}, hooks, shift);
  EXPECT_EQ(abouts, 0);
  RunActivation(s, w, {"/S", "/C"}, hooks, shift);
  EXPECT_EQ(abouts, 1);
  EXPECT_FALSE(w.Visible());
}

// Pixels matching the top-left colour (0xff00ff) are left out of the region. Runs are merged:
// columns 1–2 of rows 0–1 give one 2x2 rectangle. Row 2 gives two 1x1 rectangles at columns 0 and
// 3.
TEST(Mask, RegionExcludesTheTopLeftColour) {
  MaskPicture m{4, 3, {0xff00ff, 0x000000, 0x000000, 0xff00ff,
                       0xff00ff, 0x000000, 0x000000, 0xff00ff,
                       0x123456, 0xff00ff, 0xff00ff, 0x000000}};
  std::vector<WindowRect> region = MaskRegion(m);
  EXPECT_EQ(region, (std::vector<WindowRect>{{1, 0, 2, 2}, {0, 2, 1, 1}, {3, 2, 1, 1}}));
  EXPECT_TRUE(MaskRegion(MaskPicture{}).empty());
}

// With no mask yet, Stamp starts from a white picture of the window's size. It copies at most
// 40x40 of the 50x50 piece and clips to the window. From x = −10 it covers columns 0–29, and from
// y = 70 it covers rows 70–99.
TEST(Mask, StampCopiesAt40By40Clipped) {
  WindowMask mask;
  MaskPicture piece{50, 50, std::vector<uint32_t>(2500, 0x00ff00)};
  mask.Stamp(-10, 70, piece, {100, 100});  // no mask yet: a white one of the window's size
  const MaskPicture& p = mask.picture();
  ASSERT_EQ(p.width, 100);
  EXPECT_EQ(p.at(0, 70), 0x00ff00u);
  EXPECT_EQ(p.at(29, 99), 0x00ff00u);
  EXPECT_EQ(p.at(30, 70), 0xffffffu);  // 40 wide from -10
  EXPECT_EQ(p.at(0, 69), 0xffffffu);
}

TEST(WindowOptions, BorderKindsAndLines) {
  EXPECT_EQ(commands::BorderFromOption("BT1"), platform::BorderStyle::Single);
  EXPECT_EQ(commands::BorderFromOption("BT4"), platform::BorderStyle::ToolWindow);
  EXPECT_EQ(commands::BorderFromOption("BT6"), platform::BorderStyle::None);
  // Option codes are case-sensitive: lowercase "bt6" is not BT6 and gives Sizeable.
  EXPECT_EQ(commands::BorderFromOption("bt6"), platform::BorderStyle::Sizeable);
  commands::ProjectorOptions o = commands::ParseProjectorOptions({"TBG", "BT6", "Show", "SOT1", "CUS", "300", "400", "CEN",
                                               "0", "0", "HI", "SM0", "LC2", "RC3", "ESC", "TR1", "90",
                                               "FI0", "10", "FO0", "10", "NO", "KAR0", "SCA0", "#102030",
                                               "#405060", "", "SIT1", "SIT1", "SC1"});
  commands::ShellState s;
  VirtualWindow w;
  ApplyWindowOptions(o, s, w);
  EXPECT_TRUE(w.ColourKey());
  EXPECT_EQ(w.Border(), platform::BorderStyle::None);
  EXPECT_EQ(w.Caption(), "Show");
  EXPECT_TRUE(w.StayOnTop());
  // The two CUS values give height 300 and width 400, in that order.
  EXPECT_EQ(w.Bounds().width, 400);
  EXPECT_EQ(w.Bounds().height, 300);
  EXPECT_EQ(w.Placement(), platform::StartPlacement::ScreenCentre);
  EXPECT_TRUE(w.AlphaBlending());
  EXPECT_EQ(w.Alpha(), 0);
  EXPECT_EQ(w.PanelColour(), 0x102030u);
  EXPECT_EQ(w.KeyColour(), 0x405060u);
  EXPECT_TRUE(w.TrayIconShown());
  EXPECT_EQ(w.TrayExitCaption(), "Exit Show");
  EXPECT_TRUE(w.SkipTaskbar());
  EXPECT_FALSE(w.Decorated());
}

TEST(WindowOptions, MinAndFlaTakeTheStageAsClientArea) {
  for (const char* mode : {"MIN", "FLA"}) {
    commands::ProjectorOptions o = commands::ParseProjectorOptions({"NO", "BT2", "t", "SOT0", mode});
    commands::ShellState s;
    s.stageWidth = 550;
    s.stageHeight = 400;
    VirtualWindow w;
    ApplyWindowOptions(o, s, w);
    EXPECT_EQ(w.ClientSize(), (platform::WindowSize{550, 400})) << mode;
  }
  // A size that is not a number leaves the size as it was: its line is not usable.
  commands::ProjectorOptions bad = commands::ParseProjectorOptions({"NO", "BT2", "t", "SOT0", "CUS", "x", "1"});
  // badLine is the zero-based index of the CUS entry whose value "x" is not a number.
  EXPECT_EQ(bad.badLine, 4u);
  commands::ShellState s;
  VirtualWindow w;
  const platform::WindowRect before = w.Bounds();
  // The usable options leave the bounds as they were.
  ApplyWindowOptions(commands::UsableProjectorOptions(bad), s, w);
  EXPECT_EQ(w.Bounds(), before);
  EXPECT_EQ(w.Border(), platform::BorderStyle::Sizeable);
}

TEST(About, BuiltInPictureAlsoKeepsTheBuiltInText) {
  Resources r;
  std::string text = "Line one\r\nLine two\r\n";
  // The text resource uses CRLF line ends; MakeAboutContent returns it as separate lines without
  // them.
  r.AddView("RT_RCDATA", "ABOUT_TXT", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // In this test a picture loads only if it is exactly three bytes long.
  auto loads = [](std::span<const uint8_t> b) { return b.size() == 3; };
  AboutContent none = MakeAboutContent(r, loads);
  EXPECT_TRUE(none.picture.empty());
  // Without a picture, the built-in lines are used even though ABOUT_TXT is present.
  EXPECT_EQ(none.lines, BuiltInAboutLines());
  const uint8_t good[] = {1, 2, 3};
  const uint8_t bad[] = {1, 2};
  // A copy, so r itself never gets the bad picture.
  Resources withBad = r;
  withBad.AddView("RT_RCDATA", "ABOUT_BMP", std::span(bad));
  // A picture that fails to load counts as none and also keeps the built-in text.
  EXPECT_EQ(MakeAboutContent(withBad, loads).lines, BuiltInAboutLines());
  r.AddView("RT_RCDATA", "ABOUT_BMP", std::span(good));
  AboutContent content = MakeAboutContent(r, loads);
  EXPECT_EQ(content.picture.size(), 3u);
  EXPECT_EQ(content.lines, (std::vector<std::string>{"Line one", "Line two"}));
}

TEST(Preview, HostIdFromTheArguments) {
  // "/p" or "/P" takes the next argument, trimmed of spaces. "/c:" carries the id in the same
  // argument. A non-number, a missing id or zero throws.
  EXPECT_EQ(PreviewHostId({"/p", "5678"}), 5678u);
  EXPECT_EQ(PreviewHostId({"/P", " 42 "}), 42u);
  EXPECT_EQ(PreviewHostId({"/c:1234"}), 1234u);
  EXPECT_THROW(PreviewHostId({"/p", "abc"}), std::exception);
  EXPECT_THROW(PreviewHostId({"/p"}), std::exception);
  EXPECT_THROW(PreviewHostId({"/p", "0"}), std::exception);
}

}  // namespace
}  // namespace quorvane::shell
