// ExternalInterface in a projector: no container (available false, call null),
// the text helpers, which answer null for no or empty text, and the helpers
// that write values as XML.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/MovieRun.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::Null;
using quorvane::testing::PushArg;
using quorvane::testing::TracesOfScript;

namespace {

// Leaves flash.external.ExternalInterface on the stack.
void PushExternalInterface(ActionBuilder& a) {
  // Each call looks the object up again starting from the global flash. Callers push the arguments
  // and their count first, because the method call at Op(0x52) takes the object and the method
  // name off the top, with the count and arguments below them.
  a.Push("flash").GetVariable().Push("external").GetMember().Push("ExternalInterface").GetMember();
}

}  // namespace

TEST(ExternalInterface, ProjectorHasNoContainerAndHelpersEncodeText) {
  struct Case {
    const char* helper;
    const char* input;  // nullptr: called without argument
    const char* expected;
  };
  // Empty text and a missing argument both give null. _unescapeXML decodes each entity once and
  // only in lower case: "&amp;lt;" becomes "&lt;", not "<", while "&LT;" and the numeric "&#32;"
  // stay as written.
  const Case cases[] = {
      {"_escapeXML", "a<b>&'\"", "a&lt;b&gt;&amp;&apos;&quot;"},
      {"_escapeXML", "", "null"},
      {"_escapeXML", nullptr, "null"},
      {"_unescapeXML", "&amp;lt; &LT; &#32; &quot;", "&lt; &LT; &#32; \""},
      {"_jsQuoteString", "say \"hi\" \\", "say \\\"hi\\\" \\"},
  };
  ActionBuilder a;
  auto ei = [&] { PushExternalInterface(a); };
  for (const Case& c : cases) {
    // A nullptr input pushes nothing and a count of 0, so the helper runs with no argument at all
    // rather than with undefined.
    if (c.input) a.Push(c.input);
    a.Push(c.input ? 1 : 0);
    ei();
    a.Push(c.helper).Op(0x52).Trace();
  }
  ei();
  a.Push("available").GetMember().Trace();
  // Push takes its items in order and leaves "f" under the count 1. This is the same layout the
  // helper calls above build in two steps.
  a.Push({"f", 1});  // call("f") answers null
  ei();
  a.Push("call").Op(0x52).Trace();
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.expected);
  expected.push_back("false");
  expected.push_back("null");
  EXPECT_EQ(TracesOfScript(a), expected);
}

TEST(ExternalInterface, ValuesAreWrittenAsXmlThroughTheirGenericMembers) {
  struct Case {
    const char* what;
    const char* helper;
    std::function<void(ActionBuilder&)> value;  // pushes the argument
    const char* expected;
  };
  // Items are pushed last first, so items[0] ends on top and becomes element 0. For example,
  // {true, "x"} pushes "x", true and then 2, giving [true, "x"].
  auto array = [](std::vector<PushArg> items) {
    return [items](ActionBuilder& a) {
      for (auto it = items.rbegin(); it != items.rend(); ++it) a.Push(*it);
      a.Push(static_cast<int>(items.size())).Op(0x42);
    };
  };
  auto value = [](PushArg v) { return [v](ActionBuilder& a) { a.Push(v); }; };
  // An object with a length is written as an array of that many undefined elements. Text is
  // written the same way by _arrayToXML, since "ab" has length 2. _argumentsToXML drops the first
  // element, the function name, so ["f", 2] writes only 2.
  const Case cases[] = {
      {"a number", "_toXML", value(-1.5), "<number>-1.5</number>"},
      {"text is escaped", "_toXML", value("a<&"), "<string>a&lt;&amp;</string>"},
      {"empty text reads as null", "_toXML", value(""), "<string>null</string>"},
      {"null", "_toXML", value(Null{}), "<null/>"},
      {"an array", "_toXML", array({true, "x"}),
       "<array><property id=\"0\"><true/></property><property id=\"1\"><string>x</string></property></array>"},
      {"an object with a length is an array",
       "_toXML", [](ActionBuilder& a) { a.Push({"length", 1, 1}).Op(0x43); }, "<array><property id=\"0\"><undefined/></property></array>"},
      {"an object", "_toXML", [](ActionBuilder& a) { a.Push({"k", false, 1}).Op(0x43); },
       "<object><property id=\"k\"><false/></property></object>"},
      {"arguments leave out the name", "_argumentsToXML", array({"f", 2}), "<arguments><number>2</number></arguments>"},
      {"text as an array", "_arrayToXML", value("ab"),
       "<array><property id=\"0\"><undefined/></property><property id=\"1\"><undefined/></property></array>"},
      {"a number as an object", "_objectToXML", value(4), "<object></object>"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    c.value(a);
    a.Push(1);
    PushExternalInterface(a);
    a.Push(c.helper).Op(0x52).Trace();
    EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{c.expected})) << c.what;
  }
}

