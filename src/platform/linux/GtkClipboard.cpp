/*
 * Adapts GTK's CLIPBOARD selection on the default display to the Clipboard interface, setting text
 * and reading it back as UTF-8 strings.
 */
#include "platform/linux/GtkClipboard.h"

#include <gtk/gtk.h>

namespace quorvane::platform {

namespace {

class GtkDesktopClipboard : public Clipboard {
 public:
  explicit GtkDesktopClipboard(GtkClipboard* clipboard) : clipboard_(clipboard) {}

  void SetText(std::string_view text) override {
    // The explicit length lets a string_view without a terminating NUL be passed.
    gtk_clipboard_set_text(clipboard_, text.data(), static_cast<gint>(text.size()));
    // A null target list marks every target as storable.
    gtk_clipboard_set_can_store(clipboard_, nullptr, 0);
  }

  std::optional<std::string> Text() override {
    // Blocks, running a nested main loop, until the owner answers; null when no text is offered.
    gchar* text = gtk_clipboard_wait_for_text(clipboard_);
    if (!text) return std::nullopt;
    std::string out(text);
    g_free(text);
    return out;
  }

 private:
  GtkClipboard* clipboard_;
};

}  // namespace

std::unique_ptr<Clipboard> MakeGtkClipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return nullptr;
  return std::make_unique<GtkDesktopClipboard>(clipboard);
}

}  // namespace quorvane::platform
