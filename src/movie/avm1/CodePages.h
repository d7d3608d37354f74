#pragma once
// Text that arrives as bytes in a code page rather than UTF-8: loaded
// variables and documents of SWF 5 movies, and of any movie that sets
// System.useCodepage, are read in the system's code page as the player reads
// them. A Linux projector's "system code page" is a guess made per text:
// UTF-8 when the bytes are valid UTF-8 and use it, else Shift-JIS when they
// decode as such, else Windows-1252.

#include <string>
#include <string_view>

namespace quorvane::movie::avm1 {

// bytes in the named charset (an iconv name) as UTF-8; nullopt-like empty
// result with ok false when they do not decode.
std::string DecodeCharset(std::string_view bytes, const char* charset, bool& ok);

// Windows-1252 bytes as UTF-8 (every byte maps to a character).
std::string DecodeWindows1252(std::string_view bytes);

// The system code page's reading of bytes (see above).
std::string DecodeSystemCodePage(std::string_view bytes);

}  // namespace quorvane::movie::avm1