TEST(ExternalInterface, AnObjectHoldingItselfStopsTheScriptInsteadOfTheStack) {
  ActionBuilder a;
  // Zero pairs make an empty object. The next line stores o in its own self member, so writing o
  // as XML meets o again inside itself.
  a.Push("o").Push(0).Op(0x43).SetVariable();
  a.Push("o").GetVariable().Push("self").Push("o").GetVariable().SetMember();
  a.Push("o").GetVariable().Push(1);
  PushExternalInterface(a);
  a.Push("_toXML").Op(0x52).Trace();
  a.TraceText("not reached");
  // The failed conversion ends the whole script, so neither its result nor the later "not reached"
  // is traced.
  EXPECT_EQ(TracesOfScript(a), std::vector<std::string>{});
}

TEST(ExternalInterface, ValuesAreReadBackFromXmlNodesByTheirNames) {
  struct Case {
    const char* helper;
    const char* xml;  // its first node is the argument
    const char* expected;  // typeof result + " " + result
  };
  // Numbers accept leading spaces but not trailing ones. Node names must match exactly, so <NULL/>
  // and the unknown <date> give undefined. Array ids place the elements, so ids 0 and 2 make three
  // elements with a hole at 1.
  const Case cases[] = {
      {"_toAS", "<number> -7.25</number>", "number -7.25"},
      {"_toAS", "<number>3 </number>", "number NaN"},
      {"_toAS", "<number/>", "number NaN"},
      {"_toAS", "<string>a &amp; b</string>", "string a & b"},
      {"_toAS", "<string/>", "string null"},  // its firstChild is null
      {"_toAS", "<true/>", "boolean true"},
      {"_toAS", "<false/>", "boolean false"},
      {"_toAS", "<null/>", "null null"},
      {"_toAS", "<NULL/>", "undefined undefined"},
      {"_toAS", "<date>5</date>", "undefined undefined"},
      {"_toAS",
       "<array><property id=\"0\"><number>1</number></property>"
       "<property id=\"2\"><array><property id=\"0\"><string>x</string></property></array></property></array>",
       "object 1,undefined,x"},
      {"_arrayToAS", "<string>not a list</string>", "object "},
      {"_argumentsToAS", "<arguments><true/><number>2</number><undefined/></arguments>", "object true,2,undefined"},
      {"_objectToAS", "<object><property id=\"k\"><string>v</string></property></object>", "object [object Object]"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    // new XML(text) parses the case's text, and its firstChild is the first parsed node, which is
    // the argument the helper reads.
    a.Push({c.xml, 1, "XML"}).Op(0x40).Push("firstChild").GetMember();
    a.Push(1);
    PushExternalInterface(a);
    a.Push(c.helper).Op(0x52);
    // typeof r + " " + r
    a.Op(0x4C).Op(0x44).Push(" ").Op(0x47).Op(0x4D).Op(0x47).Trace();
    EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{c.expected})) << c.xml;
  }
  // An object's properties come back under their ids, and any object with a
  // nodeName reads as a node: its name compared with ==, its firstChild
  // converted to text.
  ActionBuilder a;
  a.Push({"<object><property id=\"k\"><number>4</number></property></object>", 1, "XML"}).Op(0x40);
  a.Push("firstChild").GetMember().Push(1);
  PushExternalInterface(a);
  a.Push("_objectToAS").Op(0x52).Push("k").GetMember().Trace();
  ActionBuilder five;
  five.Push("5").Return();
  // The four names pushed before the function build nested objects. One pair makes {toString: f},
  // then two pairs make node = {nodeName: "number", firstChild: that object}, a plain object that
  // stands as a number node whose text is "5".
  a.Push("node").Push({"nodeName", "number", "firstChild", "toString"}).DefineFunction("", {}, five);
  a.Push(1).Op(0x43).Push(2).Op(0x43).SetVariable();
  a.Push("node").GetVariable().Push(1);
  PushExternalInterface(a);
  // _toAS matches the nodeName "number" and converts firstChild through its toString, giving the
  // number 5.
  a.Push("_toAS").Op(0x52).Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"4", "5"}));
}
