/*
 * Turns the main window's events into session actions: showing posts delayed tasks, activation
 * runs the activation steps, resizing and painting place the movie, close requests and the tray
 * exit go to RequestClose, and the input filter acts on FilterInput's decision. It reaches the
 * window, loop and movie through the session and reads and updates its shared state.
 */
#include "shell/WindowBehaviour.h"

#include "bridge/Numbers.h"
#include "shell/Session.h"
#include "shell/WindowActivation.h"
#include "commands/window/WindowLayout.h"

namespace quorvane::shell {

namespace {

// The movie's background colour as the window shows it: the BGColor text, else
// the movie's own, else white.
uint32_t MovieBackground(const bridge::MovieProperties& p, std::optional<uint32_t> own) {
  // Text that does not convert falls back to the movie's own colour; only the low 24 bits count,
  // so 0xff336699 gives 0x336699.
  if (!p.bgColor.empty()) {
    try {
      return bridge::ColourFromText(p.bgColor) & 0xffffff;
    } catch (const std::exception&) {
    }
  }
  return own ? *own & 0xffffff : 0xffffff;
}

}  // namespace

WindowBehaviour* WindowBehaviour::Of(platform::MainWindow& window) {
  // Null when the window's events object is not a WindowBehaviour.
  return dynamic_cast<WindowBehaviour*>(window.Events());
}

void WindowBehaviour::Shown() {
  platform::MainWindow& window = *session_.platform().window;
  commands::ShellState& state = session_.state;
  window.SetMovieInputEnabled(!state.inputDisabled);
  auto [x, y] = window.PointerPosition();
  // The screen-saver movement rule measures from this pointer position.
  state.startCursor = {x, y};
  // Posted tasks hold only a weak pointer and do nothing once the behaviour is gone.
  std::weak_ptr<WindowBehaviour> self = weak_from_this();
  if (state.offscreenStart) {
    // The off-screen start: 100 ms after start the restore on activation is armed.
    session_.platform().loop->Post([self] {
      if (auto b = self.lock()) b->restoreArmed_ = true;
    }, 100);
  }
  // The focus click of a window without a border: bring it to the front once.
  session_.platform().loop->Post([self] {
    auto b = self.lock();
    if (!b || b->session_.Terminated()) return;
    platform::MainWindow& w = *b->session_.platform().window;
    if (w.Border() == platform::BorderStyle::None && !w.Destroyed()) w.Present();
  }, 1);
  Relayout();
}

void WindowBehaviour::Activated() {
  // Stops re-entry: the fade-in processes pending events, which can deliver another activation.
  if (activating_ || session_.Terminated()) return;
  activating_ = true;
  platform::MainWindow& window = *session_.platform().window;
  // Restoring first clears offscreenStart, so RunActivation does not shift the window again.
  if (restoreArmed_) RestoreOffscreen(session_.state, window, shift_);
  const auto& line = session_.CommandLine();
  // Leaves out the program path; an empty command line gives no arguments.
  std::vector<std::string> arguments(line.size() > 1 ? line.begin() + 1 : line.end(), line.end());
  ActivationHooks hooks;
  hooks.processPending = [this] { session_.platform().loop->ProcessPending(); };
  hooks.showAbout = showAbout;
  hooks.relayout = [this] { Relayout(); };
  RunActivation(session_.state, window, arguments, hooks, shift_);
  activating_ = false;
}

void WindowBehaviour::Resized() { Relayout(); }

void WindowBehaviour::PlaceMovie() {
  platform::MainWindow& window = *session_.platform().window;
  const commands::ShellState& state = session_.state;
  window.SetMoviePlacement(commands::MoviePlacement(state.noScale, window.ClientSize(), state.stageWidth,
                                          state.stageHeight));
  // Without an ownBackground callback the fallback is white.
  window.SetMovieBackground(
      MovieBackground(session_.movie().Properties(), ownBackground ? ownBackground() : std::nullopt));
}

// Places the movie without the Invalidate that Relayout adds.
void WindowBehaviour::BeforePaint() { PlaceMovie(); }

void WindowBehaviour::Relayout() {
  PlaceMovie();
  session_.platform().window->Invalidate();
}

void WindowBehaviour::ApplyMask() {
  platform::MainWindow& window = *session_.platform().window;
  // Decorations go off before the shape is set, and the shape is cleared before they return.
  if (mask.enabled) {
    window.SetDecorated(false);
    window.SetShape(commands::MaskRegion(mask.picture()));
  } else {
    window.SetShape(std::nullopt);
    window.SetDecorated(true);
  }
}

void WindowBehaviour::CloseRequested() { session_.RequestClose(); }

void WindowBehaviour::TrayExit() { session_.RequestClose(); }

bool WindowBehaviour::Filter(const platform::InputEvent& event) {
  // After termination every event is swallowed.
  if (session_.Terminated()) return true;
  platform::MainWindow& window = *session_.platform().window;
  const platform::WindowRect bounds = window.Bounds();
  // The window's current top-left lets a drag start work out its grab offset.
  FilterDecision d = FilterInput(event, session_.state, drag_, {bounds.left, bounds.top},
                                 window.contextMenu.enabled);
  switch (d.action) {
    case FilterDecision::Action::None:
      break;
    case FilterDecision::Action::Terminate:
      session_.Terminate(0);
      break;
    case FilterDecision::Action::CloseByKey:
      session_.RequestClose();
      break;
    case FilterDecision::Action::MoveWindow: {
      platform::WindowRect r = window.Bounds();
      r.left = d.moveTo.x;
      r.top = d.moveTo.y;
      window.SetBounds(r);
      break;
    }
    case FilterDecision::Action::ContextMenu:
      // The popup runs only when the window provides one.
      if (window.contextMenu.popup) window.contextMenu.popup(event.screenX, event.screenY);
      break;
  }
  return d.consumed;
}

void WindowBehaviour::FilesDropped(const std::vector<std::string>& names) {
  for (const auto& [variable, value] : DropWrites(session_.state, names)) {
    session_.movie().SetVariable(variable, value);
  }
}

void WindowBehaviour::MessageReceived(int32_t message, int32_t wParam, int32_t lParam) {
  bridge::MovieHost& movie = session_.movie();
  // The three values are written as decimal text.
  movie.SetVariable("qvn_msg", std::to_string(message));
  movie.SetVariable("qvn_wparam", std::to_string(wParam));
  movie.SetVariable("qvn_lparam", std::to_string(lParam));
}

}  // namespace quorvane::shell
