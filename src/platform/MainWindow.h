#pragma once
#include <string>
#include <string_view>

namespace quorvane::platform {

struct WindowRect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The projector's main window. The GTK window and the headless virtual window
// (state only) implement it, so window commands behave the same in both.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void SetCaption(std::string_view caption) = 0;
  virtual std::string Caption() const = 0;
  virtual void SetBounds(const WindowRect& outer) = 0;
  virtual WindowRect Bounds() const = 0;
  virtual void SetAlphaBlending(bool on) = 0;
  virtual bool AlphaBlending() const = 0;
  virtual void SetAlpha(int alpha) = 0;  // 0 transparent .. 255 opaque
  virtual int Alpha() const = 0;
  virtual void Minimize() = 0;
  virtual bool Minimized() const = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;  // closes the window for good
  virtual bool Destroyed() const = 0;
};

}  // namespace quorvane::platform
