/*
 * Converts movie text to numbers. It offers a strict decimal parse that throws CommandError, a
 * lenient parse that pulls digits out of any text using the locale's separators, and a reader of
 * "#RRGGBB" colours.
 */
#include "bridge/Numbers.h"

#include <clocale>
#include <climits>
#include <cstdint>

#include "bridge/CommandError.h"

namespace quorvane::bridge {

int StrictInt(std::string_view text) {
  auto fail = [&]() -> int {
    throw CommandError("'" + std::string(text) + "' is not a valid integer value");
  };
  std::string_view t = text;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return fail();
  int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return fail();
    value = value * 10 + (c - '0');
    // Capping at INT_MAX + 1 lets "-2147483648" through and keeps the 64-bit value from
    // overflowing on long digit runs; the positive case is rejected after the sign is applied.
    if (value > int64_t{INT_MAX} + 1) return fail();
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return fail();
  return static_cast<int>(value);
}

NumberSeparators NumberSeparators::FromLocale() {
  NumberSeparators s;
  const lconv* lc = std::localeconv();
  if (lc && lc->decimal_point && *lc->decimal_point) s.decimal = lc->decimal_point;
  if (lc && lc->thousands_sep && *lc->thousands_sep) {
    s.thousands = lc->thousands_sep;
  } else {
    // A locale without grouping (C, POSIX) behaves like the common desktop default.
    s.thousands = s.decimal == "," ? "." : ",";
  }
  return s;
}

static void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return;
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not matched again.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
}

int StrToIntLenient(std::string_view text, const NumberSeparators& separators) {
  std::string t(text);
  // Thousands marks become decimal marks, and only the last mark counts as the point: with "," and
  // ".", "1,234.5" becomes "1.234.5", then the digits "1234.5", and the result is 1234.
  ReplaceAll(t, separators.thousands, separators.decimal);
  // Work with a one-character marker for the decimal separator from here on.
  const char mark = '\x01';
  ReplaceAll(t, separators.decimal, std::string(1, mark));
  bool negative = false;
  std::string kept;
  for (char c : t) {
    // A "-" anywhere makes the result negative, and other non-digits are dropped, so "abc" gives 0
    // and "12px" gives 12.
    if (c == '-') negative = true;
    else if ((c >= '0' && c <= '9') || c == mark) kept += c;
  }
  size_t last = kept.rfind(mark);
  std::string digits;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] != mark) digits += kept[i];
    else if (i == last) digits += '.';
  }
  if (digits.empty()) return 0;
  int64_t value = 0;
  for (char c : digits) {
    if (c == '.') break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) {
      // A value past INT_MAX saturates here and is clamped to INT_MAX or INT_MIN once the sign is
      // applied.
      value = int64_t{INT_MAX} + 1;
      break;
    }
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

int StrToIntLenient(std::string_view text) {
  static const NumberSeparators separators = NumberSeparators::FromLocale();
  return StrToIntLenient(text, separators);
}

}  // namespace quorvane::bridge

namespace quorvane::bridge {

unsigned ColourFromText(std::string_view text) {
  unsigned colour = 0;
  for (size_t start : {size_t{1}, size_t{3}, size_t{5}}) {
    // Pairs are read from offsets 1, 3 and 5, skipping the leading character, so "#FF8000" gives
    // 0xFF8000. A pair cut short at the end is read as one digit, and a missing pair throws.
    std::string_view part = start < text.size() ? text.substr(start, 2) : std::string_view();
    unsigned value = 0;
    bool ok = !part.empty();
    for (char c : part) {
      int digit = (c >= '0' && c <= '9') ? c - '0'
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                           : -1;
      if (digit < 0) ok = false;
      value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    if (!ok) throw CommandError("'$" + std::string(part) + "' is not a valid integer value");
    colour = (colour << 8) | value;
  }
  return colour;
}

}  // namespace quorvane::bridge
