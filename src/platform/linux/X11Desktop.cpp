/*
 * Drives an X11 desktop through GDK's own X connection. It lists, focuses and closes top-level
 * windows, sends projector messages, moves and clicks the pointer through XTest, and reads or sets
 * screen sizes through RandR. Every public method opens an ErrorTrap first, so errors from windows
 * that vanish mid-call are swallowed. Most methods end with XSync, so their requests are handled
 * while the trap is still pushed. Window lists come from ClientsTopmostFirst, which prefers the
 * window manager's EWMH lists on the root window. ArrangeChildWindow hands a heap ChildWatch to a
 * GLib timeout, which polls for a process's window and then applies hints to it twice.
 */
#include "platform/linux/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <glib.h>

#include <algorithm>
#include <optional>

namespace quorvane::platform {

namespace {

// EWMH source indication: as a pager or taskbar asks, which window managers follow
// without their focus-stealing prevention (the movie acts for the user).
constexpr long kSourcePager = 2;
constexpr int kChildWatchMs = 100;
constexpr int kChildWatchTries = 100;   // the child's first window is looked for 10 s
constexpr int kReapplyTicks = 10;       // and given the hints again a second after

// One property of a window as a list of 32-bit items (XIDs, cardinals).
std::vector<unsigned long> ListProperty(Display* d, Window w, Atom property, Atom type) {
  std::vector<unsigned long> items;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Asks for up to 1 << 16 32-bit units, so at most 65536 items come back. A failed request, or a
  // property of another type or format, gives an empty list. Xlib hands format-32 data as an array
  // of long, hence unsigned long here even on 64-bit hosts.
  if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actualType, &format, &count, &after, &data) ==
          Success &&
      data && format == 32) {
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

// Reads an 8-bit property as raw bytes, up to 1 << 16 32-bit units (256 KiB); count is then a byte
// count. Any other format or a failed request yields an empty string, which callers treat as no
// text.
std::string TextProperty(Display* d, Window w, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actualType, &format, &count, &after, &data) ==
          Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return text;
}

// At most 255 characters, cut at a character boundary.
std::string FirstCharacters(const std::string& text, size_t characters) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte starts a character unless its top two bits are 10. For "héllo" with characters 2, the
    // bytes h, é's two bytes and l give counts 1, 2, skip, and then a match at i = 3, so "hé" is
    // returned.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == characters) return text.substr(0, i);
  }
  return text;
}

// Holds X errors back while it lives: a window may go away between listing and
// use, which is no fault of ours.
class ErrorTrap {
 public:
  // One push on construction, one ignoring pop on destruction; copying is deleted so no push is
  // popped twice.
  explicit ErrorTrap(GdkDisplay* display) : display_(display) { gdk_x11_display_error_trap_push(display_); }
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(display_); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  GdkDisplay* display_;
};

// Borrows GDK's display and its Xlib Display along with the default root window; it never opens or
// closes the connection.
class X11Desktop : public Desktop {
 public:
  explicit X11Desktop(GdkDisplay* gdk)
      : gdk_(gdk), d_(gdk_x11_display_get_xdisplay(gdk)), root_(DefaultRootWindow(d_)) {}

