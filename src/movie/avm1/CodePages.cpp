/*
 * Converts code-page bytes to UTF-8 with iconv. DecodeSystemCodePage picks the reading: ASCII or
 * valid UTF-8 is returned unchanged, text whose high bytes all pair up as Shift-JIS goes through
 * that charset, and anything else is read as Windows-1252. DecodeWindows1252 first converts the
 * whole string and only on failure converts byte by byte.
 */
#include "movie/avm1/CodePages.h"

#include <iconv.h>

#include <cerrno>

namespace quorvane::movie::avm1 {

namespace {

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // extra is the count of continuation bytes; 4 marks a lead byte that cannot start a sequence,
    // including 0x80–0xBF and 0xF8 and up.
    const size_t extra = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 4;
    // c below 0xC2 rejects the overlong leads 0xC0 and 0xC1. The bound fails only for multibyte
    // leads without enough bytes after them, e.g. "\xC3" alone gives 0+1 >= 1.
    if (extra == 4 || (extra > 0 && c < 0xc2) || i + extra >= s.size() + (extra == 0)) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Every byte above 0x7F is part of a two-byte Shift-JIS character (text
// with the one-byte katakana is taken for a Western code page instead).
bool LooksLikeShiftJis(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) continue;
    // A lead byte as the last byte has no trail, so the text is not taken as Shift-JIS.
    if (!((c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc)) || i + 1 >= s.size()) return false;
    const auto t = static_cast<unsigned char>(s[++i]);
    if (t < 0x40 || t == 0x7f || t > 0xfc) return false;
  }
  return true;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string DecodeCharset(std::string_view bytes, const char* charset, bool& ok) {
  ok = false;
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  std::string buffer(4096, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  ok = true;
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    // E2BIG only means the 4096-byte buffer filled; its output is already appended and the loop
    // goes on. Any other error, such as an invalid or truncated sequence, fails the whole decode.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok ? out : std::string();
}

std::string DecodeWindows1252(std::string_view bytes) {
  bool ok = false;
  std::string text = DecodeCharset(bytes, "WINDOWS-1252", ok);
  if (ok) return text;
  // The five bytes Windows-1252 leaves undefined stand for themselves.
  std::string out;
  for (unsigned char c : bytes) {
    bool one = false;
    std::string piece = DecodeCharset(std::string_view(reinterpret_cast<const char*>(&c), 1), "WINDOWS-1252", one);
    if (one) {
      out += piece;
    } else {
      // The byte becomes the code point of the same value, e.g. 0x81 gives C2 81.
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

std::string DecodeSystemCodePage(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  if (LooksLikeShiftJis(bytes)) {
    bool ok = false;
    std::string text = DecodeCharset(bytes, "SHIFT_JIS", ok);
    if (ok) return text;
  }
  return DecodeWindows1252(bytes);
}

}  // namespace quorvane::movie::avm1
