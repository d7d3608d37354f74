// The interpreter's core as the player runs it: strings grown in place and read
// by UTF-16 code unit, what a DefineFunction2 call makes, the clock inside a
// script, the time and recursion limits (ScriptLimits), state shared by action
// blocks, prototype chains that loop, and timeline actions after a failed tellTarget.

#include <gtest/gtest.h>

#include <functional>

#include "movie/player.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::Constant;
using quorvane::testing::Register;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TimelineBuilder;

namespace {

constexpr uint8_t kAdd2 = 0x47, kLess2 = 0x48, kNot = 0x12, kIncrement = 0x50, kGetMember = 0x4E,
                  kCallFunction = 0x3D, kCallMethod = 0x52, kTypeOf = 0x44, kSubtract = 0x0B,
                  kGetTime = 0x34, kInitObject = 0x43, kSetMember = 0x4F;

struct Outcome {
  std::vector<std::string> traces, warnings;
};

// Plays frames of a movie; the player can be prepared first.
Outcome Play(const std::vector<uint8_t>& movie, int frames, const std::function<void(Player&)>& prepare = {}) {
  Player player;
  Outcome run;
  player.SetTraceSink([&](const std::string& s) { run.traces.push_back(s); });
  player.SetWarningSink([&](const std::string& s) { run.warnings.push_back(s); });
  std::string error;
  EXPECT_TRUE(player.LoadBytes(movie, &error)) << error;
  if (prepare) prepare(player);
  for (int i = 0; i < frames; ++i) player.AdvanceFrame();
  return run;
}

// for (r[counter] = 0; r[counter] < n; r[counter]++) body, in a DefineFunction2 body.
ActionBuilder& Loop(ActionBuilder& a, uint8_t counter, int n, const std::function<void(ActionBuilder&)>& body,
                   const std::string& tag) {
  a.Push(0).StoreRegister(counter).Pop();
  a.Label(tag + "top").Push({Register{counter}, n}).Op(kLess2).Op(kNot).If(tag + "end");
  body(a);
  a.Push(Register{counter}).Op(kIncrement).StoreRegister(counter).Pop().Jump(tag + "top").Label(tag + "end");
  return a;
}

// trace(v.method(arg)) for the variable v.
ActionBuilder& TraceCall(ActionBuilder& a, const std::string& var, const std::string& method, int arg) {
  return a.Push({arg, 1, var}).GetVariable().Push(method).Op(kCallMethod).Trace();
}

}  // namespace

TEST(Interpreter, StringsGrowInPlaceAndReadByCodeUnit) {
  // s grows by "aé😀" (four code units) 1000 times; t keeps s as it was halfway;
  // u appends to t, which must leave s as it is.
  auto grow = [](ActionBuilder& b) {
    b.Push({Register{1}, "a\xC3\xA9\xF0\x9F\x98\x80"}).Op(kAdd2).StoreRegister(1).Pop();
  };
  ActionBuilder body;
  body.Push("").StoreRegister(1).Pop();
  Loop(body, 2, 500, grow, "a");
  body.Push({"t", Register{1}}).SetVariable();
  Loop(body, 2, 500, grow, "b");
  body.Push({"s", Register{1}}).SetVariable();
  body.Push({"u", "t"}).GetVariable().Push("x").Op(kAdd2).SetVariable();
  ActionBuilder a;
  a.DefineFunction2("build", 3, 0x2A, {}, body).Push({0, "build"}).Op(kCallFunction).Pop();
  a.Push("s").GetVariable().Push("length").Op(kGetMember).Trace();
  a.Push("t").GetVariable().Push("length").Op(kGetMember).Trace();
  TraceCall(a, "s", "charCodeAt", 3998);
  TraceCall(a, "s", "charCodeAt", 3999);
  TraceCall(a, "s", "charCodeAt", 1);
  TraceCall(a, "s", "charAt", 4001);
  TraceCall(a, "t", "charCodeAt", 2000);
  a.Push({"s"}).GetVariable().Push("s").GetVariable().Op(kAdd2).Push("length").Op(kGetMember).Trace();
  TraceCall(a, "s", "charCodeAt", 2001);
  a.Push("u").GetVariable().Push("length").Op(kGetMember).Trace();
  TraceCall(a, "s", "charCodeAt", 2000);
  TraceCall(a, "u", "charCodeAt", 2000);
  a.Push({5, 1996, 2, "u"}).GetVariable().Push("substr").Op(kCallMethod).Trace();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  Outcome run = Play(movie.Build(), 1);
  EXPECT_EQ(run.traces, (std::vector<std::string>{"4000", "2000", "55357", "56832", "233", "", "NaN", "8000", "233",
                                                  "2001", "97", "120", "a\xC3\xA9\xF0\x9F\x98\x80x"}));
  EXPECT_TRUE(run.warnings.empty());
}

