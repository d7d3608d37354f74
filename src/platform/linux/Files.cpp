/*
 * Writes bytes to a new file in a folder, private to the user (mode 0600), and returns the path it
 * used. The plain name is tried first with an exclusive create; if that fails for any reason,
 * mkstemps makes a unique name with the same stem and extension. A failed write removes the file
 * and throws, so no half-written copy is left.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quorvane::platform {

// Loops until every byte is written, since write may take only part of them; EINTR retries, and an
// error or a zero-byte write gives false.
static bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string WriteScratchFile(const std::string& folder, const std::string& name,
                             std::span<const uint8_t> bytes) {
  // folder is joined as given, so it must end in its separator.
  std::string path = folder + name;
  // A name already taken (another instance reading its own copy, or a file
  // left behind) is never reused: the copy gets a fresh unique name instead.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string stem = name, ext;
    if (size_t dot = name.rfind('.'); dot != std::string::npos) {
      stem = name.substr(0, dot);
      ext = name.substr(dot);
    }
    std::string pattern = folder + stem + "-XXXXXX" + ext;
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // The suffix length keeps the extension after the random part: "clip.swf" gives
    // "clip-XXXXXX.swf" with a suffix of 4.
    fd = ::mkstemps(buf.data(), static_cast<int>(ext.size()));
    if (fd < 0) throw std::runtime_error("Cannot create file " + path + ": " + std::strerror(errno));
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    path = buf.data();
  }
  bool ok = WriteAll(fd, bytes);
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    throw std::runtime_error("Cannot write file " + path);
  }
  return path;
}

}  // namespace quorvane::platform
