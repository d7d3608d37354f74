#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/MainWindow.h"
#include "commands/ShellState.h"

namespace quorvane::shell {

// How far the off-screen start (option line 4 "MIN") moves the window left.
inline constexpr int kOffscreenShift = 3000;

// Whether the off-screen shift is in effect: the window is never shifted twice, so
// one restore always brings it back (activations can come in quick succession).
struct OffscreenShift {
  bool applied = false;
};

struct ActivationHooks {
  std::function<void()> processPending;  // let the application process pending events
  std::function<void()> showAbout;       // "/c" among the arguments
  std::function<void()> relayout;        // movie placement and repaint
};

// The main window's activation, in order: maximise once, the custom position,
// the off-screen shift, "/c" among the arguments (hide, About window), relayout,
// the fade-in (once), the final alpha. arguments: the command-line arguments
// after the program path.
void RunActivation(commands::ShellState& state, platform::MainWindow& window,
                   const std::vector<std::string>& arguments, const ActivationHooks& hooks,
                   OffscreenShift& shift);

// The application activation handler armed after an off-screen start: moves the
// window back (3000 pixels right, when it was shifted) and clears offscreenStart.
// True when offscreenStart was set.
bool RestoreOffscreen(commands::ShellState& state, platform::MainWindow& window, OffscreenShift& shift);

// The alpha level as the window takes it: 0 to 255.
int WindowAlpha(int alphaLevel);

}  // namespace quorvane::shell
