// The desktop around the projector: other programs' top-level windows, the pointer
// and its buttons, and the screen's display modes. The X11 implementation works on
// the real display; the headless one records what it is asked in the event log and
// answers from a virtual screen.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Processes.h"

namespace quorvane::platform {

struct TopLevelWindow {
  uint64_t id = 0;
  std::string title;
};

struct DisplayMode {
  int width = 0, height = 0, depth = 0;
  bool operator==(const DisplayMode&) const = default;
};

enum class MouseButton { Left = 1, Middle = 2, Right = 3 };

// How a started child's first window should appear; applied where the window
// manager lets us, ignored otherwise.
struct ChildWindowHints {
  std::string title;  // empty: the child's own
  int left = 0, top = 0, width = 0, height = 0;
  ShowState show = ShowState::Normal;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Top-level windows that are mapped, titled and of non-zero size, topmost first.
  virtual std::vector<TopLevelWindow> Windows() = 0;
  // Restores the window and brings it to the front with the keyboard focus.
  virtual void Focus(uint64_t window) = 0;
  // Asks the window to close (as its close button would).
  virtual void Close(uint64_t window) = 0;
  // Asks every top-level window of the process to close; how many there were.
  virtual int CloseWindowsOfProcess(int pid) = 0;
  // Sends the projectors' own message (number, wParam, lParam) to a window.
  virtual void SendMessage(uint64_t window, int32_t message, int32_t wParam, int32_t lParam) = 0;
  // Gives the first window the child maps the hints, while it appears soon.
  virtual void ArrangeChildWindow(int pid, const ChildWindowHints& hints) = 0;

  virtual std::pair<int, int> Pointer() = 0;
  virtual void MovePointer(int x, int y) = 0;
  virtual void Button(MouseButton button, bool down) = 0;

  // The screen's current size and depth, and every mode it offers (a size once per
  // refresh rate).
  virtual DisplayMode CurrentMode() = 0;
  virtual std::vector<DisplayMode> Modes() = 0;
  // Switches the screen to a size it offers; false when it refuses.
  virtual bool SetScreenSize(int width, int height) = 0;
};

}  // namespace quorvane::platform
