#pragma once
#include <string>
#include <string_view>

namespace quorvane::platform {

// The folder a drive letter stands for: QUORVANE_DRIVE_<X> when set, "/" for C:,
// else empty (no such drive).
std::string DriveRoot(char letter);

// A path as the movie writes it, made native: "\" and "/" both separate, and a
// drive prefix "X:" is replaced by the drive's folder. Relative paths stay relative.
std::string NativePath(std::string_view path);

// False when the path starts with a drive prefix "X:" whose drive does not exist.
bool DriveExists(std::string_view path);

// The path made absolute against the current folder (separators made native);
// an absolute path comes back as it is.
std::string AbsolutePath(std::string_view path);

// The "file://" URL of a folder, with "/" separators and a trailing "/"
// ("/home/a" gives "file:///home/a/"; a Windows-style "D:\x" gives "file:///D:/x/").
std::string FolderUrl(const std::string& folder);

}  // namespace quorvane::platform
