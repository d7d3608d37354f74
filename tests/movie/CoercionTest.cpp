// How values become objects and how classes are matched: a primitive is made an
// object by whatever constructor _global holds under its type's name, new with a
// prototype that is no object, instanceof and CastOp reading the class's own
// stored prototype, the interfaces ImplementsOp declares, and the order the
// StartDrag action converts its operands in.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/MovieRun.h"
#include "support/SwfBuilder.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::Null;
using quorvane::testing::PushArg;
using quorvane::testing::TracesOfScript;
using quorvane::testing::Undefined;

namespace {

using Lines = std::vector<std::string>;

constexpr uint8_t kAdd2 = 0x47;
constexpr uint8_t kCallMethod = 0x52;
constexpr uint8_t kNewMethod = 0x53;
constexpr uint8_t kNewObject = 0x40;
constexpr uint8_t kInitObject = 0x43;
constexpr uint8_t kTypeOf = 0x44;
constexpr uint8_t kStrictEquals = 0x66;
constexpr uint8_t kDelete = 0x3A;
constexpr uint8_t kInstanceOf = 0x54;
constexpr uint8_t kCastOp = 0x2B;
constexpr uint8_t kImplementsOp = 0x2C;
constexpr uint8_t kStartDrag = 0x27;

// function Maker(v) { trace("made " + v); this.tag = "mine"; }
void DefineMaker(ActionBuilder& a) {
  ActionBuilder body;
  body.Push("made ").Push("v").GetVariable().Op(kAdd2).Trace();
  body.Push("this").GetVariable().Push("tag").Push("mine").SetMember();
  a.DefineFunction("Maker", {"v"}, body);
}

// _global[name] = the variable value names.
void SetGlobal(ActionBuilder& a, const std::string& name, const std::string& value) {
  a.Push("_global").GetVariable().Push(name).Push(value).GetVariable().SetMember();
}

// trace(value[member])
void TraceMemberOf(ActionBuilder& a, PushArg value, const std::string& member) {
  a.Push(value).Push(member).GetMember().Trace();
}

// fn.call(thisValue) with fn tracing what the body leaves to trace.
void CallWithThis(ActionBuilder& a, PushArg thisValue, const ActionBuilder& body) {
  a.Push("fn").DefineFunction("", {}, body).SetVariable();
  a.Push(thisValue).Push(1).Push("fn").GetVariable().Push("call").Op(kCallMethod).Pop();
}

// name = {}; name.prototype = the variable proto names (or the value given).
void ClassWithPrototype(ActionBuilder& a, const std::string& name, PushArg proto, bool protoIsVariable) {
  a.Push(name).Push(0).Op(kInitObject).SetVariable();
  a.Push(name).GetVariable().Push("prototype").Push(proto);
  if (protoIsVariable) a.GetVariable();
  a.SetMember();
}

// trace(obj instanceof cls), both variables.
void TraceInstanceOf(ActionBuilder& a, const std::string& obj, const std::string& cls) {
  a.Push(obj).GetVariable().Push(cls).GetVariable().Op(kInstanceOf).Trace();
}

// ImplementsOp: cls implements the interfaces (variables; "undefined" pushes undefined).
void Implements(ActionBuilder& a, const std::string& cls, const std::vector<std::string>& interfaces) {
  for (auto it = interfaces.rbegin(); it != interfaces.rend(); ++it) {
    if (*it == "undefined")
      a.Push(Undefined{});
    else
      a.Push(*it).GetVariable();
  }
  a.Push(static_cast<int>(interfaces.size())).Push(cls).GetVariable().Op(kImplementsOp);
}

void EmptyFunction(ActionBuilder& a, const std::string& name) { a.DefineFunction(name, {}, ActionBuilder()); }

void NewOf(ActionBuilder& a, const std::string& name, const std::string& cls) {
  a.Push(name).Push(0).Push(cls).Op(kNewObject).SetVariable();
}

TEST(Coercion, APrimitiveIsMadeAnObjectByTheConstructorGlobalHoldsNow) {
  struct Case {
    const char* what;
    std::function<void(ActionBuilder&)> script;
    Lines traces;
  };
  ActionBuilder traceTag;
  traceTag.Push("this").GetVariable().Push("tag").GetMember().Trace();
  ActionBuilder traceIsGlobal;
  traceIsGlobal.Push("this").GetVariable().Push("_global").GetVariable().Op(kStrictEquals).Trace();
  const Case cases[] = {
      {"a number's member",
       [](ActionBuilder& a) {
         SetGlobal(a, "Number", "Maker");
         TraceMemberOf(a, 5, "tag");
       },
       {"made 5", "mine"}},
      {"a string's length",
       [](ActionBuilder& a) {
         SetGlobal(a, "String", "Maker");
         TraceMemberOf(a, "abc", "length");
       },
       {"made abc", "undefined"}},
      {"a boolean as this",
       [&](ActionBuilder& a) {
         SetGlobal(a, "Boolean", "Maker");
         CallWithThis(a, true, traceTag);
       },
       {"made true", "mine"}},
      {"no function: nothing, and this is _global",
       [&](ActionBuilder& a) {
         a.Push("plain").Push(0).Op(kInitObject).SetVariable();
         SetGlobal(a, "String", "plain");
         TraceMemberOf(a, "abc", "length");
         CallWithThis(a, "abc", traceIsGlobal);
       },
       {"undefined", "true"}},
      {"the built-in put back",
       [](ActionBuilder& a) {
         a.Push("saved").Push("String").GetVariable().SetVariable();
         SetGlobal(a, "String", "Maker");
         SetGlobal(a, "String", "saved");
         TraceMemberOf(a, "abc", "length");
         CallOn(a, "saved", "fromCharCode", {65}).Push("toLowerCase").GetMember().Op(kTypeOf).Trace();
       },
       {"3", "function"}},
      {"a getter in _global's prototype chain",
       [](ActionBuilder& a) {
         ActionBuilder getter;
         getter.TraceText("looked up").Push("Maker").GetVariable().Return();
         a.Push("chain").Push(0).Op(kInitObject).SetVariable();
         a.Push(Null{}).DefineFunction("", {}, getter).Push("Number").Push(3);
         a.Push("chain").GetVariable().Push("addProperty").Op(kCallMethod).Pop();
         a.Push("_global").GetVariable().Push("Number").Op(kDelete).Pop();
         SetGlobal(a, "__proto__", "chain");
         TraceMemberOf(a, 7, "tag");
       },
       {"looked up", "made 7", "mine"}},
      {"__resolve is not asked",
       [](ActionBuilder& a) {
         ActionBuilder resolver;
         resolver.TraceText("resolve").Push("Maker").GetVariable().Return();
         a.Push("_global").GetVariable().Push("Number").Op(kDelete).Pop();
         a.Push("_global").GetVariable().Push("__resolve").DefineFunction("", {"n"}, resolver).SetMember();
         TraceMemberOf(a, 1, "tag");
       },
       {"undefined"}},
      {"a string called or constructed as a function",
       [](ActionBuilder& a) {
         SetGlobal(a, "String", "Maker");
         a.Push(0).Push("callee").Push(Undefined{}).Op(kCallMethod).Trace();
         a.Push(0).Push("callee").Push(Undefined{}).Op(kNewMethod).Trace();
       },
       {"made callee", "undefined", "made callee", "undefined"}},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    DefineMaker(a);
    c.script(a);
    EXPECT_EQ(TracesOfScript(a), c.traces) << c.what;
  }
}

TEST(Coercion, NewWithAPrototypeThatIsNoObjectInheritsNothing) {
  ActionBuilder a;
  EmptyFunction(a, "Shape");
  a.Push("Shape").GetVariable().Push("prototype").Push(7).SetMember();
  NewOf(a, "made", "Shape");
  a.Push("made").GetVariable().Push("__proto__").GetMember().Op(kTypeOf).Trace();
  a.Push("made").GetVariable().Push("toString").GetMember().Op(kTypeOf).Trace();
  // __proto__ keeps any value given; an object links the chain again.
  a.Push("made").GetVariable().Push("__proto__").Push("text").SetMember();
  a.Push("made").GetVariable().Push("__proto__").GetMember().Trace();
  a.Push("made").GetVariable().Push("__proto__").Push("Object").GetVariable().Push("prototype").GetMember().SetMember();
  a.Push("made").GetVariable().Push("toString").GetMember().Op(kTypeOf).Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"number", "undefined", "text", "function"}));
}

