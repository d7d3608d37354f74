// The X11 desktop: the window manager's client list (EWMH, or the root window's
// children without one), _NET_ACTIVE_WINDOW and _NET_CLOSE_WINDOW (WM_DELETE_WINDOW
// where a window takes it), the projectors' own ClientMessage "_QUORVANE_MESSAGE",
// the pointer through XQueryPointer/XWarpPointer and XTest buttons, and display
// modes through XRandR. Uses GDK's X connection. nullptr without an X display.
#pragma once
#include <memory>

#include "platform/Desktop.h"

namespace quorvane::platform {

std::unique_ptr<Desktop> MakeX11Desktop();

// The type of the ClientMessage one projector sends another with "sendmessage":
// data.l[0] the message number, l[1] wParam, l[2] lParam.
inline constexpr const char* kProjectorMessageAtom = "_QUORVANE_MESSAGE";

}  // namespace quorvane::platform
