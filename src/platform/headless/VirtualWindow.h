/*
 * Keeps every main-window property as a plain field behind a setter and getter; nothing is drawn
 * or placed. Show and Invalidate are the only calls that reach the WindowEvents. Show reports
 * shown then activated, and does nothing once destroyed. Bounds double as the client size, since
 * the frame adds nothing. The start placement is stored and never applied. Alpha values, presents
 * and the pointer set by HeadlessDesktop are recorded so runs can read them back.
 */
#pragma once
#include <vector>

#include "platform/MainWindow.h"

namespace quorvane::platform {

// The main window of a run without a display: its state, and nothing drawn.
// The screen is one monitor of 1024 x 768 pixels; the frame adds nothing to the
// client size. Printing writes a PDF file named by QUORVANE_PRINT_PDF.
class VirtualWindow : public MainWindow {
 public:
  // Monitors() and Desktop() both return this one rectangle.
  static constexpr WindowRect kScreen{0, 0, 1024, 768};

  void SetEvents(std::shared_ptr<WindowEvents> events) override { events_ = std::move(events); }
  WindowEvents* Events() const override { return events_.get(); }

  void SetCaption(std::string_view caption) override { caption_ = caption; }
  std::string Caption() const override { return caption_; }

  void SetBounds(const WindowRect& outer) override { bounds_ = outer; }
  WindowRect Bounds() const override { return bounds_; }
  // Only the size changes; the position stays where it was.
  void SetClientSize(const WindowSize& size) override {
    bounds_.width = size.width;
    bounds_.height = size.height;
  }
  WindowSize ClientSize() const override { return {bounds_.width, bounds_.height}; }
  void SetStartPlacement(StartPlacement placement) override { placement_ = placement; }
  StartPlacement Placement() const { return placement_; }

  void SetBorder(BorderStyle border) override { border_ = border; }
  BorderStyle Border() const override { return border_; }
  void SetDecorated(bool on) override { decorated_ = on; }
  bool Decorated() const override { return decorated_; }
  void SetStayOnTop(bool on) override { stayOnTop_ = on; }
  bool StayOnTop() const override { return stayOnTop_; }
  void SetSkipTaskbar(bool on) override { skipTaskbar_ = on; }
  bool SkipTaskbar() const override { return skipTaskbar_; }

  void SetAlphaBlending(bool on) override { alphaBlending_ = on; }
  bool AlphaBlending() const override { return alphaBlending_; }
  // Each value is also appended, so a fade from 0 to 255 in steps leaves every step in the
  // history; the history is never cleared.
  void SetAlpha(int alpha) override {
    alpha_ = alpha;
    alphaHistory_.push_back(alpha);
  }
  int Alpha() const override { return alpha_; }
  // Every alpha value set, in order (the fades' steps).
  const std::vector<int>& AlphaHistory() const { return alphaHistory_; }

  void SetColourKey(bool on) override { colourKey_ = on; }
  bool ColourKey() const override { return colourKey_; }
  void SetKeyColour(uint32_t rgb) override { keyColour_ = rgb; }
  uint32_t KeyColour() const override { return keyColour_; }
  void SetShape(std::optional<std::vector<WindowRect>> rectangles) override { shape_ = std::move(rectangles); }
  std::optional<std::vector<WindowRect>> Shape() const override { return shape_; }

  void SetPanelColour(std::optional<uint32_t> rgb) override { panelColour_ = rgb; }
  std::optional<uint32_t> PanelColour() const override { return panelColour_; }
  void SetMovieBackground(uint32_t rgb) override { movieBackground_ = rgb; }
  uint32_t MovieBackground() const override { return movieBackground_; }
  void SetMoviePlacement(std::optional<WindowRect> placement) override { moviePlacement_ = placement; }
  std::optional<WindowRect> MoviePlacement() const override { return moviePlacement_; }
  void SetMovieInputEnabled(bool on) override { movieInput_ = on; }
  bool MovieInputEnabled() const override { return movieInput_; }
  void SetMovieView(std::shared_ptr<MovieView> view) override { view_ = std::move(view); }
  // No paint follows: the handlers are only told a paint is about to happen.
  void Invalidate() override {
    if (events_) events_->BeforePaint();
  }

  void SetAcceptDrops(bool on) override { acceptDrops_ = on; }
  bool AcceptDrops() const override { return acceptDrops_; }

  void SetTrayIcon(bool shown, std::string_view exitCaption) override {
    trayShown_ = shown;
    trayExit_ = exitCaption;
  }
  bool TrayIconShown() const override { return trayShown_; }
  std::string TrayExitCaption() const override { return trayExit_; }

  std::vector<WindowRect> Monitors() const override { return {kScreen}; }
  WindowRect Desktop() const override { return kScreen; }
  std::pair<int, int> PointerPosition() const override { return pointer_; }
  // Not part of MainWindow; HeadlessDesktop::MovePointer calls it to keep the two positions equal.
  void SetPointerPosition(int x, int y) { pointer_ = {x, y}; }

  void Minimize() override { state_ = WindowState::Minimized; }
  void Maximize() override { state_ = WindowState::Maximized; }
  void Restore() override { state_ = WindowState::Normal; }
  WindowState State() const override { return state_; }

  void Show() override;
  // Hide only clears the shown flag; no event is sent.
  void Hide() override { shown_ = false; }
  // A destroyed window stays invisible even though Destroy leaves shown_ set.
  bool Visible() const override { return shown_ && !destroyed_; }
  void Present() override {
    // Presenting a minimized window restores it to Normal; a maximized one stays maximized.
    if (state_ == WindowState::Minimized) state_ = WindowState::Normal;
    ++presented_;
  }
  int PresentCount() const { return presented_; }
  // Destroy only sets the flag; the other state stays readable, and later Show calls are ignored.
  void Destroy() override { destroyed_ = true; }
  bool Destroyed() const override { return destroyed_; }

  void PrintText(const std::vector<std::string>& lines, bool showDialog) override;

 private:
  std::shared_ptr<WindowEvents> events_;
  std::string caption_;
  // The window starts at the screen's top-left corner and stays there unless moved.
  WindowRect bounds_{0, 0, 565, 405};
  StartPlacement placement_ = StartPlacement::DesktopCentre;
  BorderStyle border_ = BorderStyle::Sizeable;
  bool decorated_ = true;
  bool stayOnTop_ = false;
  bool skipTaskbar_ = false;
  bool alphaBlending_ = false;
  int alpha_ = 255;
  std::vector<int> alphaHistory_;
  bool colourKey_ = false;
  uint32_t keyColour_ = 0;
  std::optional<std::vector<WindowRect>> shape_;
  std::optional<uint32_t> panelColour_;
  uint32_t movieBackground_ = 0xffffff;
  std::optional<WindowRect> moviePlacement_;
  bool movieInput_ = true;
  std::shared_ptr<MovieView> view_;
  bool acceptDrops_ = false;
  bool trayShown_ = false;
  std::string trayExit_;
  std::pair<int, int> pointer_{0, 0};
  WindowState state_ = WindowState::Normal;
  bool shown_ = false;
  // Counts Present calls, read through PresentCount().
  int presented_ = 0;
  bool destroyed_ = false;
};

}  // namespace quorvane::platform