TEST(Coercion, InstanceOfReadsTheClassesOwnStoredPrototype) {
  ActionBuilder a;
  DefineMaker(a);
  a.Push("proto").Push(0).Op(kInitObject).SetVariable();
  a.Push("obj").Push("__proto__").Push("proto").GetVariable().Push(1).Op(kInitObject).SetVariable();
  ClassWithPrototype(a, "direct", "proto", true);
  TraceInstanceOf(a, "obj", "direct");  // true
  // A getter over the prototype is not run, and what it guards is what counts.
  ActionBuilder getter;
  getter.TraceText("getter ran").Push("proto").GetVariable().Return();
  a.Push("guarded").Push(0).Op(kInitObject).SetVariable();
  a.Push(Null{}).DefineFunction("", {}, getter).Push("prototype").Push(3);
  a.Push("guarded").GetVariable().Push("addProperty").Op(kCallMethod).Pop();
  TraceInstanceOf(a, "obj", "guarded");  // false
  // An inherited prototype does not count.
  a.Push("inherits").Push("__proto__").Push("direct").GetVariable().Push(1).Op(kInitObject).SetVariable();
  TraceInstanceOf(a, "obj", "inherits");  // false
  // A primitive on the left is no instance, and is not made an object.
  SetGlobal(a, "String", "Maker");
  a.Push("text").Push("left").SetVariable();
  ClassWithPrototype(a, "anything", "Object", true);
  TraceInstanceOf(a, "text", "anything");  // false
  // A primitive prototype is made an object, which nothing inherits from.
  ClassWithPrototype(a, "textual", "right", false);
  TraceInstanceOf(a, "obj", "textual");  // made right, false
  // A clip as the prototype matches nothing; a clip as the class is read as any object.
  a.Push("clip").Push(1).Push("holder").Push(2).Push("_root").GetVariable().Push("createEmptyMovieClip");
  a.Op(kCallMethod).SetVariable();
  a.Push("wrapped").Push("__proto__").Push("clip").GetVariable().Push(1).Op(kInitObject).SetVariable();
  ClassWithPrototype(a, "byClip", "clip", true);
  TraceInstanceOf(a, "wrapped", "byClip");  // false
  a.Push("clip").GetVariable().Push("prototype").Push("proto").GetVariable().SetMember();
  TraceInstanceOf(a, "obj", "clip");  // true
  // CastOp makes a primitive an object, then answers null for it.
  a.Push("Object").GetVariable().Push("text").GetVariable().Op(kCastOp).Op(kTypeOf).Trace();
  a.Push("direct").GetVariable().Push("obj").GetVariable().Op(kCastOp).Push("obj").GetVariable().Op(kStrictEquals);
  a.Trace();
  EXPECT_EQ(TracesOfScript(a), (Lines{"true", "false", "false", "false", "made right", "false", "false", "true",
                                      "made left", "null", "true"}));
}