  std::vector<TopLevelWindow> Windows() override {
    ErrorTrap trap(gdk_);
    std::vector<TopLevelWindow> list;
    // Keeps only viewable windows with a positive size and a non-empty title, topmost first, with
    // titles cut to 255 characters. A window destroyed after listing fails XGetWindowAttributes
    // and is skipped.
    for (Window w : ClientsTopmostFirst()) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(d_, w, &attributes) || attributes.map_state != IsViewable) continue;
      if (attributes.width <= 0 || attributes.height <= 0) continue;
      std::string title = Title(w);
      if (title.empty()) continue;
      list.push_back({static_cast<uint64_t>(w), FirstCharacters(title, 255)});
    }
    return list;
  }

  void Focus(uint64_t window) override {
    ErrorTrap trap(gdk_);
    Window w = static_cast<Window>(window);
    if (!Exists(w)) return;
    XMapRaised(d_, w);  // de-iconifies
    // With a window manager, activation goes through the _NET_ACTIVE_WINDOW request. Without one,
    // the input focus is set directly and falls back to the parent if the window disappears.
    if (WindowManagerRuns()) {
      SendToRoot(w, Atom_("_NET_ACTIVE_WINDOW"), kSourcePager, CurrentTime, 0);
    } else {
      XSetInputFocus(d_, w, RevertToParent, CurrentTime);
    }
    // XSync flushes the requests and waits until the server has handled them, so their errors
    // arise while the trap is still pushed.
    XSync(d_, False);
  }

  void Close(uint64_t window) override {
    ErrorTrap trap(gdk_);
    Window w = static_cast<Window>(window);
    if (!Exists(w)) return;
    Atom deleteWindow = Atom_("WM_DELETE_WINDOW");
    Atom* protocols = nullptr;
    int count = 0;
    bool takesDelete = false;
    // A window listing WM_DELETE_WINDOW among its WM_PROTOCOLS gets the delete request itself and
    // may ask the user or refuse. Otherwise the window manager is asked through _NET_CLOSE_WINDOW,
    // whose first two data items are a timestamp and the source indication.
    if (XGetWMProtocols(d_, w, &protocols, &count)) {
      takesDelete = std::find(protocols, protocols + count, deleteWindow) != protocols + count;
      XFree(protocols);
    }
    if (takesDelete) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = Atom_("WM_PROTOCOLS");
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(deleteWindow);
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d_, w, False, NoEventMask, &e);
    } else {
      SendToRoot(w, Atom_("_NET_CLOSE_WINDOW"), CurrentTime, kSourcePager, 0);
    }
    XSync(d_, False);
  }

  int CloseWindowsOfProcess(int pid) override {
    ErrorTrap trap(gdk_);
    int closed = 0;
    for (Window w : ClientsTopmostFirst()) {
      std::vector<unsigned long> owner = ListProperty(d_, w, Atom_("_NET_WM_PID"), XA_CARDINAL);
      // Only windows whose _NET_WM_PID holds exactly one cardinal equal to pid match; windows
      // without the property never count. The result counts close requests sent, not windows that
      // actually closed.
      if (owner.size() == 1 && static_cast<int>(owner[0]) == pid) {
        Close(w);
        ++closed;
      }
    }
    return closed;
  }

  void SendMessage(uint64_t window, int32_t message, int32_t wParam, int32_t lParam) override {
    ErrorTrap trap(gdk_);
    constexpr int32_t kCloseMessage = 16;
    // The close message is never forwarded as a projector message; it closes the window through
    // Close instead.
    if (message == kCloseMessage) return Close(window);
    Window w = static_cast<Window>(window);
    if (!Exists(w)) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = Atom_(kProjectorMessageAtom);
    e.xclient.format = 32;
    e.xclient.data.l[0] = message;
    e.xclient.data.l[1] = wParam;
    e.xclient.data.l[2] = lParam;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XSync(d_, False);
  }

  void ArrangeChildWindow(int pid, const ChildWindowHints& hints) override {
    ErrorTrap trap(gdk_);
    // The GLib timeout source owns the watch: its destroy notify deletes the watch whenever the
    // source ends. The watch keeps a raw pointer to this desktop, so the desktop must outlive the
    // source, which runs up to about 11 seconds.
    auto* watch = new ChildWatch{this, pid, hints};
    g_timeout_add_full(G_PRIORITY_DEFAULT, kChildWatchMs, &X11Desktop::LookForChild, watch,
                       [](gpointer p) { delete static_cast<ChildWatch*>(p); });
  }

  std::pair<int, int> Pointer() override {
    ErrorTrap trap(gdk_);
    Window rootReturn, child;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // Only the position relative to the root window is returned; the child, window-relative values
    // and button mask are discarded.
    XQueryPointer(d_, root_, &rootReturn, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
  }

  void MovePointer(int x, int y) override {
    ErrorTrap trap(gdk_);
    // With no source window, XWarpPointer moves the pointer to x, y in root coordinates
    // unconditionally.
    XWarpPointer(d_, None, root_, 0, 0, 0, 0, x, y);
    XSync(d_, False);
  }

  void Button(MouseButton button, bool down) override {
    ErrorTrap trap(gdk_);
    // The MouseButton value is passed straight through as the X button number.
    XTestFakeButtonEvent(d_, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(d_, False);
  }

  DisplayMode CurrentMode() override {
    ErrorTrap trap(gdk_);
    int screen = DefaultScreen(d_);
    // Reports the default screen's whole size and default depth, not the sizes of separate
    // monitors.
    return {DisplayWidth(d_, screen), DisplayHeight(d_, screen), DefaultDepth(d_, screen)};
  }

  // Gives one entry per refresh rate of every RandR size, and at least one per size, all at the
  // default depth. A size offering three rates therefore appears three times. Without RandR only
  // the current mode is returned.
  std::vector<DisplayMode> Modes() override {
    ErrorTrap trap(gdk_);
    std::vector<DisplayMode> modes;
    int depth = DefaultDepth(d_, DefaultScreen(d_));
    if (!RandrAvailable()) {
      modes.push_back(CurrentMode());
      return modes;
    }
    int sizeCount = 0;
    XRRScreenSize* sizes = XRRSizes(d_, DefaultScreen(d_), &sizeCount);
    for (int i = 0; i < sizeCount; ++i) {
      int rateCount = 0;
      XRRRates(d_, DefaultScreen(d_), i, &rateCount);
      for (int r = 0; r < std::max(rateCount, 1); ++r) modes.push_back({sizes[i].width, sizes[i].height, depth});
    }
    return modes;
  }

  bool SetScreenSize(int width, int height) override {
    ErrorTrap trap(gdk_);
    if (!RandrAvailable()) return false;
    XRRScreenConfiguration* config = XRRGetScreenInfo(d_, root_);
    if (!config) return false;
    int sizeCount = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &sizeCount);
    Rotation rotation = 0;
    XRRConfigCurrentConfiguration(config, &rotation);
    bool changed = false;
    // Only a size from the server's own list is used: the first one whose width and height match
    // exactly, applied with the current rotation. No match returns false and changes nothing.
    for (int i = 0; i < sizeCount; ++i) {
      if (sizes[i].width == width && sizes[i].height == height) {
        changed = XRRSetScreenConfig(d_, config, root_, i, rotation, CurrentTime) == Success;
        break;
      }
    }
    XRRFreeScreenConfigInfo(config);
    XSync(d_, False);
    return changed;
  }

 private:
  // tries counts ticks from the first one, window stays None until the child's window is seen, and
  // foundAt is the tick on which it was seen.
  struct ChildWatch {
    X11Desktop* desktop;
    int pid;
    ChildWindowHints hints;
    int tries = 0;
    Window window = None;
    int foundAt = 0;
  };

  // Looks for the child's first window every 100 ms. Once it is mapped the hints
  // are applied on the next tick and again a second later: a program may still
  // place and name its window itself right after showing it.
  static gboolean LookForChild(gpointer data) {
    auto* watch = static_cast<ChildWatch*>(data);
    X11Desktop& self = *watch->desktop;
    ErrorTrap trap(self.gdk_);
    ++watch->tries;
    if (watch->window == None) {
      for (Window w : self.ClientsTopmostFirst()) {
        std::vector<unsigned long> owner = ListProperty(self.d_, w, self.Atom_("_NET_WM_PID"), XA_CARDINAL);
        XWindowAttributes attributes;
        if (owner.size() == 1 && static_cast<int>(owner[0]) == watch->pid && XGetWindowAttributes(self.d_, w, &attributes) &&
            attributes.map_state == IsViewable) {
          watch->window = w;
          watch->foundAt = watch->tries;
          break;
        }
      }
      // While the window is unfound, the watch gives up when tries reaches kChildWatchTries. The
      // tick that finds the window applies nothing yet.
      return watch->tries < kChildWatchTries ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    // Found on tick 7, the hints are applied on tick 8 (since 1) and on tick 17 (since 10), and
    // then the source is removed.
    int since = watch->tries - watch->foundAt;
    if (since == 1 || since == kReapplyTicks) self.Apply(watch->window, watch->hints);
    return since < kReapplyTicks ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  void Apply(Window w, const ChildWindowHints& hints) {
    // The title goes into both the UTF-8 _NET_WM_NAME and the legacy WM_NAME. Geometry is applied
    // only when width and height are both positive.
    if (!hints.title.empty()) {
      XChangeProperty(d_, w, Atom_("_NET_WM_NAME"), Atom_("UTF8_STRING"), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(hints.title.data()), static_cast<int>(hints.title.size()));
      XStoreName(d_, w, hints.title.c_str());
    }
    if (hints.width > 0 && hints.height > 0) {
      XMoveResizeWindow(d_, w, hints.left, hints.top, static_cast<unsigned>(hints.width),
                        static_cast<unsigned>(hints.height));
    }
    switch (hints.show) {
      case ShowState::Hidden: XWithdrawWindow(d_, w, DefaultScreen(d_)); break;
      case ShowState::Minimized: XIconifyWindow(d_, w, DefaultScreen(d_)); break;
      case ShowState::Maximized:
        // Maximising is a _NET_WM_STATE add request (data item 1) for both the vertical and the
        // horizontal state, so it takes effect only through a window manager; Normal leaves the
        // state alone.
        SendToRoot(w, Atom_("_NET_WM_STATE"), 1, static_cast<long>(Atom_("_NET_WM_STATE_MAXIMIZED_VERT")),
                   static_cast<long>(Atom_("_NET_WM_STATE_MAXIMIZED_HORZ")));
        break;
      case ShowState::Normal: break;
    }
    XSync(d_, False);
  }

  // With only_if_exists False, an unknown name is created as a new atom rather than returning
  // None.
  Atom Atom_(const char* name) { return XInternAtom(d_, name, False); }

  bool WindowManagerRuns() {
    // A non-empty _NET_SUPPORTING_WM_CHECK on the root window is taken as proof that an EWMH
    // window manager runs; the check window itself is not inspected.
    return !ListProperty(d_, root_, Atom_("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).empty();
  }

  bool RandrAvailable() {
    int event = 0, error = 0;
    return XRRQueryExtension(d_, &event, &error);
  }

  bool Exists(Window w) {
    XWindowAttributes attributes;
    // A destroyed window fails XGetWindowAttributes, and the caller's trap swallows the error, so
    // this returns false for it.
    return w != None && XGetWindowAttributes(d_, w, &attributes);
  }

  // The window manager's clients in stacking order, topmost first; without a
  // window manager the root window's mapped children.
  std::vector<Window> ClientsTopmostFirst() {
    std::vector<unsigned long> ids;
    if (WindowManagerRuns()) {
      // _NET_CLIENT_LIST_STACKING runs bottom to top, so the reverse below puts the topmost window
      // first. The _NET_CLIENT_LIST fallback is in mapping order, which the reverse turns into
      // newest first.
      ids = ListProperty(d_, root_, Atom_("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
      if (ids.empty()) ids = ListProperty(d_, root_, Atom_("_NET_CLIENT_LIST"), XA_WINDOW);
    } else {
      Window rootReturn, parent;
      Window* children = nullptr;
      unsigned int count = 0;
      // XQueryTree returns every child, mapped or not, bottom to top; Windows filters out unmapped
      // ones.
      if (XQueryTree(d_, root_, &rootReturn, &parent, &children, &count) && children) {
        ids.assign(children, children + count);
        XFree(children);
      }
    }
    std::reverse(ids.begin(), ids.end());
    return {ids.begin(), ids.end()};
  }

  std::string Title(Window w) {
    std::string title = TextProperty(d_, w, Atom_("_NET_WM_NAME"), Atom_("UTF8_STRING"));
    if (title.empty()) title = TextProperty(d_, w, XA_WM_NAME, AnyPropertyType);
    return title;
  }

  void SendToRoot(Window w, Atom type, long l0, long l1, long l2) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    // EWMH requests go to the root window with the substructure masks so the window manager
    // receives them; w names the subject in the event's window field, not the destination.
    XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }

  GdkDisplay* gdk_;
  Display* d_;
  Window root_;
};

}  // namespace

std::unique_ptr<Desktop> MakeX11Desktop() {
  GdkDisplay* gdk = gdk_display_get_default();
  // A missing default GDK display, or one from a non-X11 backend, gives nullptr.
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return nullptr;
  return std::make_unique<X11Desktop>(gdk);
}

}  // namespace quorvane::platform
