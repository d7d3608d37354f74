#pragma once
#include <memory>

#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/MainWindow.h"

namespace quorvane::platform {

// The operating-system services of one run. A run with a display gets the GTK
// versions; whatever a run does not provide is filled with the headless version.
struct Services {
  std::unique_ptr<EventLoop> loop;
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<MainWindow> window;
};

}  // namespace quorvane::platform
