// BitmapData methods as scripts see them: how stored (premultiplied) pixels
// read back, the codes methods answer for missing or wrong arguments, what
// threshold compares, the noise generator's seeds and ranges, and how repeated
// pixelDissolve calls cover an area. Each case is a small movie built here.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "movie/display/BitmapPixels.h"
#include "movie/player.h"
#include "support/SwfBuilder.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::Null;
using quorvane::testing::PushArg;
using quorvane::testing::SwfBuilder;

namespace {

// A call argument: a value pushed as it is, or the value of a variable.
struct CallArg {
  // The implicit template constructor lets a brace list mix numbers, strings, booleans and Null,
  // each converted to PushArg.
  template <class T>
  CallArg(T v) : value(v) {}
  PushArg value;
  bool variable = false;
};
// The name is pushed, then GetVariable replaces it with its value; a dotted name such as
// b.rectangle is passed as it stands.
CallArg Var(const std::string& name) {
  CallArg a(name);
  a.variable = true;
  return a;
}

// Arguments go on the stack last first, so the first argument sits nearest the top, with the count
// above it; the call actions used below take them in that layout.
void PushArgs(ActionBuilder& a, const std::vector<CallArg>& args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    a.Push(it->value);
    if (it->variable) a.GetVariable();
  }
  a.Push(static_cast<int>(args.size()));
}

// trace(target.method(args...))
ActionBuilder& TraceCall(ActionBuilder& a, const std::string& target, const std::string& method,
                         const std::vector<CallArg>& args) {
  PushArgs(a, args);
  // The object and then the method name go on top of the arguments; Op(0x52) calls the method and
  // its result goes straight to trace.
  a.Push(target).GetVariable().Push(method).Op(0x52).Trace();
  return a;
}

// target.method(args...) with the result kept in a variable.
ActionBuilder& Assign(ActionBuilder& a, const std::string& name, const std::string& target, const std::string& method,
                      const std::vector<CallArg>& args) {
  // The variable name is pushed before everything else, so SetVariable finds it under the call's
  // result.
  a.Push(name);
  PushArgs(a, args);
  a.Push(target).GetVariable().Push(method).Op(0x52).SetVariable();
  return a;
}

// name = new flash.<package>.<type>(args...)
ActionBuilder& New(ActionBuilder& a, const std::string& name, const std::string& package, const std::string& type,
                   const std::vector<CallArg>& args) {
  a.Push(name);
  PushArgs(a, args);
  // <package> is read as a member of the flash variable, and the type name pushed last is what
  // Op(0x53) constructs from that object.
  a.Push("flash").GetVariable().Push(package).GetMember().Push(type).Op(0x53).SetVariable();
  return a;
}

// name = {x: .., y: .., ...}
ActionBuilder& Object(ActionBuilder& a, const std::string& name, std::vector<std::pair<std::string, double>> fields) {
  a.Push(name);
  for (const auto& [k, v] : fields) a.Push(k).Push(v);
  // Each field pushes its name, then its value, and the count on top tells Op(0x43) how many pairs
  // to take. An empty list makes an object with no own fields.
  a.Push(static_cast<int>(fields.size())).Op(0x43).SetVariable();
  return a;
}

// The script runs as the first frame's actions: AdvanceFrame plays that frame, and every trace is
// collected in order. If loading fails, the failure is reported and the list stays empty.
std::vector<std::string> RunScript(const ActionBuilder& a) {
  SwfBuilder m(8, 12, 100, 100);
  m.DoAction(a).ShowFrame();
  quorvane::movie::Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  EXPECT_TRUE(player.LoadBytes(m.Build(), &error)) << error;
  player.AdvanceFrame();
  return traces;
}

// One parameterized case: a label for output, a function that fills the builder, and the traces
// expected in order.
struct Case {
  const char* name;
  void (*script)(ActionBuilder&);
  std::vector<std::string> expected;
};