TEST(Interpreter, DefineFunction2MakesOnlyWhatItsFlagsAskFor) {
  ActionBuilder a;
  // Suppressed arguments, this and super: none of them is there.
  a.DefineFunction2("quiet", 1, 0x2A, {},
                    ActionBuilder().Push("arguments").GetVariable().Op(kTypeOf).Trace()
                        .Push("super").GetVariable().Op(kTypeOf).Trace()
                        .Push("this").GetVariable().Op(kTypeOf).Trace());
  // No flags: arguments and this are found by name.
  a.DefineFunction2("plain", 1, 0, {},
                    ActionBuilder().Push("arguments").GetVariable().Push("length").Op(kGetMember).Trace()
                        .Push("this").GetVariable().Op(kTypeOf).Trace());
  // Preloads go to registers 1, 2... in order; _parent of the root is skipped.
  a.DefineFunction2("loaded", 6, 0x01 | 0x04 | 0x40 | 0x80 | 0x100 | 0x2A, {{5, "p"}},
                    ActionBuilder().Push(Register{1}).Op(kTypeOf).Trace()
                        .Push(Register{2}).Push("length").Op(kGetMember).Trace()
                        .Push(Register{3}).Op(kTypeOf).Trace()
                        .Push(Register{4}).Op(kTypeOf).Trace()
                        .Push(Register{5}).Trace());
  a.Push({0, "quiet"}).Op(kCallFunction).Pop();
  a.Push({1, 2, 2, "plain"}).Op(kCallFunction).Pop();
  a.Push({"param", 1, "loaded"}).Op(kCallFunction).Pop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  Outcome run = Play(movie.Build(), 1);
  EXPECT_EQ(run.traces, (std::vector<std::string>{"undefined", "undefined", "undefined", "2", "movieclip",
                                                  "movieclip", "1", "movieclip", "object", "param"}));
}

TEST(Interpreter, GetTimerMovesInsideAScriptOnlyInRealTimePlay) {
  // t0 = getTimer(); while (getTimer() - t0 < 20) n++; trace(n > 0)
  ActionBuilder a;
  a.Push("t0").Op(kGetTime).SetVariable().SetVarNumber("n", 0);
  a.Label("top").Op(kGetTime).Push("t0").GetVariable().Op(kSubtract).Push(20).Op(kLess2).Op(kNot).If("done");
  a.Push({"n", "n"}).GetVariable().Op(kIncrement).SetVariable().Jump("top").Label("done");
  a.Push({"n"}).GetVariable().Push(0).Op(0x67).Trace();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  Outcome real = Play(movie.Build(), 1, [](Player& p) { p.UseRealClock(true); });
  EXPECT_EQ(real.traces, std::vector<std::string>{"true"});
  EXPECT_TRUE(real.warnings.empty());
  // The frame clock stands still in a script: the wait ends only at the limit.
  Outcome frames = Play(movie.Build(), 1, [](Player& p) { p.SetInstructionLimit(50000); });
  EXPECT_TRUE(frames.traces.empty());
  ASSERT_EQ(frames.warnings.size(), 1u);
}

