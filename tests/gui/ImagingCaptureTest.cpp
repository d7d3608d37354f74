// Screenshots from a real X server (run under Xvfb): the capture itself, and the
// screenshot commands driven through the bridge with the X screen plugged in.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "bridge/MemoryMovie.h"
#include "commands/imaging/Bitmap.h"
#include "platform/EventLog.h"
#include "platform/ScreenCapture.h"
#include "platform/headless/HeadlessServices.h"
#include "shell/Session.h"
#include "support/ConsoleRun.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>

namespace quorvane::testing {
namespace {

using platform::CapturedImage;
using platform::CopyMode;
using platform::WindowRect;

// An unmanaged window filled with one colour, on the display named by DISPLAY.
class ColourWindow {
 public:
  ColourWindow(const WindowRect& r, uint32_t rgb) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    XColor colour{};
    colour.red = static_cast<unsigned short>((rgb >> 16 & 0xff) * 257);
    colour.green = static_cast<unsigned short>((rgb >> 8 & 0xff) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xff) * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(display_, DefaultColormap(display_, screen), &colour);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // no window manager moves or decorates it
    attributes.background_pixel = colour.pixel;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), r.left, r.top, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    XSelectInput(display_, window_, ExposureMask);
    XMapRaised(display_, window_);
    XEvent event;
    do XNextEvent(display_, &event);
    while (event.type != Expose);
    XClearWindow(display_, window_);
    XSync(display_, False);
  }
  ~ColourWindow() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

// A movie surface at a fixed screen rectangle (what the main window will register).
class FixedSurface : public platform::MovieSurface {
 public:
  explicit FixedSurface(WindowRect r) : r_(r) {}
  WindowRect ScreenArea() const override { return r_; }
  CapturedImage Frame() override { return {}; }

 private:
  WindowRect r_;
};

class X11Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set";
    capture = platform::MakeX11ScreenCapture();
    ASSERT_NE(capture, nullptr);
  }
  std::unique_ptr<platform::ScreenCapture> capture;
  FixedSurface nowhere{{0, 0, 0, 0}};
};

TEST_F(X11Capture, ReadsWhatTheScreenShows) {
  ColourWindow window({50, 60, 40, 30}, 0x336699);
  ASSERT_TRUE(window.ok());
  for (CopyMode mode : {CopyMode::Plain, CopyMode::WithLayered}) {
    CapturedImage shot = capture->Capture({50, 60, 40, 30}, mode, nowhere);
    ASSERT_EQ(shot.width, 40);
    ASSERT_EQ(shot.height, 30);
    for (uint32_t p : shot.pixels) ASSERT_EQ(p, 0x336699u);
  }
}

TEST_F(X11Capture, PartsOffTheScreenAreBlackAndEmptySizesGiveNothing) {
  ColourWindow window({0, 100, 40, 30}, 0xff8000);
  ASSERT_TRUE(window.ok());
  CapturedImage shot = capture->Capture({-10, 100, 50, 30}, CopyMode::Plain, nowhere);
  ASSERT_EQ(shot.width, 50);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 50; ++x) {
      ASSERT_EQ(shot.pixels[static_cast<size_t>(y * 50 + x)], x < 10 ? 0u : 0xff8000u) << x << "," << y;
    }
  }
  CapturedImage far = capture->Capture({100000, 100000, 8, 8}, CopyMode::Plain, nowhere);
  ASSERT_EQ(far.pixels.size(), 64u);
  for (uint32_t p : far.pixels) EXPECT_EQ(p, 0u);
  EXPECT_TRUE(capture->Capture({0, 0, 0, 10}, CopyMode::Plain, nowhere).empty());
  EXPECT_TRUE(capture->Capture({0, 0, 10, -1}, CopyMode::Plain, nowhere).empty());
}

