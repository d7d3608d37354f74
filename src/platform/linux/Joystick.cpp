#include "platform/Joystick.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorvane::platform {

namespace {

class LinuxJoystick : public Joystick {
 public:
  LinuxJoystick(int fd, JoystickEvents events) : fd_(fd), events_(std::move(events)) {
    state_.x = state_.y = kJoystickMax / 2;
    watch_ = g_unix_fd_add(fd_, G_IO_IN, &LinuxJoystick::OnReadable, this);
  }
  ~LinuxJoystick() override { Release(); }
  LinuxJoystick(const LinuxJoystick&) = delete;
  LinuxJoystick& operator=(const LinuxJoystick&) = delete;

  void Release() override {
    if (watch_) g_source_remove(watch_);
    watch_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  static gboolean OnReadable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<LinuxJoystick*>(data);
    js_event e{};
    for (;;) {
      ssize_t n = ::read(self->fd_, &e, sizeof e);
      if (n == static_cast<ssize_t>(sizeof e)) {
        self->Handle(e);
        if (self->fd_ < 0) return G_SOURCE_REMOVE;  // released by a handler
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
      // The device went away (or a short record): stop reading it.
      self->watch_ = 0;
      return G_SOURCE_REMOVE;
    }
  }

  // The first records describe the start state (JS_EVENT_INIT): they are taken
  // without being reported, so only changes are.
  void Handle(const js_event& e) {
    bool initial = (e.type & JS_EVENT_INIT) != 0;
    switch (e.type & ~JS_EVENT_INIT) {
      case JS_EVENT_AXIS:
        if (e.number > 1) return;
        (e.number == 0 ? state_.x : state_.y) = static_cast<int>(e.value) + kJoystickMax / 2;
        if (!initial && events_.moved) events_.moved(state_);
        break;
      case JS_EVENT_BUTTON:
        if (e.number > 3) return;
        state_.buttons[e.number] = e.value != 0;
        if (!initial && e.value != 0 && events_.buttonDown) events_.buttonDown(state_);
        break;
    }
  }

  int fd_;
  guint watch_ = 0;
  JoystickEvents events_;
  JoystickState state_;
};

}  // namespace

std::string JoystickDevicePath() {
  const char* path = std::getenv("QUORVANE_JOYSTICK");
  return path && *path ? path : "/dev/input/js0";
}

std::unique_ptr<Joystick> CaptureJoystick(JoystickEvents events) {
  std::string path = JoystickDevicePath();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return nullptr;
  // A FIFO is opened for writing too, so that it never reports an end while no
  // writer has it open.
  int flags = (S_ISFIFO(st.st_mode) ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return nullptr;
  return std::make_unique<LinuxJoystick>(fd, std::move(events));
}

}  // namespace quorvane::platform
