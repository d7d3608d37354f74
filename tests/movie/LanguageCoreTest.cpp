// The object model and the small built-in classes as movie scripts see them:
// what each SWF version can reach, objects made by new and by conversion,
// watchers, addProperty, Delete2 paths, Array's sort and reverse, the order
// the SWF 4 actions convert their operands in, and the flash.geom and PrintJob
// members, and super reaching script and built-in constructors (and the kind
// those give the object in place).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "movie/player.h"
#include "support/MovieRun.h"
#include "support/SwfBuilder.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::Null;
using quorvane::testing::PushArg;
using quorvane::testing::Register;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TracesOfScript;
using quorvane::testing::Undefined;

namespace {

using Lines = std::vector<std::string>;

constexpr uint8_t kCallFunction = 0x3D;
constexpr uint8_t kNewObject = 0x40;
constexpr uint8_t kInitObject = 0x43;
constexpr uint8_t kTypeOf = 0x44;
constexpr uint8_t kStrictEquals = 0x66;
constexpr uint8_t kDelete2 = 0x3B;
constexpr uint8_t kThrow = 0x2A;
constexpr uint8_t kSetProperty = 0x23;
constexpr uint8_t kMultiply = 0x0C;
constexpr uint8_t kEnumerate2 = 0x55;
constexpr uint8_t kEquals2 = 0x49;
constexpr uint8_t kCallMethod = 0x52;
constexpr uint8_t kNewMethod = 0x53;
constexpr uint8_t kInitArray = 0x42;

// name = new <cls>(args); cls may be a path such as "flash.geom.Point".
void New(ActionBuilder& a, const std::string& name, const std::string& cls, std::vector<PushArg> args = {}) {
  a.Push(name);
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push(static_cast<int>(args.size()));
  if (size_t dot = cls.rfind('.'); dot != std::string::npos)
    a.Push(cls.substr(0, dot)).GetVariable().Push(cls.substr(dot + 1)).Op(kNewMethod);
  else
    a.Push(cls).Op(kNewObject);
  a.SetVariable();
}

// name = a function that traces its text and returns value.
void TracingFunction(ActionBuilder& a, const std::string& name, const std::string& text, PushArg value) {
  ActionBuilder body;
  body.TraceText(text).Push(value).Return();
  a.Push(name).DefineFunction("", {}, body).SetVariable();
}

// name = {valueOf: <a function tracing text and returning value>}
void NoisyNumber(ActionBuilder& a, const std::string& name, const std::string& text, double value) {
  TracingFunction(a, name + "ValueOf", text, value);
  a.Push(name).Push("valueOf").Push(name + "ValueOf").GetVariable().Push(1).Op(kInitObject).SetVariable();
}

TEST(LanguageCore, ClassesAreSeenFromTheVersionThatHasThem) {
  struct Case {
    uint8_t version;
    std::vector<std::string> path;  // a global, then members
    const char* type;
  };
  const Case cases[] = {
      {7, {"flash"}, "undefined"},
      {8, {"flash"}, "object"},
      {7, {"flash", "geom", "Point"}, "undefined"},
      {8, {"flash", "geom", "Point"}, "function"},
      {6, {"TextField", "StyleSheet"}, "undefined"},
      {7, {"TextField", "StyleSheet"}, "function"},
      {6, {"PrintJob"}, "function"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    a.Push(c.path[0]).GetVariable();
    for (size_t i = 1; i < c.path.size(); ++i) a.Push(c.path[i]).GetMember();
    a.Op(kTypeOf).Trace();
    EXPECT_EQ(TracesOfScript(a, c.version), Lines{c.type}) << c.path.back() << " in SWF " << int(c.version);
  }
}

TEST(LanguageCore, ObjectCalledAsAFunctionMakesAnObjectWithoutPrototype) {
  ActionBuilder a;
  a.Push(0).Push("Object").Op(kCallFunction).Trace();
  a.Push(Null{}).Push(1).Push("Object").Op(kCallFunction).Trace();
  a.Push("text").Push(1).Push("Object").Op(kCallFunction).Op(kTypeOf).Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"[type Object]", "[type Object]", "object"}));
}

