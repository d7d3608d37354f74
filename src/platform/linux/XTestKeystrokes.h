#pragma once
#include <memory>

#include "platform/Keystrokes.h"

namespace quorvane::platform {

// Keystrokes through the X server's XTest extension, to the window with the focus.
// Uses GDK's X connection when GDK runs on X11, else its own. nullptr when there is
// no X display or the server lacks XTest.
std::unique_ptr<Keystrokes> MakeXTestKeystrokes();

}  // namespace quorvane::platform
