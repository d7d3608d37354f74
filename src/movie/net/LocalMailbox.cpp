/*
 * Carries LocalConnection messages between processes of the same user as Unix-domain datagrams,
 * mapping each connection name to a socket file in a per-user folder. Bind creates and binds a
 * nonblocking socket at the name's path, taking over a leftover file that no live process answers
 * on, and Close removes that file. Receive drains queued datagrams without waiting. The static
 * Listening and Post each open a throwaway socket per call to probe or send to another name's
 * path. The folder is checked on every path lookup, and an empty path makes each of these
 * operations fail.
 */
#include "movie/net/LocalMailbox.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quorvane::movie::net {

namespace {

// The largest message a mailbox takes.
constexpr size_t kMaxMessage = 40 * 1024;

// XDG_RUNTIME_DIR counts only when it is an absolute path; otherwise a per-uid folder under /tmp
// is used. The result of mkdir is ignored because the folder may already exist, and the lstat
// check decides.
std::string Folder() {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
    folder = std::string(runtime) + "/quorvane-lc";
  else
    folder = "/tmp/quorvane-lc-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  // Only a folder of this user's own that no one else may enter holds mailboxes.
  struct stat info {};
  // lstat does not follow links, so a symbolic link at the path fails S_ISDIR. Any group or other
  // permission bit, as in mode 0755, also yields "".
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0)
    return {};
  return folder;
}

// FNV-1a of the name: socket paths are short, connection names need not be.
// "" when there is no safe folder.
std::string PathFor(const std::string& name) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char* const kHex = "0123456789abcdef";
  std::string hex;
  // The 64-bit hash becomes 16 lowercase hex digits, most significant nibble first, so every name
  // maps to a file name of fixed length.
  for (int shift = 60; shift >= 0; shift -= 4) hex.push_back(kHex[(h >> shift) & 15]);
  const std::string folder = Folder();
  return folder.empty() ? std::string() : folder + "/" + hex;
}

// Fails on an empty path (no usable folder) and on a path with no room for its terminating NUL in
// sun_path; the memcpy copies that NUL too.
bool Address(const std::string& path, sockaddr_un& out) {
  out = {};
  if (path.empty()) return false;
  out.sun_family = AF_UNIX;
  if (path.size() >= sizeof(out.sun_path)) return false;
  std::memcpy(out.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Nonblocking, so recv, connect and sendto return at once instead of waiting; close-on-exec keeps
// mailboxes out of started programs.
int DatagramSocket() { return socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

}  // namespace

LocalMailbox::~LocalMailbox() { Close(); }

bool LocalMailbox::Bind(const std::string& name) {
  // Closing first releases the file of any name bound before.
  Close();
  const std::string path = PathFor(name);
  sockaddr_un address;
  if (!Address(path, address)) return false;
  int fd = DatagramSocket();
  if (fd < 0) return false;
  // On EADDRINUSE, a file no socket answers on (Listening false) is unlinked and bound again. Any
  // other error, a live owner, or a second failure closes the new socket and returns false.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    // A file left by a process that is gone is taken over.
    if (errno != EADDRINUSE || Listening(name) || unlink(path.c_str()) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      close(fd);
      return false;
    }
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void LocalMailbox::Close() {
  if (fd_ < 0) return;
  close(fd_);
  // Removing the file lets a later Bind of the same name succeed at once and makes Listening
  // report false.
  unlink(path_.c_str());
  fd_ = -1;
  path_.clear();
}

std::vector<std::string> LocalMailbox::Receive() {
  std::vector<std::string> messages;
  if (fd_ < 0) return messages;
  std::string buffer(kMaxMessage, '\0');
  // At most 256 datagrams per call; the loop ends early once recv reports the queue empty.
  for (int i = 0; i < 256; ++i) {
    // MSG_TRUNC makes recv return a datagram's full length even past the buffer size, which is how
    // an oversize message is recognised and skipped.
    ssize_t n = recv(fd_, buffer.data(), buffer.size(), MSG_TRUNC);
    if (n < 0) break;
    if (static_cast<size_t>(n) > buffer.size()) continue;  // too large: dropped
    messages.emplace_back(buffer.data(), static_cast<size_t>(n));
  }
  return messages;
}

bool LocalMailbox::Listening(const std::string& name) {
  sockaddr_un address;
  if (!Address(PathFor(name), address)) return false;
  int fd = DatagramSocket();
  if (fd < 0) return false;
  // Connecting a datagram socket succeeds only when a socket is bound at the path, so a leftover
  // file with no owner reads as not listening.
  const bool live = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return live;
}

bool LocalMailbox::Post(const std::string& name, std::string_view message) {
  if (message.size() > kMaxMessage) return false;
  sockaddr_un address;
  if (!Address(PathFor(name), address)) return false;
  int fd = DatagramSocket();
  if (fd < 0) return false;
  // A nonblocking sendto to a full receiver fails at once rather than waiting, and a send counts
  // only when every byte went as one datagram.
  const bool sent = sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                           sizeof(address)) == static_cast<ssize_t>(message.size());
  close(fd);
  return sent;
}

}  // namespace quorvane::movie::net
