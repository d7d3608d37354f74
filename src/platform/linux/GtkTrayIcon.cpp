#include "platform/linux/GtkTrayIcon.h"

#include <gtk/gtk.h>

#include "platform/linux/GtkIcon.h"

namespace quorvane::platform {

// GtkStatusIcon is deprecated, yet the XEmbed tray is what the desktops' trays
// still take.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

GtkTrayIcon::GtkTrayIcon(std::function<void()> exit) : exit_(std::move(exit)) {
  GdkPixbuf* icon = MakeAppIcon(22);
  icon_.reset(icon ? gtk_status_icon_new_from_pixbuf(icon) : gtk_status_icon_new_from_icon_name("application-x-executable"));
  if (icon) g_object_unref(icon);
  menu_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  exitItem_ = gtk_menu_item_new_with_label("");
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), exitItem_);
  gtk_widget_show_all(menu_.get());
  g_signal_connect(exitItem_, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                     static_cast<GtkTrayIcon*>(data)->exit_();
                   }), this);
  g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                     gtk_menu_popup_at_pointer(GTK_MENU(static_cast<GtkTrayIcon*>(data)->menu_.get()), nullptr);
                   }), this);
}

void GtkTrayIcon::Set(const std::string& exitCaption, const std::string& tooltip, bool shown) {
  gtk_menu_item_set_label(GTK_MENU_ITEM(exitItem_), exitCaption.c_str());
  gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
  gtk_status_icon_set_visible(icon_.get(), shown);
}

void GtkTrayIcon::Hide() { gtk_status_icon_set_visible(icon_.get(), FALSE); }

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace quorvane::platform
