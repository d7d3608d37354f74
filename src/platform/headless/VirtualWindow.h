#pragma once
#include "platform/MainWindow.h"

namespace quorvane::platform {

// The main window of a run without a display: its state, and nothing drawn.
class VirtualWindow : public MainWindow {
 public:
  void SetCaption(std::string_view caption) override { caption_ = caption; }
  std::string Caption() const override { return caption_; }
  void SetBounds(const WindowRect& outer) override { bounds_ = outer; }
  WindowRect Bounds() const override { return bounds_; }
  void SetAlphaBlending(bool on) override { alphaBlending_ = on; }
  bool AlphaBlending() const override { return alphaBlending_; }
  void SetAlpha(int alpha) override { alpha_ = alpha; }
  int Alpha() const override { return alpha_; }
  void Minimize() override { minimized_ = true; }
  bool Minimized() const override { return minimized_; }
  void Show() override { shown_ = true; }
  void Destroy() override { destroyed_ = true; }
  bool Destroyed() const override { return destroyed_; }

 private:
  std::string caption_;
  WindowRect bounds_{0, 0, 565, 405};
  bool alphaBlending_ = false;
  int alpha_ = 255;
  bool minimized_ = false;
  bool shown_ = false;
  bool destroyed_ = false;
};

}  // namespace quorvane::platform
