/*
 * Helpers for the file commands: PathArgument refuses embedded NUL bytes before making a path
 * native, ListableNames and the two list builders turn names into the movie's list texts,
 * NormalizeUtf8 rewrites byte strings into well-formed UTF-8, and InOutErrorText maps an errno
 * value to the run time's error text.
 */
#include "commands/system/FileHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "bridge/CommandError.h"
#include "platform/Paths.h"

namespace quorvane::commands {

std::string PathArgument(std::string_view text) {
  // Checked before NativePath, so no converted path ever holds a NUL.
  if (text.find('\0') != std::string_view::npos) throw bridge::CommandError("Invalid filename");
  return platform::NativePath(text);
}

std::vector<std::string> ListableNames(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) {
    return name.find_first_of("\r\n") != std::string::npos;
  });
  return names;
}

std::string LineList(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& e : entries) {
    text += e;
    text += "\r\n";
  }
  return text;
}

std::string DelimitedList(const std::vector<std::string>& entries, std::string_view delimiter) {
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += delimiter;
    text += entries[i];
  }
  return text;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void Append(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the sequence at i without judging its value; 0 bytes when the lead byte
// or a continuation byte is wrong.
size_t Decode(std::string_view s, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // The lead byte fixes the length and its payload mask: 0xE2 gives len 3, and 0x7F >> 3 keeps its
  // low four bits.
  unsigned char c = b(i);
  size_t len = c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC0 && c <= 0xDF ? 2 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused.
  if (cp < kMinimum[len]) return 0;  // overlong
  return len;
}

}  // namespace

std::string NormalizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  // A refused byte advances by one only, so decoding resumes at the very next byte.
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t len = Decode(s, i, cp);
    if (len == 0 || cp > 0x10FFFF) {
      out += kReplacement;
      ++i;
      continue;
    }
    // A high surrogate followed by a three-byte low one joins them: 0xD83D and 0xDE00 give 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600, written back as four bytes.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      uint32_t low = 0;
      size_t lowLen = i + len < s.size() ? Decode(s, i + len, low) : 0;
      if (lowLen == 3 && low >= 0xDC00 && low <= 0xDFFF) {
        Append(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
        i += len + lowLen;
        continue;
      }
      out += kReplacement;
      i += len;
      continue;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      out += kReplacement;
      i += len;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string InOutErrorText(int error, bool parentExists) {
  switch (error) {
    // A missing parent folder makes the name itself invalid; a missing entry in an existing folder
    // is "File not found".
    case ENOENT: return parentExists ? "File not found" : "Invalid filename";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return "Invalid filename";
    case EACCES:
    case EPERM: return "File access denied";
    case EMFILE:
    case ENFILE: return "Too many open files";
    default: return "I/O error " + std::to_string(error);
  }
}

}  // namespace quorvane::commands
