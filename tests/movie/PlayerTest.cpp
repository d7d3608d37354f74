// The player as the projector drives it: frames, variables, fscommand,
// timeline requests, clock-driven timers and runaway scripts.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "movie/avm1/builtins/KeyClass.h"
#include "movie/input/InputRouter.h"
#include "movie/player.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TimelineBuilder;

namespace {

// Collects everything the player reports to the host, so tests can compare it as plain vectors:
// trace output, warnings, and each fscommand as a (command, arguments) pair in the order they
// came.
struct Harness {
  Player player;
  std::vector<std::string> traces, warnings;
  std::vector<std::pair<std::string, std::string>> commands;
  Harness() {
    player.SetTraceSink([this](const std::string& s) { traces.push_back(s); });
    player.SetWarningSink([this](const std::string& s) { warnings.push_back(s); });
    player.SetFSCommandHandler(
        [this](const std::string& c, const std::string& a) { commands.emplace_back(c, a); });
  }
  // ASSERT_TRUE here returns only from Load, not from the calling test; a test whose movie fails
  // to load still goes on to its own checks, which then fail as well.
  void Load(const std::vector<uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(player.LoadBytes(bytes, &error)) << error;
  }
};

}  // namespace

TEST(Player, FirstFrameSetsVariablesAndCallsFSCommand) {
  Harness h;
  h.Load(SwfBuilder::FSCommandMovie("quorvane.x", "args", {{"a", "1"}, {"b", "two"}}, 3));
  h.player.AdvanceFrame();
  ASSERT_EQ(h.commands.size(), 1u);
  EXPECT_EQ(h.commands[0], std::make_pair(std::string("quorvane.x"), std::string("args")));
  // Variables set by the movie are read back as strings, and an unset name gives an empty optional
  // rather than an empty string.
  EXPECT_EQ(h.player.GetVariable("a"), "1");
  // The slash path "/:b" and the dot path "_root.b" both reach the same root variable as the plain
  // name.
  EXPECT_EQ(h.player.GetVariable("/:b"), "two");
  EXPECT_EQ(h.player.GetVariable("_root.b"), "two");
  EXPECT_EQ(h.player.GetVariable("missing"), std::nullopt);
  // Frame numbers count from 0, so after the first AdvanceFrame the player is on frame 0.
  EXPECT_EQ(h.player.FrameNum(), 0);
  // The version is packed with the major number above the low 16 bits, so major version 8 reads as
  // 8 << 16 = 524288.
  EXPECT_EQ(h.player.FlashVersion(), 8 << 16);
}

TEST(Player, FSCommandPrefixIsCaseInsensitive) {
  // Each casing gets a fresh Harness and movie, so exactly one command is expected per prefix.
  for (const char* prefix : {"FSCommand:", "fscommand:", "FSCOMMAND:", "fsCommand:"}) {
    Harness h;
    SwfBuilder movie(6);
    // A URL that begins with the prefix goes to the fscommand handler with the prefix removed, so
    // the command arrives as "cmd" and the target string arrives unchanged as its arguments.
    movie.DoAction(ActionBuilder().GetUrl(std::string(prefix) + "cmd", "arg1,arg2")).ShowFrame();
    h.Load(movie.Build());
    h.player.AdvanceFrame();
    ASSERT_EQ(h.commands.size(), 1u) << prefix;
    EXPECT_EQ(h.commands[0].first, "cmd");
    EXPECT_EQ(h.commands[0].second, "arg1,arg2");
  }
}

TEST(Player, SetVariableIsVisibleAndUpdatesBoundTextFields) {
  Harness h;
  SwfBuilder movie(6);
  movie.DefineEditText(1, "shown", "initial");
  movie.PlaceObject2(1, 1, "field").DoAction(ActionBuilder().Stop()).ShowFrame();
  h.Load(movie.Build(true));
  h.player.AdvanceFrame();
  // The text field is bound to the variable "shown", so the variable already holds the field's
  // initial text after the first frame.
  EXPECT_EQ(h.player.GetVariable("shown"), "initial");
  h.player.SetVariable("shown", "changed");
  // Setting the bound variable from the host also rewrites the text of the placed field instance.
  EXPECT_EQ(h.player.GetVariable("field.text"), "changed");
  h.player.SetVariable("/:other", "x");
  EXPECT_EQ(h.player.GetVariable("other"), "x");
}