TEST(LanguageCore, NewMarksWhatItMakesWithItsConstructor) {
  ActionBuilder a;
  for (const char* cls : {"Object", "Array", "Number"}) {
    New(a, "made", cls);
    a.Push("made").GetVariable().Push("__constructor__").GetMember().Push(cls).GetVariable().Op(kStrictEquals).Trace();
  }
  // An object handed to new Object comes back as it was.
  a.Push("given").Push(0).Op(kInitObject).SetVariable();
  a.Push("made").Push("given").GetVariable().Push(1).Push("Object").Op(kNewObject).SetVariable();
  a.Push("made").GetVariable().Push("__constructor__").GetMember().Op(kTypeOf).Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"true", "true", "true", "undefined"}));
}

TEST(LanguageCore, ParsedXmlNodesTakeXmlNodePrototypeAsTheScriptLeftIt) {
  ActionBuilder a;
  a.Push("XMLNode").GetVariable().Push("prototype").Push("tag").Push("mine").Push(1).Op(kInitObject).SetMember();
  New(a, "doc", "XML", {PushArg("<a/>")});
  a.Push("doc").GetVariable().Push("firstChild").GetMember().Push("tag").GetMember().Trace();
  CallOn(a, "doc", "createElement", {PushArg("c")});
  a.Push("tag").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"mine", "mine"}));
}

TEST(LanguageCore, AWatcherThatThrowsLeavesThePropertyUndefined) {
  ActionBuilder a;
  a.Push("o").Push("v").Push(1).Push(1).Op(kInitObject).SetVariable();
  ActionBuilder thrower;
  thrower.Push("refused").Op(kThrow);
  a.Push("refuse").DefineFunction("", {}, thrower).SetVariable();
  a.Push("refuse").GetVariable().Push("v").Push(2).Push("o").GetVariable().Push("watch").Op(kCallMethod).Pop();
  ActionBuilder assign, report;
  assign.Push("o").GetVariable().Push("v").Push(2).SetMember();
  report.Push("e").GetVariable().Trace();
  a.Try(assign, &report, nullptr);
  a.Push("o").GetVariable().Push("v").GetMember().Op(kTypeOf).Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"refused", "undefined"}));
}

TEST(LanguageCore, AddPropertyWantsTheSetterGivenIfOnlyAsNull) {
  ActionBuilder a;
  a.Push("o").Push(0).Op(kInitObject).SetVariable();
  TracingFunction(a, "getter", "get", 4);
  a.Push("getter").GetVariable().Push("p").Push(2).Push("o").GetVariable().Push("addProperty").Op(kCallMethod).Trace();
  a.Push(Null{}).Push("getter").GetVariable().Push("p").Push(3).Push("o").GetVariable().Push("addProperty").Op(kCallMethod).Trace();
  a.Push("o").GetVariable().Push("p").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"false", "true", "get", "4"}));
}

TEST(LanguageCore, Delete2FollowsVariablePaths) {
  ActionBuilder a;
  a.Push("o").Push("a").Push(1).Push("b").Push(2).Push(2).Op(kInitObject).SetVariable();
  a.Push("text").Push("abc").SetVariable();
  for (const char* path : {"o.a", "o:b", "o.missing", "text.length"}) a.Push(path).Op(kDelete2).Trace();
  a.Push("o").GetVariable().Push("a").GetMember().Op(kTypeOf).Trace();
  a.Push("o").GetVariable().Push("b").GetMember().Op(kTypeOf).Trace();
  EXPECT_EQ(TracesOfScript(a),
            (Lines{"true", "true", "false",
                   "Parameters of primitive types are no longer coerced into the required type - Object.", "false",
                   "undefined", "undefined"}));
}

TEST(LanguageCore, SwfFourActionsConvertTheirOperandsInThePlayersOrder) {
  ActionBuilder a;
  NoisyNumber(a, "left", "left", 2);
  NoisyNumber(a, "right", "right", 3);
  a.Push("left").GetVariable().Push("right").GetVariable().Op(kMultiply).Trace();
  // setProperty("nowhere", index, value): the index, then the value, though
  // there is no such clip.
  NoisyNumber(a, "index", "index", 7);
  NoisyNumber(a, "value", "value", 1);
  a.Push("nowhere").Push("index").GetVariable().Push("value").GetVariable().Op(kSetProperty);
  EXPECT_EQ(TracesOfScript(a), (Lines{"left", "right", "6", "index", "value"}));
}

