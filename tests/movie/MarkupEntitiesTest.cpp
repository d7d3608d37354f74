// Character references of markup text: the one decoder and encoder that XML
// and HTML text fields share.

#include <gtest/gtest.h>

#include "movie/avm1/MarkupEntities.h"

namespace {

using quorvane::movie::avm1::DecodeEntities;
using quorvane::movie::avm1::EscapeEntities;

TEST(MarkupEntities, DecodesKnownReferencesAndKeepsTheRest) {
  struct Case {
    const char* text;
    bool nbsp;
    const char* decoded;
  } cases[] = {
      {"&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;", false, "<a> & \"b\" 'c'"},
      {"&#65;&#x42;&#X43;&#x00000044;", false, "ABCD"},
      {"&#x1F600;", false, "\xF0\x9F\x98\x80"},
      {"&nbsp;", true, "\xC2\xA0"},
      {"&nbsp;", false, "&nbsp;"},                      // XML knows no &nbsp;
      {"&#0;&#x110000;&#;&#x;&#12a;", false, "&#0;&#x110000;&#;&#x;&#12a;"},  // not characters
      {"&#000000065;", false, "&#000000065;"},          // more than eight digits
      {"&LT;&Amp;&bogus;", false, "&LT;&Amp;&bogus;"},  // names are case-sensitive
      {"a & b; &amp", false, "a & b; &amp"},            // a lone & and an unfinished reference
      {"&&amp;;", false, "&&;"},
      {"&#x00000041;x&#x0010FFFF;", false, "Ax\xF4\x8F\xBF\xBF"},    // the longest bodies
      {"&&&&&&&&&&&&&&&& and ; &lt;", false, "&&&&&&&&&&&&&&&& and ; <"},  // ';' too far to end one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeEntities(c.text, c.nbsp), c.decoded);
  }
}

TEST(MarkupEntities, EscapesWhatMarkupReservesAndRoundTrips) {
  EXPECT_EQ(EscapeEntities("<a href=\"x\">it's & more</a>"),
            "&lt;a href=&quot;x&quot;&gt;it&apos;s &amp; more&lt;/a&gt;");
  EXPECT_EQ(EscapeEntities("plain \xC2\xA0 text"), "plain \xC2\xA0 text");
  for (const char* text : {"", "&", "<<>>", "&amp;", "\"'", "a&lt;b"})
    EXPECT_EQ(DecodeEntities(EscapeEntities(text), false), text);
}

}  // namespace
