// Where clips are and how big they are: transforms a script set that the
// timeline no longer overwrites, sizes set on clips without content, the
// boxes getBounds reports for nested turned clips and hitTest tests against,
// and the path a reference to a removed clip follows.

#include <gtest/gtest.h>

#include <functional>

#include "support/MovieRun.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::PushArg;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TimelineBuilder;
using quorvane::testing::TracesOfScript;

namespace {

constexpr uint8_t kAdd2 = 0x47;
constexpr uint8_t kNewObject = 0x40;
constexpr uint8_t kInitObject = 0x43;
constexpr uint8_t kDefineLocal = 0x3C;

// trace(object.member)
void TraceMember(ActionBuilder& a, const std::string& object, const std::string& member) {
  a.Push(object).GetVariable().Push(member).GetMember().Trace();
}

// object.member = value
void SetMember(ActionBuilder& a, const std::string& object, const std::string& member, PushArg value) {
  a.Push(object).GetVariable().Push(member).Push({value}).SetMember();
}

// trace(xMin + "," + yMin + "," + xMax + "," + yMax) of a box held in variable r.
void TraceBox(ActionBuilder& a) {
  a.Push("r").GetVariable().Push("xMin").GetMember();
  for (const char* side : {"yMin", "xMax", "yMax"})
    a.Push(",").Op(kAdd2).Push("r").GetVariable().Push(side).GetMember().Op(kAdd2);
  a.Trace();
}

struct DetachCase {
  const char* what;
  std::function<void(ActionBuilder&)> script;
  const char* x;  // mc._x after the timeline moved it to 100
};

}  // namespace

// A clip placed by the timeline follows the timeline's later moves until a
// script changes its position, scale, rotation, size, alpha or colours (by
// property, Color or transform): from then on the timeline leaves its matrix
// and colour transform alone.
TEST(ClipGeometry, ScriptTransformsDetachAClipFromTimelineMoves) {
  const std::vector<DetachCase> cases = {
      {"untouched", [](ActionBuilder&) {}, "100"},
      {"name only", [](ActionBuilder& a) { SetMember(a, "mc", "_name", "mc"); }, "100"},
      {"_y", [](ActionBuilder& a) { SetMember(a, "mc", "_y", 7); }, "0"},
      {"_x", [](ActionBuilder& a) { SetMember(a, "mc", "_x", 5); }, "5"},
      {"_alpha", [](ActionBuilder& a) { SetMember(a, "mc", "_alpha", 50); }, "0"},
      {"_rotation", [](ActionBuilder& a) { SetMember(a, "mc", "_rotation", 0); }, "0"},
      {"Color.setRGB",
       [](ActionBuilder& a) {
         a.Push("c").Push("mc").GetVariable().Push(1).Push("Color").Op(kNewObject).Op(kDefineLocal);
         CallOn(a, "c", "setRGB", {0xff0000}).Pop();
       },
       "0"},
      {"Color.setTransform",
       [](ActionBuilder& a) {
         a.Push("c").Push("mc").GetVariable().Push(1).Push("Color").Op(kNewObject).Op(kDefineLocal);
         a.Push("t").Push({"rb", 10}).Push(1).Op(kInitObject).Op(kDefineLocal);
         a.Push("t").GetVariable().Push(1).Push("c").GetVariable().Push("setTransform").Op(0x52).Pop();
       },
       "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ActionBuilder first;
    c.script(first);
    ActionBuilder second;
    second.Stop();
    TraceMember(second, "mc", "_x");
    SwfBuilder movie(8);
    movie.DefineShape(1, 0, 0, 10, 10).DefineSprite(2, TimelineBuilder().PlaceObject2(1, 1).ShowFrame());
    movie.PlaceObject2(1, 2, "mc").DoAction(first).ShowFrame();
    movie.DoAction(second).MoveObject2(1, 2000, 0).ShowFrame();
    std::vector<std::string> traces;
    Player player;
    player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
    std::string error;
    ASSERT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
    player.AdvanceFrame();
    player.AdvanceFrame();
    EXPECT_EQ(traces, (std::vector<std::string>{c.x}));
  }
}

// _width or _height set on a clip with nothing along that side (empty, or a
// line) gives it scales that are not numbers, kept as 0: content it gets
// later stays invisible and its size reads 0. A clip with content is scaled.
TEST(ClipGeometry, SizeSetOnAClipWithoutContentScalesItToNothing) {
  ActionBuilder a;
  CallOn(a, "this", "createEmptyMovieClip", {"empty", 1}).Pop();
  SetMember(a, "empty", "_width", 20);
  TraceMember(a, "empty", "_xscale");
  TraceMember(a, "empty", "_yscale");
  CallOn(a, "empty", "attachMovie", {"box", "inner", 1}).Pop();
  a.Push("empty").GetVariable().Push("_width").GetMember().Push(",").Op(kAdd2);
  a.Push("empty").GetVariable().Push("_height").GetMember().Op(kAdd2).Trace();
  CallOn(a, "this", "attachMovie", {"box", "full", 2}).Pop();
  SetMember(a, "full", "_width", 20);
  TraceMember(a, "full", "_xscale");
  TraceMember(a, "full", "_yscale");
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10).DefineSprite(2, TimelineBuilder().PlaceObject2(1, 1).ShowFrame());
  movie.ExportAssets({{2, "box"}}).DoAction(a).ShowFrame();
  EXPECT_EQ(quorvane::testing::TracesOfMovie(movie),
            (std::vector<std::string>{"0", "0", "0,0", "200", "100"}));
}