TEST(LanguageCore, GeometryFollowsScriptComparisonsAndKeepsValuesAsGiven) {
  ActionBuilder a;
  New(a, "r", "flash.geom.Rectangle", {1, 3, 5, 7});
  for (const auto& args : std::vector<std::vector<PushArg>>{{1, 3}, {1, 2}, {4, std::nan("")}, {}}) {
    CallOn(a, "r", "contains", args);
    a.Trace();
  }
  // A left edge set to an object is kept as the object; the width is worked out in numbers.
  a.Push("r").GetVariable().Push("left").Push(0).Op(kInitObject).SetMember();
  a.Push("r").GetVariable().Push("x").GetMember().Trace();
  a.Push("r").GetVariable().Push("width").GetMember().Trace();
  // distance runs through the first point's subtract: a plain object has none.
  New(a, "p", "flash.geom.Point", {3, 4});
  a.Push("p").GetVariable().Push("x").Push(0).Push("y").Push(0).Push(2).Op(kInitObject).Push(2);
  a.Push("flash.geom.Point").GetVariable().Push("distance").Op(kCallMethod).Trace();
  New(a, "origin", "flash.geom.Point");
  a.Push("p").GetVariable().Push("origin").GetVariable().Push(2);
  a.Push("flash.geom.Point").GetVariable().Push("distance").Op(kCallMethod).Trace();
  New(a, "m", "flash.geom.Matrix");
  CallOn(a, "m", "createBox", {2, 3});
  a.Pop();
  a.Push("m").GetVariable().Push("a").GetMember().Trace();
  a.Push("m").GetVariable().Push("tx").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"true", "false", "undefined", "undefined", "[object Object]", "NaN",
                                      "undefined", "5", "NaN", "0"}));
}

TEST(LanguageCore, ColorTransformMembersEnumerateInThePlayersOrder) {
  ActionBuilder a;
  a.Push("flash.geom.ColorTransform").GetVariable().Push("prototype").GetMember().Op(kEnumerate2);
  a.Label("next").StoreRegister(0).Push(Null{}).Op(kEquals2).If("done");
  a.Push(Register{0}).Trace().Jump("next");
  a.Label("done");
  EXPECT_EQ(TracesOfScript(a), (Lines{"toString", "concat", "rgb", "blueOffset", "greenOffset", "redOffset",
                                      "alphaOffset", "blueMultiplier", "greenMultiplier", "redMultiplier",
                                      "alphaMultiplier"}));
}

TEST(LanguageCore, PrintJobStartsNoJobAndKeepsItsSizesReadOnly) {
  ActionBuilder a;
  New(a, "job", "PrintJob");
  CallOn(a, "job", "start");
  a.Trace();
  a.Push("job").GetVariable().Push("paperWidth").Push(5).SetMember();
  a.Push("job").GetVariable().Push("paperWidth").GetMember().Trace();
  a.Push("job").GetVariable().Push("orientation").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a, 7), (Lines{"false", "0", "0"}));
}

