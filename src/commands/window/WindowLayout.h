#pragma once
#include <optional>
#include <utility>
#include <vector>

#include "platform/MainWindow.h"

namespace quorvane::commands {

// Where the movie sits in the client area. Without noScale it fills the client
// area (nullopt). With noScale it keeps the stage size and is centred; the offsets
// are halves truncated toward zero, negative when the client area is smaller.
std::optional<platform::WindowRect> MoviePlacement(bool noScale, platform::WindowSize client,
                                                   int stageWidth, int stageHeight);

// The window moved, keeping its size, so that it lies on the monitor: an edge
// beyond the monitor's right (bottom) edge is pulled back, then an edge left of
// (above) the monitor is pushed to its left (top) edge.
platform::WindowRect MoveOntoMonitor(platform::WindowRect window, const platform::WindowRect& monitor);

// A shake: each round moves the window 2 pixels right and down, then 2 left and
// up of where it started, 10 ms apart; it ends where it started.
inline constexpr int kShakeOffset = 2;
inline constexpr int kShakePauseMs = 10;

}  // namespace quorvane::commands
