// The menus of a run without a display: each change is written to the event log
// ("!menu bar &File[&Open|-]", "!statusbar 1", "!balloon info 5000 Title\nText",
// ...); clicks come from the console's ":click" directive.
#pragma once
#include "platform/EventLog.h"
#include "platform/MainWindow.h"
#include "platform/Menus.h"

namespace quorvane::platform {

class HeadlessMenus : public Menus {
 public:
  // Nominal heights of the bars, so that the window's growth shows in its size.
  static constexpr int kMenuBarHeight = 20;
  static constexpr int kStatusBarHeight = 22;

  HeadlessMenus(MainWindow& window, EventLog& log) : window_(window), log_(log) {}

  void Update(MenuId which) override;
  void SetContextMenuEnabled(bool on) override;
  void PopupContextMenu(int screenX, int screenY) override;
  int MenuBarHeight() const override { return bar.empty() ? 0 : kMenuBarHeight; }
  void AddStatusBar() override;
  void SetStatusText(std::string_view text) override;
  int StatusBarCount() const override { return statusBars_; }
  int StatusBarHeight() const override { return kStatusBarHeight; }
  void SetFlatStyle(bool gradient) override;
  void SetTrayIconShown(bool shown) override;
  void SetMinimizeToTray(bool on) override;
  void ShowBalloon(const Balloon& balloon) override;
  void Blink() override;
  void SetPanelsHidden(bool hidden) override;

 private:
  MainWindow& window_;
  EventLog& log_;
  int statusBars_ = 0;
};

}  // namespace quorvane::platform