// A clip's box in its own space takes every shape inside through the whole
// chain of matrices down to it, so clips turned one way inside clips turned
// back give the shape's own box, not a box around a box. getBounds carries
// that box into the target's space; an empty path names no target.
TEST(ClipGeometry, BoundsFollowShapesThroughNestedTurns) {
  ActionBuilder a;
  CallOn(a, "this", "createEmptyMovieClip", {"outer", 1}).Pop();
  CallOn(a, "outer", "createEmptyMovieClip", {"mid", 1}).Pop();
  a.Push("mid").Push("outer").GetVariable().Push("mid").GetMember().Op(kDefineLocal);
  CallOn(a, "mid", "attachMovie", {"box", "inner", 1}).Pop();
  SetMember(a, "mid", "_rotation", 45);
  a.Push("mid").GetVariable().Push("inner").GetMember().Push("_rotation").Push(-45).SetMember();
  for (PushArg target : {PushArg("outer"), PushArg("mid")}) {
    a.Push("r").Push({target}).GetVariable().Push(1).Push("outer").GetVariable().Push("getBounds").Op(0x52);
    a.Op(kDefineLocal);
    TraceBox(a);
  }
  a.Push("r").Push("/outer").Push(1).Push("outer").GetVariable().Push("getBounds").Op(0x52).Op(kDefineLocal);
  TraceBox(a);
  CallOn(a, "outer", "getBounds", {""}).Trace();
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10).DefineSprite(2, TimelineBuilder().PlaceObject2(1, 1).ShowFrame());
  movie.ExportAssets({{2, "box"}}).DoAction(a).ShowFrame();
  EXPECT_EQ(quorvane::testing::TracesOfMovie(movie),
            (std::vector<std::string>{"0,0,10,10", "0,-7.05,14.15,7.05", "0,0,10,10", "undefined"}));
}

// hitTest without the shape flag, against a point or another clip, uses the
// box getBounds gives in the stage's space: the clip's own box carried to the
// stage in one step. A square turned back inside a turned clip keeps its own
// box there, while its parent's box is the larger one around the turned square.
TEST(ClipGeometry, BoxHitTestUsesStageBoundsOfNestedTurns) {
  ActionBuilder a;
  CallOn(a, "this", "createEmptyMovieClip", {"outer", 1}).Pop();
  for (auto [property, value] : {std::pair{"_x", 100}, std::pair{"_y", 100}, std::pair{"_rotation", 45}})
    SetMember(a, "outer", property, value);
  CallOn(a, "outer", "attachMovie", {"box", "inner", 1}).Pop();
  a.Push("inner").Push("outer").GetVariable().Push("inner").GetMember().Op(kDefineLocal);
  SetMember(a, "inner", "_rotation", -45);
  CallOn(a, "this", "attachMovie", {"box", "probe", 2}).Pop();
  SetMember(a, "probe", "_x", 112);
  SetMember(a, "probe", "_y", 112);
  a.Push("r").Push("_root").GetVariable().Push(1).Push("inner").GetVariable().Push("getBounds").Op(0x52);
  a.Op(kDefineLocal);
  TraceBox(a);
  const std::vector<std::pair<const char*, std::vector<PushArg>>> hits = {
      {"inner", {105, 105}}, {"inner", {112, 112}}, {"outer", {112, 112}},
      {"inner", {"_root.probe"}}, {"outer", {"_root.probe"}},
  };
  for (const auto& [clip, args] : hits) CallOn(a, clip, "hitTest", args).Trace();
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10).DefineSprite(2, TimelineBuilder().PlaceObject2(1, 1).ShowFrame());
  movie.ExportAssets({{2, "box"}}).DoAction(a).ShowFrame();
  EXPECT_EQ(quorvane::testing::TracesOfMovie(movie),
            (std::vector<std::string>{"100,100,110,110", "true", "false", "true", "false", "true"}));
}

// A reference to a clip that was removed stands for the clip now at the path
// the clip was created at, whatever name a script gave it since.
TEST(ClipGeometry, RemovedClipReferenceFollowsItsCreatedPath) {
  ActionBuilder a;
  a.Push("clip");
  CallOn(a, "this", "createEmptyMovieClip", {"first", 1});
  a.Op(kDefineLocal);
  SetMember(a, "clip", "_name", "renamed");
  SetMember(a, "clip", "_name", "again");
  a.TraceVar("clip");
  CallOn(a, "clip", "removeMovieClip").Pop();
  CallOn(a, "this", "createEmptyMovieClip", {"again", 2}).Pop();
  a.TraceVar("clip");
  CallOn(a, "this", "createEmptyMovieClip", {"first", 3}).Pop();
  a.TraceVar("clip");
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"_level0.again", "", "_level0.first"}));
}
