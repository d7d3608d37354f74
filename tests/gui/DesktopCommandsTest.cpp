// The desktop commands on the test display: other programs' windows, focus,
// messages between projectors, the pointer and clicks through XTest, stopping a
// started program through its windows, and the display modes through XRandR.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "gui/WindowTestSupport.h"
#include "support/BackgroundProcess.h"
// X11 last: Xlib's macros clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quorvane::testing {
namespace {

// A plain X window of the test's own, watching the events the commands cause.
class TestWindow {
 public:
  // Creates a 200 x 150 white window at (x, y) on the root. The title goes into both WM_NAME and
  // UTF-8 _NET_WM_NAME; an empty title sets neither, which is how the untitled window is made.
  // With map false the window exists but is never shown.
  TestWindow(Display* d, const std::string& title, int x, int y, bool map = true) : d_(d) {
    w_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 200, 150, 0, 0, 0xffffff);
    if (!title.empty()) {
      XStoreName(d, w_, title.c_str());
      XChangeProperty(d, w_, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                      static_cast<int>(title.size()));
    }
    // Registering WM_DELETE_WINDOW lets the close request arrive here as a ClientMessage whose
    // first data word is this atom, which the close check compares against.
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w_, &deleteWindow, 1);
    // Button and structure events need selecting, while ClientMessage is delivered without a mask;
    // that difference is why Next also needs XCheckTypedWindowEvent.
    XSelectInput(d, w_, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    if (map) XMapWindow(d, w_);
    // Sync so the window exists, and is mapped if asked, on the server before a projector looks
    // for it.
    XSync(d, False);
  }
  ~TestWindow() {
    XDestroyWindow(d_, w_);
    XSync(d_, False);
  }
  Window id() const { return w_; }

  // The next event of the given type for this window, waiting for it.
  std::optional<XEvent> Next(int type) {
    // Each poll drains this window's queued events, throwing away those of other types, until one
    // of the wanted type turns up. A skipped event is lost, so waiting for ButtonRelease only
    // works after ButtonPress has already been taken. found stays empty unless WaitFor's predicate
    // saw a match.
    std::optional<XEvent> found;
    WaitFor([&] {
      XEvent e;
      // XCheckWindowEvent never returns ClientMessage events, so those are read through the typed
      // check.
      while (XCheckWindowEvent(d_, w_, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask, &e) ||
             XCheckTypedWindowEvent(d_, w_, ClientMessage, &e)) {
        if (e.type == type) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  Display* d_;
  Window w_;
};

class DesktopCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips without a display or xdotool, so d_ may stay null, which TearDown allows for.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (Shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool needed";
    d_ = XOpenDisplay(nullptr);
    ASSERT_NE(d_, nullptr);
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
  }

  // A console with the real window and the desktop's services.
  std::unique_ptr<Running> Projector(const std::string& title) {
    auto p = std::make_unique<Running>(QUORVANE_BINARY, std::vector<std::string>{"console", "--gui", "--title", title},
                                       std::vector<std::string>{"NO_AT_BRIDGE=1"});
    EXPECT_TRUE(p->Sync());
    return p;
  }

  // Runs command lines and returns the value the last one wrote to `variable`.
  static std::string Ask(Running& p, const std::string& lines, const std::string& variable) {
    // Only output written after this point is searched, so earlier answers to the same variable
    // are ignored.
    size_t seen = p.output().size();
    p.Send(lines);
    EXPECT_TRUE(p.Sync());
    std::string out = p.output().substr(seen);
    std::smatch m;
    std::string value;
    // The match must begin a line, so a variable whose name ends in this one does not count; after
    // the loop, value holds the last match, or stays empty if nothing matched.
    std::regex line("(^|\n)" + variable + "=([^\n]*)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
      value = (*it)[2];
    }
    return value;
  }

  Display* d_ = nullptr;
};

TEST_F(DesktopCommandsTest, WindowListPointerClicksAndMessages) {
  TestWindow alpha(d_, "Alpha", 50, 60), beta(d_, "Beta", 400, 300), hidden(d_, "Hidden", 10, 10, false),
      untitled(d_, "", 20, 20);
  auto p = Projector("Lister");
  // The list starts with ';' and holds ";title,id" entries. The unmapped window must be left out,
  // and so must the untitled one, which would show up as ";,".
  std::string list = Ask(*p, "quorvane.getwindowlist list\n", "list");
  EXPECT_EQ(list.rfind(';', 0), 0u) << list;
  EXPECT_NE(list.find(";Alpha," + std::to_string(alpha.id())), std::string::npos) << list;
  EXPECT_NE(list.find(";Beta," + std::to_string(beta.id())), std::string::npos) << list;
  EXPECT_EQ(list.find("Hidden"), std::string::npos) << list;
  EXPECT_EQ(list.find(";,"), std::string::npos) << list;

  EXPECT_EQ(Ask(*p, "quorvane.setmouseposition \"300\",\"310\"\nquorvane.getmouseposition x,y\n", "x"), "300");
  Window root, child;
  int x = 0, y = 0, wx, wy;
  unsigned mask;
  // Reads the real pointer from the server rather than trusting the command's own answer.
  XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &x, &y, &wx, &wy, &mask);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(300, 310));

  // A right click inside Beta (raised above the projector's own window), the pointer
  // put back afterwards.
  XRaiseWindow(d_, beta.id());
  XSync(d_, False);
  p->Send("quorvane.mouseevent \"RC\",\"450\",\"350\",\"true\"\n");
  ASSERT_TRUE(p->Sync());
  std::optional<XEvent> press = beta.Next(ButtonPress);
  ASSERT_TRUE(press);
  // "RC" must give button 3 at the requested root position.
  EXPECT_EQ(press->xbutton.button, 3u);
  EXPECT_EQ(std::make_pair(press->xbutton.x_root, press->xbutton.y_root), std::make_pair(450, 350));
  ASSERT_TRUE(beta.Next(ButtonRelease));
  // After the click the pointer must be back at (300, 310), where it was set earlier.
  XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &x, &y, &wx, &wy, &mask);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(300, 310));

  // Message 16 closes the window; any other arrives as the projectors' own message.
  p->Send("quorvane.sendmessage \"" + std::to_string(beta.id()) + "\",\"16\",\"0\",\"0\"\n" +
          "quorvane.sendmessage \"" + std::to_string(alpha.id()) + "\",\"1025\",\"7\",\"-9\"\n");
  ASSERT_TRUE(p->Sync());
  // Message 16 must reach Beta as a WM_DELETE_WINDOW request.
  std::optional<XEvent> close = beta.Next(ClientMessage);
  ASSERT_TRUE(close);
  EXPECT_EQ(static_cast<Atom>(close->xclient.data.l[0]), XInternAtom(d_, "WM_DELETE_WINDOW", False));
  // Any other number goes out as _QUORVANE_MESSAGE, with the message and both parameters, signs
  // kept, in the first three data words.
  std::optional<XEvent> message = alpha.Next(ClientMessage);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->xclient.message_type, XInternAtom(d_, "_QUORVANE_MESSAGE", False));
  EXPECT_EQ(message->xclient.data.l[0], 1025);
  EXPECT_EQ(message->xclient.data.l[1], 7);
  EXPECT_EQ(message->xclient.data.l[2], -9);
}

