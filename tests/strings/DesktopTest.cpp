// Keystrokes and the clipboard on a real X server: the test starts its own Xvfb (so
// nothing reaches the desktop it runs on), shows a GTK entry and drives the editing
// commands through the bridge with the XTest and GTK implementations.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "bridge/MemoryMovie.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/linux/GtkClipboard.h"
#include "platform/linux/XTestKeystrokes.h"
#include "shell/Session.h"

// Xlib last: its macros (None, Bool, Status) clash with the C++ headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quorvane::testing {
namespace {

// Starts Xvfb on a free display for the rest of this process (it ends with us) and
// opens GTK on it; false when that cannot be done here.
bool StartDisplay() {
  static int state = 0;  // 0 not tried, 1 ready, 2 failed
  if (state) return state == 1;
  state = 2;
  if (::access("/usr/bin/Xvfb", X_OK) != 0) return false;
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    ::close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
            "800x600x24", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The server writes the number and then a line end; both must be read.
  std::string number;
  char ch;
  while (number.size() < 16 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  ::close(fds[0]);
  if (number.empty()) return false;
  std::string display = ":" + number;
  ::setenv("DISPLAY", display.c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("GDK_BACKEND", "x11", 1);
  if (!gtk_init_check(nullptr, nullptr)) return false;
  state = 1;
  return true;
}

// Runs the main loop until done() or a generous deadline; done()'s last answer.
bool PumpUntil(const std::function<bool()>& done) {
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return true;
}

// Asks for the CLIPBOARD selection as UTF-8 over a connection of our own, as another
// program would, while GTK serves it.
std::string ClipboardOverX() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return "<no display>";
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom property = XInternAtom(d, "QVN_CLIPBOARD_TEST", False);
  XConvertSelection(d, clipboard, utf8, property, w, CurrentTime);
  XFlush(d);
  std::string text = "<no answer>";
  PumpUntil([&] {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != SelectionNotify) continue;
      if (e.xselection.property == None) {
        text = "<refused>";
        return true;
      }
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items, &after, &data);
      text.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
      return true;
    }
    return false;
  });
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return text;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StartDisplay()) GTEST_SKIP() << "no Xvfb here";
    platform::Services services = platform::MakeHeadlessServices(answers, log);
    services.keystrokes = platform::MakeXTestKeystrokes();
    services.clipboard = platform::MakeGtkClipboard();
    ASSERT_TRUE(services.keystrokes && services.clipboard);
    session = std::make_unique<shell::Session>(shell::Session::Config{}, std::move(services),
                                               std::make_unique<bridge::MemoryMovie>());

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(window); }));
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(entry); }));
  }
  void TearDown() override {
    if (window) gtk_widget_destroy(window);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  void Command(const std::string& name, const std::string& arguments = {}) {
    session->bridge().OnFSCommand(name, arguments);
  }
  std::string EntryText() const { return gtk_entry_get_text(GTK_ENTRY(entry)); }
  void SelectAll() { gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1); }

  platform::AnswerQueue answers;
  platform::EventLog log{stderr};
  std::unique_ptr<shell::Session> session;
  GtkWidget* window = nullptr;
  GtkWidget* entry = nullptr;
};

TEST_F(Desktop, ClearDeletesTheSelection) {
  gtk_entry_set_text(GTK_ENTRY(entry), "hello world");
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, 6);
  Command("quorvane.clear");
  EXPECT_TRUE(PumpUntil([&] { return EntryText() == "world"; })) << EntryText();
}

TEST_F(Desktop, CopyCutAndPasteGoThroughTheClipboard) {
  gtk_entry_set_text(GTK_ENTRY(entry), "copied text");
  SelectAll();
  Command("quorvane.copy");
  EXPECT_TRUE(PumpUntil([&] { return session->platform().clipboard->Text() == "copied text"; }));
  EXPECT_EQ(ClipboardOverX(), "copied text");

  gtk_entry_set_text(GTK_ENTRY(entry), "cut me");
  SelectAll();
  Command("quorvane.cut");
  EXPECT_TRUE(PumpUntil([&] { return EntryText().empty(); })) << EntryText();
  EXPECT_TRUE(PumpUntil([&] { return session->platform().clipboard->Text() == "cut me"; }));

  Command("quorvane.paste");
  Command("quorvane.paste");
  EXPECT_TRUE(PumpUntil([&] { return EntryText() == "cut mecut me"; })) << EntryText();
}

TEST_F(Desktop, CopyStringReachesOtherPrograms) {
  Command("quorvane.copystring", "\"Grüße from the movie\"");
  EXPECT_EQ(ClipboardOverX(), "Grüße from the movie");
  gtk_entry_set_text(GTK_ENTRY(entry), "");
  Command("quorvane.paste");
  EXPECT_TRUE(PumpUntil([&] { return EntryText() == "Grüße from the movie"; })) << EntryText();
}

}  // namespace
}  // namespace quorvane::testing
