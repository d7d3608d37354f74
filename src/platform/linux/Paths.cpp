/*
 * Maps drive-letter paths onto this system's folders. DriveRoot takes a letter's folder from the
 * variable QUORVANE_DRIVE_ plus the upper-case letter, and only C falls back to "/". NativePath
 * swaps the "X:" prefix for that folder and turns backslashes into slashes, and AbsolutePath puts
 * the current folder in front of a result that is still relative.
 */
#include "platform/Paths.h"

#include <cstdlib>

#include "platform/System.h"

namespace quorvane::platform {

std::string DriveRoot(char letter) {
  // Lower case is folded first, so "c:" and "C:" read the same variable.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  std::string name = std::string("QUORVANE_DRIVE_") + letter;
  if (const char* dir = std::getenv(name.c_str()); dir && *dir) return dir;
  return letter == 'C' ? "/" : "";
}

std::string NativePath(std::string_view path) {
  std::string out;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
    std::string root = DriveRoot(path[0]);
    // Keeps the result absolute: with no folder for Q, "Q:\a" becomes "/Q:/a".
    if (root.empty()) root = std::string("/") + path[0] + ":";  // a drive that does not exist
    path.remove_prefix(2);
    out = root;
    // Joins with exactly one slash: root "/" and "\x" give "/x", and root "/mnt/d" and "x" give
    // "/mnt/d/x".
    if (!out.empty() && out.back() == '/' && !path.empty() && (path[0] == '/' || path[0] == '\\')) {
      out.pop_back();
    } else if (!path.empty() && path[0] != '/' && path[0] != '\\' && out.back() != '/') {
      out += '/';
    }
  }
  for (char c : path) out += c == '\\' ? '/' : c;
  return out;
}

bool DriveExists(std::string_view path) {
  // Only a path that starts with a letter and ":" is checked. Any other path counts as existing.
  if (path.size() < 2 || path[1] != ':') return true;
  char letter = path[0];
  if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return true;
  return !DriveRoot(letter).empty();
}

std::string AbsolutePath(std::string_view path) {
  std::string native = NativePath(path);
  if (native.starts_with("/")) return native;
  std::string cwd = CurrentDirectory();
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + native;
}

std::string FolderUrl(const std::string& folder) {
  std::string path = folder;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string url = path.starts_with("/") ? "file://" + path : "file:///" + path;
  if (url.back() != '/') url += '/';
  return url;
}

}  // namespace quorvane::platform