TEST_F(DesktopCommandsTest, ProjectorsSignalEachOther) {
  auto target = Projector("Receiver");
  // 0 means no window with that title was found.
  unsigned long id = FindWindow("Receiver");
  ASSERT_NE(id, 0u);
  auto sender = Projector("Sender");
  sender->Send("quorvane.sendmessage \"" + std::to_string(id) + "\",\"1025\",\"7\",\"-9\"\n");
  // The receiving projector reports the message as qvn_msg, qvn_wparam and qvn_lparam lines.
  EXPECT_TRUE(target->WaitForLine("qvn_msg=1025"));
  EXPECT_TRUE(target->WaitForLine("qvn_wparam=7"));
  EXPECT_TRUE(target->WaitForLine("qvn_lparam=-9"));
}

TEST_F(DesktopCommandsTest, StartedProgramGetsItsWindowPlacedAndIsClosedThroughIt) {
  auto p = Projector("Launcher");
  const std::string movie = std::string(QUORVANE_FIXTURES) + "/empty.swf";
  // ":set" puts the run command into the variable cmd, which exec_adv takes as its argument list.
  // The size expected below shows the 200 argument becoming the height and 300 the width.
  p->Send(":set cmd quorvane run " + movie + "\n" +
          "quorvane.exec_adv \"Placed Child\",\"40\",\"30\",\"200\",\"300\",\"" + QUORVANE_BINARY +
          "\",cmd,\"\",\"\",\"\"\n");
  int pid = std::stoi(Ask(*p, "quorvane.exec_adv_lastid id\n", "id"));
  ASSERT_GT(pid, 0);
  unsigned long child = FindWindow("Placed Child");
  ASSERT_NE(child, 0u);
  EXPECT_TRUE(WaitForGeometry(child, [](const Geometry& g) { return g.width == 300 && g.height == 200; }));
  p->Send("quorvane.exec_adv_kill\n");
  ASSERT_TRUE(p->Sync());
  // kill with signal 0 fails once the process no longer exists.
  EXPECT_TRUE(WaitFor([&] { return ::kill(pid, 0) != 0; })) << "the child still runs";
}

