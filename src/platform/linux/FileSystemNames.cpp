// Name patterns, search texts, locale texts and dates of the file commands.

#include <glib.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <ctime>

#include "platform/FileSystem.h"

namespace quorvane::platform {

namespace {

// Decodes UTF-8 into lower-cased code points; a byte that starts no valid sequence
// stands for itself (moved out of the character range so it only matches itself).
void FoldInto(std::string_view text, std::u32string& out) {
  // ASCII is lower-cased directly. An invalid byte such as 0xFF becomes 0x1100FF, above U+10FFFF,
  // so it never equals a decoded character; -2 marks a sequence cut off at the end.
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++p;
      continue;
    }
    gunichar ch = g_utf8_get_char_validated(reinterpret_cast<const char*>(p), end - p);
    if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2)) {
      out.push_back(0x110000u + c);
      ++p;
      continue;
    }
    out.push_back(g_unichar_tolower(ch));
    p = reinterpret_cast<const unsigned char*>(g_utf8_next_char(reinterpret_cast<const char*>(p)));
  }
}

}  // namespace

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// exact_ keeps the original text for the case-sensitive comparison used without wildcards, and
// folded_ is built only when there are wildcards.
NamePattern::NamePattern(std::string_view pattern) : exact_(pattern) {
  wildcards_ = HasWildcards(pattern);
  matchAll_ = pattern == "*" || pattern == "*.*";
  if (wildcards_) FoldInto(pattern, folded_);
}

// Matches the folded name against folded_[p0, pEnd). "?" takes one character, and on a mismatch
// the last "*" absorbs one more character and matching resumes after it. For example, "*.txt"
// against "a.b.txt" retries after the "*" until it is aligned with ".txt". Trailing stars match
// nothing, so "ab*" matches "ab".
bool NamePattern::MatchFolded(const std::u32string& s, size_t p0, size_t pEnd) const {
  const std::u32string& p = folded_;
  size_t i = 0, j = p0;
  size_t starJ = std::u32string::npos, starI = 0;
  while (i < s.size()) {
    if (j < pEnd && (p[j] == U'?' || p[j] == s[i])) {
      ++i;
      ++j;
    } else if (j < pEnd && p[j] == U'*') {
      starJ = j++;
      starI = i;
    } else if (starJ != std::u32string::npos) {
      j = starJ + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (j < pEnd && p[j] == U'*') ++j;
  return j == pEnd;
}

bool NamePattern::Matches(std::string_view name) const {
  if (matchAll_) return true;
  // Plain names compare exactly and case-sensitively, while wildcard patterns compare
  // case-insensitively through the folded forms.
  if (!wildcards_) return name == exact_;
  // Each thread reuses its own buffer, so repeated matches don't allocate a new string per name.
  thread_local std::u32string folded;
  FoldInto(name, folded);
  const size_t n = folded_.size();
  if (MatchFolded(folded, 0, n)) return true;
  // "stem.*" also finds the bare stem, as "*.*" finds names without a dot.
  if (n >= 2 && folded_[n - 2] == U'.' && folded_[n - 1] == U'*' && MatchFolded(folded, 0, n - 2)) {
    return true;
  }
  // "stem." finds names without an extension.
  if (n >= 2 && folded_[n - 1] == U'.' && folded.find(U'.') == std::u32string::npos &&
      MatchFolded(folded, 0, n - 1)) {
    return true;
  }
  return false;
}

SearchText SplitSearch(std::string_view path) {
  size_t slash = path.rfind('/');
  // "/usr/lib/x*" splits into "/usr/lib/" (slash kept) and "x*"; text without a slash is all name,
  // with an empty leading part.
  if (slash == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

namespace {

// The locale's character set, or nullptr when texts pass through as UTF-8.
const char* ForeignCharset() {
  const char* charset = nullptr;
  // g_get_charset returns TRUE when the locale already uses UTF-8.
  if (g_get_charset(&charset)) return nullptr;
  if (!charset || std::strcmp(charset, "ANSI_X3.4-1968") == 0 || std::strcmp(charset, "ASCII") == 0 ||
      std::strcmp(charset, "US-ASCII") == 0) {
    return nullptr;  // the plain C locale: no real character set was chosen
  }
  return charset;
}

// The text with every byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      out += *p++;
      continue;
    }
    gunichar ch = g_utf8_get_char_validated(p, end - p);
    if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2)) {
      // Each bad byte is replaced on its own, so a truncated two-byte sequence at the end yields
      // one U+FFFD per byte.
      out += "\xEF\xBF\xBD";
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    out.append(p, next);
    p = next;
  }
  return out;
}

}  // namespace

std::string LocaleBytesFromText(std::string_view utf8) {
  const char* charset = ForeignCharset();
  if (!charset) return std::string(utf8);
  // The input is made valid first because the conversion would stop at invalid UTF-8. Characters
  // the charset lacks become "?", and if conversion still fails, the sanitized UTF-8 is returned
  // unchanged.
  std::string text = ValidUtf8(utf8);
  gsize written = 0;
  gchar* out = g_convert_with_fallback(text.data(), static_cast<gssize>(text.size()), charset,
                                       "UTF-8", "?", nullptr, &written, nullptr);
  if (!out) return text;
  std::string result(out, written);
  g_free(out);
  return result;
}

std::string TextFromLocaleBytes(std::string_view bytes) {
  const char* charset = ForeignCharset();
  if (!charset) return ValidUtf8(bytes);
  gsize written = 0;
  gchar* out = g_convert_with_fallback(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                                       charset, "\xEF\xBF\xBD", nullptr, &written, nullptr);
  if (!out) return ValidUtf8(bytes);
  std::string result(out, written);
  g_free(out);
  return result;
}

std::string ShortDateText(std::time_t time) {
  // The "" name takes LC_TIME from the environment; if that locale cannot be built, the C locale
  // is tried, and the plain strftime path runs only when both fail.
  locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) {
    loc = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  }
  std::tm tm {};
  ::localtime_r(&time, &tm);
  char buf[128] = {};
  size_t n = 0;
  if (loc != static_cast<locale_t>(nullptr)) {
    const char* format = ::nl_langinfo_l(D_FMT, loc);
    // An empty locale format falls back to month/day/year. strftime returns 0 when the text
    // overflows 128 bytes, which yields an empty string.
    n = ::strftime_l(buf, sizeof buf, format && *format ? format : "%m/%d/%y", &tm, loc);
    ::freelocale(loc);
  } else {
    n = std::strftime(buf, sizeof buf, "%m/%d/%y", &tm);
  }
  return std::string(buf, n);
}

}  // namespace quorvane::platform