TEST(Coercion, AClassDeclaresItsInterfacesOnce) {
  ActionBuilder a;
  for (const char* name : {"Widget", "Shown", "Sized", "Base", "Named", "Other"}) EmptyFunction(a, name);
  NewOf(a, "widget", "Widget");
  Implements(a, "Widget", {});  // nothing declared yet
  Implements(a, "Widget", {"Shown"});
  TraceInstanceOf(a, "widget", "Shown");  // true
  Implements(a, "Widget", {"Sized"});     // a second declaration changes nothing
  TraceInstanceOf(a, "widget", "Sized");  // false
  // An interface's own interfaces count; its prototype chain does not.
  Implements(a, "Shown", {"Named"});
  TraceInstanceOf(a, "widget", "Named");  // true
  a.Push("Named").GetVariable().Push("prototype").GetMember().Push("__proto__");
  a.Push("Base").GetVariable().Push("prototype").GetMember().SetMember();
  TraceInstanceOf(a, "widget", "Base");  // false
  // Declarations that loop back end the search.
  Implements(a, "Named", {"Shown"});
  TraceInstanceOf(a, "widget", "Other");  // false
  // The interface's prototype is taken when declared.
  EmptyFunction(a, "Late");
  a.Push("later").Push(0).Op(kInitObject).SetVariable();
  NewOf(a, "lateObj", "Late");
  Implements(a, "Late", {"later"});
  a.Push("later").GetVariable().Push("prototype").Push(0).Op(kInitObject).SetMember();
  TraceInstanceOf(a, "lateObj", "later");  // false
  // Invalid interfaces still make the declaration.
  EmptyFunction(a, "Odd");
  NewOf(a, "oddObj", "Odd");
  Implements(a, "Odd", {"undefined"});
  Implements(a, "Odd", {"Shown"});
  TraceInstanceOf(a, "oddObj", "Shown");  // false
  EXPECT_EQ(TracesOfScript(a), (Lines{"true", "false", "true", "false", "false", "false", "false"}));
}

TEST(Coercion, StartDragConvertsItsOperandsAsItPopsThem) {
  struct Case {
    int constrain;
    Lines traces;
  };
  const Case cases[] = {
      {1, {"target", "lock", "constrain", "bottom", "right", "top", "left"}},
      {7, {"target", "lock", "constrain"}},
      {0, {"target", "lock", "constrain"}},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    // name = {valueOf/toString: a function tracing name and returning value}
    auto noisy = [&](const std::string& name, const char* method, PushArg value) {
      ActionBuilder body;
      body.TraceText(name).Push(value).Return();
      a.Push(name).Push(method).DefineFunction("", {}, body).Push(1).Op(kInitObject).SetVariable();
    };
    noisy("left", "valueOf", 1);
    noisy("top", "valueOf", 2);
    noisy("right", "valueOf", 3);
    noisy("bottom", "valueOf", 4);
    noisy("constrain", "valueOf", c.constrain);
    noisy("lock", "valueOf", 1);
    noisy("target", "toString", "nowhere");
    for (const char* name : {"left", "top", "right", "bottom", "constrain", "lock", "target"})
      a.Push(name).GetVariable();
    a.Op(kStartDrag);
    EXPECT_EQ(TracesOfScript(a), c.traces) << c.constrain;
  }
}

}  // namespace
