// Parsed attributes are kept aside until something asks for them: whichever
// reader comes first (serialization, cloning, namespace lookups, the id map,
// the attributes object itself) sees them in document order, and a script's
// changes to the attributes object are what later readers see.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MovieRun.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::TracesOfScript;

namespace {

constexpr uint8_t kNewObject = 0x40, kEnumerate2 = 0x55, kEquals2 = 0x49, kAdd2 = 0x47, kCallMethod = 0x52, kPop = 0x17;

// d = new XML(text); n = d.firstChild;
void Parse(ActionBuilder& a, const std::string& text) {
  a.Push({"d", text, 1, "XML"}).Op(kNewObject).SetVariable();
  a.Push({"n", "d"}).GetVariable().Push("firstChild").GetMember().SetVariable();
}

}  // namespace

TEST(XmlTree, ParsedAttributesReachEveryReader) {
  const std::string text = "<a xmlns:p=\"urn:x\" id=\"k\" y=\"&amp;2\"><b /></a>";
  ActionBuilder a;
  // Serialization and a deep clone before anything touched the attributes.
  Parse(a, text);
  CallOn(a, "n", "toString").Trace();
  a.Push("c");
  CallOn(a, "n", "cloneNode", {true});
  a.SetVariable();
  CallOn(a, "c", "toString").Trace();
  // A namespace found on a child through its parent's attributes; the id map.
  a.Push("m").Push("n").GetVariable().Push("firstChild").GetMember().SetVariable();
  CallOn(a, "m", "getNamespaceForPrefix", {"p"}).Trace();
  a.Push("d").GetVariable().Push("idMap").GetMember().Push("k").GetMember().Push("nodeName").GetMember().Trace();
  // The attributes object: names in document order when enumerated, values decoded.
  a.Push("at").Push("n").GetVariable().Push("attributes").GetMember().SetVariable();
  a.Push("at").GetVariable().Op(kEnumerate2);
  a.Label("top").StoreRegister(1).Push(quorvane::testing::Null{}).Op(kEquals2).If("end");
  a.Push(quorvane::testing::Register{1}).Trace().Jump("top");
  a.Label("end");
  a.Push("at").GetVariable().Push("y").GetMember().Trace();
  // What a script writes there is what serialization writes afterwards.
  a.Push("at").GetVariable().Push({"z", "3"}).SetMember();
  CallOn(a, "n", "toString").Trace();
  // A second parse of the same text into a fresh document is untouched by that.
  Parse(a, text);
  CallOn(a, "n", "toString").Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{
                                   "<a xmlns:p=\"urn:x\" id=\"k\" y=\"&amp;2\"><b /></a>",
                                   "<a xmlns:p=\"urn:x\" id=\"k\" y=\"&amp;2\"><b /></a>",
                                   "urn:x",
                                   "a",
                                   "xmlns:p",
                                   "id",
                                   "y",
                                   "&2",
                                   "<a z=\"3\" xmlns:p=\"urn:x\" id=\"k\" y=\"&amp;2\"><b /></a>",
                                   "<a xmlns:p=\"urn:x\" id=\"k\" y=\"&amp;2\"><b /></a>",
                               }));
}

TEST(XmlTree, UnreadAttributesOutliveTheTextTheyCameFrom) {
  ActionBuilder a;
  // The text grows in place after the parse; the document still reads what it parsed.
  a.Push({"t", "<a x = '1&lt;' y=\"2\" /><b/>"}).SetVariable();
  a.Push({"d", "t"}).GetVariable().Push({1, "XML"}).Op(kNewObject).SetVariable();
  a.Push({"t", "t"}).GetVariable().Push("<c z=\"9\"/>").Op(kAdd2).SetVariable();
  a.Push({"n", "d"}).GetVariable().Push("firstChild").GetMember().SetVariable();
  // A clone made before anything read them, then the original changed.
  a.Push("c");
  CallOn(a, "n", "cloneNode", {false});
  a.SetVariable();
  a.Push("n").GetVariable().Push("attributes").GetMember().Push({"x", "changed"}).SetMember();
  CallOn(a, "c", "toString").Trace();
  a.Push("c").GetVariable().Push("attributes").GetMember().Push("x").GetMember().Trace();
  CallOn(a, "n", "toString").Trace();
  // A node without attributes has an empty attributes object.
  a.Push("n").GetVariable().Push("nextSibling").GetMember().Push("attributes").GetMember().Push("x").GetMember().Trace();
  CallOn(a, "d", "toString").Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{
                                   "<a x=\"1&lt;\" y=\"2\" />",
                                   "1<",
                                   "<a x=\"changed\" y=\"2\" />",
                                   "undefined",
                                   "<a x=\"changed\" y=\"2\" /><b />",
                               }));
}

TEST(XmlTree, StartTagsAreCheckedWhenParsed) {
  // Attributes are read later, but a bad start tag fails the parse at once.
  struct Case {
    const char* text;
    const char* status;
  };
  const Case cases[] = {
      {"<a x = '1' y=\"2\" />", "0"}, {"<a x=\"1\" x=\"2\"/>", "-6"}, {"<a x=\"1/>", "-8"},
      {"<a x=1/>", "-8"},               {"<a x/>", "-6"},               {"<a x=\"1\"", "-6"},
      {"<a x=\"1\"/ >", "-6"},          {"<a =\"1\"/>", "-6"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    Parse(a, c.text);
    a.Push("d").GetVariable().Push("status").GetMember().Trace();
    EXPECT_EQ(TracesOfScript(a), std::vector<std::string>{c.status}) << c.text;
  }
}

TEST(XmlTree, NodesParsedOrConstructedAnswerAlike) {
  // A parsed node holds its data inline, a constructed one as native data;
  // running the constructor again over either starts the node afresh.
  for (const bool parsed : {true, false}) {
    ActionBuilder a;
    if (parsed) {
      Parse(a, "<a k=\"v\"><b /></a>");
    } else {
      a.Push({"n", "a", 1, 2, "XMLNode"}).Op(kNewObject).SetVariable();
      a.Push({"b", "b", 1, 2, "XMLNode"}).Op(kNewObject).SetVariable();
      a.Push("b").GetVariable().Push(1).Push("n").GetVariable().Push("appendChild").Op(kCallMethod).Op(kPop);
      a.Push("n").GetVariable().Push("attributes").GetMember().Push({"k", "v"}).SetMember();
    }
    CallOn(a, "n", "toString").Trace();
    a.Push({"q", 1}).Push("n").GetVariable().Push({3, "XMLNode"}).GetVariable().Push("call").Op(kCallMethod).Op(kPop);
    CallOn(a, "n", "toString").Trace();
    CallOn(a, "n", "hasChildNodes").Trace();
    EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"<a k=\"v\"><b /></a>", "<q />", "false"})) << parsed;
  }
}
