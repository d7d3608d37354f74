/*
 * Splits delimited text into fields and counts them, and handles small text chores for commands:
 * ASCII lower-casing, trimming spaces and control characters at both ends, and turning @amp@ into
 * &.
 */
#include "bridge/Tokens.h"

#include <cctype>

namespace quorvane::bridge {

std::string GetToken(std::string_view text, std::string_view delimiter, int n) {
  if (n < 1 || text.empty()) return {};
  if (delimiter.size() != 1) return std::string(text);
  const char d = delimiter.front();
  size_t start = 0;
  // Example: "a,,b" with "," gives "a", "" and "b" for n 1 to 3, and "b" for any larger n, because
  // a field with no delimiter after it is returned at once.
  for (int field = 1;; ++field) {
    size_t end = text.find(d, start);
    if (end == std::string_view::npos) return std::string(text.substr(start));
    if (field == n) return std::string(text.substr(start, end - start));
    start = end + 1;
  }
}

int TokenCount(std::string_view text, std::string_view delimiter) {
  if (delimiter.size() != 1) return 1;
  int count = 1;
  for (char c : text) count += (c == delimiter.front());
  return count;
}

bool IsLiteralToken(std::string_view token) { return token.find('"') != std::string_view::npos; }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  // The unsigned cast keeps bytes above 127, such as UTF-8, from counting as blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string ReplaceAmp(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Both @ signs are checked before a lowered copy is made, so most positions cost no
    // allocation; "x@AMP@y" gives "x&y".
    if (text.size() - i >= 5 && text[i] == '@' && text[i + 4] == '@' &&
        AsciiLower(text.substr(i, 5)) == "@amp@") {
      out += '&';
      i += 5;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace quorvane::bridge