TEST(LanguageCore, NumberToStringWithARadixWritesTheTruncatedInt32) {
  struct Case {
    double value;
    PushArg radix;
    const char* text;
  };
  const Case cases[] = {
      {255, 16, "ff"},
      {-35.7, 36, "-z"},
      {-2147483647.9, 16, "-7fffffff"},
      {12.5, 10, "12.5"},
      {12.5, 1, "12.5"},  // a radix out of 2..36 writes the decimal form
      {12.5, 37, "12.5"},
      {12.5, "16", "c"},
      // The lowest int32, which anything outside int32 becomes: its negation
      // is itself, so every digit comes from a negative remainder, below '0'.
      {-2147483648.0, 8, "-.0000000000"},
      {4294967301.0, 2, "-/0000000000000000000000000000000"},
      {std::nan(""), 8, "-.0000000000"},
      {INFINITY, 16, "-(0000000"},
      {std::nan(""), 10, "NaN"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    a.Push(c.radix).Push(1).Push(c.value).Push(1).Push("Number").Op(kNewObject).Push("toString").Op(kCallMethod).Trace();
    EXPECT_EQ(TracesOfScript(a), Lines{c.text}) << c.value << " " << c.text;
  }
}

TEST(LanguageCore, TransformsNeedAClipAndConcatenateColoursInDisplayForm) {
  ActionBuilder a;
  CallOn(a, "_root", "createEmptyMovieClip", {"outer", 1});
  a.Pop();
  CallOn(a, "outer", "createEmptyMovieClip", {"inner", 1});
  a.Pop();
  // outer.transform.colorTransform = new ColorTransform(...)
  auto setColor = [&](const std::string& clip, std::vector<PushArg> values) {
    New(a, "ct", "flash.geom.ColorTransform", values);
    a.Push(clip).GetVariable().Push("transform").GetMember();
    a.Push("colorTransform").Push("ct").GetVariable().SetMember();
  };
  setColor("outer", {0.5, 1, 120, 1, 0, 0, 0, 0});
  setColor("outer.inner", {1, 1, 1, 1, -3, 0, -300, 0});
  a.Push("c").Push("outer.inner").GetVariable().Push("transform").GetMember();
  a.Push("concatenatedColorTransform").GetMember().SetVariable();
  for (const char* field : {"redOffset", "blueOffset", "blueMultiplier"})
    a.Push("c").GetVariable().Push(field).GetMember().Trace();
  // Without a display object new gives nothing at all.
  New(a, "t", "flash.geom.Transform");
  a.Push("t").GetVariable().Op(kTypeOf).Trace();
  New(a, "t", "flash.geom.Transform", {"outer"});
  a.Push("t").GetVariable().Op(kTypeOf).Trace();
  a.Push("t").Push("outer").GetVariable().Push(1).Push("flash.geom").GetVariable().Push("Transform").Op(kNewMethod);
  a.SetVariable();
  a.Push("t").GetVariable().Push("colorTransform").GetMember().Push("redMultiplier").GetMember().Trace();
  // 0.5 * -3 shifts down to -2; 120 * -300 = -36000 wraps to 16 bits.
  EXPECT_EQ(TracesOfScript(a), (Lines{"-2", "29536", "120", "undefined", "undefined", "0.5"}));
}

TEST(LanguageCore, TheSandboxIsTheAskingMoviesOwn) {
  struct Case {
    const char* url;
    uint32_t fileAttributes;
    const char* sandbox;
  };
  const Case cases[] = {
      {"http://localhost/movie.swf", 0x01, "remote"},
      {"https://example.org/movie.swf", 0, "remote"},
      {"file:///tmp/movie.swf", 0x01, "localWithNetwork"},
      {"file:///tmp/movie.swf", 0, "localWithFile"},
  };
  for (const Case& c : cases) {
    quorvane::movie::Player player;
    Lines traces;
    player.SetTraceSink([&](const std::string& line) { traces.push_back(line); });
    ActionBuilder a;
    a.Push("System").GetVariable().Push("security").GetMember().Push("sandboxType").GetMember().Trace();
    SwfBuilder movie(8);
    movie.FileAttributes(c.fileAttributes).DoAction(a).ShowFrame();
    std::string error;
    ASSERT_TRUE(player.LoadBytes(movie.Build(), &error, c.url)) << error;
    player.AdvanceFrame();
    EXPECT_EQ(traces, Lines{c.sandbox}) << c.url;
  }
}

}  // namespace

// name = [values...]
void MakeArray(ActionBuilder& a, const std::string& name, const std::vector<PushArg>& values) {
  a.Push(name);
  for (auto it = values.rbegin(); it != values.rend(); ++it) a.Push(*it);
  a.Push(static_cast<int>(values.size())).Op(kInitArray).SetVariable();
}

// Traces the names for..in finds on the variable's object, one a line.
void TraceKeys(ActionBuilder& a, const std::string& name) {
  const std::string next = name + "Next", done = name + "Done";
  a.Push(name).GetVariable().Op(kEnumerate2);
  a.Label(next).StoreRegister(0).Push(Null{}).Op(kEquals2).If(done);
  a.Push(Register{0}).Trace().Jump(next);
  a.Label(done);
}

