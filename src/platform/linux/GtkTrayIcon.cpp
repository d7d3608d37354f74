/*
 * Shows the program's tray icon through one of two backends. The constructor uses a
 * StatusNotifierItem through AppIndicator when a watcher owns its name on the session bus, and a
 * GtkStatusIcon otherwise. Both backends share the one GTK menu held in menu_. Set, SetMenu and
 * SetActivate store texts, entries and callbacks, then call Rebuild to refill that menu.
 * SetVisible turns the shown flag into the status icon's visibility or the indicator's
 * ACTIVE/PASSIVE status. The destructor drops the indicator before it deletes the icon file and
 * folder that MakeIndicator wrote.
 */
#include "platform/linux/GtkTrayIcon.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "platform/linux/GtkIcon.h"

namespace quorvane::platform {
namespace {

// This is the PNG's base name inside the temporary folder, and the same name is given to the
// indicator, so it finds quorvane-tray.png on its theme path.
constexpr const char* kIconName = "quorvane-tray";

// True when a StatusNotifierWatcher owns its name on the session bus: a panel
// shows StatusNotifierItems.
bool WatcherPresent() {
  // With no session bus there can be no watcher, so the XEmbed status icon is used instead.
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  // NameHasOwner is asked with a 2000 ms timeout, so a stalled bus delays construction by at most
  // two seconds. The reply type is checked against (b), so the g_variant_get below matches.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

GtkTrayIcon::GtkTrayIcon(std::function<void()> exit) {
  actions_.exit = std::move(exit);
  // ref_sink takes over the floating reference, so menu_ owns the menu whichever backend attaches
  // it. It must exist before MakeIndicator or MakeStatusIcon, since both hand it out.
  menu_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  if (WatcherPresent()) {
    MakeIndicator();
  } else {
    MakeStatusIcon();
  }
  // Fills the menu from the default entries_, which hold the exit entry alone, before any Set
  // call.
  Rebuild();
}

GtkTrayIcon::~GtkTrayIcon() {
  // The indicator is released before the file and folder it was pointed at are removed.
  indicator_.reset();
  if (!iconDir_.empty()) {
    // The file goes first because g_rmdir removes only an empty directory.
    g_unlink((iconDir_ + "/" + kIconName + ".png").c_str());
    g_rmdir(iconDir_.c_str());
  }
}

// The item names its icon; the program's icon is drawn, so it goes to a file in a
// folder of its own that the item gives as its icon theme path.
void GtkTrayIcon::MakeIndicator() {
  GdkPixbuf* icon = MakeAppIcon(22);
  // The folder is made only when an icon was drawn; g_dir_make_tmp replaces the XXXXXX with unique
  // characters.
  gchar* dir = icon ? g_dir_make_tmp("quorvane-tray-XXXXXX", nullptr) : nullptr;
  if (dir) {
    iconDir_ = dir;
    g_free(dir);
    // When the save fails, the empty folder is removed and iconDir_ is cleared. The indicator then
    // falls back to the stock icon name, and the destructor has nothing to delete.
    if (!gdk_pixbuf_save(icon, (iconDir_ + "/" + kIconName + ".png").c_str(), "png", nullptr, nullptr)) {
      g_rmdir(iconDir_.c_str());
      iconDir_.clear();
    }
  }
  if (icon) g_object_unref(icon);
  indicator_.reset(iconDir_.empty()
                       ? app_indicator_new("quorvane", "application-x-executable", APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                       : app_indicator_new_with_path("quorvane", kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                     iconDir_.c_str()));
  // Starts hidden, like the status icon, until SetVisible(true) is called.
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
}

// GtkStatusIcon is deprecated, yet the XEmbed tray is what the desktops without a
// StatusNotifierWatcher take.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void GtkTrayIcon::MakeStatusIcon() {
  GdkPixbuf* icon = MakeAppIcon(22);
  icon_.reset(icon ? gtk_status_icon_new_from_pixbuf(icon) : gtk_status_icon_new_from_icon_name("application-x-executable"));
  if (icon) g_object_unref(icon);
  // Hidden until SetVisible(true) is called.
  gtk_status_icon_set_visible(icon_.get(), FALSE);
  // popup-menu is the menu request (usually a right click). gtk_status_icon_position_menu places
  // the menu next to the icon that is passed as its data.
  g_signal_connect(icon_.get(), "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer data) {
                     gtk_menu_popup(GTK_MENU(static_cast<GtkTrayIcon*>(data)->menu_.get()), nullptr, nullptr,
                                    gtk_status_icon_position_menu, icon, button, time);
                   }), this);
  // activate_ is checked on every click because SetActivate may have cleared it since the signal
  // was connected.
  g_signal_connect(icon_.get(), "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                     auto* self = static_cast<GtkTrayIcon*>(data);
                     if (self->activate_) self->activate_();
                   }), this);
}

// Only one of icon_ and indicator_ is ever set, so exactly one of the two calls below takes
// effect.
void GtkTrayIcon::SetVisible(bool shown) {
  shown_ = shown;
  if (icon_) gtk_status_icon_set_visible(icon_.get(), shown);
  if (indicator_) {
    app_indicator_set_status(indicator_.get(), shown ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  }
}

void GtkTrayIcon::Set(const std::string& exitCaption, const std::string& tooltip, bool shown) {
  // Rebuild refills the whole menu, so it runs only when the caption really changed; repeated Set
  // calls with the same caption leave the menu untouched.
  if (exitCaption != exitCaption_) {
    exitCaption_ = exitCaption;
    Rebuild();
  }
  if (icon_) gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
  // AppIndicator has no tooltip, so its title carries the text.
  if (indicator_) app_indicator_set_title(indicator_.get(), tooltip.c_str());
  SetVisible(shown);
}

G_GNUC_END_IGNORE_DEPRECATIONS

void GtkTrayIcon::Hide() { SetVisible(false); }

void GtkTrayIcon::SetMenu(const MenuList& entries, std::function<void(const std::string&)> clicked) {
  entries_ = entries;
  actions_.clicked = std::move(clicked);
  Rebuild();
}

void GtkTrayIcon::SetActivate(std::function<void()> activate) {
  activate_ = std::move(activate);
  Rebuild();
}

// The menu is refilled first; for the indicator, "Show" and a separator are then put in front of
// whatever the refill produced.
void GtkTrayIcon::Rebuild() {
  FillMenu(menu_.get(), entries_, exitCaption_, &actions_);
  if (!indicator_) return;
  // The item's stand-in for the click on the icon.
  GtkWidget* show = nullptr;
  if (activate_) {
    GtkWidget* separator = gtk_separator_menu_item_new();
    // The separator is prepended before "Show", so the final order is Show, separator, then the
    // entries.
    gtk_menu_shell_prepend(GTK_MENU_SHELL(menu_.get()), separator);
    gtk_widget_show(separator);
    show = gtk_menu_item_new_with_mnemonic("_Show");
    g_signal_connect(show, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* self = static_cast<GtkTrayIcon*>(data);
                       if (self->activate_) self->activate_();
                     }), this);
    gtk_menu_shell_prepend(GTK_MENU_SHELL(menu_.get()), show);
    gtk_widget_show(show);
  }
  // show is nullptr when no click action is set, which clears the middle-click target.
  app_indicator_set_secondary_activate_target(indicator_.get(), show);
}

}  // namespace quorvane::platform
