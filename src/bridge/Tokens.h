#pragma once
#include <string>
#include <string_view>

namespace quorvane::bridge {

// Field n (from 1) of text split at a one-character delimiter. An n past the last
// field gives the last field; n below 1 and an empty text give the empty text.
// A delimiter that is not exactly one character never matches.
std::string GetToken(std::string_view text, std::string_view delimiter, int n);

// Number of fields GetToken can address: delimiters + 1.
int TokenCount(std::string_view text, std::string_view delimiter);

// A token holding a double quote anywhere is a literal; any other names a variable.
bool IsLiteralToken(std::string_view token);

// ASCII lower-casing (command names).
std::string AsciiLower(std::string_view text);

// Removes blanks and control characters (everything up to the space) at both ends.
std::string_view TrimBlanks(std::string_view text);

// Replaces every "@amp@", in any letter case, by "&".
std::string ReplaceAmp(std::string_view text);

}  // namespace quorvane::bridge
