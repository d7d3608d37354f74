/*
 * Finds an item by its caption in the bar, context or tray menu, searching header submenus too,
 * and hands a click to the menus' event owner; it also names each menu and writes a menu out as
 * one line of text.
 */
#include "platform/Menus.h"

namespace quorvane::platform {

namespace {

// Returns the first Item with that caption in list order, searching a Header's submenu before the
// entries after it; nullptr when none matches.
const MenuEntry* FindItem(const MenuList& list, std::string_view caption) {
  for (const MenuEntry& e : list) {
    if (e.kind == MenuEntry::Kind::Item && e.caption == caption) return &e;
    if (e.kind == MenuEntry::Kind::Header) {
      if (const MenuEntry* found = FindItem(e.items, caption)) return found;
    }
  }
  return nullptr;
}

}  // namespace

bool Menus::Click(MenuId which, std::string_view caption) {
  const MenuList& list = which == MenuId::Bar ? bar : which == MenuId::Context ? context : tray;
  const MenuEntry* item = FindItem(list, caption);
  if (!item || !events_) return false;
  // The handler may change the menus: it gets its own copy of the caption.
  std::shared_ptr<MenuEvents> events = events_;
  events->ItemClicked(std::string(item->caption));
  return true;
}

std::string_view MenuName(MenuId which) {
  switch (which) {
    case MenuId::Bar: return "bar";
    case MenuId::Context: return "context";
    case MenuId::Tray: return "tray";
  }
  // A value outside the three enumerators falls back to "bar".
  return "bar";
}

// Entries are joined by "|", with a header's submenu in brackets after its caption, and an Exit
// entry shows exitCaption. For example, header "File" holding "Open" and an Exit gives
// "File[Open|Quit]" when exitCaption is "Quit".
std::string DescribeMenu(const MenuList& list, std::string_view exitCaption) {
  std::string out;
  for (const MenuEntry& e : list) {
    if (!out.empty()) out += '|';
    out += e.kind == MenuEntry::Kind::Exit ? std::string(exitCaption) : e.caption;
    if (e.kind == MenuEntry::Kind::Header) out += "[" + DescribeMenu(e.items, exitCaption) + "]";
  }
  return out;
}

}  // namespace quorvane::platform