// The commands with the X screen: a session whose capture service reads the server.
class X11Commands : public X11Capture {
 protected:
  void SetUp() override {
    X11Capture::SetUp();
    if (IsSkipped()) return;
    platform::Services services = platform::MakeHeadlessServices(answers, log);
    services.capture = std::move(capture);
    services.capture->SetMovieSurface(std::make_shared<FixedSurface>(WindowRect{200, 150, 60, 40}));
    session = std::make_unique<shell::Session>(shell::Session::Config{}, std::move(services),
                                               std::make_unique<bridge::MemoryMovie>());
  }
  commands::imaging::Bitmap Saved(const std::string& command, const std::string& args, const std::string& name) {
    session->bridge().OnFSCommand(command, args + (args.empty() ? "" : ",") + "\"" + dir / name + "\"");
    return commands::imaging::ReadBmp(ReadBytes(dir / name));
  }
  static std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::string text = ReadText(path);
    return {text.begin(), text.end()};
  }
  platform::EventLog log{stderr};
  platform::AnswerQueue answers;
  std::unique_ptr<shell::Session> session;
  TempDir dir;
};

TEST_F(X11Commands, ScreenshotCommandsReadTheServer) {
  ColourWindow movie({200, 150, 60, 40}, 0x20c040);
  ASSERT_TRUE(movie.ok());
  commands::imaging::Bitmap whole = Saved("quorvane.savebmp_movie", "", "movie.bmp");
  ASSERT_EQ(whole.width, 60);
  ASSERT_EQ(whole.height, 40);
  for (uint32_t p : whole.pixels) ASSERT_EQ(p & 0xffffff, 0x20c040u);

  Saved("quorvane.savebmp_moviearea", "\"0\",\"0\",\"60\",\"40\"", "area.bmp");
  EXPECT_EQ(ReadText(dir / "movie.bmp"), ReadText(dir / "area.bmp"));

  for (const char* command : {"quorvane.savebmp", "quorvane.savebmp_alt"}) {
    commands::imaging::Bitmap part = Saved(command, "\"210\",\"160\",\"5\",\"5\"", "part.bmp");
    ASSERT_EQ(part.width, 5);
    for (uint32_t p : part.pixels) ASSERT_EQ(p & 0xffffff, 0x20c040u);
  }
  commands::imaging::Bitmap inside = Saved("quorvane.savebmp_moviearea", "\"55\",\"35\",\"10\",\"10\"", "corner.bmp");
  EXPECT_EQ(inside.pixels[0] & 0xffffff, 0x20c040u);  // (255, 185): inside the movie
}

// A private Xvfb of the given depth, pointed to by DISPLAY while it lives.
class PrivateServer {
 public:
  explicit PrivateServer(const char* screen) : saved_(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") {
    // Other test runs may start servers at the same moment; a lost race is retried.
    for (int attempt = 0; attempt < 3 && !ready_; ++attempt) Start(screen);
  }
  ~PrivateServer() {
    Stop();
    ::setenv("DISPLAY", saved_.c_str(), 1);
  }
  bool ready() const { return ready_; }

 private:
  void Start(const char* screen) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the display number and a newline, not always in one piece;
    // the pipe stays open until the newline so its writes never fail.
    std::string name = ":";
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') name += c;
    ::close(fds[0]);
    if (c == '\n' && name.size() > 1) {
      ::setenv("DISPLAY", name.c_str(), 1);
      if (Display* d = XOpenDisplay(nullptr)) {
        XCloseDisplay(d);
        ready_ = true;
        return;
      }
    }
    Stop();
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  std::string saved_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A 16-bit server goes through the general pixel conversion.
TEST(X11CaptureDepth16, ConvertsThroughTheVisualMasks) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  PrivateServer server("320x240x16");
  if (!server.ready()) GTEST_SKIP() << "a 16-bit Xvfb did not start";
  ColourWindow window({10, 10, 20, 20}, 0xff0000);
  auto capture = platform::MakeX11ScreenCapture();
  FixedSurface nowhere{{0, 0, 0, 0}};
  ASSERT_TRUE(window.ok());
  ASSERT_NE(capture, nullptr);
  CapturedImage shot = capture->Capture({10, 10, 20, 20}, CopyMode::Plain, nowhere);
  ASSERT_EQ(shot.pixels.size(), 400u);
  for (uint32_t p : shot.pixels) ASSERT_EQ(p, 0xff0000u);  // 5-6-5 full red widens to 255
}

}  // namespace
}  // namespace quorvane::testing
