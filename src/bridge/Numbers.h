#pragma once
#include <string>
#include <string_view>

namespace quorvane::bridge {

// The strict decimal conversion: optional sign, decimal digits, surrounding blanks;
// 32-bit signed. Anything else throws CommandError "'TEXT' is not a valid integer value".
int StrictInt(std::string_view text);

// The locale's decimal and thousands separators (LC_NUMERIC).
struct NumberSeparators {
  std::string decimal = ".";
  std::string thousands = ",";
  static NumberSeparators FromLocale();
};

// The lenient conversion: never fails, keeps digits and the decimal separator,
// any "-" negates, truncates toward zero, saturates at the 32-bit range.
int StrToIntLenient(std::string_view text);
int StrToIntLenient(std::string_view text, const NumberSeparators& separators);

}  // namespace quorvane::bridge

namespace quorvane::bridge {

// A colour written "#RRGGBB": characters 2-3, 4-5 and 6-7 are red, green and blue in
// hexadecimal, the first is not examined. Returns 0xRRGGBB; a part that is not
// hexadecimal throws CommandError "'$XY' is not a valid integer value".
unsigned ColourFromText(std::string_view text);

}  // namespace quorvane::bridge
