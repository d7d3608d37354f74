#pragma once
#include <memory>

#include "platform/Clipboard.h"

namespace quorvane::platform {

// The desktop clipboard through GTK (needs GTK initialised on a display); nullptr
// without a display. The text is offered to a clipboard manager so that it outlives
// the process where the desktop has one.
std::unique_ptr<Clipboard> MakeGtkClipboard();

}  // namespace quorvane::platform
