// The main window's menus and the notification area: the menu bar, the movie's
// context menu, the tray icon's menu, status bars, balloon tips from the tray
// icon, the flat menu style, the taskbar blink and the desktop's panels.
//
// Like the components they stand for, the menus hold their entries (bar, context,
// tray); whoever changes a list calls Update for it. Clicks and balloon events go
// to the MenuEvents set with SetEvents.
//
//   menus.bar.push_back({MenuEntry::Kind::Header, "&File", {}});
//   menus.Update(MenuId::Bar);
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform {

struct MenuEntry {
  // Item: clickable; Divider: a line; Header: a menu bar header holding items;
  // Exit: the tray menu's item that closes the window (its caption is the
  // window's tray exit caption). An item captioned "-" is drawn as a divider too.
  enum class Kind { Item, Divider, Header, Exit };
  Kind kind = Kind::Item;
  std::string caption;
  std::vector<MenuEntry> items;  // a header's
};
using MenuList = std::vector<MenuEntry>;

enum class MenuId { Bar, Context, Tray };

enum class BalloonIcon { None, Info, Warning, Error };

struct Balloon {
  std::string title;
  std::string text;
  BalloonIcon icon = BalloonIcon::None;
  int timeoutMs = 0;  // 0: the desktop's own time-out
};

// What the user does with the menus and balloons.
class MenuEvents {
 public:
  virtual ~MenuEvents() = default;
  // An Item entry was chosen; its caption as it is in the list.
  virtual void ItemClicked(const std::string& caption) = 0;
  virtual void BalloonClicked() = 0;
  // The balloon went away by itself or was closed without a click.
  virtual void BalloonTimedOut() = 0;
};

class Menus {
 public:
  virtual ~Menus() = default;

  void SetEvents(std::shared_ptr<MenuEvents> events) { events_ = std::move(events); }
  MenuEvents* Events() const { return events_.get(); }

  // Shows the list as it now is. The menu bar is shown while it has a header.
  virtual void Update(MenuId which) = 0;
  // The context menu pops up on a right click while enabled (and the option list
  // asks for the movie's own menu).
  virtual void SetContextMenuEnabled(bool on) = 0;
  // The context menu at a screen position.
  virtual void PopupContextMenu(int screenX, int screenY) = 0;
  // The height the menu bar takes from the window, 0 while there is none.
  virtual int MenuBarHeight() const = 0;

  // A new status bar (one text field) at the bottom of the window.
  virtual void AddStatusBar() = 0;
  // The text of the newest status bar; there is one.
  virtual void SetStatusText(std::string_view text) = 0;
  virtual int StatusBarCount() const = 0;
  // The height the newest status bar takes from the window.
  virtual int StatusBarHeight() const = 0;

  // The flat menu style on, with or without a gradient.
  virtual void SetFlatStyle(bool gradient) = 0;

  virtual void SetTrayIconShown(bool shown) = 0;
  // When on, minimising the window hides it (and its taskbar entry) until the
  // tray icon is clicked.
  virtual void SetMinimizeToTray(bool on) = 0;
  // A balloon tip from the tray icon (shown by the desktop only while the icon is).
  virtual void ShowBalloon(const Balloon& balloon) = 0;

  // Draws the user's attention to the window's taskbar entry once.
  virtual void Blink() = 0;
  // Hides or shows the desktop's panels (taskbars and docks).
  virtual void SetPanelsHidden(bool hidden) = 0;

  // A click on the first Item captioned exactly so (in the bar: under any header),
  // as the user's click would report it; false when there is none.
  bool Click(MenuId which, std::string_view caption);

  MenuList bar;
  MenuList context;
  MenuList tray{MenuEntry{MenuEntry::Kind::Exit, {}, {}}};

 private:
  std::shared_ptr<MenuEvents> events_;
};

// The word for a menu in the event log: bar, context, tray.
std::string_view MenuName(MenuId which);

// The list as one line for the event log: entries joined by "|", a header as its
// caption followed by its items in brackets ("&File[&Open|-]|&Edit[]").
std::string DescribeMenu(const MenuList& list, std::string_view exitCaption);

}  // namespace quorvane::platform
