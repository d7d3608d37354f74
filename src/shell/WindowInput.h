#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/MainWindow.h"
#include "commands/ShellState.h"

namespace quorvane::shell {

// The list text of dropped files: "|" before every name ("|a|b").
std::string DropListText(const std::vector<std::string>& names);

// The variable writes a drop makes, in order: each name to dropSingleVariable
// while dropSingleOn, then the list text to dropListVariable while dropListOn.
std::vector<std::pair<std::string, std::string>> DropWrites(const commands::ShellState& state,
                                                            const std::vector<std::string>& names);

// The screen-saver rule: a pointer position more than 5 pixels away from the
// start position, horizontally or vertically.
bool MovedBeyondScreenSaverLimit(commands::Point start, int x, int y);

// Window dragging, shared by both buttons: the pointer's offset from the window's
// top-left corner while a drag is on.
struct DragState {
  bool dragging = false;
  commands::Point grabOffset;
};

struct FilterDecision {
  enum class Action {
    None,
    Terminate,    // the screen-saver exits: end the application at once
    CloseByKey,   // Escape: closeByKey is set, the window is asked to close
    MoveWindow,   // dragging: the window's top-left corner goes to moveTo
    ContextMenu,  // the movie's own context menu pops up at the pointer
  };
  bool consumed = false;
  Action action = Action::None;
  commands::Point moveTo;
};

// The application's message filter for one input event: screen-saver exits,
// Escape, window dragging with the right and the left button, the custom context
// menu. Updates the drag state and closeByKey; windowTopLeft is the window's
// position when the event is filtered.
FilterDecision FilterInput(const platform::InputEvent& event, commands::ShellState& state, DragState& drag,
                           commands::Point windowTopLeft, bool contextMenuEnabled);

}  // namespace quorvane::shell
