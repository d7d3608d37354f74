/*
 * Builds the Services for a run with a display, starting from the headless set and replacing parts
 * with GTK and X11 ones. InitGtk opens GTK at most once per process and caches the outcome in a
 * static state; MakeGtkServices gives nullopt when that fails.
 */
#include "platform/linux/GtkServices.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/headless/HeadlessDesktop.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/linux/GtkClipboard.h"
#include "platform/linux/GtkDialogs.h"
#include "platform/linux/GtkMainWindow.h"
#include "platform/linux/GtkMenus.h"
#include "platform/linux/GtkTipsDialog.h"
#include "platform/linux/LogindPower.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/XTestKeystrokes.h"
#include "platform/linux/XdgNetDesktop.h"

namespace quorvane::platform {

bool InitGtk() {
  static int state = 0;  // 0 not tried, 1 open, 2 failed
  if (state == 0) {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as no display.
    if (!display || !*display) {
      state = 2;
    } else {
      // Restricted to X11 before init, since the X11 parts call Xlib on GDK's display.
      gdk_set_allowed_backends("x11");
      state = gtk_init_check(nullptr, nullptr) ? 1 : 2;
    }
  }
  return state == 1;
}

std::optional<Services> MakeGtkServices(AnswerQueue& answers, EventLog& log, bool gtkDialogs) {
  if (!InitGtk()) return std::nullopt;
  Services s = MakeHeadlessServices(answers, log);
  s.menus.reset();  // the headless menus hold the window that goes now
  s.window = MakeGtkMainWindow();
  s.menus = MakeGtkMenus(*s.window);
  s.desktop = MakeX11Desktop();
  // Without an X11 desktop the headless one stays in place.
  if (!s.desktop) s.desktop = std::make_unique<HeadlessDesktop>(log, nullptr);
  s.power = MakeLogindPower();
  if (gtkDialogs) {
    s.dialogs = MakeGtkDialogs(log);
    s.tips = MakeGtkTipsDialog();
  }
  // Capture, keystrokes and clipboard replace the headless ones only when their factories succeed.
  if (auto capture = MakeX11ScreenCapture()) s.capture = std::move(capture);
  if (auto keys = MakeXTestKeystrokes()) s.keystrokes = std::move(keys);
  if (auto clipboard = MakeGtkClipboard()) s.clipboard = std::move(clipboard);
  s.netDesktop = MakeXdgNetDesktop();
  return s;
}

}  // namespace quorvane::platform
