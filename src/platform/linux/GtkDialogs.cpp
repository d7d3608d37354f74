/*
 * Implements the Dialogs interface with modal GTK dialogs: message boxes whose buttons are
 * numbered in order, and file and folder choosers filtered by caseless masks. Each method first
 * writes the dialog to the event log, then builds the widget, runs it with gtk_dialog_run in its
 * own main loop, and destroys it before returning. Button responses are list indices, so the
 * pressed button's answer is found by position and any other response falls back to a per-call
 * closed answer.
 */
#include "platform/linux/GtkDialogs.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::platform {

namespace {

// Message, and any value not listed, shows no icon type (GTK_MESSAGE_OTHER).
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

// Labels carry GTK mnemonics (the underscore marks the access key); an unlisted value gives a lone
// OK.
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
  // The "%s" format keeps a percent sign in the text from being read as a conversion.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  for (size_t i = 0; i < buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].first, static_cast<int>(i));
  }
  // Response 0 is the first button, so Enter presses it.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Negative responses, such as closing the window, fall outside the list and give closed.
  if (response >= 0 && static_cast<size_t>(response) < buttons.size()) {
    return buttons[static_cast<size_t>(response)].second;
  }
  return closed;
}

// A mask matched without regard to letter case, as file names are matched on the
// system the movies come from: "*.txt" becomes "*.[tT][xX][tT]".
std::string CaselessMask(const std::string& mask) {
  std::string out;
  for (char ch : mask) {
    const unsigned char u = static_cast<unsigned char>(ch);
    // Only ASCII letters are doubled; other bytes, including UTF-8 sequences, pass through
    // unchanged.
    if (g_ascii_isalpha(u)) {
      out += '[';
      out += static_cast<char>(g_ascii_tolower(u));
      out += static_cast<char>(g_ascii_toupper(u));
      out += ']';
    } else {
      out += ch;
    }
  }
  return out;
}

// Runs a file chooser; the chosen file or folder, nullopt when cancelled.
std::optional<std::string> RunChooser(GtkWidget* dialog) {
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // An accepted chooser can still give no local file name; the result is then nullopt as for
    // cancel.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(EventLog& log) : log_(log) {}

  Answer MessageBox(DialogKind kind, std::string_view caption, std::string_view text,
                    Buttons buttons) override {
    log_.Dialog(DialogKindName(kind), text);
    // Closing answers the least committing choice: Ok for Ok, No for YesNo, Ignore for
    // AbortRetryIgnore and Cancel for OkCancel, YesNoCancel and RetryCancel.
    Answer closed = buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    if (buttons == Buttons::YesNo) closed = Answer::No;
    if (buttons == Buttons::AbortRetryIgnore) closed = Answer::Ignore;
    return Run(MessageType(kind), caption, text, ButtonList(buttons), closed);
  }

  bool ErrorAbortIgnore(std::string_view text) override {
    log_.Error(text);
    // True only for Abort; Ignore or closing the dialog gives false.
    return Run(GTK_MESSAGE_ERROR, "Error", text, {{"_Abort", Answer::Abort}, {"_Ignore", Answer::Ignore}},
               Answer::Ignore) == Answer::Abort;
  }

  std::optional<std::string> OpenFile() override {
    // Reads the settings the caller left in openDialog; an empty title or button caption falls
    // back to Open and _Open.
    const FileDialogSettings& s = openDialog;
    log_.Dialog("file", DescribeFileDialog(s));
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        s.title.empty() ? "Open" : s.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, s.openCaption.empty() ? "_Open" : s.openCaption.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (!s.initialFolder.empty()) gtk_file_chooser_set_current_folder(chooser, s.initialFolder.c_str());
    // Each parsed filter becomes one named GTK filter; the chooser takes ownership of it.
    for (const FileFilter& f : ParseFileFilter(s.filter)) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.description.c_str());
      for (const std::string& mask : f.masks) gtk_file_filter_add_pattern(filter, CaselessMask(mask).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    // The extra widget sits in front of the file-type list.
    if (!s.filterCaption.empty()) gtk_file_chooser_set_extra_widget(chooser, gtk_label_new(s.filterCaption.c_str()));
    std::optional<std::string> chosen = RunChooser(dialog);
    // The default extension is applied to the chosen path only, never on cancel.
    if (chosen) *chosen = WithDefaultExtension(*chosen, s.defaultExtension);
    return chosen;
  }

  std::optional<std::string> ChooseFolder() override {
    log_.Dialog("folder", folder);
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Browse for Folder", nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT, nullptr);
    // Setting the file name selects that folder inside its parent rather than opening it.
    if (!folder.empty()) gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), folder.c_str());
    return RunChooser(dialog);
  }

  std::vector<std::string> ChooseFiles(const FileChoice& c) override {
    log_.Dialog("files", DescribeFileChoice(c));
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        c.save ? "Save" : "Open", nullptr, c.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Cancel", GTK_RESPONSE_CANCEL, c.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, c.many ? TRUE : FALSE);
    if (c.save) {
      // GTK asks before an existing file is replaced, so the caller gets only confirmed names.
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!c.defaultName.empty()) gtk_file_chooser_set_current_name(chooser, c.defaultName.c_str());
    }
    for (const FileFilter& f : c.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.description.c_str());
      for (const std::string& mask : f.masks) gtk_file_filter_add_pattern(filter, CaselessMask(mask).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    std::vector<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      // Each name is a string of its own, freed after copying, then the list itself; cancel leaves
      // the vector empty.
      for (GSList* n = names; n; n = n->next) {
        chosen.emplace_back(static_cast<const char*>(n->data));
        g_free(n->data);
      }
      g_slist_free(names);
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }

 private:
  EventLog& log_;
};

}  // namespace

// The log is held by reference, so it must outlive the returned dialogs.
std::unique_ptr<Dialogs> MakeGtkDialogs(EventLog& log) { return std::make_unique<GtkDialogs>(log); }

}  // namespace quorvane::platform
