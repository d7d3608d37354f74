#pragma once
#include <optional>
#include <utility>
#include <vector>

#include "platform/MainWindow.h"

namespace quorvane::shell {

// Where the movie sits in the client area. Without noScale it fills the client
// area (nullopt). With noScale it keeps the stage size and is centred; the offsets
// are halves truncated toward zero, negative when the client area is smaller.
std::optional<platform::WindowRect> MoviePlacement(bool noScale, platform::WindowSize client,
                                                   int stageWidth, int stageHeight);

// The window moved, keeping its size, so that it lies on the monitor: an edge
// beyond the monitor's right (bottom) edge is pulled back, then an edge left of
// (above) the monitor is pushed to its left (top) edge.
platform::WindowRect MoveOntoMonitor(platform::WindowRect window, const platform::WindowRect& monitor);

// The positions of a shake of count rounds from (left, top): +2/+2 then -2/-2 for
// each round, then the start position (also for a count below 1).
std::vector<std::pair<int, int>> ShakePositions(int left, int top, int count);

}  // namespace quorvane::shell