TEST(LanguageCore, ArraySortReadsItsArgumentsAsThePlayerDoes) {
  constexpr int kCaseInsensitive = 1, kDescending = 2, kUniqueSort = 4, kNumeric = 16;
  struct Case {
    const char* what;
    std::vector<PushArg> elements;
    std::vector<PushArg> args;
    const char* result;
  };
  const Case cases[] = {
      {"no arguments sort as text", {10, 9, 1}, {}, "1,10,9"},
      {"flags alone", {10, 9, 1}, {kNumeric}, "1,9,10"},
      {"a second argument is the flags", {10, 9, 1}, {kDescending, kNumeric}, "1,9,10"},
      {"an undefined second argument keeps the first", {10, 9, 1}, {kDescending | kNumeric, Undefined{}}, "10,9,1"},
      {"undefined first sorts nothing", {2, 1}, {Undefined{}}, "undefined"},
      {"null first sorts nothing", {2, 1}, {Null{}, 0}, "undefined"},
      {"a boolean first sorts nothing", {2, 1}, {true}, "undefined"},
      {"NaN is a number", {2, 1}, {std::nan("")}, "1,2"},
      {"NaN sorts after every number", {std::nan(""), 3, -1}, {kNumeric}, "-1,3,NaN"},
      {"numeric sorts compare text with numbers as text", {"b", 3, 20}, {kNumeric | kUniqueSort}, "3,20,b"},
      {"case folds beyond ASCII", {"\xC3\x84", "\xC3\xA4"}, {kCaseInsensitive | kUniqueSort}, "0"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    MakeArray(a, "list", c.elements);
    CallOn(a, "list", "sort", c.args).Trace();
    EXPECT_EQ(TracesOfScript(a), (Lines{c.result})) << c.what;
  }
}

TEST(LanguageCore, SortOnComparesOwnStoredFields) {
  ActionBuilder a;
  // Primitives are compared as themselves.
  MakeArray(a, "words", {"pear", "fig", "apple"});
  CallOn(a, "words", "sortOn", {"size"}).Trace();
  // An inherited field and a getter's answer count as missing: nothing moves.
  a.Push("low").Push("order").Push(1).Push(1).Op(kInitObject).SetVariable();
  a.Push("high").Push("order").Push(2).Push(1).Op(kInitObject).SetVariable();
  a.Push("first").Push("name").Push("first").Push("__proto__").Push("high").GetVariable().Push(2).Op(kInitObject)
      .SetVariable();
  a.Push("second").Push("name").Push("second").Push("__proto__").Push("low").GetVariable().Push(2).Op(kInitObject)
      .SetVariable();
  a.Push("pair").Push("second").GetVariable().Push("first").GetVariable().Push(2).Op(kInitArray).SetVariable();
  CallOn(a, "pair", "sortOn", {"order", 16}).Pop();
  a.Push("pair").GetVariable().Push(0).GetMember().Push("name").GetMember().Trace();
  // With flags by field, the first field's decide uniqueness and the answer.
  MakeArray(a, "flags", {8, 0});
  a.Push("rows").Push("n").Push(1).Push(1).Op(kInitObject).Push("n").Push(2).Push(1).Op(kInitObject).Push(2)
      .Op(kInitArray).SetVariable();
  a.Push("flags").GetVariable().Push("m").Push("n").Push(2).Op(kInitArray).Push(2).Push("rows").GetVariable()
      .Push("sortOn").Op(kCallMethod).Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"apple,fig,pear", "first", "1,0"}));
}

TEST(LanguageCore, ArrayReverseSetsEachSwappedPairAnew) {
  ActionBuilder a;
  // [1, 2, 3]: the middle element stays, 0 and 2 are set again in that order.
  MakeArray(a, "three", {1, 2, 3});
  CallOn(a, "three", "reverse").Pop();
  a.Push("three").GetVariable().Trace();
  TraceKeys(a, "three");
  // A hole becomes an undefined element; a protected element keeps its value.
  a.Push("holes").Push(0).Push("Array").Op(kNewObject).SetVariable();
  a.Push("holes").GetVariable().Push(3).Push("x").SetMember();
  CallOn(a, "holes", "reverse").Pop();
  TraceKeys(a, "holes");
  MakeArray(a, "kept", {1, 2, 3});
  a.Push(0).Push(6).Push("0").Push("kept").GetVariable().Push(4).Push("ASSetPropFlags").Op(kCallFunction).Pop();
  CallOn(a, "kept", "reverse").Pop();
  a.Push("kept").GetVariable().Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"3,2,1", "2", "0", "1", "2", "1", "3", "0", "1,2,1"}));
}

