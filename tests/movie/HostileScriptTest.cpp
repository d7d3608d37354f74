// Scripts that try to make built-ins loop over huge lengths or build huge
// strings are stopped like runaway scripts: quickly, with a warning, and the
// next script still runs.

#include <gtest/gtest.h>

#include <chrono>

#include "movie/player.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::SwfBuilder;

namespace {

struct Outcome {
  std::vector<std::string> traces, warnings;
  double seconds = 0;
};

Outcome RunHostile(const ActionBuilder& hostile) {
  Outcome out;
  Player player;
  player.SetTraceSink([&](const std::string& s) { out.traces.push_back(s); });
  player.SetWarningSink([&](const std::string& s) { out.warnings.push_back(s); });
  SwfBuilder movie(8);
  movie.DoAction(hostile).DoAction(ActionBuilder().TraceText("after")).ShowFrame();
  std::string error;
  EXPECT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  player.SetInstructionLimit(20000);
  auto start = std::chrono::steady_clock::now();
  player.AdvanceFrame();
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

// a = new Array(); a.length = <length>; then a.<method>() is traced.
ActionBuilder HugeArrayCall(const char* method) {
  ActionBuilder a;
  a.Push({"a", 0, "Array"}).Op(0x40).SetVariable();
  a.Push("a").GetVariable().Push({"length", 2000000000.0}).SetMember();
  a.Push({0, "a"}).GetVariable().Push(method).Op(0x52).Trace();
  return a;
}

void ExpectStopped(const Outcome& o) {
  ASSERT_FALSE(o.warnings.empty());
  EXPECT_NE(o.warnings[0].find("too long"), std::string::npos) << o.warnings[0];
  ASSERT_EQ(o.traces.size(), 1u);
  EXPECT_EQ(o.traces[0], "after");
  EXPECT_LT(o.seconds, 5.0);
}

}  // namespace

TEST(HostileScript, JoinOfAHugeSparseArrayIsStopped) { ExpectStopped(RunHostile(HugeArrayCall("join"))); }

TEST(HostileScript, SortAndReverseOfAHugeArrayAreStopped) {
  ExpectStopped(RunHostile(HugeArrayCall("sort")));
  ExpectStopped(RunHostile(HugeArrayCall("reverse")));
}

TEST(HostileScript, StringDoublingIsStopped) {
  // s = "x"; for (;;) s = s + s;
  ActionBuilder a;
  a.Push({"s", "x"}).SetVariable();
  a.Label("top").Push("s").Push("s").GetVariable().Push("s").GetVariable().Op(0x47).SetVariable().Jump("top");
  ExpectStopped(RunHostile(a));
}

TEST(HostileScript, CopyingALongStringIsCheap) {
  // s = "x"; 24 times s = s + s; then for (;;) { t = s; u = [s, s, s]; }
  ActionBuilder a;
  a.Push({"s", "x"}).SetVariable().Push({"i", 0}).SetVariable();
  a.Label("grow").Push("s").Push("s").GetVariable().Push("s").GetVariable().Op(0x47).SetVariable();
  a.Push("i").Push("i").GetVariable().Op(0x50).SetVariable();  // i++
  a.Push("i").GetVariable().Push(24).Op(0x48).If("grow");      // i < 24
  a.Label("copy").Push("t").Push("s").GetVariable().SetVariable();
  a.Push("u").Push("s").GetVariable().Push("s").GetVariable().Push("s").GetVariable().Push(3).Op(0x42).SetVariable();
  a.Jump("copy");
  ExpectStopped(RunHostile(a));
}

TEST(HostileScript, ASymbolPlacingItselfStopsAtItsFirstRepeat) {
  // Sprite 1 places sprite 1 (twice); the main timeline places it once.
  quorvane::testing::TimelineBuilder sprite;
  sprite.PlaceObject2(1, 1, "a").PlaceObject2(2, 1, "b").DoAction(ActionBuilder().TraceText("frame")).ShowFrame();
  SwfBuilder movie(8);
  movie.DefineSprite(1, sprite).PlaceObject2(1, 1, "top").ShowFrame();
  Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  ASSERT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  auto start = std::chrono::steady_clock::now();
  player.AdvanceFrame();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  ASSERT_EQ(traces.size(), 1u);  // only the outer instance: the inner ones are refused
  EXPECT_EQ(traces[0], "frame");
}
