#pragma once
#include <memory>
#include <string>

#include "platform/MainWindow.h"

typedef struct _GtkWidget GtkWidget;

namespace quorvane::platform {

// Creates the main window on the GTK display (GTK must be initialised). Nothing
// is shown until Show(). Sizes are of the outer window: the window manager's frame
// (_NET_FRAME_EXTENTS) is added to the client area once it is known.
std::unique_ptr<MainWindow> MakeGtkMainWindow();

// Hands a text/uri-list drop to the window as GTK's drag-and-drop does (for
// drops that come from elsewhere than an XDND drag). False when the window does
// not accept drops. window must come from MakeGtkMainWindow.
bool DeliverUriList(MainWindow& window, const std::string& uriList);

// The X window id of the main window's toplevel, 0 before it is shown.
unsigned long X11WindowId(const MainWindow& window);

class GtkTrayIcon;

// The parts of the GTK main window that the menus fill: the toplevel, the box
// above the movie area (the menu bar) and the one below it (status bars). What
// the two boxes show while visible is outside the client area: the client area
// is the movie area. window must come from MakeGtkMainWindow.
struct GtkWindowParts {
  GtkWidget* toplevel = nullptr;
  GtkWidget* top = nullptr;
  GtkWidget* bottom = nullptr;
};
GtkWindowParts PartsOf(MainWindow& window);

// The window's tray icon, made (hidden) when it has none yet.
GtkTrayIcon& TrayIconOf(MainWindow& window);

}  // namespace quorvane::platform
