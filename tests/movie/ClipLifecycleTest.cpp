// Clips scripts remove, unload and duplicate, references to clips that are
// gone, and the trace stream's lines.

#include <gtest/gtest.h>

#include "support/MovieRun.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::PushArg;
using quorvane::testing::TracesOfScript;

namespace {

constexpr uint8_t kCallMethod = 0x52;
constexpr uint8_t kAdd2 = 0x47;

// name = this.createEmptyMovieClip(name, depth)
void MakeClip(ActionBuilder& a, const std::string& name, int depth) {
  a.Push(name);
  CallOn(a, "this", "createEmptyMovieClip", {name, depth});
  a.SetVariable();
}

// object.handler = function () { trace(text); }
void TraceOn(ActionBuilder& a, const std::string& object, const std::string& handler, const std::string& text) {
  a.Push(object).GetVariable().Push(handler);
  a.DefineFunction("", {}, ActionBuilder().TraceText(text)).SetMember();
}

// What a movie traces in its first frame.
std::vector<std::string> TracesOfFirstFrame(const quorvane::testing::SwfBuilder& movie) {
  Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  EXPECT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  player.AdvanceFrame();
  return traces;
}

}  // namespace

// A clip removed by script goes at once, unless it has an unload handler:
// then it stays reachable by its path until the next frame, and its handler
// runs after the script. A reference to a removed clip then reads as
// nothing: its text is empty and its members are undefined.
TEST(ClipLifecycle, RemovalByScriptAndReferencesToRemovedClips) {
  ActionBuilder a;
  MakeClip(a, "plain", 1);
  MakeClip(a, "watched", 2);
  TraceOn(a, "watched", "onUnload", "watched unloads");
  CallOn(a, "plain", "removeMovieClip").Pop();
  CallOn(a, "watched", "removeMovieClip").Pop();
  a.TraceVar("plain").TraceVar("watched");
  a.Push("is ").Push("plain").GetVariable().Op(kAdd2).Trace();
  a.Push("plain").GetVariable().Push("_x").GetMember().Trace();
  // The next frame: the watched clip is gone too.
  a.Push("this").GetVariable().Push("onEnterFrame");
  a.DefineFunction("", {}, ActionBuilder().TraceVar("watched")).SetMember();
  auto traces = TracesOfScript(a, 8, [](Player& p) { p.AdvanceFrame(); });
  EXPECT_EQ(traces, (std::vector<std::string>{"", "_level0.watched", "is ", "undefined",
                                              "watched unloads", ""}));
}

// unloadMovie empties a clip that stays in place, and the clip hears its unload event.
TEST(ClipLifecycle, UnloadMovieRunsTheClipsUnloadHandler) {
  ActionBuilder a;
  MakeClip(a, "holder", 1);
  TraceOn(a, "holder", "onUnload", "holder unloads");
  CallOn(a, "holder", "unloadMovie").Pop();
  a.TraceText("after the call").TraceVar("holder");
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"after the call", "_level0.holder", "holder unloads"}));
}

// duplicateMovieClip copies what the drawing methods drew.
TEST(ClipLifecycle, DuplicateCopiesDrawnGraphics) {
  ActionBuilder a;
  MakeClip(a, "pen", 1);
  CallOn(a, "pen", "beginFill", {0x336699}).Pop();
  CallOn(a, "pen", "moveTo", {0, 0}).Pop();
  CallOn(a, "pen", "lineTo", {80, 0}).Pop();
  CallOn(a, "pen", "lineTo", {80, 30}).Pop();
  CallOn(a, "pen", "lineTo", {0, 30}).Pop();
  CallOn(a, "pen", "endFill").Pop();
  a.Push("copy");
  CallOn(a, "pen", "duplicateMovieClip", {"copy", 2});
  a.SetVariable();
  a.Push("copy").GetVariable().Push("_width").GetMember().Trace();
  a.Push("copy").GetVariable().Push("_height").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"80", "30"}));
}

