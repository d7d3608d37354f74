// The desktop of a run without a display: no other windows, a virtual pointer on
// the virtual window's screen (1024 x 768, 24 bits, one mode). Every request is
// written to the event log: "!focus ID", "!closewindow ID", "!closewindows PID",
// "!sendmessage ID MSG WPARAM LPARAM", "!childwindow PID TITLE,LEFT,TOP,WIDTH,HEIGHT,SHOW",
// "!pointer X Y", "!button left down", "!screen WIDTHxHEIGHT".
#pragma once
#include "platform/Desktop.h"
#include "platform/EventLog.h"
#include "platform/headless/VirtualWindow.h"

namespace quorvane::platform {

class HeadlessDesktop : public Desktop {
 public:
  HeadlessDesktop(EventLog& log, VirtualWindow* window) : log_(log), window_(window) {}

  std::vector<TopLevelWindow> Windows() override { return {}; }
  void Focus(uint64_t window) override;
  void Close(uint64_t window) override;
  int CloseWindowsOfProcess(int pid) override;
  void SendMessage(uint64_t window, int32_t message, int32_t wParam, int32_t lParam) override;
  void ArrangeChildWindow(int pid, const ChildWindowHints& hints) override;

  std::pair<int, int> Pointer() override { return window_ ? window_->PointerPosition() : pointer_; }
  void MovePointer(int x, int y) override;
  void Button(MouseButton button, bool down) override;

  DisplayMode CurrentMode() override { return mode_; }
  std::vector<DisplayMode> Modes() override { return {kMode}; }
  bool SetScreenSize(int width, int height) override;

 private:
  static constexpr DisplayMode kMode{1024, 768, 24};
  EventLog& log_;
  VirtualWindow* window_;  // kept in step with the pointer; may be null
  std::pair<int, int> pointer_{0, 0};
  DisplayMode mode_ = kMode;
};

}  // namespace quorvane::platform
