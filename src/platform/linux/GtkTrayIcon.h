// The main window's tray icon with the program's icon, the window caption as its
// tooltip, and a menu that starts with the one item that ends the run; the movie
// may add items after it (and remove any, the exit item too).
//
// With a StatusNotifierWatcher on the session bus (the desktops' panels of today)
// the icon is a StatusNotifierItem through AppIndicator, its menu exported over
// com.canonical.dbusmenu; without one it is a GtkStatusIcon in the XEmbed system
// tray. AppIndicator has no click on the icon: while a click action is set (the
// window minimised to the tray) the item's menu starts with "Show", which is also
// its secondary-activate (middle click) target.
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
typedef struct _AppIndicator AppIndicator;

namespace quorvane::platform {

class GtkTrayIcon {
 public:
  // exit runs when the menu's exit item is chosen; Set gives the texts and shows the icon.
  explicit GtkTrayIcon(std::function<void()> exit);
  ~GtkTrayIcon();
  GtkTrayIcon(const GtkTrayIcon&) = delete;
  GtkTrayIcon& operator=(const GtkTrayIcon&) = delete;

  void Set(const std::string& exitCaption, const std::string& tooltip, bool shown);
  void Hide();
  bool Shown() const { return shown_; }
  // The menu's entries; clicked gets the caption of a chosen Item entry.
  void SetMenu(const MenuList& entries, std::function<void(const std::string&)> clicked);
  // Runs when the icon itself is clicked (or its "Show" item chosen); nullptr for none.
  void SetActivate(std::function<void()> activate);

 private:
  void MakeIndicator();
  void MakeStatusIcon();
  void Rebuild();
  void SetVisible(bool shown);

  MenuActions actions_;
  std::function<void()> activate_;
  MenuList entries_{MenuEntry{MenuEntry::Kind::Exit, {}, {}}};
  std::string exitCaption_;
  bool shown_ = false;
  WidgetPtr menu_;
  GObjectPtr<GtkStatusIcon> icon_;    // the XEmbed icon, or
  GObjectPtr<AppIndicator> indicator_;  // the StatusNotifierItem
  std::string iconDir_;                 // the item's icon file's own folder
};

}  // namespace quorvane::platform
