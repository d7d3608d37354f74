#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::commands {

// Caseless text search for the string commands. Texts are UTF-8; letters compare by
// Unicode case folding, so "STRASSE" finds "straße". Bytes that are not UTF-8 count
// as one character each and compare as themselves (ASCII letters caselessly).
// A match always covers whole characters of the text searched.

// 1-based position, in characters, of the first occurrence of find in text; 0 when
// there is none or find is empty.
size_t CaselessPosition(std::string_view text, std::string_view find);

// text with every occurrence of find replaced by with, left to right, without
// rescanning replaced text; an empty find leaves the text unchanged.
std::string CaselessReplace(std::string_view text, std::string_view find, std::string_view with);

}  // namespace quorvane::commands
