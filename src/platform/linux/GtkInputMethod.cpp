/*
 * Wraps a GTK multi-context input method: Follow hands it the client window and caret and gives it
 * focus, LetGo takes focus away, and Filter offers key events to it. Its commit and preedit
 * signals become Text and Composing events, collected into Filter's vector while a key is being
 * filtered and sent to the deliver callback otherwise. Detach must run before the client window
 * goes; the destructor calls it, so no signal reaches a destroyed object.
 */
#include "platform/linux/GtkInputMethod.h"

#include <gtk/gtk.h>

namespace quorvane::platform {

namespace {

// UTF-16 units in the first `chars` characters of UTF-8 text.
int Utf16Units(const char* text, int chars) {
  // Characters above U+FFFF count two: an "a" followed by U+1F600, with chars 2, gives 3. Stops
  // early at the end of the text.
  int units = 0;
  const char* p = text;
  for (int i = 0; i < chars && *p; ++i, p = g_utf8_next_char(p)) units += g_utf8_get_char(p) > 0xffff ? 2 : 1;
  return units;
}

}  // namespace

GtkInputMethod::GtkInputMethod(std::function<void(const InputEvent&)> deliver)
    : context_(gtk_im_multicontext_new()), deliver_(std::move(deliver)) {
  g_signal_connect(context_, "commit", G_CALLBACK(OnCommit), this);
  g_signal_connect(context_, "preedit-changed", G_CALLBACK(OnPreeditChanged), this);
}

GtkInputMethod::~GtkInputMethod() {
  Detach();
  g_object_unref(context_);
}

void GtkInputMethod::Detach() {
  // Disconnecting by data removes both handlers connected in the constructor.
  g_signal_handlers_disconnect_by_data(context_, this);
  if (focused_) gtk_im_context_focus_out(context_);
  focused_ = false;
  if (client_) gtk_im_context_set_client_window(context_, nullptr);
  client_ = nullptr;
}

void GtkInputMethod::Follow(GdkWindow* client, std::optional<WindowRect> caret) {
  if (!client || !caret) {
    LetGo(true);
    return;
  }
  // Moving to another window first lets the old one go, ending its composition.
  if (client != client_) {
    LetGo(true);
    gtk_im_context_set_client_window(context_, client);
    client_ = client;
  }
  if (!focused_) {
    gtk_im_context_focus_in(context_);
    focused_ = true;
    // Forgetting the caret forces its position to be sent after each focus-in.
    caret_.reset();
  }
  if (caret != caret_) {
    caret_ = caret;
    GdkRectangle area{caret->left, caret->top, caret->width, caret->height};
    gtk_im_context_set_cursor_location(context_, &area);
  }
}

void GtkInputMethod::WindowLostKeyboard() { LetGo(false); }

void GtkInputMethod::LetGo(bool endComposition) {
  if (!focused_) return;
  focused_ = false;
  // The field lost the keyboard: the method starts afresh at the next one.
  if (endComposition) gtk_im_context_reset(context_);
  gtk_im_context_focus_out(context_);
}

bool GtkInputMethod::Filter(GdkEventKey* event, std::vector<InputEvent>& typed) {
  if (!focused_) return false;
  // held_ routes commits and preedit changes raised inside filter_keypress into typed; it is
  // cleared before returning.
  held_ = &typed;
  const bool taken = gtk_im_context_filter_keypress(context_, event);
  held_ = nullptr;
  return taken;
}

void GtkInputMethod::Emit(InputEvent event) {
  if (held_) held_->push_back(std::move(event));
  else if (deliver_) deliver_(event);
}

void GtkInputMethod::OnCommit(GtkIMContext*, const char* text, void* data) {
  InputEvent event;
  event.kind = InputEvent::Kind::Text;
  event.text = text ? text : "";
  static_cast<GtkInputMethod*>(data)->Emit(std::move(event));
}

void GtkInputMethod::OnPreeditChanged(GtkIMContext* context, void* data) {
  gchar* text = nullptr;
  gint cursor = 0;
  gtk_im_context_get_preedit_string(context, &text, nullptr, &cursor);
  InputEvent event;
  event.kind = InputEvent::Kind::Composing;
  event.text = text ? text : "";
  // GTK's cursor counts characters; the event gives it in UTF-16 units, or -1 when there is no
  // text.
  event.cursor = text ? Utf16Units(text, cursor) : -1;
  g_free(text);
  static_cast<GtkInputMethod*>(data)->Emit(std::move(event));
}

}  // namespace quorvane::platform