TEST(Player, TimelineRequestsAndLabels) {
  Harness h;
  SwfBuilder movie(6);
  movie.DoAction(ActionBuilder().Stop()).ShowFrame();
  movie.FrameLabel("two").DoAction(ActionBuilder().SetVar("at", "two")).ShowFrame();
  movie.DoAction(ActionBuilder().SetVar("at", "three").Stop()).ShowFrame();
  h.Load(movie.Build());
  h.player.AdvanceFrame();
  EXPECT_EQ(h.player.FrameNum(), 0);
  // Label lookup ignores case, so "TWO" finds the label "two", and jumping there runs that frame's
  // script, which sets "at".
  h.player.TGotoLabel("/", "TWO");
  EXPECT_EQ(h.player.FrameNum(), 1);
  EXPECT_EQ(h.player.GetVariable("at"), "two");
  // GotoFrame also counts from 0, so 2 is the third frame, whose script sets "at" to "three".
  h.player.GotoFrame(2);
  EXPECT_EQ(h.player.GetVariable("at"), "three");
  h.player.GotoFrame(0);
  // Play is called after the jump, so the next AdvanceFrame moves on to frame 1 instead of staying
  // on frame 0.
  h.player.Play();
  h.player.AdvanceFrame();
  EXPECT_EQ(h.player.FrameNum(), 1);
}

TEST(Player, IntervalsFireAsTheClockAdvancesAndPlayerGoesIdle) {
  Harness h;
  SwfBuilder movie(7, 10);
  ActionBuilder tick;
  tick.Push({"n", "n"}).GetVariable().Op(0x50).SetVariable();
  ActionBuilder frame;
  frame.SetVarNumber("n", 0);
  frame.DefineFunction("tick", {}, tick);
  // Calls setInterval with tick and a 250 ms period, and stores the returned id in "id".
  frame.Push({250, "tick"}).GetVariable().Push({2, "setInterval"}).Op(0x3D).Push("id").Op(0x4D).SetVariable();
  frame.Stop();
  movie.DoAction(frame).ShowFrame();
  h.Load(movie.Build());
  // Advancing by 0 ms runs the first frame, which sets n to 0 and registers the interval, but no
  // time has passed for the interval to fire.
  h.player.AdvanceTime(0);
  EXPECT_EQ(h.player.GetVariable("n"), "0");
  ASSERT_TRUE(h.player.NextWakeupMs().has_value());
  // 1000 ms at a 250 ms period fires tick 1000 / 250 = 4 times, and each call adds one to n.
  h.player.AdvanceTime(1000);
  EXPECT_EQ(h.player.GetVariable("n"), "4");
  ActionBuilder clear;
  clear.Push({"id"}).GetVariable().Push({1, "clearInterval"}).Op(0x3D).Pop();
  SwfBuilder idle(7, 10);
  idle.DoAction(ActionBuilder().Stop()).ShowFrame();
  // A second player whose movie only stops has no timers, so it reports no wakeup time.
  Harness h2;
  h2.Load(idle.Build());
  h2.player.AdvanceFrame();
  EXPECT_FALSE(h2.player.NextWakeupMs().has_value());
}

TEST(Player, RunawayScriptIsStoppedWithAMessage) {
  Harness h;
  SwfBuilder movie(7);
  ActionBuilder loop;
  loop.Label("top").Jump("top");
  movie.DoAction(loop).DoAction(ActionBuilder().TraceText("after")).ShowFrame();
  h.Load(movie.Build());
  // The jump loop uses up the 10000-action budget and is stopped with a warning. The frame's
  // second script still runs, so exactly one "after" is traced.
  h.player.SetInstructionLimit(10000);
  h.player.AdvanceFrame();
  ASSERT_FALSE(h.warnings.empty());
  EXPECT_NE(h.warnings[0].find("too long"), std::string::npos);
  ASSERT_EQ(h.traces.size(), 1u);
  EXPECT_EQ(h.traces[0], "after");
}

