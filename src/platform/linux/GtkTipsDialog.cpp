/*
 * Shows a modal "Tips and Tricks" dialog starting at tips[first], where Next Tip steps through the
 * tips with wrap-around until any other response closes it. The dialog is built and destroyed
 * inside each Show call, which returns the "Show Tips on startup" check box's final state.
 */
#include "platform/linux/GtkTipsDialog.h"

#include <gtk/gtk.h>

namespace quorvane::platform {

namespace {

// Positive, so it cannot collide with GTK's predefined responses, which are negative.
enum Response { kNext = 1 };

class GtkTipsDialog : public TipsDialog {
 public:
  bool Show(const std::vector<std::string>& tips, size_t first, bool showOnStartup) override {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Tips and Tricks");
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 420, 220);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(area), 12);
    gtk_box_set_spacing(GTK_BOX(area), 8);
    GtkWidget* heading = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(heading), "<b>Did you know...</b>");
    gtk_widget_set_halign(heading, GTK_ALIGN_START);
    // tips must not be empty and first must be a valid index.
    GtkWidget* tip = gtk_label_new(tips[first].c_str());
    gtk_label_set_line_wrap(GTK_LABEL(tip), TRUE);
    gtk_widget_set_halign(tip, GTK_ALIGN_START);
    gtk_widget_set_valign(tip, GTK_ALIGN_START);
    gtk_widget_set_vexpand(tip, TRUE);
    GtkWidget* check = gtk_check_button_new_with_mnemonic("_Show Tips on startup");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), showOnStartup);
    gtk_box_pack_start(GTK_BOX(area), heading, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(area), tip, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(area), check, FALSE, FALSE, 0);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Next Tip", kNext);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Close", GTK_RESPONSE_CLOSE);
    gtk_widget_show_all(dialog);
    size_t current = first;
    // Close, Escape or closing the window gives another response and ends the loop.
    while (gtk_dialog_run(GTK_DIALOG(dialog)) == kNext) {
      // Wraps around: with 3 tips, Next from index 2 shows index 0.
      current = (current + 1) % tips.size();
      gtk_label_set_text(GTK_LABEL(tip), tips[current].c_str());
    }
    // Read before the dialog is destroyed along with the check box.
    bool checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    gtk_widget_destroy(dialog);
    return checked;
  }
};

}  // namespace

std::unique_ptr<TipsDialog> MakeGtkTipsDialog() { return std::make_unique<GtkTipsDialog>(); }

}  // namespace quorvane::platform
