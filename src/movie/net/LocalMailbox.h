#pragma once
// The mailboxes LocalConnection uses between projectors of this user on this
// machine: one Unix-domain datagram socket a connected name, in
// $XDG_RUNTIME_DIR/quorvane-lc (a private folder under /tmp without it),
// named by a hash of the connection name. Nothing here waits: Receive takes
// what has arrived, Post hands a message over or fails at once.

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::movie::net {

class LocalMailbox {
 public:
  LocalMailbox() = default;
  ~LocalMailbox();
  LocalMailbox(const LocalMailbox&) = delete;
  LocalMailbox& operator=(const LocalMailbox&) = delete;

  // Takes the name's mailbox; false when a live process holds it.
  bool Bind(const std::string& name);
  void Close();
  bool Bound() const { return fd_ >= 0; }
  // The messages waiting (a bounded number a call).
  std::vector<std::string> Receive();

  // Whether some process listens on name.
  static bool Listening(const std::string& name);
  // Delivers a message to name's mailbox; false when no one listens or it is full.
  static bool Post(const std::string& name, std::string_view message);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace quorvane::movie::net