// Frame scripts that send the timeline back and forth queue each other without
// end; each is short, but together they are stopped like one runaway script.
TEST(Player, ScriptsQueueingEachOtherAreStoppedWithAMessage) {
  Harness h;
  SwfBuilder movie(8);
  // Frame 1 steps forward and back and traces "again" on each run. More than one trace shows that
  // the scripts repeat, and fewer than 10000 shows that the limit counts them together.
  movie.DoAction(ActionBuilder().NextFrame().PrevFrame().TraceText("again")).ShowFrame().ShowFrame();
  h.Load(movie.Build());
  h.player.SetInstructionLimit(10000);
  h.player.AdvanceFrame();
  ASSERT_FALSE(h.warnings.empty());
  EXPECT_NE(h.warnings.back().find("too long"), std::string::npos);
  EXPECT_GT(h.traces.size(), 1u);
  EXPECT_LT(h.traces.size(), 10000u);
}

TEST(Player, PinnedClockDrivesDateAndGetTimer) {
  Harness h;
  SwfBuilder movie(7, 10);
  ActionBuilder a;
  a.Push({0, "Date"}).Op(0x40).Push("d").Op(0x4D).SetVariable();
  a.Push({0, "d"}).GetVariable().Push("getHours").Op(0x52).Trace();
  a.Op(0x34).Trace();
  movie.DoAction(a).ShowFrame().DoAction(ActionBuilder().Op(0x34).Trace().Stop()).ShowFrame();
  h.Load(movie.Build());
  // 2001-02-03 04:05:06 at UTC+05:45 is 2001-02-02 22:20:06 UTC.
  h.player.PinClock(981152406000.0, 345);
  h.player.AdvanceFrame();
  h.player.AdvanceFrame();
  ASSERT_EQ(h.traces.size(), 3u);
  // getHours gives 4, the hour in the pinned local zone, not 22 in UTC.
  EXPECT_EQ(h.traces[0], "4");
  // getTimer reads 0 on the first frame and 100 on the second, so each AdvanceFrame moves the
  // pinned clock forward by a fixed frame time.
  EXPECT_EQ(h.traces[1], "0");
  EXPECT_EQ(h.traces[2], "100");
}

TEST(Player, SpritesRunTheirOwnTimelinesAndClipEvents) {
  Harness h;
  SwfBuilder movie(6);
  TimelineBuilder sprite(6);
  sprite.DoAction(ActionBuilder().TraceText("s1")).ShowFrame();
  sprite.DoAction(ActionBuilder().TraceText("s2").Stop()).ShowFrame();
  movie.DefineSprite(1, sprite);
  // The clip is placed with a load handler that traces "load".
  movie.PlaceObject2(1, 1, "kid", {{quorvane::testing::kEventLoad, ActionBuilder().TraceText("load")}});
  movie.DoAction(ActionBuilder().TraceVar("kid._name").Stop()).ShowFrame();
  h.Load(movie.Build());
  h.player.AdvanceFrame();
  h.player.AdvanceFrame();
  // The placement comes before the frame script, so the clip loads first.
  std::vector<std::string> expected = {"load", "s1", "kid", "s2"};
  // The sprite's first frame runs in the same AdvanceFrame as the root script, before it. Its
  // second frame runs on the next AdvanceFrame and then stops.
  EXPECT_EQ(h.traces, expected);
}

