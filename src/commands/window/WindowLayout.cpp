/*
 * Window geometry arithmetic with no window calls: one function centres the stage in the client
 * area, the other slides a rectangle onto a monitor.
 */
#include "commands/window/WindowLayout.h"

namespace quorvane::commands {

std::optional<platform::WindowRect> MoviePlacement(bool noScale, platform::WindowSize client,
                                                   int stageWidth, int stageHeight) {
  if (!noScale) return std::nullopt;
  // Client 800x600 with stage 640x480 gives {80, 60, 640, 480}; with a 600-pixel-wide client the
  // left is -20.
  return platform::WindowRect{(client.width - stageWidth) / 2, (client.height - stageHeight) / 2,
                              stageWidth, stageHeight};
}

platform::WindowRect MoveOntoMonitor(platform::WindowRect w, const platform::WindowRect& m) {
  // A window wider than the monitor is pulled left by the first test, then pushed back by the
  // second, so it ends aligned with the monitor's left edge and overhangs on the right.
  if (w.left + w.width > m.left + m.width) w.left = m.left + m.width - w.width;
  if (w.left < m.left) w.left = m.left;
  if (w.top + w.height > m.top + m.height) w.top = m.top + m.height - w.height;
  if (w.top < m.top) w.top = m.top;
  return w;
}

}  // namespace quorvane::commands
