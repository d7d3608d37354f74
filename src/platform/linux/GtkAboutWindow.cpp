/*
 * Builds and shows the About window: a fixed layout holding a drawing area that paints a picture,
 * a read-only scrolling text of the given lines and a Close button. The picture comes from the
 * caller's bytes through a GdkPixbuf loader, or from the built-in drawing when those bytes do not
 * load. One heap AboutWindow record, kept in a function-local static, is shared by the draw and
 * close handlers; later calls only raise the existing window.
 */
#include "platform/linux/GtkAboutWindow.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/linux/GtkIcon.h"

namespace quorvane::platform {

namespace {

// Returns a new reference to the decoded picture, or null for empty or unreadable bytes. The
// loader must be closed on both paths, and the pixbuf it owns is referenced before the loader is
// released.
GdkPixbuf* LoadPicture(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

struct AboutWindow {
  GtkWidget* window = nullptr;
  GdkPixbuf* picture = nullptr;
  std::function<void()> onClose;
  // Set by the first Close, so onClose runs once however often the button is pressed or the window
  // closed.
  bool closed = false;

  void Close() {
    if (closed) return;
    closed = true;
    if (onClose) onClose();
  }
};

constexpr int kPanelWidth = 300, kPanelHeight = 210;

// Paints the panel black, then stretches the picture into it inset by one pixel, leaving a black
// frame. For the 300 x 210 panel the inner area is 298 x 208: the built-in picture, made that
// size, is drawn at scale 1, while a 596 x 416 one is halved. Returning TRUE ends the draw signal
// here.
gboolean DrawPanel(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* about = static_cast<AboutWindow*>(data);
  const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  if (about->picture && w > 2 && h > 2) {
    const int pw = gdk_pixbuf_get_width(about->picture), ph = gdk_pixbuf_get_height(about->picture);
    cairo_save(cr);
    cairo_translate(cr, 1, 1);
    cairo_scale(cr, static_cast<double>(w - 2) / pw, static_cast<double>(h - 2) / ph);
    gdk_cairo_set_source_pixbuf(cr, about->picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  return TRUE;
}

}  // namespace

// Decodes the bytes once and drops the picture; only whether it decoded counts.
bool GtkPictureLoads(std::span<const uint8_t> bytes) {
  GdkPixbuf* pixbuf = LoadPicture(bytes);
  if (!pixbuf) return false;
  g_object_unref(pixbuf);
  return true;
}

void ShowGtkAboutWindow(const std::vector<uint8_t>& picture, const std::vector<std::string>& lines,
                        std::function<void()> onClose) {
  // One About window a process; it lives until the process ends.
  static AboutWindow* about = nullptr;
  if (about) {
    gtk_window_present(GTK_WINDOW(about->window));
    return;
  }
  about = new AboutWindow();
  about->onClose = std::move(onClose);
  about->picture = LoadPicture(picture);
  // Sized to the panel less its one-pixel frame, so it is drawn without scaling.
  if (!about->picture) about->picture = MakeAboutPicture(kPanelWidth - 2, kPanelHeight - 2);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  about->window = window;
  gtk_window_set_title(GTK_WINDOW(window), "About");
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_default_size(GTK_WINDOW(window), 315, 290);
  if (GdkPixbuf* icon = MakeAppIcon(48)) {
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, 315, 290);
  gtk_container_add(GTK_CONTAINER(window), fixed);

  GtkWidget* panel = gtk_drawing_area_new();
  gtk_widget_set_size_request(panel, kPanelWidth, kPanelHeight);
  g_signal_connect(panel, "draw", G_CALLBACK(DrawPanel), about);
  gtk_fixed_put(GTK_FIXED(fixed), panel, 8, 10);

  std::string text;
  // Joined with newlines between lines, none after the last.
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  GtkWidget* memo = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(memo), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(memo), FALSE);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(memo)), text.c_str(), -1);
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scroll, 228, 58);
  gtk_container_add(GTK_CONTAINER(scroll), memo);
  gtk_fixed_put(GTK_FIXED(fixed), scroll, 8, 226);

  GtkWidget* button = gtk_button_new_with_label("Close");
  gtk_widget_set_size_request(button, 66, 25);
  // The theme's padding would make the button taller than its place.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "button { min-height: 0; padding-top: 2px; padding-bottom: 2px; }", -1,
                                  nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context keeps its own reference to the provider.
  g_object_unref(css);
  gtk_fixed_put(GTK_FIXED(fixed), button, 243, 259);
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     static_cast<AboutWindow*>(data)->Close();
                   }), about);
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<AboutWindow*>(data)->Close();
                     // TRUE keeps GTK from destroying the window, so the record and its widgets
                     // stay valid for later calls.
                     return TRUE;
                   }), about);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(button);
}

}  // namespace quorvane::platform
