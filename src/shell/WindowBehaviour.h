#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainWindow.h"
#include "shell/WindowActivation.h"
#include "shell/WindowInput.h"
#include "commands/window/WindowMask.h"

namespace quorvane::shell {

class Session;

// The main window's behaviour: what happens when it is shown, activated, resized,
// painted and asked to close, the application's message filter, dropped files and
// the tray icon's exit item. The window owns it (MainWindow::SetEvents).
class WindowBehaviour : public platform::WindowEvents,
                        public std::enable_shared_from_this<WindowBehaviour> {
 public:
  explicit WindowBehaviour(Session& session) : session_(session) {}

  // The behaviour of a session's window (null when the window has another owner).
  static WindowBehaviour* Of(platform::MainWindow& window);

  void Shown() override;
  void Activated() override;
  void Resized() override;
  void BeforePaint() override;
  void CloseRequested() override;
  bool Filter(const platform::InputEvent& event) override;
  void FilesDropped(const std::vector<std::string>& names) override;
  void TrayExit() override;
  // Sets "qvn_msg", "qvn_wparam" and "qvn_lparam".
  void MessageReceived(int32_t message, int32_t wParam, int32_t lParam) override;

  // The movie's placement (filling the window, or centred at the stage size) and
  // a repaint.
  void Relayout();
  // The window shape from the mask while the shaped window is on.
  void ApplyMask();

  // The mask picture and switch of the shaped window.
  commands::WindowMask mask;
  // Opens the About window in place of the main window ("/c" at activation).
  std::function<void()> showAbout;
  // The movie's own background colour (its SetBackgroundColor tag), shown where
  // BGColor is empty.
  std::function<std::optional<uint32_t>()> ownBackground;

  const DragState& drag() const { return drag_; }
  bool offscreenRestoreArmed() const { return restoreArmed_; }

 private:
  void PlaceMovie();

  Session& session_;
  DragState drag_;
  bool restoreArmed_ = false;
  OffscreenShift shift_;
  bool activating_ = false;
};

}  // namespace quorvane::shell
