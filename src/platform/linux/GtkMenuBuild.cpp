/*
 * Turns MenuList entries into GTK menu items and converts captions to GTK mnemonic labels.
 * FillMenu clears a menu shell and appends one item per entry, recursing through MakeItem for
 * headers' submenus. Each plain item carries a heap ItemData holding its caption and the shared
 * MenuActions pointer. Activation goes back out through actions->clicked(caption) or
 * actions->exit().
 */
#include "platform/linux/GtkMenuBuild.h"

#include <gtk/gtk.h>

namespace quorvane::platform {

namespace {

// Per-item signal data: owned by the item's "activate" closure and freed by the destroy notify
// passed when it is connected, so it lives exactly as long as that connection.
struct ItemData {
  std::string caption;
  const MenuActions* actions;
};

void OnItemActivate(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<ItemData*>(data);
  // The handler may rebuild this very menu: keep what it needs first.
  const std::string caption = item->caption;
  const std::function<void(const std::string&)> clicked = item->actions->clicked;
  if (clicked) clicked(caption);
}

void OnExitActivate(GtkMenuItem*, gpointer data) {
  // Copied before calling for the same reason as in OnItemActivate; an empty function is skipped.
  const std::function<void()> exit = static_cast<const MenuActions*>(data)->exit;
  if (exit) exit();
}

GtkWidget* MakeItem(const MenuEntry& e, const std::string& exitCaption, const MenuActions* actions) {
  using Kind = MenuEntry::Kind;
  // A non-Exit entry captioned "-" is also a separator, so a plain Item can serve as a divider; an
  // Exit entry captioned "-" still becomes the exit item.
  if (e.kind == Kind::Divider || (e.kind != Kind::Exit && e.caption == "-")) return gtk_separator_menu_item_new();
  if (e.kind == Kind::Exit) {
    // The Exit entry ignores its own caption and shows exitCaption as a plain label, with no
    // mnemonic processing.
    GtkWidget* item = gtk_menu_item_new_with_label(exitCaption.c_str());
    g_signal_connect(item, "activate", G_CALLBACK(OnExitActivate), const_cast<MenuActions*>(actions));
    return item;
  }
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(Mnemonic(e.caption).c_str());
  if (e.kind == Kind::Header) {
    GtkWidget* submenu = gtk_menu_new();
    // Headers recurse, so nested headers give nested submenus sharing the same actions pointer.
    FillMenu(submenu, e.items, exitCaption, actions);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    return item;
  }
  // g_signal_connect_data calls the lambda when the closure goes, which frees the ItemData
  // allocated here.
  g_signal_connect_data(item, "activate", G_CALLBACK(OnItemActivate), new ItemData{e.caption, actions},
                        [](gpointer data, GClosure*) { delete static_cast<ItemData*>(data); },
                        GConnectFlags(0));
  return item;
}

}  // namespace

void FillMenu(GtkWidget* shell, const MenuList& list, const std::string& exitCaption, const MenuActions* actions) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  // Existing children are destroyed first, so repeated calls replace the menu instead of appending
  // to it.
  for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
  g_list_free(children);
  for (const MenuEntry& e : list) {
    GtkWidget* item = MakeItem(e, exitCaption, actions);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    // show_all also shows a header's submenu items built by the recursion.
    gtk_widget_show_all(item);
  }
}

std::string Mnemonic(std::string_view caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    const char ch = caption[i];
    // A literal underscore must be doubled or GTK would read it as a mnemonic marker: "a_b" gives
    // "a__b".
    if (ch == '_') {
      out += "__";
    } else if (ch == '&' && i + 1 < caption.size()) {
      const char next = caption[++i];
      if (next == '&') out += '&';
      else if (next == '_') out += "__";
      else out += std::string("_") + next;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace quorvane::platform