TEST(LanguageCore, AnArrayKeepsItsOwnLengthAndElementsUnderAddedProperties) {
  ActionBuilder a;
  TracingFunction(a, "ten", "get", 10);
  MakeArray(a, "list", {1, 2, 3});
  a.Push(Null{}).Push("ten").GetVariable().Push("length").Push(3).Push("list").GetVariable().Push("addProperty")
      .Op(kCallMethod).Trace();
  a.Push("list").GetVariable().Push("length").GetMember().Trace();
  CallOn(a, "list", "push", {4}).Trace();
  MakeArray(a, "other", {1, 2, 3});
  a.Push(Null{}).Push("ten").GetVariable().Push(2).Push(3).Push("other").GetVariable().Push("addProperty")
      .Op(kCallMethod).Pop();
  CallOn(a, "other", "pop").Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"true", "get", "10", "4", "3"}));
}

namespace {

// super(args...) inside a method: the arguments, their count, super, then a
// call of the value itself.
void CallSuper(ActionBuilder& a, std::vector<PushArg> args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push(static_cast<int>(args.size())).Push("super").GetVariable().Push(Undefined{}).Op(kCallMethod);
}

// obj = a plain object whose prototype is a fresh object holding method and
// __constructor__ = cls, above cls.prototype.
void ObjectUnder(ActionBuilder& a, const std::string& cls, const std::string& method, const ActionBuilder& body) {
  a.Push("obj").Push(0).Op(kInitObject).SetVariable();
  a.Push("obj").GetVariable().Push("__proto__");
  a.Push("__constructor__").Push(cls).GetVariable();
  a.Push("__proto__").Push(cls).GetVariable().Push("prototype").GetMember();
  a.Push(method).DefineFunction("", {}, body);
  a.Push(3).Op(kInitObject).SetMember();
}

}  // namespace

TEST(LanguageCore, SuperIsFoundFromTheMethodsPlaceInTheChainWhenUsed) {
  ActionBuilder a;
  TracingFunction(a, "First", "first constructor", Undefined{});
  TracingFunction(a, "Second", "second constructor", Undefined{});
  TracingFunction(a, "whoAbove", "second's prototype", Undefined{});
  a.Push("Second").GetVariable().Push("prototype").GetMember().Push("who").Push("whoAbove").GetVariable().SetMember();
  // The method puts a new object where its holder was, then calls super.
  ActionBuilder body;
  body.Push("this").GetVariable().Push("__proto__");
  body.Push("__constructor__").Push("Second").GetVariable();
  body.Push("__proto__").Push("Second").GetVariable().Push("prototype").GetMember();
  body.Push(2).Op(kInitObject).SetMember();
  CallSuper(body, {});
  body.Pop();
  body.Push(0).Push("super").GetVariable().Push("who").Op(kCallMethod).Pop();
  ObjectUnder(a, "First", "run", body);
  CallOn(a, "obj", "run").Pop();
  EXPECT_EQ(TracesOfScript(a), (Lines{"second constructor", "second's prototype"}));
}

TEST(LanguageCore, BuiltInConstructorsThroughSuperSetUpTheObjectItself) {
  struct Case {
    const char* cls;
    std::vector<PushArg> args;
    Lines traces;  // super's answer, the object, its valueOf
  };
  const Case cases[] = {
      {"Boolean", {true}, {"true", "true", "true"}},
      {"Number", {12.5}, {"12.5", "12.5", "12.5"}},
      {"Date", {86400000}, {"86400000"}},
      {"Array", {PushArg("a"), PushArg("b")}, {"a,b", "a,b", "2"}},
  };
  for (const Case& c : cases) {
    ActionBuilder body;
    CallSuper(body, c.args);
    body.Return();
    ActionBuilder a;
    ObjectUnder(a, c.cls, "init", body);
    CallOn(a, "obj", "init");
    if (std::string(c.cls) == "Date") {
      a.Pop();
      CallOn(a, "obj", "getTime").Trace();
    } else {
      a.Trace().Push("obj").GetVariable().Trace();
      if (std::string(c.cls) == "Array")
        a.Push("obj").GetVariable().Push("length").GetMember().Trace();
      else
        CallOn(a, "obj", "valueOf").Trace();
    }
    EXPECT_EQ(TracesOfScript(a), c.traces) << c.cls;
  }
}

