/*
 * Carries out the main window's activation steps and the later undoing of the off-screen start;
 * OffscreenShift records whether the window sits shifted, so it is moved and moved back at most
 * once each.
 */
#include "shell/WindowActivation.h"

#include <algorithm>

#include "shell/CloseDecision.h"

namespace quorvane::shell {

// For example 300 gives 255 and -5 gives 0.
int WindowAlpha(int alphaLevel) { return std::clamp(alphaLevel, 0, 255); }

void RunActivation(commands::ShellState& state, platform::MainWindow& window,
                   const std::vector<std::string>& arguments, const ActivationHooks& hooks,
                   OffscreenShift& shift) {
  if (state.maximizeOnActivate) {
    window.Maximize();
    state.maximizeOnActivate = false;
  }
  // Moving to the custom position clears the shift, so an off-screen start then shifts from the
  // new position.
  if (state.customPosition) {
    platform::WindowRect r = window.Bounds();
    r.top = state.customTop;
    r.left = state.customLeft;
    window.SetBounds(r);
    shift.applied = false;
  }
  if (state.offscreenStart && !shift.applied) {
    platform::WindowRect r = window.Bounds();
    r.left -= kOffscreenShift;
    window.SetBounds(r);
    shift.applied = true;
  }
  for (const std::string& argument : arguments) {
    std::string lower = argument;
    for (char& c : lower) {
      // ASCII-only lowering, so "/C" matches too; only the first match acts.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "/c") {
      window.Hide();
      if (hooks.showAbout) hooks.showAbout();
      break;
    }
  }
  if (hooks.relayout) hooks.relayout();
  // Runs while fadeDone is unset and the level is above 1; a window destroyed during pending
  // events ends the activation before the final alpha.
  if (state.transparencyOn && !state.fadeDone && state.fadeIn && state.alphaLevel > 1) {
    for (int alpha : FadeInSequence(state.alphaLevel, state.fadeInStep)) {
      if (hooks.processPending) hooks.processPending();
      if (window.Destroyed()) return;
      window.SetAlpha(alpha);
      state.fadeDone = true;
    }
  }
  if (state.transparencyOn) {
    window.SetAlpha(WindowAlpha(state.alphaLevel));
    window.SetAlphaBlending(true);
  }
}

bool RestoreOffscreen(commands::ShellState& state, platform::MainWindow& window, OffscreenShift& shift) {
  // Returns false without acting unless an off-screen start is pending; otherwise it clears it
  // even when no shift was applied.
  if (!state.offscreenStart) return false;
  if (shift.applied) {
    platform::WindowRect r = window.Bounds();
    r.left += kOffscreenShift;
    window.SetBounds(r);
    shift.applied = false;
  }
  state.offscreenStart = false;
  return true;
}

}  // namespace quorvane::shell
