#pragma once
#include <functional>
#include <memory>
#include <string>

namespace quorvane::platform {

// One running instance per key (the projector's path). The first process holds a
// lock file and listens on a socket beside it; a later start with the same key
// finds the lock taken, asks the running one to come to the front and ends.
class SingleInstance {
 public:
  // Claims the key. nullptr when another process holds it; that process has then
  // been asked to come to the front. Where the lock cannot be made at all (no
  // writable folder), the run goes on unguarded.
  static std::unique_ptr<SingleInstance> Claim(const std::string& key, bool* otherRunning);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Called on the main loop when a later start asks this one to come to the front.
  void OnActivate(std::function<void()> fn) { onActivate_ = std::move(fn); }

 private:
  SingleInstance() = default;
  void Listen(const std::string& socketPath);

  int lockFd_ = -1;
  int listenFd_ = -1;
  unsigned watch_ = 0;
  std::string socketPath_;
  std::function<void()> onActivate_;
};

// The folder of the lock files: $XDG_RUNTIME_DIR/quorvane, else "quorvane-UID" in
// the shared temporary folder while it is the user's own, else the user's cache
// folder (a name another user took never turns the guard off).
std::string InstanceFolder();

}  // namespace quorvane::platform
