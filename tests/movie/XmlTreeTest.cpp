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

constexpr uint8_t kNewObject = 0x40, kEnumerate2 = 0x55, kEquals2 = 0x49;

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
