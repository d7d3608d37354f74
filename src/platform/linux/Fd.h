// An owned file descriptor, closed when its owner goes:
//
//   Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!fd.ok()) return false;
#pragma once
#include <unistd.h>

namespace quorvane::platform {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace quorvane::platform
