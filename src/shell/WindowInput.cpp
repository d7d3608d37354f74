/*
 * Decides what the main window does with dropped files and input events without touching the
 * window. FilterInput checks, in order, the screen-saver exits, Escape, a right-button drag, a
 * left-button drag and the custom context menu, and returns at the first that applies; the drag
 * state it updates lives in the caller's DragState between events.
 */
#include "shell/WindowInput.h"

#include <cstdlib>

namespace quorvane::shell {

using platform::InputEvent;
using Action = FilterDecision::Action;

std::string DropListText(const std::vector<std::string>& names) {
  std::string list;
  // No names give an empty string.
  for (const std::string& name : names) list += "|" + name;
  return list;
}

std::vector<std::pair<std::string, std::string>> DropWrites(const commands::ShellState& state,
                                                            const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> writes;
  if (state.dropSingleOn) {
    // Each name overwrites the same variable in turn, so the last name is its final value.
    for (const std::string& name : names) writes.emplace_back(state.dropSingleVariable, name);
  }
  // The list needs a non-empty variable name; the single write does not check this.
  if (state.dropListOn && !state.dropListVariable.empty()) {
    writes.emplace_back(state.dropListVariable, DropListText(names));
  }
  return writes;
}

bool MovedBeyondScreenSaverLimit(commands::Point start, int x, int y) {
  // Strictly more than 5: from (100, 100), x 105 gives false and x 106 gives true.
  return std::abs(x - start.x) > 5 || std::abs(y - start.y) > 5;
}

namespace {

// One drag mode (one button): press starts, move drags, release ends.
bool DragStep(const InputEvent& e, int button, DragState& drag, commands::Point topLeft, FilterDecision& d) {
  if (e.kind == InputEvent::Kind::ButtonPress && e.button == button) {
    drag.dragging = true;
    // A press at (250, 130) with the window at (200, 100) gives offset (50, 30); motion to (300,
    // 200) then puts the corner at (250, 170).
    drag.grabOffset = {e.screenX - topLeft.x, e.screenY - topLeft.y};
    return true;
  }
  // Motion is not tied to a button: while dragging, any motion moves the window.
  if (e.kind == InputEvent::Kind::Motion && drag.dragging) {
    d.action = Action::MoveWindow;
    d.moveTo = {e.screenX - drag.grabOffset.x, e.screenY - drag.grabOffset.y};
    return true;
  }
  if (e.kind == InputEvent::Kind::ButtonRelease && e.button == button) {
    drag.dragging = false;
    return true;
  }
  return false;
}

}  // namespace

FilterDecision FilterInput(const InputEvent& e, commands::ShellState& state, DragState& drag, commands::Point topLeft,
                           bool contextMenuEnabled) {
  FilterDecision d;
  if (state.screenSaverMode) {
    // Escape is left out so it reaches the close-by-key step; a key without a character does not
    // end the run.
    if (state.keyPressExits && e.kind == InputEvent::Kind::KeyDown && e.character != 0 &&
        e.key != platform::kKeyEscape) {
      d.action = Action::Terminate;
      d.consumed = true;
      return d;
    }
    if (state.mouseMoveExits && e.kind == InputEvent::Kind::Motion &&
        MovedBeyondScreenSaverLimit(state.startCursor, e.screenX, e.screenY)) {
      d.action = Action::Terminate;
      d.consumed = true;
      return d;
    }
  }
  if (e.kind == InputEvent::Kind::KeyDown && e.key == platform::kKeyEscape) {
    state.closeByKey = true;
    d.action = Action::CloseByKey;
    d.consumed = true;
    return d;
  }
  // Both modes share one DragState and the right step runs first, so with both on, motion is
  // handled here.
  if (state.rightDrag && DragStep(e, platform::kRightButton, drag, topLeft, d)) {
    d.consumed = true;
    return d;
  }
  if (state.leftDrag && DragStep(e, platform::kLeftButton, drag, topLeft, d)) {
    d.consumed = true;
    return d;
  }
  if (state.customContextMenu && e.kind == InputEvent::Kind::ButtonPress &&
      e.button == platform::kRightButton) {
    // A right press is swallowed even when the menu is disabled; only the action depends on it.
    d.consumed = true;
    if (contextMenuEnabled) d.action = Action::ContextMenu;
  }
  return d;
}

}  // namespace quorvane::shell
