#pragma once
#include <memory>

#include "platform/Dialogs.h"
#include "platform/EventLog.h"

namespace quorvane::platform {

// Message boxes as modal GTK message dialogs with the buttons asked for. Each
// dialog is also written to the event log, as a run without a display writes it.
std::unique_ptr<Dialogs> MakeGtkDialogs(EventLog& log);

}  // namespace quorvane::platform