TEST(Player, MalformedMoviesAreRejectedWithTheReason) {
  Harness h;
  std::string error;
  // Malformed bytes must fail with a reason that contains "invalid movie".
  EXPECT_FALSE(h.player.LoadBytes({'F', 'W', 'S', 6, 99, 0, 0, 0, 0x50}, &error));
  EXPECT_NE(error.find("invalid movie"), std::string::npos);
  EXPECT_FALSE(h.player.LoadFile("/nonexistent/movie.swf", &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
  // After failed loads, the player has no variables and no pending wakeup.
  EXPECT_EQ(h.player.GetVariable("x"), std::nullopt);
  EXPECT_FALSE(h.player.NextWakeupMs().has_value());
}

// Key reports the keys fed to it in any run, with or without an input layer.
TEST(Player, KeyObjectReportsTheKeysItIsFed) {
  Harness h;
  // trace(Key.isDown(65)); trace(Key.getCode()); trace(Key.getAscii()); trace(Key.isToggled(20));
  ActionBuilder a;
  a.Push({65, 1, "Key"}).GetVariable().Push("isDown").Op(0x52).Trace();
  a.Push({0, "Key"}).GetVariable().Push("getCode").Op(0x52).Trace();
  a.Push({0, "Key"}).GetVariable().Push("getAscii").Op(0x52).Trace();
  a.Push({20, 1, "Key"}).GetVariable().Push("isToggled").Op(0x52).Trace();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(a).ShowFrame();
  h.Load(movie.Build());
  // The Key object's state is taken straight from the VM and changed without an InputRouter.
  auto& keys = quorvane::movie::avm1::builtins::KeyObject::Of(h.player.Vm());
  keys.Press(65, 'a');
  h.player.AdvanceFrame();
  keys.Press(20, 0);
  keys.Release(20);
  keys.Release(65);
  h.player.AdvanceFrame();
  // In the first frame 65 is down, with code 65 and ASCII 97 from 'a', and Caps Lock is not
  // toggled. In the second frame 65 is up, ASCII is 0, and Caps Lock's press has toggled it.
  EXPECT_EQ(h.traces, (std::vector<std::string>{"true", "65", "97", "false", "false", "65", "0", "true"}));
  // Feeding keys without an input layer raises no warnings.
  EXPECT_TRUE(h.warnings.empty());
}

// Every press flips its key's toggle, a letter's as much as Caps Lock's; a key
// held down does not flip it again. The mouse buttons are the keys 1 (left),
// 2 (right) and 4 (middle) without becoming the last key pressed.
TEST(Player, EveryPressFlipsItsKeysToggle) {
  Harness h;
  SwfBuilder movie(8);
  movie.ShowFrame();
  h.Load(movie.Build());
  h.player.AdvanceFrame();
  // The router sits between the host and the Key object. Key presses and pointer buttons go
  // through it and change the state the Key object reports.
  quorvane::movie::input::InputRouter router(h.player);
  auto& keys = quorvane::movie::avm1::builtins::KeyObject::Of(h.player.Vm());
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<int> toggled;  // of 65, 20, 1, 2, 4
  };
  const Step steps[] = {
      {"a pressed", [&] { router.PressKey(65, 'a', {}); }, {1, 0, 0, 0, 0}},
      {"a held", [&] { router.PressKey(65, 'a', {}); }, {1, 0, 0, 0, 0}},
      {"a released and pressed", [&] { router.KeyUp(65, {}); router.PressKey(65, 'a', {}); }, {0, 0, 0, 0, 0}},
      {"caps lock", [&] { router.PressKey(20, 0, {}); }, {0, 1, 0, 0, 0}},
      {"left button", [&] { router.PointerDown(1); }, {0, 1, 1, 0, 0}},
      {"left up, right and middle", [&] { router.PointerUp(1); router.PointerDown(3); router.PointerDown(2); }, {0, 1, 1, 1, 1}},
      {"left again", [&] { router.PointerDown(1); }, {0, 1, 0, 1, 1}},
  };
  for (const Step& step : steps) {
    step.act();
    std::vector<int> toggled;
    for (int code : {65, 20, 1, 2, 4}) toggled.push_back(keys.IsToggled(code) ? 1 : 0);
    EXPECT_EQ(toggled, step.toggled) << step.what;
  }
  // Caps Lock stays the last code because the mouse buttons never become the last key pressed.
  EXPECT_EQ(keys.LastCode(), 20);
  // Key 1 is down from the last step's press. Key 2 was pressed and never released.
  EXPECT_TRUE(keys.IsDown(1));
  EXPECT_TRUE(keys.IsDown(2));
}
