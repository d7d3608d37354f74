#pragma once
#include <string>
#include <string_view>
#include <vector>

// Helpers shared by the file, folder, text file and image commands.
namespace quorvane::commands {

// A path argument of a command made native (platform::NativePath). A NUL byte inside
// would cut the name short where the system reads it and so name another file: such
// a path is refused with the command error "Invalid filename".
//   std::string file = PathArgument(a.value(1));
std::string PathArgument(std::string_view text);

// The names a list command may give: a name holding CR or LF is left out, since it
// would read as two entries of a line list (one of them perhaps "..").
std::vector<std::string> ListableNames(std::vector<std::string> names);

// Every entry followed by CR LF, the last one included; no entries give "".
std::string LineList(const std::vector<std::string>& entries);

// The entries joined by the delimiter, none after the last; no entries give "".
std::string DelimitedList(const std::vector<std::string>& entries, std::string_view delimiter);

// UTF-8 as the UTF-8 file commands read and write it: well-formed sequences are
// kept, a surrogate pair written as two three-byte sequences becomes the one
// four-byte sequence of its character, and every byte that starts no character
// (malformed, overlong, a lone surrogate, beyond U+10FFFF) becomes U+FFFD.
// A leading byte-order mark stays as U+FEFF.
std::string NormalizeUtf8(std::string_view bytes);

// The text of a system error for the folder commands' run-time I/O error
// ("File not found", "Invalid filename", "File access denied", "I/O error N").
std::string InOutErrorText(int error, bool parentExists);

}  // namespace quorvane::commands
