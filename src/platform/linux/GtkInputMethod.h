// The desktop's input method (GTK's multi-context: IBus, dead keys and compose
// sequences of the simple context, ...) for the main window's movie. It is on
// while a text field of the movie has the keyboard and opens its candidates at
// the field's caret; key events pass it before the movie sees them.
//
//   GtkInputMethod im([&](const InputEvent& typed) { view->Input(typed, 0, 0); });
//   im.Follow(gdk_window, view->TextCaret());      // after input and paints
//   std::vector<InputEvent> typed;
//   if (im.Filter(&event->key, typed)) { /* the key, then `typed` */ }
//   im.WindowLostKeyboard();  // the window lost the keyboard
#pragma once
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/MainWindow.h"

typedef struct _GdkWindow GdkWindow;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _GtkIMContext GtkIMContext;

namespace quorvane::platform {

class GtkInputMethod {
 public:
  // deliver receives Text and Composing events the input method produces
  // outside Filter (asynchronous methods commit later).
  explicit GtkInputMethod(std::function<void(const InputEvent&)> deliver);
  ~GtkInputMethod();
  GtkInputMethod(const GtkInputMethod&) = delete;
  GtkInputMethod& operator=(const GtkInputMethod&) = delete;

  // The field with the keyboard: its caret in the client window's pixels, or
  // nullopt for none (the method lets go, its composition ends).
  void Follow(GdkWindow* client, std::optional<WindowRect> caret);
  // The window lost the keyboard: the method lets go, a composition stays.
  void WindowLostKeyboard();
  // Lets go of the client window for good (before it is destroyed); nothing
  // is delivered after.
  void Detach();
  // Offers a key press or release; true when the method took it. Text it
  // commits or composes meanwhile is appended to typed, for after the key.
  bool Filter(GdkEventKey* event, std::vector<InputEvent>& typed);

 private:
  static void OnCommit(GtkIMContext* context, const char* text, void* self);
  static void OnPreeditChanged(GtkIMContext* context, void* self);
  void Emit(InputEvent event);
  void LetGo(bool endComposition);

  GtkIMContext* context_ = nullptr;
  std::function<void(const InputEvent&)> deliver_;
  GdkWindow* client_ = nullptr;
  std::optional<WindowRect> caret_;
  bool focused_ = false;
  std::vector<InputEvent>* held_ = nullptr;  // while Filter runs
};

}  // namespace quorvane::platform
