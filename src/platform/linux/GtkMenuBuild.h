// Menu entries as GTK menu items, shared by the menu bar, the context menu and the
// tray icon's menu.
//
//   MenuActions actions{[](const std::string& caption) { ... }, [] { exit(); }};
//   FillMenu(menuShell, menus.tray, "Exit My Movie", &actions);
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/Menus.h"

typedef struct _GtkWidget GtkWidget;

namespace quorvane::platform {

struct MenuActions {
  std::function<void(const std::string& caption)> clicked;  // an Item entry
  std::function<void()> exit;                                // the Exit entry
};

// Replaces the children of a GtkMenuShell (a menu or a menu bar) with the
// entries: headers get a submenu of their items, dividers and items captioned "-"
// a separator. actions must outlive the items.
void FillMenu(GtkWidget* shell, const MenuList& list, const std::string& exitCaption, const MenuActions* actions);

// A Windows menu caption as a GTK mnemonic label: "&x" underlines x ("_x"), "&&"
// is one "&", and "_" stays a "_".
std::string Mnemonic(std::string_view caption);

}  // namespace quorvane::platform
