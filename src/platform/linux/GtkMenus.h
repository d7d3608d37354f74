// The menus on GTK: a GtkMenuBar above the movie area, a GtkMenu for the context
// menu, the tray icon's menu, GtkStatusbars below the movie area, the flat style
// as a style sheet, balloons as desktop notifications (org.freedesktop.
// Notifications on the session bus: the default action is the click, an expired
// or dismissed notification the time-out), the blink as the window's urgency
// hint, and the desktop's panels as its dock windows.
#pragma once
#include <memory>

#include "platform/MainWindow.h"
#include "platform/Menus.h"

namespace quorvane::platform {

// window must come from MakeGtkMainWindow and outlive the menus. Panels hidden
// by the menus are shown again when the menus go.
std::unique_ptr<Menus> MakeGtkMenus(MainWindow& window);

}  // namespace quorvane::platform
