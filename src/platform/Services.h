#pragma once
#include <memory>

#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/MainWindow.h"
#include "platform/NetDesktop.h"
#include "platform/Menus.h"
#include "platform/ScreenCapture.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/Power.h"
#include "platform/TipsDialog.h"
#include "platform/Keystrokes.h"
#include "platform/RegistryStore.h"

namespace quorvane::platform {

// The operating-system services of one run. A run with a display gets the GTK
// versions; whatever a run does not provide is filled with the headless version.
struct Services {
  std::unique_ptr<EventLoop> loop;
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<ScreenCapture> capture;
  std::unique_ptr<Keystrokes> keystrokes;
  std::unique_ptr<Clipboard> clipboard;
  std::unique_ptr<RegistryStore> registry;
  std::unique_ptr<NetDesktop> netDesktop;
  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<SessionPower> power;
  std::unique_ptr<TipsDialog> tips;
  // After the window: the menus belong to it and go first.
  std::unique_ptr<Menus> menus;
};

}  // namespace quorvane::platform
