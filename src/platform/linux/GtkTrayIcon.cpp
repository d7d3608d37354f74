#include "platform/linux/GtkTrayIcon.h"

#include <gtk/gtk.h>

#include "platform/linux/GtkIcon.h"

namespace quorvane::platform {

// GtkStatusIcon is deprecated, yet the XEmbed tray is what the desktops' trays
// still take.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

GtkTrayIcon::GtkTrayIcon(std::function<void()> exit) {
  actions_.exit = std::move(exit);
  GdkPixbuf* icon = MakeAppIcon(22);
  icon_.reset(icon ? gtk_status_icon_new_from_pixbuf(icon) : gtk_status_icon_new_from_icon_name("application-x-executable"));
  if (icon) g_object_unref(icon);
  gtk_status_icon_set_visible(icon_.get(), FALSE);
  menu_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  Rebuild();
  g_signal_connect(icon_.get(), "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer data) {
                     gtk_menu_popup(GTK_MENU(static_cast<GtkTrayIcon*>(data)->menu_.get()), nullptr, nullptr,
                                    gtk_status_icon_position_menu, icon, button, time);
                   }), this);
  g_signal_connect(icon_.get(), "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                     auto* self = static_cast<GtkTrayIcon*>(data);
                     if (self->activate_) self->activate_();
                   }), this);
}

void GtkTrayIcon::Set(const std::string& exitCaption, const std::string& tooltip, bool shown) {
  if (exitCaption != exitCaption_) {
    exitCaption_ = exitCaption;
    Rebuild();
  }
  gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
  gtk_status_icon_set_visible(icon_.get(), shown);
  shown_ = shown;
}

void GtkTrayIcon::Hide() {
  gtk_status_icon_set_visible(icon_.get(), FALSE);
  shown_ = false;
}

void GtkTrayIcon::SetMenu(const MenuList& entries, std::function<void(const std::string&)> clicked) {
  entries_ = entries;
  actions_.clicked = std::move(clicked);
  Rebuild();
}

void GtkTrayIcon::Rebuild() { FillMenu(menu_.get(), entries_, exitCaption_, &actions_); }

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace quorvane::platform