// A carriage return in traced text starts a new line of the trace stream.
TEST(ClipLifecycle, TraceWritesCarriageReturnsAsLineBreaks) {
  ActionBuilder a;
  a.Push("one\rtwo").Trace().Push("three\r\nfour").Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"one\ntwo", "three\n\nfour"}));
}

// A root's _parent is undefined even when MovieClip.prototype holds one, and
// System.IME is a broadcaster that reports no input method.
TEST(ClipLifecycle, RootParentAndImeObject) {
  ActionBuilder a;
  a.Push("MovieClip").GetVariable().Push("prototype").GetMember().Push("_parent").Push("stray").SetMember();
  a.Push("_parent").GetVariable().Trace();
  a.Push("System").GetVariable().Push("IME").GetMember().Push("addListener").GetMember();
  a.Push("Key").GetVariable().Push("addListener").GetMember().Op(0x66).Trace();
  a.Push({0, "System"}).GetVariable().Push("IME").GetMember().Push("getEnabled").Op(kCallMethod).Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"undefined", "true", "false"}));
}

// A clip action list cut short by a damaged tag keeps the records it has.
TEST(ClipLifecycle, DamagedClipActionListKeepsItsWholeRecords) {
  using quorvane::testing::SwfBuilder;
  using quorvane::testing::TimelineBuilder;
  auto put16 = [](std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
  };
  auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
  };
  auto load = ActionBuilder().TraceText("loaded").Bytes();
  std::vector<uint8_t> place{0x82};  // clip actions and a character
  put16(place, 1);                   // depth
  put16(place, 2);                   // the sprite
  put16(place, 0);                   // reserved
  put32(place, quorvane::testing::kEventLoad);
  put32(place, quorvane::testing::kEventLoad);
  put32(place, static_cast<uint32_t>(load.size()));
  place.insert(place.end(), load.begin(), load.end());
  put16(place, quorvane::testing::kEventEnterFrame);  // half a record's event flags, then the tag ends
  SwfBuilder movie(8);
  movie.DefineSprite(2, TimelineBuilder(8).ShowFrame());
  movie.Tag(26, place).ShowFrame();
  EXPECT_EQ(TracesOfFirstFrame(movie), (std::vector<std::string>{"loaded"}));
}

// A goto's frame: a whole number is a frame number; any other value (a
// fraction, undefined, a boolean) is looked up as a frame label by its text.
TEST(ClipLifecycle, GotoTakesValuesOtherThanWholeNumbersAsLabels) {
  using quorvane::testing::SwfBuilder;
  using quorvane::testing::Undefined;
  ActionBuilder a;
  auto gotoAndTrace = [&](PushArg frame) {
    a.Push(frame).GotoFrame2(false).Push("_currentframe").GetVariable().Trace();
  };
  gotoAndTrace(false);
  gotoAndTrace(1.5);
  gotoAndTrace(Undefined{});
  gotoAndTrace(std::string("false"));
  gotoAndTrace(3.0);
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  movie.FrameLabel("false").ShowFrame();
  movie.FrameLabel("undefined").ShowFrame();
  movie.FrameLabel("1.5").ShowFrame();
  EXPECT_EQ(TracesOfFirstFrame(movie), (std::vector<std::string>{"2", "4", "3", "2", "3"}));
}

// The init object of attachMovie and duplicateMovieClip is copied onto the
// new clip newest property first, through the clip's setters.
TEST(ClipLifecycle, InitObjectIsCopiedNewestPropertyFirst) {
  ActionBuilder a;
  for (const std::string name : {"early", "late"}) {
    a.DefineFunction("", {"v"}, ActionBuilder().Push("set " + name).Trace());  // setter
    a.DefineFunction("", {}, ActionBuilder().Push(0).Return());                 // getter
    a.Push({name, 3}).Push("MovieClip").GetVariable().Push("prototype").GetMember();
    a.Push("addProperty").Op(kCallMethod).Pop();
  }
  MakeClip(a, "source", 1);
  // {early: 1, late: 2}
  a.Push({"early", 1, "late", 2, 2}).Op(0x43);
  a.Push({2, "copy", 3, "source"}).GetVariable().Push("duplicateMovieClip").Op(kCallMethod).Pop();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"set late", "set early"}));
}
