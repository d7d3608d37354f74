#pragma once
// Strings are stored as UTF-8 but measured, indexed and compared in UTF-16
// code units, as the player does. Unpaired surrogates survive a round trip
// (they are stored as three-byte sequences) and become U+FFFD on output.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::movie::avm1 {

std::u16string ToUtf16(std::string_view utf8);
// Decodes the sequence at utf8[i] and moves i past it; malformed bytes decode as
// U+FFFD one at a time.
uint32_t DecodeUtf8At(std::string_view utf8, size_t& i);
std::string ToUtf8(std::u16string_view utf16);
// The text of a single code unit.
std::string CodeUnitToUtf8(char16_t unit);
// Length in UTF-16 code units.
size_t Utf16Length(std::string_view utf8);
// The byte offset in utf8 where code unit `units` starts (its length when
// beyond; a unit inside a surrogate pair counts as the character's start).
size_t Utf8OffsetOfUnit(std::string_view utf8, size_t units);
bool IsAscii(std::string_view s);
// Orders two strings by their characters' code points.
int CompareUtf16(std::string_view a, std::string_view b);
// Whether right starts with the low half of a surrogate pair whose high half
// ends left, both kept unpaired (three bytes each): joined they are one character.
inline bool SplitsSurrogatePair(std::string_view left, std::string_view right) {
  auto byte = [](std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); };
  return right.size() >= 3 && byte(right, 0) == 0xED && byte(right, 1) >= 0xB0 && left.size() >= 3 &&
         byte(left, left.size() - 3) == 0xED && byte(left, left.size() - 2) >= 0xA0 &&
         byte(left, left.size() - 2) < 0xB0;
}
// left followed by right, a surrogate pair split between them made whole.
std::string JoinText(std::string_view left, std::string_view right);
// Valid UTF-8 for the outside world: unpaired surrogates and malformed bytes become U+FFFD.
std::string ToValidUtf8(std::string_view s);

// The form names compare in when case does not matter (SWF 6 and earlier):
// every code unit lowered by the player's table.
std::string CaseFold(std::string_view s);

// The player's case mapping of one code unit (its own table, not the locale's).
char16_t SwfToLower(char16_t c);
char16_t SwfToUpper(char16_t c);

}  // namespace quorvane::movie::avm1
