// The main window's input as GDK delivers it, turned into our InputEvent: key
// presses and releases with Shift, Control and Alt, button presses and releases,
// pointer motion and the loss of the keyboard focus. Other events (scrolling,
// crossing, double clicks, ...) are not the window's input and give nothing.
//
//   std::optional<InputEvent> in = InputFromGdkEvent(*event, [] { return PointerNow(); });
//   if (in) events->Filter(*in);
//
// It reads the event's fields only, so it needs no display.
#pragma once
#include <functional>
#include <optional>
#include <utility>

#include "platform/MainWindow.h"

typedef union _GdkEvent GdkEvent;

namespace quorvane::platform {

// The pointer's screen position, asked for only by events that carry none (keys).
using PointerSource = std::function<std::pair<int, int>()>;

std::optional<InputEvent> InputFromGdkEvent(const GdkEvent& event, const PointerSource& pointer);

}  // namespace quorvane::platform
