// The main window's tray icon: a GtkStatusIcon (XEmbed system tray) with the
// program's icon, the window caption as its tooltip, and a menu of one item that
// ends the run.
//
//   GtkTrayIcon tray([&] { events->TrayExit(); });
//   tray.Set("Exit My Movie", "My Movie", true);  // exit item, tooltip, shown
//   tray.Hide();
#pragma once
#include <functional>
#include <string>

#include "platform/linux/GObjectPtr.h"

typedef struct _GtkStatusIcon GtkStatusIcon;

namespace quorvane::platform {

class GtkTrayIcon {
 public:
  // exit runs when the menu's item is chosen; Set gives the texts and shows the icon.
  explicit GtkTrayIcon(std::function<void()> exit);
  GtkTrayIcon(const GtkTrayIcon&) = delete;
  GtkTrayIcon& operator=(const GtkTrayIcon&) = delete;

  void Set(const std::string& exitCaption, const std::string& tooltip, bool shown);
  void Hide();

 private:
  std::function<void()> exit_;
  GObjectPtr<GtkStatusIcon> icon_;
  WidgetPtr menu_;
  GtkWidget* exitItem_ = nullptr;  // the menu's
};

}  // namespace quorvane::platform
