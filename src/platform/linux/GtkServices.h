#pragma once
#include <optional>

#include "platform/EventLog.h"
#include "platform/Services.h"
#include "platform/headless/HeadlessDialogs.h"

namespace quorvane::platform {

// Opens GTK on the display named by DISPLAY; false when there is none (or it
// cannot be opened). Safe to call more than once.
bool InitGtk();

// The services of a run with a display: the GTK main window, GTK dialogs (or, with
// gtkDialogs false, dialogs answered from the queue), X11 screenshots, XTest
// keystrokes and the desktop clipboard; everything else as without a display.
// nullopt when GTK cannot open the display.
std::optional<Services> MakeGtkServices(AnswerQueue& answers, EventLog& log, bool gtkDialogs = true);

}  // namespace quorvane::platform
