/*
 * Turns each desktop request into one event-log line, with the enums written as lowercase words.
 * Nothing is really focused, closed or clicked. The pointer position is the only state that
 * changes: it is stored here and in the virtual window. A screen size is accepted only when it
 * equals the single 1024 x 768 mode.
 */
#include "platform/headless/HeadlessDesktop.h"

namespace quorvane::platform {

namespace {

// Normal, and any value outside the enum, fall through to "normal".
const char* ShowName(ShowState show) {
  switch (show) {
    case ShowState::Hidden: return "hidden";
    case ShowState::Minimized: return "minimized";
    case ShowState::Maximized: return "maximized";
    case ShowState::Normal: break;
  }
  return "normal";
}

// Left, and any value outside the enum, fall through to "left".
const char* ButtonName(MouseButton button) {
  switch (button) {
    case MouseButton::Middle: return "middle";
    case MouseButton::Right: return "right";
    case MouseButton::Left: break;
  }
  return "left";
}

}  // namespace

void HeadlessDesktop::Focus(uint64_t window) { log_.Event("focus", std::to_string(window)); }

void HeadlessDesktop::Close(uint64_t window) { log_.Event("closewindow", std::to_string(window)); }

// There are no other windows, so the count of closed windows is always 0.
int HeadlessDesktop::CloseWindowsOfProcess(int pid) {
  log_.Event("closewindows", std::to_string(pid));
  return 0;
}

void HeadlessDesktop::SendMessage(uint64_t window, int32_t message, int32_t wParam, int32_t lParam) {
  log_.Event("sendmessage", std::to_string(window) + " " + std::to_string(message) + " " +
                                std::to_string(wParam) + " " + std::to_string(lParam));
}

void HeadlessDesktop::ArrangeChildWindow(int pid, const ChildWindowHints& hints) {
  // For example, pid 42 with title Help at 10,20 and size 300x200 logs "childwindow 42
  // Help,10,20,300,200,normal".
  log_.Event("childwindow", std::to_string(pid) + " " + hints.title + "," + std::to_string(hints.left) + "," +
                                std::to_string(hints.top) + "," + std::to_string(hints.width) + "," +
                                std::to_string(hints.height) + "," + ShowName(hints.show));
}

void HeadlessDesktop::MovePointer(int x, int y) {
  // The window gets the same position, so Pointer(), which reads from the window when there is
  // one, returns it; pointer_ is only read when window_ is null.
  pointer_ = {x, y};
  if (window_) window_->SetPointerPosition(x, y);
  log_.Event("pointer", std::to_string(x) + " " + std::to_string(y));
}

void HeadlessDesktop::Button(MouseButton button, bool down) {
  log_.Event("button", std::string(ButtonName(button)) + (down ? " down" : " up"));
}

bool HeadlessDesktop::SetScreenSize(int width, int height) {
  // Any other size is refused and not logged; mode_ already holds kMode, so it is left as is.
  if (width != kMode.width || height != kMode.height) return false;
  log_.Event("screen", std::to_string(width) + "x" + std::to_string(height));
  return true;
}

}  // namespace quorvane::platform
