// The flash.geom classes (Point, Rectangle, Matrix, ColorTransform, Transform)
// and the SWF 8 clip properties they serve, run as movie scripts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "movie/display/MovieClip.h"
#include "movie/player.h"
#include "support/MovieRun.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::SwfBuilder;

namespace fs = std::filesystem;

namespace {

// Arguments as text: "@name" reads the variable, anything else is a number.
using ArgList = std::vector<std::string>;

// Pushes the arguments last first and then their count, so the first argument sits just under the
// count, which is the order NewMethod and CallMethod pop them in. For {"3", "@p1"} it pushes the
// value of p1, then 3, then 2.
void PushArgs(ActionBuilder& a, const ArgList& args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    // The emptiness check keeps the index in range. An empty entry falls through to std::stod,
    // which throws std::invalid_argument.
    if (!it->empty() && (*it)[0] == '@') a.Push(it->substr(1)).GetVariable();
    else a.Push(std::stod(*it));
  }
  a.Push(static_cast<int>(args.size()));
}

// name = new <package>.<cls>(args)
void New(ActionBuilder& a, const std::string& name, const std::string& cls, const ArgList& args,
         const std::string& package = "geom") {
  // The name goes down first, so when NewMethod leaves the new object on top, SetVariable finds
  // the value over the name.
  a.Push(name);
  PushArgs(a, args);
  // The class is looked up as member cls of flash.<package>. NewMethod then pops the name, the
  // object, the count and the arguments, and pushes the constructed object.
  a.Push("flash").GetVariable().Push(package).GetMember().Push(cls).Op(0x53);  // NewMethod
  a.SetVariable();
}

// Leaves the call's result on the stack. Callers either trace it or pop it.
void CallOn(ActionBuilder& a, const std::string& target, const std::string& method, const ArgList& args) {
  PushArgs(a, args);
  a.Push(target).GetVariable().Push(method).Op(0x52);  // CallMethod
}

// One member access on a variable. The target may be a dotted path such as flash.geom.Point, which
// GetVariable resolves.
struct Step {
  enum Kind { Call, Get, Set } kind;
  std::string target;  // a variable (path)
  std::string name;
  ArgList args;  // a call's arguments, or the value set
};

// Call and Get leave one value on the stack and Set leaves none. This is why the case loop pops
// only after the first two.
void RunStep(ActionBuilder& a, const Step& s) {
  switch (s.kind) {
    case Step::Call: CallOn(a, s.target, s.name, s.args); break;
    case Step::Get: a.Push(s.target).GetVariable().Push(s.name).GetMember(); break;
    case Step::Set:
      a.Push(s.target).GetVariable().Push(s.name);
      PushArgs(a, s.args);
      a.Pop();  // the count PushArgs left
      // With one entry in args, the stack now reads target, name, value from bottom to top, which
      // is the order SetMember takes.
      a.SetMember();
      break;
  }
}

// Version 8 is the default because flash.geom only exists from SWF 8, as PackageIsThereFromSwf8
// checks.
std::vector<std::string> Play(const ActionBuilder& actions, uint8_t version = 8) {
  return quorvane::testing::TracesOfScript(actions, version);
}

// A case constructs o, runs setup, then traces either the result step or o itself. expected is the
// exact trace text.
struct GeomCase {
  const char* cls;
  ArgList ctor;
  std::vector<Step> setup;  // run on o = new flash.geom.<cls>(ctor)
  std::optional<Step> result;  // traced; o itself without one
  const char* expected;
};

}  // namespace