TEST(Interpreter, ScriptLimitsSetTheRecursionDepthAndTheTimeLimit) {
  // ScriptLimits: recursion 10, timeout 1 second.
  SwfBuilder movie(8);
  movie.Tag(65, {10, 0, 1, 0});
  // function r(n) { depth = n; r(n + 1); }
  ActionBuilder a;
  a.DefineFunction("r", {"n"},
                   ActionBuilder().Push({"depth", "n"}).GetVariable().SetVariable()
                       .Push({"n"}).GetVariable().Push(1).Op(kAdd2).Push({1, "r"}).Op(kCallFunction).Pop());
  a.Push({1, 1, "r"}).Op(kCallFunction).Pop().TraceText("not reached");
  movie.DoAction(a).DoAction(ActionBuilder().TraceVar("depth")).ShowFrame();
  // A loop that never ends, then the frame's next script.
  movie.DoAction(ActionBuilder().Label("top").Jump("top")).DoAction(ActionBuilder().TraceText("after")).ShowFrame();
  int asked = 0;
  Outcome run = Play(movie.Build(), 2, [&](Player& p) {
    // The first time the user lets the script go on, the second time stops it.
    p.SetSlowScriptHandler([&] { return ++asked == 2; });
  });
  EXPECT_EQ(run.traces, (std::vector<std::string>{"10", "after"}));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(run.warnings, (std::vector<std::string>{
                              "Reached maximum recursion limit of 10",
                              "A script has executed for longer than the timeout period of 1 seconds and was stopped"}));
}

TEST(Interpreter, ActionBlocksShareTheStackAndTheConstantPoolButNotRegisters) {
  ActionBuilder first;
  first.ConstantPool({"carried"}).Push(5).StoreRegister(1).Pop();
  first.DefineFunction("f", {}, ActionBuilder().Push(Constant{0}).Trace());
  first.Push("left");
  ActionBuilder second;
  second.Trace().Push(Constant{0}).Trace().Push(Register{1}).Trace();
  second.ConstantPool({"other"}).Push({0, "f"}).Op(kCallFunction).Pop().Push("stale");
  SwfBuilder movie(8);
  movie.DoAction(first).DoAction(second).ShowFrame();
  movie.DoAction(ActionBuilder().Trace().Push(Constant{0}).Trace()).ShowFrame();
  Outcome run = Play(movie.Build(), 2);
  EXPECT_EQ(run.traces,
            (std::vector<std::string>{"left", "carried", "undefined", "carried", "undefined", "other"}));
}

TEST(Interpreter, APrototypeChainThatLoopsStopsTheWholeScript) {
  // function g() { a = {}; a.__proto__ = a; trace(a.foo); trace("not reached"); }
  ActionBuilder g;
  g.Push({"a", 0}).Op(kInitObject).SetVariable();
  g.Push("a").GetVariable().Push("__proto__").Push("a").GetVariable().Op(kSetMember);
  g.Push("a").GetVariable().Push("foo").Op(kGetMember).Trace().TraceText("not reached");
  ActionBuilder a;
  a.DefineFunction("g", {}, g).Push({0, "g"}).Op(kCallFunction).Pop().TraceText("nor this");
  SwfBuilder movie(8);
  movie.DoAction(a).DoAction(ActionBuilder().TraceText("next script")).ShowFrame();
  Outcome run = Play(movie.Build(), 1);
  EXPECT_EQ(run.traces, std::vector<std::string>{"next script"});
  ASSERT_EQ(run.warnings.size(), 1u);
  EXPECT_NE(run.warnings[0].find("prototype chain"), std::string::npos);
}

TEST(Interpreter, TimelineActionsAfterAFailedTellTargetGoToTheRootFromSwf7) {
  struct Case {
    uint8_t version;
    std::vector<std::string> traces;
  };
  for (const Case& c : {Case{6, {"frame 1"}}, Case{7, {"frame 1", "frame 3"}}}) {
    SCOPED_TRACE(static_cast<int>(c.version));
    SwfBuilder movie(c.version);
    ActionBuilder a;
    a.TraceText("frame 1").Stop().SetTarget("nowhere").GotoFrame(2).SetTarget("");
    movie.DoAction(a).ShowFrame().ShowFrame();
    movie.DoAction(ActionBuilder().TraceText("frame 3").Stop()).ShowFrame();
    EXPECT_EQ(Play(movie.Build(), 3).traces, c.traces);
  }
}

TEST(Interpreter, PathsNameThisAndRootInAnyCaseUpToSwf6) {
  struct Case {
    uint8_t version;
    std::vector<std::string> traces;
  };
  for (const Case& c : {Case{6, {"yes", "yes"}}, Case{7, {"undefined", "undefined"}}}) {
    SCOPED_TRACE(static_cast<int>(c.version));
    ActionBuilder a;
    a.SetVar("v", "yes").TraceVar("THIS.v").TraceVar("_ROOT:v");
    SwfBuilder movie(c.version);
    movie.DoAction(a).ShowFrame();
    EXPECT_EQ(Play(movie.Build(), 1).traces, c.traces);
  }
}
