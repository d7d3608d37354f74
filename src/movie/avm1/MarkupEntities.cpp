#include "movie/avm1/MarkupEntities.h"

#include <cstdint>

#include "movie/swf/Utf8.h"

namespace quorvane::movie::avm1 {

namespace {

// The longest reference body between '&' and ';': "#x" and eight hex digits.
constexpr size_t kLongestBody = 10;

// A numeric reference body ("#65", "#x41"): its code point, or 0 when malformed.
uint32_t NumericReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return 0;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return 0;
  uint32_t cp = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9'             ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
    if (d < 0) return 0;
    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  return cp <= 0x10FFFF ? cp : 0;
}

}  // namespace

bool DecodeEntityAt(std::string_view text, size_t& i, std::string& out, bool nbsp) {
  if (i >= text.size() || text[i] != '&') return false;
  // Only as far as the longest body: a text of many '&' and no ';' is read once.
  size_t semi = text.substr(0, i + 2 + kLongestBody).find(';', i + 1);
  if (semi == std::string_view::npos) return false;
  std::string_view body = text.substr(i + 1, semi - i - 1);
  if (body == "lt") out += '<';
  else if (body == "gt") out += '>';
  else if (body == "amp") out += '&';
  else if (body == "quot") out += '"';
  else if (body == "apos") out += '\'';
  else if (nbsp && body == "nbsp") out += "\xC2\xA0";
  else if (uint32_t cp = NumericReference(body)) swf::AppendUtf8(out, cp);
  else return false;
  i = semi + 1;
  return true;
}

std::string DecodeEntities(std::string_view text, bool nbsp) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // The text between references is copied whole.
    size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) amp = text.size();
    out.append(text.substr(i, amp - i));
    i = amp;
    if (i < text.size() && !DecodeEntityAt(text, i, out, nbsp)) out.push_back(text[i++]);
  }
  return out;
}

std::string EscapeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace quorvane::movie::avm1