// Every case runs as its own script with the same fixtures: p1 is (3, 4), r1 spans 5..15, and m1
// scales by 2 and moves by (10, 20). translate(5, 6) followed by scale(2, 3) scales the
// translation too, giving tx 10 and ty 18. concat(m1) on a move of (5, 5) gives tx 5*2+10 = 20. m1
// maps p1 to (3*2+10, 4*2+20) = (16, 28). The ColorTransform concat gives redMultiplier 2*0.5 = 1
// and redOffset 10+2*16 = 42.
TEST(Geom, ClassesComputeAndPrint) {
  // Static methods are called on the class through this dotted path rather than on o.
  const std::string P = "flash.geom.Point";
  const GeomCase cases[] = {
      {"Point", {}, {}, {}, "(x=0, y=0)"},
      {"Point", {"3", "4"}, {}, Step{Step::Get, "o", "length"}, "5"},
      {"Point", {"1", "2"}, {}, Step{Step::Call, "o", "add", {"@p1"}}, "(x=4, y=6)"},
      {"Point", {"1", "2"}, {}, Step{Step::Call, "o", "subtract", {"@p1"}}, "(x=-2, y=-2)"},
      {"Point", {"3", "4"}, {{Step::Call, "o", "normalize", {"10"}}}, {}, "(x=6, y=8)"},
      {"Point", {"3", "4"}, {{Step::Call, "o", "offset", {"1", "-1"}}}, {}, "(x=4, y=3)"},
      {"Point", {"3", "4"}, {}, Step{Step::Call, "o", "equals", {"@p1"}}, "true"},
      {"Point", {}, {}, Step{Step::Call, P, "distance", {"@p1", "@p0"}}, "5"},
      {"Point", {}, {}, Step{Step::Call, P, "interpolate", {"@p1", "@p0", "0.5"}}, "(x=1.5, y=2)"},
      {"Point", {}, {}, Step{Step::Call, P, "polar", {"2", "0"}}, "(x=2, y=0)"},
      {"Rectangle", {}, {}, {}, "(x=0, y=0, w=0, h=0)"},
      {"Rectangle", {"0", "0", "10", "10"}, {}, Step{Step::Call, "o", "contains", {"5", "5"}}, "true"},
      {"Rectangle", {"0", "0", "10", "10"}, {}, Step{Step::Call, "o", "contains", {"10", "5"}}, "false"},
      {"Rectangle", {"0", "0", "10", "10"}, {}, Step{Step::Call, "o", "intersects", {"@r1"}}, "true"},
      {"Rectangle", {"0", "0", "10", "10"}, {}, Step{Step::Call, "o", "intersection", {"@r1"}}, "(x=5, y=5, w=5, h=5)"},
      {"Rectangle", {"20", "20", "1", "1"}, {}, Step{Step::Call, "o", "intersection", {"@r1"}}, "(x=0, y=0, w=0, h=0)"},
      {"Rectangle", {"0", "0", "10", "10"}, {}, Step{Step::Call, "o", "union", {"@r1"}}, "(x=0, y=0, w=15, h=15)"},
      {"Rectangle", {"0", "0", "10", "10"}, {{Step::Call, "o", "inflate", {"2", "3"}}}, {}, "(x=-2, y=-3, w=14, h=16)"},
      {"Rectangle", {"0", "0", "10", "10"}, {{Step::Call, "o", "offset", {"1", "2"}}}, {}, "(x=1, y=2, w=10, h=10)"},
      {"Rectangle", {"0", "0", "0", "5"}, {}, Step{Step::Call, "o", "isEmpty", {}}, "true"},
      {"Rectangle", {"1", "2", "3", "4"}, {}, Step{Step::Get, "o", "bottomRight"}, "(x=4, y=6)"},
      {"Rectangle", {"1", "2", "3", "4"}, {{Step::Set, "o", "left", {"0"}}}, {}, "(x=0, y=2, w=4, h=4)"},
      {"Rectangle", {"5", "5", "10", "10"}, {}, Step{Step::Call, "o", "equals", {"@r1"}}, "true"},
      {"Matrix", {}, {}, {}, "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
      {"Matrix", {}, {{Step::Call, "o", "translate", {"5", "6"}}, {Step::Call, "o", "scale", {"2", "3"}}}, {},
       "(a=2, b=0, c=0, d=3, tx=10, ty=18)"},
      {"Matrix", {}, {{Step::Call, "o", "createBox", {"2", "3", "0", "4", "5"}}}, {}, "(a=2, b=0, c=0, d=3, tx=4, ty=5)"},
      {"Matrix", {"2", "0", "0", "2", "10", "20"}, {{Step::Call, "o", "invert", {}}}, {},
       "(a=0.5, b=0, c=0, d=0.5, tx=-5, ty=-10)"},
      {"Matrix", {"1", "0", "0", "1", "5", "5"}, {{Step::Call, "o", "concat", {"@m1"}}}, {},
       "(a=2, b=0, c=0, d=2, tx=20, ty=30)"},
      {"Matrix", {"2", "0", "0", "2", "10", "20"}, {}, Step{Step::Call, "o", "transformPoint", {"@p1"}}, "(x=16, y=28)"},
      {"Matrix", {"2", "0", "0", "2", "10", "20"}, {}, Step{Step::Call, "o", "deltaTransformPoint", {"@p1"}},
       "(x=6, y=8)"},
      {"Matrix", {"0", "1", "-1", "0", "0", "0"}, {{Step::Call, "o", "identity", {}}}, Step{Step::Call, "o", "clone", {}},
       "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
      {"ColorTransform", {}, {}, {},
       "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
       "blueOffset=0, alphaOffset=0)"},
      {"ColorTransform", {}, {{Step::Set, "o", "rgb", {"1056816"}}}, {},
       "(redMultiplier=0, greenMultiplier=0, blueMultiplier=0, alphaMultiplier=1, redOffset=16, greenOffset=32, "
       "blueOffset=48, alphaOffset=0)"},
      {"ColorTransform", {}, {}, Step{Step::Get, "c1", "rgb"}, "1056816"},
      {"ColorTransform", {"2", "1", "1", "1", "10", "0", "0", "0"}, {{Step::Call, "o", "concat", {"@c1"}}}, {},
       "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=42, greenOffset=32, "
       "blueOffset=48, alphaOffset=0)"},
  };
  for (const GeomCase& c : cases) {
    ActionBuilder a;
    // The fixtures are rebuilt in every script, so each case starts from the same values and can
    // name them with "@".
    New(a, "p0", "Point", {"0", "0"});
    New(a, "p1", "Point", {"3", "4"});
    New(a, "r1", "Rectangle", {"5", "5", "10", "10"});
    New(a, "m1", "Matrix", {"2", "0", "0", "2", "10", "20"});
    New(a, "c1", "ColorTransform", {"0.5", "1", "1", "1", "16", "32", "48", "0"});
    New(a, "o", c.cls, c.ctor);
    for (const Step& s : c.setup) {
      RunStep(a, s);
      // Drops a call's or get's result, so only the final value is left for Trace.
      if (s.kind != Step::Set) a.Pop();
    }
    // Without a result step, o itself is traced in its string form, such as "(x=0, y=0)".
    if (c.result) RunStep(a, *c.result);
    else a.Push("o").GetVariable();
    a.Trace();
    auto traces = Play(a);
    // ASSERT rather than EXPECT: a wrong count ends the whole test and skips the remaining cases.
    ASSERT_EQ(traces.size(), 1u) << c.cls << " " << c.expected;
    // The message names the class and, when there is one, the member the result step reads or
    // calls.
    EXPECT_EQ(traces[0], c.expected) << c.cls << (c.result ? "." + c.result->name : std::string());
  }
}

TEST(Geom, PackageIsThereFromSwf8) {
  ActionBuilder a;
  // The same script is played as SWF 7 and as SWF 8. Under 7 both names are undefined; under 8 the
  // package is an object and the class is a function.
  a.Push("flash.geom").GetVariable().Op(0x44).Trace();  // typeof
  a.Push("flash.geom.Matrix").GetVariable().Op(0x44).Trace();
  EXPECT_EQ(Play(a, 7), (std::vector<std::string>{"undefined", "undefined"}));
  EXPECT_EQ(Play(a, 8), (std::vector<std::string>{"object", "function"}));
}

// Values set through transform are read back as the classic properties. A matrix with a 2, d 3, tx
// 10, ty 20 gives _x 10, _y 20, _xscale 200 and _yscale 300, and alphaMultiplier 0.5 gives _alpha
// 50.
TEST(Geom, ClipTransformReadsAndChangesTheClip) {
  ActionBuilder a;
  // Calls _root.createEmptyMovieClip("mc", 1): the arguments are pushed last first, then the count
  // 2, then the target. The returned clip is dropped.
  a.Push({1, "mc", 2, "_root"}).GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  a.Push("mc.transform.matrix").GetVariable().Trace();
  a.Push("mc.transform.pixelBounds").GetVariable().Trace();
  New(a, "m", "Matrix", {"2", "0", "0", "3", "10", "20"});
  New(a, "ct", "ColorTransform", {"1", "1", "1", "0.5", "0", "0", "0", "0"});
  // t holds a single Transform object, so both assignments below go through it.
  a.Push("t").Push("mc.transform").GetVariable().SetVariable();
  RunStep(a, {Step::Set, "t", "matrix", {"@m"}});
  RunStep(a, {Step::Set, "t", "colorTransform", {"@ct"}});
  for (const char* p : {"mc._x", "mc._y", "mc._xscale", "mc._yscale", "mc._alpha", "mc.transform.matrix",
                        "mc.transform.concatenatedMatrix"})
    a.Push(p).GetVariable().Trace();
  // An object handed out is a copy: changing it leaves the clip alone.
  RunStep(a, {Step::Set, "m", "tx", {"99"}});
  a.Push("mc._x").GetVariable().Trace();
  auto traces = Play(a);
  EXPECT_EQ(traces, (std::vector<std::string>{"(a=1, b=0, c=0, d=1, tx=0, ty=0)", "(x=0, y=0, w=0, h=0)", "10",
                                              "20", "200", "300", "50", "(a=2, b=0, c=0, d=3, tx=10, ty=20)",
                                              "(a=2, b=0, c=0, d=3, tx=10, ty=20)", "10"}));
}

// blendMode takes a number or a name. After 3 it reads "multiply", and "nonsense" is refused, so
// it still reads "erase".
TEST(Geom, BlendModeCacheAsBitmapAndFilters) {
  ActionBuilder a;
  a.Push({1, "mc", 2, "_root"}).GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  for (const char* p : {"mc.blendMode", "mc.cacheAsBitmap", "mc.filters.length"}) a.Push(p).GetVariable().Trace();
  RunStep(a, {Step::Set, "mc", "blendMode", {"3"}});
  a.Push("mc.blendMode").GetVariable().Trace();
  a.Push("mc").GetVariable().Push({"blendMode", "erase"}).SetMember();
  a.Push("mc").GetVariable().Push({"blendMode", "nonsense"}).SetMember();
  a.Push("mc.blendMode").GetVariable().Trace();
  a.Push("mc").GetVariable().Push({"cacheAsBitmap", true}).SetMember();
  a.Push("mc.cacheAsBitmap").GetVariable().Trace();
  // filters = [new BlurFilter(2, 3, 1), 5]: the number is left out.
  a.Push("list");
  // InitArray takes the elements last first, so 5 goes down before the filter and becomes the
  // second element.
  a.Push(5);
  PushArgs(a, {"2", "3", "1"});
  // BlurFilter(2, 3, 1) is built through NewMethod on flash.filters. Its second argument is the
  // blurY traced below as 3.
  a.Push("flash").GetVariable().Push("filters").GetMember().Push("BlurFilter").Op(0x53);
  a.Push(2).Op(0x42).SetVariable();  // InitArray
  RunStep(a, {Step::Set, "mc", "filters", {"@list"}});
  // The expected length is 1: of [filter, 5], only the filter is kept.
  a.Push("mc.filters.length").GetVariable().Trace();
  a.Push("mc.filters.0.blurY").GetVariable().Trace();
  // The player is built here rather than through Play so that it stays alive for inspecting the
  // clip after the frame.
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  ASSERT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  player.AdvanceFrame();
  EXPECT_EQ(traces, (std::vector<std::string>{"normal", "false", "0", "multiply", "erase", "true", "1", "3"}));
  // The renderer sees the mode the script chose.
  auto* mc = player.Root()->FindChild("mc", true);
  ASSERT_NE(mc, nullptr);
  // The stored number is the one "erase" set, since "nonsense" did not replace it.
  EXPECT_EQ(mc->blendMode, 12);
  EXPECT_TRUE(mc->cacheAsBitmap);
}

TEST(Geom, UrlIsWhereTheMovieCameFrom) {
  ActionBuilder a;
  a.Push("_root._url").GetVariable().Trace();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  auto bytes = movie.Build();
  {
    Player player;
    std::vector<std::string> traces;
    player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
    ASSERT_TRUE(player.LoadBytes(bytes));
    player.AdvanceFrame();
    EXPECT_EQ(traces, std::vector<std::string>{"file:///movie.swf"});
  }
  // The process id in the folder name keeps parallel runs apart.
  fs::path dir = fs::temp_directory_path() / ("quorvane-url-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path file = dir / "my movie.swf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  ASSERT_TRUE(player.LoadFile(file.string(), &error)) << error;
  player.AdvanceFrame();
  EXPECT_EQ(traces, std::vector<std::string>{"file://" + dir.string() + "/my%20movie.swf"});
  fs::remove_all(dir);
}