TEST(LanguageCore, InstancesOfAClassExtendingArrayAreArrays) {
  ActionBuilder a;
  // function List() { super("x", "y"); }  List.prototype = {__proto__: Array.prototype, __constructor__: Array}
  ActionBuilder ctor;
  CallSuper(ctor, {PushArg("x"), PushArg("y")});
  ctor.Pop();
  a.DefineFunction("List", {}, ctor);
  a.Push("List").GetVariable().Push("prototype");
  a.Push("__proto__").Push("Array").GetVariable().Push("prototype").GetMember();
  a.Push("__constructor__").Push("Array").GetVariable();
  a.Push(2).Op(kInitObject).SetMember();
  New(a, "list", "List");
  a.Push("list").GetVariable().Push("4").Push("z").SetMember();
  a.Push("list").GetVariable().Push("length").GetMember().Trace();
  CallOn(a, "list", "shift").Trace();
  a.Push("list").GetVariable().Push("length").GetMember().Trace();
  a.Push("list").GetVariable().Push("Array").GetVariable().Op(0x54 /* InstanceOf */).Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"5", "x", "4", "true"}));
}

// A character beyond U+FFFF taken apart into its two UTF-16 halves and put
// back together, by + or by concat, is the character again: equal to the
// original text and written out whole.
TEST(LanguageCore, SurrogateHalvesJoinIntoOneCharacter) {
  constexpr uint8_t kAdd2 = 0x47;
  ActionBuilder a;
  a.SetVar("s", "<\xF0\x9F\x8E\xB2>");
  // joined = "" + s.charAt(0) + s.charAt(1) + s.charAt(2) + s.charAt(3)
  a.Push("joined").Push("");
  for (int i = 0; i < 4; ++i) CallOn(a, "s", "charAt", {i}).Op(kAdd2);
  a.SetVariable();
  a.TraceVar("joined");
  a.Push("joined").GetVariable().Push("s").GetVariable().Op(kStrictEquals).Trace();
  a.Push("joined").GetVariable().Push("length").GetMember().Trace();
  // high = s.charAt(1); trace(high.concat(s.charAt(2)) == s.substr(1, 2))
  a.Push("high");
  CallOn(a, "s", "charAt", {1}).SetVariable();
  CallOn(a, "s", "charAt", {2}).Push(1).Push("high").GetVariable().Push("concat").Op(0x52 /* CallMethod */);
  CallOn(a, "s", "substr", {1, 2}).Op(kStrictEquals).Trace();
  // A half alone stays a half: it is written out as U+FFFD.
  CallOn(a, "s", "charAt", {1}).Push(">").Op(kAdd2).Trace();
  EXPECT_EQ(TracesOfScript(a),
            (Lines{"<\xF0\x9F\x8E\xB2>", "true", "4", "true", "\xEF\xBF\xBD>"}));
}

namespace {

// obj under cls, whose method setUp answers super(args...): each argument is
// the variable it names when byName is set.
void SetUpUnder(ActionBuilder& a, const std::string& cls, std::vector<PushArg> args, bool byName = false) {
  ActionBuilder body;
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    body.Push(*it);
    if (byName) body.GetVariable();
  }
  body.Push(static_cast<int>(args.size())).Push("super").GetVariable().Push(Undefined{}).Op(kCallMethod).Return();
  ObjectUnder(a, cls, "setUp", body);
}

// trace(obj.member)
void TraceMember(ActionBuilder& a, const std::string& member) {
  a.Push("obj").GetVariable().Push(member).GetMember().Trace();
}

}  // namespace

