/*
 * Converts between the UTF-8 text the runtime stores and the UTF-16 code units scripts see.
 * DecodeUtf8At is the one decoder the other routines walk with: it accepts three-byte surrogate
 * sequences, so unpaired halves survive, and yields U+FFFD one byte at a time for anything else
 * malformed. Measuring, offset, comparison and case folding first try an all-ASCII shortcut, where
 * a byte is a unit, and JoinText and ToValidUtf8 are where stored surrogate halves are joined or
 * replaced.
 */
#include "movie/avm1/Utf16.h"

#include <algorithm>

#include "movie/swf/Utf8.h"

namespace quorvane::movie::avm1 {

uint32_t DecodeUtf8At(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Lead byte to continuation count: C0, C1, F5 upward and the continuation bytes 80–BF can never
  // start a sequence, so they get -1.
  int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  // A sequence running past the end is malformed: with i = 0 and extra = 2 the bytes at 0, 1 and 2
  // must all exist, so size 3 is needed.
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The lead byte keeps only its payload bits: for C3 A9, 0xC3 & 0x1F is 3, then (3 << 6) | 0x29
  // gives U+00E9.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms and values past U+10FFFF are rejected, while D800–DFFF pass, which is how
  // unpaired halves are kept.
  uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  if (cp < minimum || cp > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = DecodeUtf8At(s, i);
    // Above the BMP a pair is emitted: U+1F600 less 0x10000 is 0xF600, giving D83D and then DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // Only a high half directly followed by a low half is rejoined; any other surrogate is passed
    // on as a lone unit.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    swf::AppendUtf8(out, c);
  }
  return out;
}

std::string CodeUnitToUtf8(char16_t unit) {
  std::string out;
  swf::AppendUtf8(out, unit);
  return out;
}

size_t Utf16Length(std::string_view s) {
  if (IsAscii(s)) return s.size();
  size_t n = 0, i = 0;
  while (i < s.size()) n += DecodeUtf8At(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

size_t Utf8OffsetOfUnit(std::string_view s, size_t units) {
  if (IsAscii(s)) return std::min(units, s.size());
  size_t n = 0, i = 0;
  while (i < s.size()) {
    size_t start = i;
    size_t width = DecodeUtf8At(s, i) >= 0x10000 ? 2 : 1;
    // A target unit inside a pair returns the pair's start: in "a😀b", unit 2 gives byte 1.
    if (n + width > units) return start;
    n += width;
  }
  return s.size();
}

int CompareUtf16(std::string_view a, std::string_view b) {
  // For ASCII text, byte order is code-point order.
  if (IsAscii(a) && IsAscii(b)) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  // Characters compare by code point: a surrogate pair counts as the
  // character it encodes, above every other unit.
  std::u16string x = ToUtf16(a), y = ToUtf16(b);
  auto next = [](const std::u16string& s, size_t& i) -> uint32_t {
    uint32_t c = s[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    return c;
  };
  size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    uint32_t p = next(x, i), q = next(y, j);
    if (p != q) return p < q ? -1 : 1;
  }
  if (i < x.size()) return 1;
  if (j < y.size()) return -1;
  return 0;
}

std::string CaseFold(std::string_view s) {
  if (IsAscii(s)) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  std::u16string u = ToUtf16(s);
  for (char16_t& c : u) c = SwfToLower(c);
  return ToUtf8(u);
}

std::string JoinText(std::string_view left, std::string_view right) {
  std::string out;
  out.reserve(left.size() + right.size());
  if (!SplitsSurrogatePair(left, right)) {
    out.append(left);
    out.append(right);
    return out;
  }
  // The high half is the last three bytes of left and the low half the first three of right: D83D
  // and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  size_t i = left.size() - 3, j = 0;
  uint32_t high = DecodeUtf8At(left, i), low = DecodeUtf8At(right, j);
  out.append(left.substr(0, left.size() - 3));
  swf::AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  out.append(right.substr(3));
  return out;
}

std::string ToValidUtf8(std::string_view s) {
  if (IsAscii(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = DecodeUtf8At(s, i);
    // DecodeUtf8At accepts surrogate sequences, so they are replaced here rather than there.
    if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
    swf::AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace quorvane::movie::avm1
