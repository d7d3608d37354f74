#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/ProjectorOptions.h"
#include "commands/ShellState.h"
#include "commands/window/WindowMask.h"

namespace quorvane::commands {

// What commands may ask of the running session (the shell implements it). It is
// all a command sees of the projector around it; the window, dialogs and the rest
// of the desktop come through platform::Services.
//
//   void Exit(Context& c, Args&) { c.state.exitCommandIssued = true; c.session.RequestClose(); }
class SessionControl {
 public:
  virtual ~SessionControl() = default;

  // The application title (option line 2 at set-up): the caption of message boxes.
  virtual const std::string& Title() const = 0;
  // Asks the main window to close, through the close decision (close keys, exit
  // handler label, fade-out).
  virtual void RequestClose() = 0;
  // Ends the run at once with this exit code.
  virtual void Terminate(int code) = 0;
  // [0] the program's path, then the arguments.
  virtual const std::vector<std::string>& CommandLine() const = 0;
  // A payload resource by name (any letter case), or nullopt.
  virtual std::optional<std::span<const uint8_t>> Resource(std::string_view name) const = 0;
  // The option list, read afresh.
  virtual ProjectorOptions Options() const = 0;

  // The movie laid out in the client area again (filling it, or centred at the
  // stage size), and a repaint.
  virtual void RelayoutMovie() = 0;
  // The shaped window's mask picture and switch; ApplyMask gives the window the
  // shape the mask describes while the switch is on.
  virtual WindowMask& Mask() = 0;
  virtual void ApplyMask() = 0;
};

}  // namespace quorvane::commands
