#include "platform/linux/GtkDialogs.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvane::platform {

namespace {

GtkMessageType MessageType(DialogKind kind) {
  switch (kind) {
    case DialogKind::Information: return GTK_MESSAGE_INFO;
    case DialogKind::Warning: return GTK_MESSAGE_WARNING;
    case DialogKind::Error: return GTK_MESSAGE_ERROR;
    case DialogKind::Confirmation: return GTK_MESSAGE_QUESTION;
    case DialogKind::Message: break;
  }
  return GTK_MESSAGE_OTHER;
}

std::vector<std::pair<const char*, Answer>> ButtonList(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return {{"_OK", Answer::Ok}};
    case Buttons::OkCancel: return {{"_OK", Answer::Ok}, {"_Cancel", Answer::Cancel}};
    case Buttons::YesNo: return {{"_Yes", Answer::Yes}, {"_No", Answer::No}};
    case Buttons::YesNoCancel: return {{"_Yes", Answer::Yes}, {"_No", Answer::No}, {"_Cancel", Answer::Cancel}};
    case Buttons::AbortRetryIgnore:
      return {{"_Abort", Answer::Abort}, {"_Retry", Answer::Retry}, {"_Ignore", Answer::Ignore}};
    case Buttons::RetryCancel: return {{"_Retry", Answer::Retry}, {"_Cancel", Answer::Cancel}};
  }
  return {{"_OK", Answer::Ok}};
}

// Runs a modal message dialog; the answer of the button pressed, or `closed` when
// the dialog is closed without one.
Answer Run(GtkMessageType type, std::string_view caption, std::string_view text,
           const std::vector<std::pair<const char*, Answer>>& buttons, Answer closed) {
  const std::string message(text);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  for (size_t i = 0; i < buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].first, static_cast<int>(i));
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (response >= 0 && static_cast<size_t>(response) < buttons.size()) {
    return buttons[static_cast<size_t>(response)].second;
  }
  return closed;
}

class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(EventLog& log) : log_(log) {}

  Answer MessageBox(DialogKind kind, std::string_view caption, std::string_view text,
                    Buttons buttons) override {
    log_.Dialog(DialogKindName(kind), text);
    Answer closed = buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    if (buttons == Buttons::YesNo) closed = Answer::No;
    if (buttons == Buttons::AbortRetryIgnore) closed = Answer::Ignore;
    return Run(MessageType(kind), caption, text, ButtonList(buttons), closed);
  }

  bool ErrorAbortIgnore(std::string_view text) override {
    log_.Error(text);
    return Run(GTK_MESSAGE_ERROR, "Error", text, {{"_Abort", Answer::Abort}, {"_Ignore", Answer::Ignore}},
               Answer::Ignore) == Answer::Abort;
  }

 private:
  EventLog& log_;
};

}  // namespace

std::unique_ptr<Dialogs> MakeGtkDialogs(EventLog& log) { return std::make_unique<GtkDialogs>(log); }

}  // namespace quorvane::platform