TEST_F(DesktopCommandsTest, KillByIdEndsAProgramWithoutWindows) {
  auto p = Projector("Killer");
  // Empty title, zero geometry, and a command with no windows, so only the id can end it.
  p->Send("quorvane.exec_adv \"\",\"0\",\"0\",\"0\",\"0\",\"\",\"sleep 60\",\"\",\"\",\"\"\n");
  std::string id = Ask(*p, "quorvane.exec_adv_lastid id\n", "id");
  ASSERT_NE(id, "0");
  p->Send("quorvane.exec_adv_killbyid \"" + id + "\",\"200\"\n");
  ASSERT_TRUE(p->Sync());
  EXPECT_TRUE(WaitFor([&] { return ::kill(std::stoi(id), 0) != 0; }));
}

TEST_F(DesktopCommandsTest, DisplayModes) {
  auto p = Projector("Modes");
  int screen = DefaultScreen(d_);
  // Width and depth must match what the server reports for the default screen.
  EXPECT_EQ(Ask(*p, "quorvane.getresolution w,h,d\n", "w"), std::to_string(DisplayWidth(d_, screen)));
  EXPECT_EQ(Ask(*p, "quorvane.getresolution w,h,d\n", "d"), std::to_string(DefaultDepth(d_, screen)));
  std::string size = std::to_string(DisplayWidth(d_, screen)) + "x" + std::to_string(DisplayHeight(d_, screen));
  std::string modes = Ask(*p, "quorvane.getdisplaymodes modes\n", "modes");
  // The mode list must hold the current size as "WxH:".
  EXPECT_NE(modes.find(size + ":"), std::string::npos) << modes;
  // Switching to the current size is reported as success, while an unlisted size like 333x222
  // fails.
  EXPECT_EQ(Ask(*p, "quorvane.setresolution \"" + std::to_string(DisplayWidth(d_, screen)) + "\",\"" +
                        std::to_string(DisplayHeight(d_, screen)) + "\",ok\n",
                "ok"),
            "true");
  EXPECT_EQ(Ask(*p, "quorvane.setresolution \"333\",\"222\",ok\n", "ok"), "false");
  size_t seen = p->output().size();
  p->Send("quorvane.setdxres \"333\",\"222\",\"24\"\n");
  ASSERT_TRUE(p->Sync());
  // setdxres with an impossible mode prints this message; only the output after seen is searched.
  EXPECT_NE(p->output().find("Display mode cannot be changed (333x222 24bit)", seen), std::string::npos);
}

// Under a window manager: its client list, and focus through _NET_ACTIVE_WINDOW.
TEST_F(DesktopCommandsTest, FocusAndListUnderAWindowManager) {
  if (Shell("command -v openbox").empty()) GTEST_SKIP() << "openbox needed";
  Atom check = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
  // A window manager is taken to run when the root carries exactly one window in
  // _NET_SUPPORTING_WM_CHECK.
  auto windowManagerRuns = [&] {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d_, DefaultRootWindow(d_), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                       &data);
    if (data) XFree(data);
    return count == 1;
  };
  // Skipped rather than starting a second window manager next to one that already runs.
  if (windowManagerRuns()) GTEST_SKIP() << "another window manager runs";
  auto openbox = std::make_unique<BackgroundProcess>(std::vector<std::string>{"openbox", "--sm-disable"});
  ASSERT_TRUE(WaitFor(windowManagerRuns));
  {
    TestWindow alpha(d_, "Alpha", 50, 60), beta(d_, "Beta", 400, 300);
    auto p = Projector("Focuser");
    // The projector's own window takes the focus when it is shown; that settles first.
    unsigned long own = FindWindow("Focuser");
    ASSERT_NE(own, 0u);
    // The projector's window takes the focus when shown; waiting for that first means the later
    // focus changes come from the commands.
    ASSERT_TRUE(WaitFor([&] { return Shell("xdotool getactivewindow 2>/dev/null") == std::to_string(own) + "\n"; }));
    // Polled until the window manager has both test windows in its client list.
    ASSERT_TRUE(WaitFor([&] {
      std::string list = Ask(*p, "quorvane.getwindowlist list\n", "list");
      return list.find(";Alpha," + std::to_string(alpha.id())) != std::string::npos &&
             list.find(";Beta," + std::to_string(beta.id())) != std::string::npos;
    }));
    for (const TestWindow* w : {&alpha, &beta}) {
      p->Send("quorvane.setwindowfocus \"" + std::to_string(w->id()) + "\"\n");
      ASSERT_TRUE(p->Sync());
      EXPECT_TRUE(WaitFor([&] { return Shell("xdotool getactivewindow 2>/dev/null") == std::to_string(w->id()) + "\n"; }))
          << Shell("xdotool getactivewindow");
    }
    // Closing input ends the console, and the wait makes sure it has exited before the test
    // windows go at the end of this scope.
    p->CloseInput();
    p->WaitExit();
  }
  openbox.reset();
  // The root properties that openbox set are removed after it stops, so a later windowManagerRuns
  // check does not find them and skip.
  Shell("xprop -root -remove _NET_SUPPORTING_WM_CHECK; xprop -root -remove _NET_CLIENT_LIST");
}

}  // namespace
}  // namespace quorvane::testing
