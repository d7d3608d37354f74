#pragma once
#include "platform/EventLog.h"
#include "platform/Services.h"
#include "platform/headless/HeadlessDialogs.h"

namespace quorvane::platform {

// Services for a run without a display: the GLib loop, dialogs answered from the
// queue and written to the log, the virtual window.
Services MakeHeadlessServices(AnswerQueue& answers, EventLog& log);

}  // namespace quorvane::platform
