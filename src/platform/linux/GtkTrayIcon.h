// The main window's tray icon: a GtkStatusIcon (XEmbed system tray) with the
// program's icon, the window caption as its tooltip, and a menu that starts with
// the one item that ends the run; the movie may add items after it (and remove
// any, the exit item too).
//
//   GtkTrayIcon tray([&] { events->TrayExit(); });
//   tray.Set("Exit My Movie", "My Movie", true);  // exit item, tooltip, shown
//   tray.SetMenu(menus.tray, [&](const std::string& caption) { ... });
//   tray.Hide();
#pragma once
#include <functional>
#include <string>

#include "platform/Menus.h"
#include "platform/linux/GObjectPtr.h"
#include "platform/linux/GtkMenuBuild.h"

typedef struct _GtkStatusIcon GtkStatusIcon;

namespace quorvane::platform {

class GtkTrayIcon {
 public:
  // exit runs when the menu's exit item is chosen; Set gives the texts and shows the icon.
  explicit GtkTrayIcon(std::function<void()> exit);
  GtkTrayIcon(const GtkTrayIcon&) = delete;
  GtkTrayIcon& operator=(const GtkTrayIcon&) = delete;

  void Set(const std::string& exitCaption, const std::string& tooltip, bool shown);
  void Hide();
  bool Shown() const { return shown_; }
  // The menu's entries; clicked gets the caption of a chosen Item entry.
  void SetMenu(const MenuList& entries, std::function<void(const std::string&)> clicked);
  // Runs when the icon itself is clicked.
  void SetActivate(std::function<void()> activate) { activate_ = std::move(activate); }

 private:
  void Rebuild();

  MenuActions actions_;
  std::function<void()> activate_;
  MenuList entries_{MenuEntry{MenuEntry::Kind::Exit, {}, {}}};
  std::string exitCaption_;
  bool shown_ = false;
  GObjectPtr<GtkStatusIcon> icon_;
  WidgetPtr menu_;
};

}  // namespace quorvane::platform
