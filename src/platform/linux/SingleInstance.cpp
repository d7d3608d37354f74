/*
 * Keeps one running instance per key for the user. Claim takes an exclusive, non-blocking flock on
 * a lock file in a private per-user folder, named by a hash of the key. The holder listens on a
 * Unix socket beside the lock file. A later start that finds the lock taken connects to that
 * socket, writes "activate", and gets nullptr back. The listening socket is watched on the GLib
 * main loop, which calls onActivate_ for each connection. The destructor undoes all of this.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/System.h"

namespace quorvane::platform {

namespace {

// Folds the key into 64 bits: each byte is xored in and the value multiplied, with wraparound.
// Claim prints the result as 16 hex digits, so any key yields a file name of the same length.
uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The address was zeroed, so a shorter path stays terminated. A path that would fill sun_path is
  // refused, and then no socket is used.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

void AskToComeToFront(const std::string& socketPath) {
  sockaddr_un addr;
  if (!SocketAddress(socketPath, addr)) return;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // With nobody listening, connect fails and nothing is sent. The write's result is ignored either
  // way.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const char message[] = "activate\n";
    ssize_t ignored = ::write(fd, message, sizeof message - 1);
    (void)ignored;
  }
  ::close(fd);
}

}  // namespace

std::string InstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The returned folder is created and checked by PrivateFolder in Claim, not here.
  if (runtime && *runtime && PrivateFolder(runtime)) return std::string(runtime) + "/quorvane";
  // The shared temporary folder's "quorvane-UID" while it is ours; when someone else
  // took that name, a folder in the user's cache, which nobody else can take: every
  // start of the user must meet in the same folder for the guard to work.
  const std::string temp = platform::UserTempFolder();
  if (PrivateFolder(temp)) return temp;
  g_mkdir_with_parents(g_get_user_cache_dir(), 0700);
  return std::string(g_get_user_cache_dir()) + "/quorvane";
}

std::unique_ptr<SingleInstance> SingleInstance::Claim(const std::string& key, bool* otherRunning) {
  *otherRunning = false;
  const std::string folder = InstanceFolder();
  // A folder that is not private gives a guard holding nothing, so the start goes ahead without
  // the check. The same happens when the lock file cannot be opened, or when flock fails for any
  // reason other than contention.
  if (!PrivateFolder(folder)) return std::unique_ptr<SingleInstance>(new SingleInstance());
  char name[40];
  std::snprintf(name, sizeof name, "instance-%016llx", static_cast<unsigned long long>(Fnv1a(key)));
  const std::string base = folder + "/" + name;
  std::unique_ptr<SingleInstance> guard(new SingleInstance());
  // O_NOFOLLOW refuses a symbolic link placed at the lock path.
  guard->lockFd_ = ::open((base + ".lock").c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (guard->lockFd_ < 0) return guard;
  // The lock lasts as long as lockFd_ stays open, and the kernel drops it when the process ends.
  if (::flock(guard->lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      *otherRunning = true;
      AskToComeToFront(base + ".sock");
      // nullptr, with otherRunning set, tells the caller another instance holds the lock.
      return nullptr;
    }
    return guard;
  }
  guard->Listen(base + ".sock");
  return guard;
}

void SingleInstance::Listen(const std::string& socketPath) {
  sockaddr_un addr;
  // Only the lock holder gets this far, so no live instance uses an existing socket file, and bind
  // would fail while that file exists.
  if (!SocketAddress(socketPath, addr)) return;
  ::unlink(socketPath.c_str());  // left by a run that ended without cleaning up
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return;
  }
  // Set only after bind succeeds, so the destructor unlinks only a socket this object made.
  socketPath_ = socketPath;
  // The watch carries this as its data, so it must be removed before the object is freed; the
  // destructor does that first.
  watch_ = g_unix_fd_add(
      listenFd_, G_IO_IN,
      [](gint fd, GIOCondition, gpointer data) -> gboolean {
        // The connection is accepted and closed without reading, so any connection counts as an
        // activation request. The listening socket is non-blocking, so this does not stall the
        // main loop if the client has already gone.
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) ::close(client);
        auto* self = static_cast<SingleInstance*>(data);
        if (self->onActivate_) self->onActivate_();
        return G_SOURCE_CONTINUE;
      },
      this);
}

SingleInstance::~SingleInstance() {
  if (watch_) g_source_remove(watch_);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

}  // namespace quorvane::platform
