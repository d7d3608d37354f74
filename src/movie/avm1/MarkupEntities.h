#pragma once
// Character references of markup text, shared by the XML classes and by HTML
// text fields: one decoder and one encoder, so both read and write them alike.
//
//   std::string s = EscapeEntities("a < b");            // "a &lt; b"
//   std::string t = DecodeEntities("&lt;p&gt;", false);  // "<p>"
//
// Known references: &lt; &gt; &amp; &quot; &apos;, &nbsp; where the caller asks
// for it (HTML text), and numeric ones (&#65; &#x41;) of one to eight digits
// naming a character from U+0001 to U+10FFFF. Anything else stays as written.

#include <string>
#include <string_view>

namespace quorvane::movie::avm1 {

// At text[i] == '&': appends the character of a known reference to out and
// moves i past its ';'. Returns false (i and out untouched) for anything else.
bool DecodeEntityAt(std::string_view text, size_t& i, std::string& out, bool nbsp);

// The text with every known reference replaced by its character.
std::string DecodeEntities(std::string_view text, bool nbsp);

// The text with & < > " ' written as references.
std::string EscapeEntities(std::string_view text);

}  // namespace quorvane::movie::avm1
