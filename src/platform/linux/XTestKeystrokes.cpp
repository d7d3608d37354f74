/*
 * Injects key presses and releases through XTest into whatever window has the keyboard focus.
 * MakeXTestKeystrokes borrows GDK's X connection when GDK runs on X11. Otherwise it opens its own
 * connection, which the object then owns and closes on destruction. A server without XTest yields
 * nullptr.
 */
#include "platform/linux/XTestKeystrokes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace quorvane::platform {

namespace {

class XTestKeystrokes : public Keystrokes {
 public:
  // owned tells whether the destructor must close display_; GDK's borrowed connection is never
  // closed here.
  XTestKeystrokes(Display* display, bool owned) : display_(display), owned_(owned) {}
  ~XTestKeystrokes() override {
    if (owned_) XCloseDisplay(display_);
  }
  XTestKeystrokes(const XTestKeystrokes&) = delete;
  XTestKeystrokes& operator=(const XTestKeystrokes&) = delete;

  void Send(std::span<const KeyStroke> strokes) override {
    for (const KeyStroke& k : strokes) {
      // Keys are keysym names as XStringToKeysym spells them, such as "Return" or "a". Unknown
      // names are skipped silently, and one XSync after the loop sends the whole batch.
      KeySym sym = XStringToKeysym(k.key.c_str());
      if (sym == NoSymbol) continue;
      KeyCode code = XKeysymToKeycode(display_, sym);
      if (code == 0) continue;  // no key of this keyboard makes the symbol
      XTestFakeKeyEvent(display_, code, k.down ? True : False, CurrentTime);
    }
    XSync(display_, False);
  }

 private:
  Display* display_;
  bool owned_;
};

}  // namespace

std::unique_ptr<Keystrokes> MakeXTestKeystrokes() {
  Display* display = nullptr;
  bool owned = false;
  GdkDisplay* gdk = gdk_display_get_default();
  if (gdk && GDK_IS_X11_DISPLAY(gdk)) {
    display = gdk_x11_display_get_xdisplay(gdk);
  } else {
    display = XOpenDisplay(nullptr);
    owned = true;
  }
  if (!display) return nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    if (owned) XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XTestKeystrokes>(display, owned);
}

}  // namespace quorvane::platform
