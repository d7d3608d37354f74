// ExternalInterface in a projector: no container (available false, call null)
// and the text helpers, which answer null for no or empty text.

#include <gtest/gtest.h>

#include "support/MovieRun.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::TracesOfScript;

TEST(ExternalInterface, ProjectorHasNoContainerAndHelpersEncodeText) {
  struct Case {
    const char* helper;
    const char* input;  // nullptr: called without argument
    const char* expected;
  };
  const Case cases[] = {
      {"_escapeXML", "a<b>&'\"", "a&lt;b&gt;&amp;&apos;&quot;"},
      {"_escapeXML", "", "null"},
      {"_escapeXML", nullptr, "null"},
      {"_unescapeXML", "&amp;lt; &LT; &#32; &quot;", "&lt; &LT; &#32; \""},
      {"_jsQuoteString", "say \"hi\" \\", "say \\\"hi\\\" \\"},
  };
  ActionBuilder a;
  auto ei = [&] {
    a.Push("flash").GetVariable().Push("external").GetMember().Push("ExternalInterface").GetMember();
  };
  for (const Case& c : cases) {
    if (c.input) a.Push(c.input);
    a.Push(c.input ? 1 : 0);
    ei();
    a.Push(c.helper).Op(0x52).Trace();
  }
  ei();
  a.Push("available").GetMember().Trace();
  a.Push({"f", 1});  // call("f") answers null
  ei();
  a.Push("call").Op(0x52).Trace();
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.expected);
  expected.push_back("false");
  expected.push_back("null");
  EXPECT_EQ(TracesOfScript(a), expected);
}
