#pragma once
// Running the program with a window on the test display, finding its windows and
// reading their geometry, properties and pixels.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ConsoleRun.h"

namespace quorvane::testing {

// Long enough for a busy machine; waits end as soon as their condition holds.
inline constexpr int kDeadlineMs = 30000;

// A program running in the background with pipes to its standard input and output.
class Running {
 public:
  Running(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}) {
    signal(SIGPIPE, SIG_IGN);  // writing to a program that has ended is not our end
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Running() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  void Send(const std::string& text) {
    ssize_t n = write(in_, text.data(), text.size());
    (void)n;
  }
  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // Waits for a whole output line equal to `line`; true when it came.
  bool WaitForLine(const std::string& line, int ms = kDeadlineMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t start = 0;
      for (size_t nl; (nl = output_.find('\n', start)) != std::string::npos; start = nl + 1) {
        if (output_.compare(start, nl - start, line) == 0) return true;
      }
      if (std::chrono::steady_clock::now() > until) return false;
      if (!Read(50)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Asks the console for a variable and waits for the answer: every line sent
  // before has been handled when this returns true.
  bool Sync(const std::string& name = "sync") {
    static int counter = 0;
    const std::string value = std::to_string(++counter);
    Send(":set " + name + " " + value + "\n:get " + name + "\n");
    return WaitForLine(name + "=" + value);
  }

  // Waits for the process to end; its exit status, or nullopt when it runs on.
  std::optional<int> WaitExit(int ms = kDeadlineMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!status_) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      Read(20);
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
    }
    return status_;
  }
  bool Alive() {
    if (status_) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }
  const std::string& output() {
    Read(0);
    return output_;
  }
  pid_t pid() const { return pid_; }

 private:
  bool Read(int ms) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<size_t>(n));
    return n != 0;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string output_;
  std::optional<int> status_;
};

// The option list as authoring writes it, with these lines changed (index: text);
// line 2, the title, is `title`.
inline std::string OptionList(const std::string& title, const std::map<int, std::string>& lines) {
  std::vector<std::string> list = {"NO", "BT1", title, "SOT0", "NO", "720", "1024", "CEN", "0", "0",
                                   "HI", "SM0", "LC2", "RC2", "ESC", "TR0", "125", "FI0", "10", "FO0", "10",
                                   "NO", "KAR0", "SCA0", "NO", "#336699", "", "TRC0", "SIT0", "SIT0", "",
                                   "", "LM1", "No"};
  for (const auto& [i, text] : lines) list[static_cast<size_t>(i)] = text;
  std::string out;
  for (const std::string& l : list) out += l + "\r\n";
  return out;
}

// Output of a shell command line.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The first window whose name is exactly `title` (xdotool), waiting for it.
inline unsigned long FindWindow(const std::string& title, int ms = kDeadlineMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    std::string out = Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    if (!out.empty()) return std::stoul(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

inline Geometry WindowGeometry(unsigned long id) {
  Geometry g;
  std::istringstream in(Shell("xwininfo -id " + std::to_string(id)));
  std::string line;
  auto value = [](const std::string& l) { return std::atoi(l.substr(l.find(':') + 1).c_str()); };
  while (std::getline(in, line)) {
    if (line.find("Absolute upper-left X:") != std::string::npos) g.x = value(line);
    if (line.find("Absolute upper-left Y:") != std::string::npos) g.y = value(line);
    if (line.find("  Width:") != std::string::npos) g.width = value(line);
    if (line.find("  Height:") != std::string::npos) g.height = value(line);
  }
  return g;
}

// Waits until the window's geometry satisfies ok.
template <typename F>
bool WaitForGeometry(unsigned long id, F ok, int ms = kDeadlineMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (ok(WindowGeometry(id))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

// The screen pixel at x, y as 0xRRGGBB.
inline uint32_t ScreenPixel(int x, int y) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0xffffffffu;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  uint32_t pixel = image ? static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff : 0xffffffffu;
  if (image) XDestroyImage(image);
  XCloseDisplay(d);
  return pixel;
}

template <typename F>
bool WaitFor(F ok, int ms = kDeadlineMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

// Gives the window the keyboard focus, then types the key (xdotool's names).
inline void FocusAndKey(unsigned long id, const std::string& key) {
  const std::string wid = std::to_string(id);
  WaitFor([&] {
    Shell("xdotool windowfocus " + wid + " 2>/dev/null");
    std::string focus = Shell("xdotool getwindowfocus 2>/dev/null");
    return !focus.empty() && std::stoul(focus) == id;
  });
  Shell("xdotool key " + key);
}

// What the window manager's close button sends: WM_DELETE_WINDOW.
inline void SendCloseRequest(unsigned long id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, id, False, NoEventMask, &e);
  XCloseDisplay(d);
}

}  // namespace quorvane::testing