const Case kCases[] = {
    {"translucent pixels read back through the player's rounding",
     [](ActionBuilder& a) {
       New(a, "b", "display", "BitmapData", {1, 1, true, 305419896.0});  // 0x12345678
       // Reads back 305747313, which is 0x12395571: storing at alpha 0x12 changes the colour
       // bytes.
       TraceCall(a, "b", "getPixel32", {0, 0});
       // setPixel32 traces 0 here, as it does in every case below.
       TraceCall(a, "b", "setPixel32", {0, 0, 2864434397.0});  // 0xAABBCCDD
       // 0xAABBCCDD reads back as 0xAABBCCDC, one lower in the last byte; as a signed word that is
       // -1430532900.
       TraceCall(a, "b", "getPixel32", {0, 0});
       TraceCall(a, "b", "setPixel32", {0, 0, 4158052054.0});  // 0xF7D6D6D6
       TraceCall(a, "b", "getPixel32", {0, 0});
     },
     {"305747313", "0", "-1430532900", "0", "-136981035"}},
    {"perlinNoise draws every pixel anew in the channels asked for",
     [](ActionBuilder& a) {
       New(a, "b", "display", "BitmapData", {20, 20, false, 0xffffff});
       // perlinNoise answers undefined.
       TraceCall(a, "b", "perlinNoise", {8, 8, 1, 5, false, true, 2, false});
       Assign(a, "v", "b", "getPixel", {3, 3});
       // The fill was white, so zero red and blue at (3,3) show those channels were rewritten,
       // while green keeps some value.
       a.Push("v").GetVariable().Push(0xff00ff).Op(0x60).Trace();                // red and blue: v & 0xff00ff
       a.Push("v").GetVariable().Push(8).Op(0x64).Push(0).Op(0x67).Trace();  // some green: (v >> 8) > 0
     },
     {"undefined", "0", "true"}},
    {"arguments that are missing or wrong answer codes",
     [](ActionBuilder& a) {
       New(a, "b", "display", "BitmapData", {3, 3, true, 0});
       New(a, "s", "display", "BitmapData", {3, 3, true, 0});
       // d is disposed below, so each later use meets a disposed bitmap: -3 for copyChannel and -1
       // for getPixel.
       New(a, "d", "display", "BitmapData", {1, 1});
       TraceCall(a, "d", "dispose", {});
       New(a, "ct", "geom", "ColorTransform", {});
       Object(a, "r", {{"x", 0}, {"y", 0}, {"width", 2}, {"height", 2}});
       // noWidth and noY each lack one field; the code answered depends on which argument position
       // holds them.
       Object(a, "noWidth", {{"x", 0}, {"y", 0}, {"height", 2}});
       Object(a, "p", {{"x", 1}, {"y", 1}});
       Object(a, "noY", {{"x", 1}});
       TraceCall(a, "b", "setPixel", {1, 1, 0});                               // 0
       TraceCall(a, "b", "setPixel", {1, 1});                                  // -1
       TraceCall(a, "b", "fillRect", {Null{}, 0});                             // -1
       TraceCall(a, "b", "fillRect", {Var("r"), 0});                           // 0
       TraceCall(a, "b", "colorTransform", {Var("noWidth"), Var("ct")});       // -2
       TraceCall(a, "b", "colorTransform", {Var("r"), Var("p")});              // -3
       TraceCall(a, "b", "copyChannel", {Null{}, Var("r"), Var("p"), 1, 2});   // -2
       TraceCall(a, "b", "copyChannel", {Var("d"), Var("r"), Var("p"), 1, 2});  // -3
       TraceCall(a, "b", "copyChannel", {Var("s"), Var("noWidth"), Var("p"), 1, 2});  // -4
       TraceCall(a, "b", "merge", {Var("s"), Var("r"), Null{}, 1, 1, 1, 1});  // -1 when done too
       // The first fill changes the colour and answers 1. The repeat finds the pixel already that
       // colour and answers 0, as does a start point outside the 3 x 3 bitmap.
       TraceCall(a, "b", "floodFill", {1, 1, 4278190335.0});                   // 1
       TraceCall(a, "b", "floodFill", {1, 1, 4278190335.0});                   // 0: already that colour
       TraceCall(a, "b", "floodFill", {9, 9, 255});                            // 0
       TraceCall(a, "b", "compare", {Var("p")});                               // -2
       TraceCall(a, "b", "hitTest", {Var("noY"), 1, Var("p")});                // -2
       TraceCall(a, "b", "hitTest", {Var("p"), 1, Var("noY")});                // -3
       TraceCall(a, "b", "hitTest", {Var("p"), 1, Var("s"), Var("noY")});      // -4
       TraceCall(a, "b", "pixelDissolve", {Var("s"), Var("r"), Var("p"), 1});  // -1
       TraceCall(a, "d", "getPixel", {0, 0});                                  // -1
     },
     {"undefined", "0", "-1", "-1", "0", "-2", "-3", "-2", "-3", "-4", "-1", "1", "0", "0", "-2", "-2", "-3", "-4",
      "-1", "-1"}},
    {"hit tests: transparent pixels never hit, rectangles include their far edges, points hold their own x and y",
     [](ActionBuilder& a) {
       New(a, "b", "display", "BitmapData", {2, 2, true, 0});
       // Only pixel (1,1) gets a non-zero alpha, 0xA0; (0,0) stays fully transparent.
       TraceCall(a, "b", "setPixel32", {1, 1, 2701131775.0});  // 0xA0FFFFFF
       Object(a, "p0", {{"x", 0}, {"y", 0}});
       Object(a, "p1", {{"x", 1}, {"y", 1}});
       Object(a, "r0", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
       Object(a, "q", {});
       // q gets x and y only through its prototype, p0.
       a.Push("q").GetVariable().Push("__proto__").Push("p0").GetVariable().SetMember();
       // Point against point at (0,0), a transparent pixel: false even at threshold 0.
       TraceCall(a, "b", "hitTest", {Var("p0"), 0, Var("p0")});
       // Threshold -1 lets the alpha 0xA0 at (1,1) hit.
       TraceCall(a, "b", "hitTest", {Var("p0"), -1, Var("p1")});
       // The 1 x 1 rectangle at the origin reaches (1,1) because its far edge counts.
       TraceCall(a, "b", "hitTest", {Var("p0"), 0, Var("r0")});
       // q has no own x and y, so its argument is refused with -2.
       TraceCall(a, "b", "hitTest", {Var("q"), 0, Var("p1")});
     },
     {"0", "false", "true", "true", "-2"}},
    {"merge clamps its multipliers, copyChannel copies zeros from a channel that is not one bit, threshold stores "
     "premultiplied colours",
     [](ActionBuilder& a) {
       New(a, "s", "display", "BitmapData", {1, 1, true, 4278190335.0});  // 0xFF0000FF
       New(a, "d", "display", "BitmapData", {1, 1, true, 4278255360.0});  // 0xFF00FF00
       Object(a, "r", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
       // Only three multipliers are given. Green at 256 and blue at 300 take the source byte
       // wholly, and red is zero in both bitmaps. The pixel becomes the source's 0xFF0000FF,
       // traced as -16776961.
       TraceCall(a, "d", "merge", {Var("s"), Var("r"), Null{}, -5, 256, 300});
       TraceCall(a, "d", "getPixel32", {0, 0});
       New(a, "o", "display", "BitmapData", {1, 1, false, 4279383126.0});  // 0xFF123456
       // Channel 3 is not a single channel bit, so zeros are copied into channel 1. 0x123456
       // becomes 0x3456, traced as 13398.
       TraceCall(a, "o", "copyChannel", {Var("s"), Var("r"), Null{}, 3, 1});
       TraceCall(a, "o", "getPixel", {0, 0});
       // One pixel matches, so threshold answers 1. The colour 0x80FFFFFF is stored premultiplied
       // as 0x80808080, which o gives back as -2139062144.
       TraceCall(a, "o", "threshold", {Var("s"), Var("r"), Null{}, "==", 4278190335.0, 2164260863.0});
       TraceCall(a, "o", "getPixel32", {0, 0});
       a.Push("flash").GetVariable().Push("display").GetMember().Push("BitmapData").GetMember();
       // ALPHA_CHANNEL is read from the class itself and traces 8.
       a.Push("ALPHA_CHANNEL").GetMember().Trace();
     },
     {"-1", "-16776961", "-1", "13398", "1", "-2139062144", "8"}},
    {"copyPixels lays premultiplied words over with truncation, and an opaque destination keeps them at full alpha",
     [](ActionBuilder& a) {
       New(a, "t", "display", "BitmapData", {1, 1, true, 2148540464.0});  // 0x80102030
       New(a, "s", "display", "BitmapData", {1, 1, true, 1084272832.0});  // 0x40A0B0C0
       New(a, "o", "display", "BitmapData", {1, 1, false, 0});
       New(a, "h", "display", "BitmapData", {1, 1, true, 2149597280.0});  // 0x80204060
       Object(a, "r", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
       // The last argument, true, merges alpha. Pop discards copyPixels' result; only the pixel
       // read afterwards is traced.
       PushArgs(a, {Var("s"), Var("r"), Null{}, Null{}, Null{}, true});
       a.Push("t").GetVariable().Push("copyPixels").Op(0x52).Pop();
       TraceCall(a, "t", "getPixel32", {0, 0});
       PushArgs(a, {Var("h"), Var("r"), Null{}, Null{}, Null{}, false});
       a.Push("o").GetVariable().Push("copyPixels").Op(0x52).Pop();
       // The trace, 0xFF102030, shows h's premultiplied colour bytes copied into the opaque o at
       // full alpha.
       TraceCall(a, "o", "getPixel32", {0, 0});
     },
     {"-1622648728", "-15720400"}},
    {"getColorBoundsRect compares masked words with the colour itself, premultiplied for translucent bitmaps",
     [](ActionBuilder& a) {
       New(a, "b", "display", "BitmapData", {2, 1, true, 0});
       TraceCall(a, "b", "setPixel32", {1, 0, 2164195328.0});  // 0x80FF0000
       // With the full mask, the colour 0x80FF0000 is compared premultiplied, so only pixel (1,0)
       // matches.
       TraceCall(a, "b", "getColorBoundsRect", {4294967295.0, 2164195328.0, true});
       New(a, "o", "display", "BitmapData", {2, 1, false, 65280});
       TraceCall(a, "o", "getColorBoundsRect", {4278255360.0, 65280, true});  // alpha bits count for nothing
       TraceCall(a, "o", "getColorBoundsRect", {65280, 16776960, true});      // colour bits outside the mask
     },
     {"0", "(x=1, y=0, w=1, h=1)", "(x=0, y=0, w=2, h=1)", "(x=0, y=0, w=0, h=0)"}},
    {"getColorBoundsRect answers an empty rectangle when the only pixels found are at the origin",
     [](ActionBuilder& a) {
       // Every pixel starts white; (0,0) is then set to opaque blue.
       New(a, "b", "display", "BitmapData", {3, 2, true, 4294967295.0});
       TraceCall(a, "b", "setPixel32", {0, 0, 4278190335.0});  // 0xFF0000FF
       // The only pixel that is not white is at the origin, and the answer is the empty rectangle
       // rather than a 1 x 1 one.
       TraceCall(a, "b", "getColorBoundsRect", {4294967295.0, 4294967295.0, false});
       TraceCall(a, "b", "getColorBoundsRect", {4294967295.0, 4278190335.0, true});
       // White pixels span all three columns and both rows.
       TraceCall(a, "b", "getColorBoundsRect", {4294967295.0, 4294967295.0, true});
       TraceCall(a, "b", "setPixel32", {2, 0, 4278190335.0});
       // With (2,0) blue too, the non-white pixels span the top row: 3 x 1.
       TraceCall(a, "b", "getColorBoundsRect", {4294967295.0, 4294967295.0, false});
     },
     {"0", "(x=0, y=0, w=0, h=0)", "(x=0, y=0, w=0, h=0)", "(x=0, y=0, w=3, h=2)", "0", "(x=0, y=0, w=3, h=1)"}},
    {"pixelDissolve starts at the seed's register value and counts pixels as an unsigned word",
     [](ActionBuilder& a) {
       // A 4x2 area: the first pixel, then the values 1..7 of a 3-bit register.
       Object(a, "p", {{"x", 0}, {"y", 0}});
       New(a, "b", "display", "BitmapData", {4, 2, false, 0});
       // This call answers 5, the seed to pass next.
       TraceCall(a, "b", "pixelDissolve", {Var("b"), Var("b.rectangle"), Var("p"), 12, 3, 0xff00ff});
       TraceCall(a, "b", "getPixel", {3, 0});  // value 3: written
       TraceCall(a, "b", "getPixel", {2, 1});  // 6: written
       TraceCall(a, "b", "getPixel", {1, 1});  // 5: not reached
       // Seed 0 over 2 pixels answers 4, and seed 9 over 1 pixel answers 1. Zero pixels hands seed
       // 5 back unchanged.
       TraceCall(a, "b", "pixelDissolve", {Var("b"), Var("b.rectangle"), Var("p"), 0, 2, 0xff00ff});
       TraceCall(a, "b", "pixelDissolve", {Var("b"), Var("b.rectangle"), Var("p"), 9, 1, 0xff00ff});
       TraceCall(a, "b", "pixelDissolve", {Var("b"), Var("b.rectangle"), Var("p"), 5, 0, 0xff00ff});
       // Seed bits above the register shift down (here through zero); -1 pixels is 2^32 - 1.
       TraceCall(a, "b", "pixelDissolve", {Var("b"), Var("b.rectangle"), Var("p"), -3, -1, 0xff00ff});
       // A count of 2^32 - 1 exceeds the 8 pixels, so (1,1) is finally written; 16711935 is
       // 0xff00ff. The -3 call itself answers 2.
       TraceCall(a, "b", "getPixel", {1, 1});
     },
     {"5", "16711935", "16711935", "0", "4", "1", "5", "2", "16711935"}},
    {"threshold tests stored words and copies them as they are",
     [](ActionBuilder& a) {
       New(a, "s", "display", "BitmapData", {1, 1, true, 305419896.0});  // stored 0x12040608
       New(a, "b", "display", "BitmapData", {1, 1, true, 0});
       New(a, "o", "display", "BitmapData", {1, 1, false, 0});
       Object(a, "r", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
       // 0x04 < 0x33 in the red byte (the straight value 0x39 would not be).
       TraceCall(a, "b", "threshold", {Var("s"), Var("r"), Null{}, "<", 3342336.0, 4294901760.0, 16711680.0});
       // An operation the player does not know tests "<".
       TraceCall(a, "b", "threshold", {Var("s"), Var("r"), Null{}, "=<", 3342336.0, 4294901760.0, 16711680.0});
       // No pixel equals 0 under the full mask, so threshold answers 0. Yet with copySource true,
       // it copies the source's stored word into o as it is: 0x12040608, which is 302253576.
       TraceCall(a, "o", "threshold", {Var("s"), Var("r"), Null{}, "==", 0, 0, 4294967295.0, true});
       TraceCall(a, "o", "getPixel32", {0, 0});
     },
     {"1", "1", "0", "302253576"}},
    {"noise seeds below one, inverted ranges and opaque alpha",
     [](ActionBuilder& a) {
       // No fill colour is given; each noise call rewrites the pixel anyway.
       New(a, "b", "display", "BitmapData", {1, 1, false});
       // Every noise call here traces 0. Seeds -1 and 2 leave the same pixel, 5169843.
       TraceCall(a, "b", "noise", {-1});
       TraceCall(a, "b", "getPixel", {0, 0});
       TraceCall(a, "b", "noise", {2});
       TraceCall(a, "b", "getPixel", {0, 0});
       // Low 9 is above high 3, and with grey output the pixel is 0x090909 (592137), the low bound
       // in every byte.
       TraceCall(a, "b", "noise", {5, 9, 3, 7, true});
       TraceCall(a, "b", "getPixel", {0, 0});
       // An opaque bitmap draws no alpha values, so the grey comes from the first number.
       TraceCall(a, "b", "noise", {128, 0, 255, 15, true});
       TraceCall(a, "b", "getPixel", {0, 0});
     },
     {"0", "5169843", "0", "5169843", "0", "592137", "0", "8421504"}},
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class BitmapDataMethods : public ::testing::TestWithParam<Case> {};

// Each case builds its script into a fresh builder and compares the whole list of traces.
TEST_P(BitmapDataMethods, Traces) {
  ActionBuilder a;
  GetParam().script(a);
  EXPECT_EQ(RunScript(a), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BitmapDataMethods, ::testing::ValuesIn(kCases));

// step calls pixelDissolve for 3 more pixels and keeps the answered seed. A fresh 5 x 4 bitmap's
// threshold with "==" then counts b's pixels equal to 0xFFFF0000.
TEST(BitmapDataMethodsDissolve, RepeatedCallsCoverEveryPixelOnce) {
  // seed = b.pixelDissolve(b, b.rectangle, p, seed, 3, 0xffff0000), then the red pixels are counted.
  ActionBuilder step;
  step.Push("seed");
  // Pushed last first: colour, count 3, seed, p, rectangle and b, then the count 6.
  step.Push(4294901760.0).Push(3).Push("seed").GetVariable().Push("p").GetVariable();
  step.Push("b").GetVariable().Push("rectangle").GetMember().Push("b").GetVariable().Push(6);
  step.Push("b").GetVariable().Push("pixelDissolve").Op(0x52).SetVariable();
  // Pushes 4, 5 and the count 2, so the constructor gets width 5 and height 4, matching b.
  step.Push("c").Push(4).Push(5).Push(2).Push("flash").GetVariable().Push("display").GetMember();
  step.Push("BitmapData").Op(0x53).SetVariable();
  step.Push(4294901760.0).Push("==").Push("p").GetVariable().Push("b").GetVariable().Push("rectangle").GetMember();
  step.Push("b").GetVariable().Push(5).Push("c").GetVariable().Push("threshold").Op(0x52).Trace();
  ActionBuilder a;
  a.DefineFunction("step", {}, step);
  New(a, "b", "display", "BitmapData", {5, 4, false, 0xcccccc});
  Object(a, "p", {{"x", 0}, {"y", 0}});
  // seed starts at 0; each step stores the seed pixelDissolve answers.
  a.SetVarNumber("seed", 0);
  // Calls step with no arguments and drops its result. Eight calls go past the 20 pixels, so the
  // last two counts stay 20.
  for (int i = 0; i < 8; ++i) a.Push(0).Push("step").Op(0x3D).Pop();
  // The first pixel and three more per call, until all 20 are red.
  EXPECT_EQ(RunScript(a), (std::vector<std::string>{"4", "7", "10", "13", "16", "19", "20", "20"}));
}

TEST(BitmapDataMethodsBlend, BlendModeTakesNamesLowBytesAndNullForNormal) {
  ActionBuilder a;
  // The count 2 is on top, then the name, then depth 1: createEmptyMovieClip("m", 1).
  a.Push({1, "m", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  // The low byte of 259 is 3, which reads back as multiply. After true and "Layer" the mode still
  // reads multiply, and null sets normal.
  for (PushArg v : std::vector<PushArg>{PushArg("invert"), PushArg(259), PushArg(true), PushArg("Layer"), PushArg(Null{})}) {
    a.Push("m").GetVariable().Push("blendMode").Push(v).SetMember();
    a.Push("m").GetVariable().Push("blendMode").GetMember().Trace();
  }
  EXPECT_EQ(RunScript(a), (std::vector<std::string>{"invert", "multiply", "multiply", "multiply", "normal"}));
}

// The assignment converts x, then y, whose valueOf throws; the catch traces "no". Afterwards x is
// 5 and y reads -2147483648, so both were stored before the throw went on. Assigning {y: 7} then
// leaves y reading 0.
TEST(BitmapDataMethodsFilters, MapPointConvertsBothCoordinatesBeforeAThrowGoesOn) {
  // f.mapPoint = {x: 5, y: bad} where bad.valueOf throws "no"; then {y: 7} alone.
  ActionBuilder a;
  New(a, "f", "filters", "DisplacementMapFilter", {});
  Object(a, "bad", {});
  a.Push("bad").GetVariable().Push("valueOf");
  // An anonymous function that throws "no" becomes bad.valueOf, so converting bad to a number
  // throws.
  a.DefineFunction("", {}, ActionBuilder().Push("no").Op(0x2A));
  a.SetMember();
  Object(a, "pt", {{"x", 5}});
  a.Push("pt").GetVariable().Push("y").Push("bad").GetVariable().SetMember();
  ActionBuilder set;
  set.Push("f").GetVariable().Push("mapPoint").Push("pt").GetVariable().SetMember();
  ActionBuilder caught;
  caught.Push("e").GetVariable().Trace();
  a.Try(set, &caught, nullptr);
  a.Push("f").GetVariable().Push("mapPoint").GetMember().Push("x").GetMember().Trace();
  a.Push("f").GetVariable().Push("mapPoint").GetMember().Push("y").GetMember().Trace();
  Object(a, "lone", {{"y", 7}});
  a.Push("f").GetVariable().Push("mapPoint").Push("lone").GetVariable().SetMember();
  a.Push("f").GetVariable().Push("mapPoint").GetMember().Push("y").GetMember().Trace();
  EXPECT_EQ(RunScript(a), (std::vector<std::string>{"no", "5", "-2147483648", "0"}));
}

TEST(BitmapDataMethodsPixels, PremultipliedWordsReadBackAsThePlayerRounds) {
  using quorvane::movie::display::Premultiply;
  using quorvane::movie::display::Unpremultiply;
  struct Trip {
    uint32_t stored, read;
  };
  // Opaque words and 0x80FFFFFF survive the round trip, while 0x00FFFFFF loses its colour to 0.
  // Lower alphas shift colour bytes slightly, as 0xAAAAAAAA comes back as 0xAAA9A9A9.
  for (Trip t : {Trip{0x12345678u, 0x12395571u}, Trip{0xaabbccddu, 0xaabbccdcu}, Trip{0xaaaaaaaau, 0xaaa9a9a9u},
                 Trip{0x80ffffffu, 0x80ffffffu}, Trip{0xff123456u, 0xff123456u}, Trip{0x00ffffffu, 0u}})
    EXPECT_EQ(Unpremultiply(Premultiply(t.stored)), t.read) << std::hex << t.stored;
}

}  // namespace