TEST(LanguageCore, APlainObjectBecomesAnArrayWhenSuperReachesArray) {
  ActionBuilder a;
  SetUpUnder(a, "Array", {PushArg("a"), PushArg("b")});
  CallOn(a, "obj", "setUp").Trace();
  // Moved under Object.prototype, it still keeps its own length, as arrays do.
  a.Push("obj").GetVariable().Push("__proto__").Push("Object").GetVariable().Push("prototype").GetMember().SetMember();
  a.Push("obj").GetVariable().Push("6").Push("g").SetMember();
  TraceMember(a, "length");
  a.Push("obj").GetVariable().Push("length").Push(1).SetMember();
  TraceMember(a, "1");
  // length is no property for..in lists: only the element left is.
  TraceKeys(a, "obj");
  EXPECT_EQ(TracesOfScript(a), (Lines{"a,b", "7", "undefined", "0"}));
}

TEST(LanguageCore, AnObjectOnlyUnderArrayPrototypeStaysPlain) {
  ActionBuilder a;
  // function Kin() {}  Kin.prototype.__proto__ = Array.prototype;  obj = new Kin();
  // No super(): the object inherits Array's methods but is no array.
  a.DefineFunction("Kin", {}, ActionBuilder());
  a.Push("Kin").GetVariable().Push("prototype").GetMember();
  a.Push("__proto__").Push("Array").GetVariable().Push("prototype").GetMember().SetMember();
  New(a, "obj", "Kin");
  a.Push("obj").GetVariable().Push("3").Push("d").SetMember();
  a.Push("obj").GetVariable().Push("length").GetMember().Push(4).Op(kEquals2).Trace();
  // Array's methods keep its length as a plain property.
  CallOn(a, "obj", "push", {PushArg("e")}).Trace();
  TraceMember(a, "length");
  EXPECT_EQ(TracesOfScript(a), (Lines{"false", "1", "1"}));
}

TEST(LanguageCore, APlainObjectBoxesTheTextWhenSuperReachesString) {
  ActionBuilder a;
  SetUpUnder(a, "String", {PushArg("hello")});
  CallOn(a, "obj", "setUp").Trace();
  TraceMember(a, "length");
  a.Push("obj").GetVariable().Push("length").Push(1).SetMember();
  TraceMember(a, "length");
  CallOn(a, "obj", "charAt", {PushArg(1)}).Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"hello", "5", "5", "e"}));
}

TEST(LanguageCore, WhatSuperAnswersForEachBuiltInConstructor) {
  struct Case {
    const char* cls;
    std::vector<PushArg> args;
    const char* member;    // read after super() ("" for none)
    Lines traces;          // super's answer, then the member
    bool byName = false;   // the arguments name variables
  };
  const Case cases[] = {
      // Built-in constructors set the object up and answer it.
      {"flash.geom.ColorTransform", {PushArg(2)}, "redMultiplier",
       {"(redMultiplier=2, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
        "blueOffset=0, alphaOffset=0)",
        "2"}},
      {"flash.display.BitmapData", {PushArg(7), PushArg(5)}, "height", {"[object Object]", "5"}},
      {"flash.geom.Transform", {PushArg("_root")}, "", {"[object Object]"}, true},
      {"TextField.StyleSheet", {}, "", {"[object Object]"}},
      // Function answers its argument and leaves the object as it was.
      {"Function", {PushArg("f")}, "", {"f"}},
      // Those the player writes in script set it up and answer nothing.
      {"NetConnection", {}, "isConnected", {"undefined", "false"}},
      {"XMLSocket", {}, "", {"undefined"}},
      {"SharedObject", {}, "", {"undefined"}},
      {"flash.net.FileReference", {}, "", {"undefined"}},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    SetUpUnder(a, c.cls, c.args, c.byName);
    CallOn(a, "obj", "setUp").Trace();
    if (*c.member) TraceMember(a, c.member);
    EXPECT_EQ(TracesOfScript(a), c.traces) << c.cls;
  }
}

TEST(LanguageCore, AnObjectUnderFunctionPrototypeShowsAsAnObject) {
  ActionBuilder a;
  SetUpUnder(a, "Function", {});
  a.Push("obj").GetVariable().Trace();
  a.Push("obj").GetVariable().Push("setUp").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"[object Object]", "[type Function]"}));
}
