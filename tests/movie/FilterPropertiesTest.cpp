// Filter objects as scripts see them: each property set on a new filter and
// read back (angles turned within a circle, alphas in 255ths, the type names),
// the colour matrix taking any array-like value, and for..in listing the
// properties in the player's order. Each movie is built here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MovieRun.h"
#include "support/SwfBuilder.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::Null;
using quorvane::testing::PushArg;
using quorvane::testing::TracesOfScript;

namespace {

// f = new flash.filters.<cls>()
void NewFilter(ActionBuilder& a, const std::string& cls) {
  a.Push({"f", 0, "flash"}).GetVariable().Push("filters").GetMember().Push(cls).Op(0x53).SetVariable();
}

void SetProperty(ActionBuilder& a, const std::string& name, const PushArg& value) {
  a.Push("f").GetVariable().Push(name).Push(value).SetMember();
}

void TraceProperty(ActionBuilder& a, const std::string& name) { a.Push("f").GetVariable().Push(name).GetMember().Trace(); }

}  // namespace

TEST(FilterProperties, SetValuesReadBackAsThePlayerKeepsThem) {
  struct Case {
    const char* cls;
    const char* property;
    PushArg value;
    const char* expected;
  } cases[] = {
      // Angles keep their sign and lose whole turns.
      {"DropShadowFilter", "angle", 361, "1"},
      {"DropShadowFilter", "angle", -1, "-1"},
      {"BevelFilter", "angle", 720, "0"},
      {"GradientGlowFilter", "angle", -366.5, "-6.5"},
      // A single alpha is clamped and kept in 255ths, rounded down.
      {"GlowFilter", "alpha", 0.5, "0.498039215686275"},
      {"GlowFilter", "alpha", 1.5, "1"},
      {"DropShadowFilter", "alpha", -1, "0"},
      {"BevelFilter", "highlightAlpha", 0.5, "0.498039215686275"},
      {"BevelFilter", "shadowAlpha", 0.5, "0.498039215686275"},
      {"ConvolutionFilter", "alpha", 0.5, "0.498039215686275"},
      {"DisplacementMapFilter", "alpha", 0.5, "0.498039215686275"},
      // Colours keep 24 bits.
      {"BevelFilter", "highlightColor", 0x10000FF, "255"},
      // Types: "inner" and "outer" as written, anything else (case included) is "full".
      {"BevelFilter", "type", "outer", "outer"},
      {"BevelFilter", "type", "INNER", "full"},
      {"BevelFilter", "type", 0, "full"},
      {"GradientBevelFilter", "type", "invalid", "full"},
      // Blur, strength and quality ranges.
      {"BlurFilter", "blurX", 256, "255"},
      {"GlowFilter", "strength", -1, "0"},
      {"BlurFilter", "quality", 100, "15"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    NewFilter(a, c.cls);
    SetProperty(a, c.property, c.value);
    TraceProperty(a, c.property);
    EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{c.expected})) << c.cls << "." << c.property;
  }
}

TEST(FilterProperties, ColourMatrixTakesTwentyElementsOfAnyArrayLikeValue) {
  const std::string identity = "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0";
  std::string allNaN = "NaN";
  for (int i = 1; i < 20; ++i) allNaN += ",NaN";
  struct Case {
    std::vector<PushArg> elements;  // pushed as an array; empty with a plain value below
    PushArg plain;
    bool usePlain;
    std::string expected;
  } cases[] = {
      {{}, Null{}, true, identity},     // null leaves the matrix alone
      {{}, -1, true, allNaN},           // a number has no elements
      {{}, 0, false, allNaN},           // nor has an empty array
      {{true, 2.5}, 0, false, "1,2.5" + allNaN.substr(7)},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    NewFilter(a, "ColorMatrixFilter");
    a.Push("f").GetVariable().Push("matrix");
    if (c.usePlain) {
      a.Push(c.plain);
    } else {
      for (auto it = c.elements.rbegin(); it != c.elements.rend(); ++it) a.Push(*it);
      a.Push(static_cast<int>(c.elements.size())).Op(0x42);  // InitArray
    }
    a.SetMember();
    TraceProperty(a, "matrix");
    EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{c.expected}));
  }
}

TEST(FilterProperties, ForInListsThePropertiesLastToFirst) {
  struct Case {
    const char* cls;
    const char* listed;  // as for..in gives them
  } cases[] = {
      {"BlurFilter", "clone quality blurY blurX"},
      {"GlowFilter", "clone strength blurY blurX knockout inner quality alpha color"},
      {"ColorMatrixFilter", "clone matrix"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    NewFilter(a, c.cls);
    a.SetVar("s", "");
    // for (k in f) s = s + k + " ";
    a.Push("f").GetVariable().Op(0x55);  // Enumerate2
    a.Label("next").StoreRegister(0).Push(Null{}).Op(0x49).If("done");  // Equals2 with null
    a.Push({"s", "s"}).GetVariable().Push(quorvane::testing::Register{0}).Op(0x47).Push(" ").Op(0x47).SetVariable();
    a.Jump("next").Label("done");
    a.TraceVar("s");
    EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{std::string(c.listed) + " "})) << c.cls;
  }
}

TEST(FilterProperties, CloneCopiesAndIsANewObject) {
  ActionBuilder a;
  NewFilter(a, "BevelFilter");
  SetProperty(a, "angle", 30);
  a.Push("g");
  CallOn(a, "f", "clone");
  a.SetVariable();
  a.Push({"g"}).GetVariable().Push("angle").GetMember().Trace();
  a.Push("f").GetVariable().Push("g").GetVariable().Op(0x49).Trace();  // f == g
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"30", "false"}));
}
