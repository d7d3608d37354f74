// The real main window on the test display: option lines, window commands,
// Escape and the close keys, dragging, drops, opacity, colour-key transparency,
// the About and preview windows and the single-instance rule.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/MemoryMovie.h"
#include "platform/EventLog.h"
#include "platform/linux/GtkMainWindow.h"
#include "platform/linux/GtkServices.h"
#include "shell/Session.h"
#include "support/SwfBuilder.h"
#include "gui/WindowTestSupport.h"

namespace quorvane::testing {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (Shell("command -v xdotool xwininfo").empty()) GTEST_SKIP() << "xdotool and xwininfo needed";
  }

  // The option list with these lines changed (the rest as authoring writes it).
  static std::string Options(std::map<int, std::string> lines) {
    std::vector<std::string> list = {"NO", "BT1", "Window Test", "SOT0", "NO", "720", "1024", "CEN", "0", "0",
                                     "HI", "SM0", "LC2", "RC2", "ESC", "TR0", "125", "FI0", "10", "FO0", "10",
                                     "NO", "KAR0", "SCA0", "NO", "#336699", "", "TRC0", "SIT0", "SIT0", "",
                                     "", "LM1", "No"};
    for (auto& [i, text] : lines) list[static_cast<size_t>(i)] = text;
    std::string out;
    for (const std::string& l : list) out += l + "\r\n";
    return out;
  }

  std::string Movie(uint8_t r = 0x20, uint8_t g = 0x40, uint8_t b = 0x60) {
    SwfBuilder movie(8, 12, 320, 200);
    movie.SetBackgroundColor(r, g, b);
    movie.ShowFrame();
    auto bytes = movie.Build();
    const std::string path = dir_ / ("movie" + std::to_string(r) + ".swf");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Packs a projector with these option lines.
  std::string Pack(const std::string& options, std::vector<std::string> extra = {}) {
    WriteText(dir_ / "opts.ini", options);
    std::vector<std::string> args{"pack", "--movie", Movie(), "--options", dir_ / "opts.ini", "-o", dir_ / "show"};
    args.insert(args.end(), extra.begin(), extra.end());
    ConsoleResult r = RunProgram(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir_ / "show";
  }

  std::vector<std::string> Env() const { return {"TMPDIR=" + dir_.path(), "NO_AT_BRIDGE=1"}; }

  TempDir dir_;
};

TEST_F(WindowTest, ProjectorShowsItsOptionLinesAndTheMovieBackground) {
  const std::string show = Pack(Options({{2, "Option Lines"}, {4, "CUS"}, {5, "300"}, {6, "400"}, {7, "CUS"},
                                         {8, "10"}, {9, "200"}, {25, "#336699"}}));
  Running run(show, {}, Env());
  const unsigned long id = FindWindow("Option Lines");
  ASSERT_NE(id, 0u) << run.output();
  EXPECT_TRUE(WaitForGeometry(id, [](const Geometry& g) {
    return g.x == 200 && g.y == 10 && g.width == 400 && g.height == 300;
  })) << WindowGeometry(id).x << "," << WindowGeometry(id).y << " " << WindowGeometry(id).width;
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(400, 160) == 0x336699u; })) << std::hex << ScreenPixel(400, 160);
  // Line 14 "ESC": Escape closes.
  FocusAndKey(id, "Escape");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, EmptyMovieColourLineShowsTheMoviesOwnBackground) {
  const std::string show = Pack(Options({{2, "Own Background"}, {4, "FLA"}, {25, ""}}));
  Running run(show, {}, Env());
  const unsigned long id = FindWindow("Own Background");
  ASSERT_NE(id, 0u);
  // FLA: the client area is the stage, 320 x 200, centred on the screen.
  EXPECT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.width == 320 && g.height == 200; }));
  Geometry g = WindowGeometry(id);
  EXPECT_EQ(g.x, (1024 - 320) / 2);
  EXPECT_TRUE(WaitFor([&] { return ScreenPixel(g.x + 5, g.y + 5) == 0x204060u; }));
}

TEST_F(WindowTest, CloseKeysDecideWhatCloses) {
  struct Case {
    const char* keys;
    bool escapeCloses, closeButtonCloses;
  } cases[] = {{"ESC", true, true}, {"NOKE", false, true}, {"AF4", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteText(dir_ / "o.ini", Options({{2, std::string("Keys ") + c.keys}, {14, c.keys}}));
    Running run(QUORVANE_BINARY, {"console", "--options", dir_ / "o.ini", "--gui"}, Env());
    const unsigned long id = FindWindow(std::string("Keys ") + c.keys);
    ASSERT_NE(id, 0u);
    FocusAndKey(id, "Escape");
    if (c.escapeCloses) {
      EXPECT_EQ(run.WaitExit(), 0);
      continue;
    }
    ASSERT_TRUE(run.Sync());
    SendCloseRequest(id);
    run.Send(":wait 300\n");
    if (c.closeButtonCloses) {
      EXPECT_EQ(run.WaitExit(), 0);
      continue;
    }
    ASSERT_TRUE(run.Sync());
    run.Send("quorvane.exit\n");
    EXPECT_EQ(run.WaitExit(), 0);
  }
}

TEST_F(WindowTest, CommandsMoveAndRenameTheRealWindow) {
  Running run(QUORVANE_BINARY, {"console", "--title", "Command Window", "--gui"}, Env());
  const unsigned long id = FindWindow("Command Window");
  ASSERT_NE(id, 0u) << run.output();
  run.Send("quorvane.position \"120\",\"80\"\nquorvane.size \"320\",\"240\"\n"
           "quorvane.setwindowtitle \"Renamed Window\"\nquorvane.getposition x,y\n");
  ASSERT_TRUE(run.WaitForLine("y=80"));
  EXPECT_TRUE(WaitForGeometry(id, [](const Geometry& g) {
    return g.x == 120 && g.y == 80 && g.width == 320 && g.height == 240;
  }));
  EXPECT_EQ(FindWindow("Renamed Window"), id);
  // Shaking ends where it started.
  run.Send("quorvane.shake \"2\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.x == 120 && g.y == 80; }));
  // The window's opacity property.
  run.Send("quorvane.alpha \"128\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitFor([&] {
    return Shell("xprop -id " + std::to_string(id) + " _NET_WM_WINDOW_OPACITY").find("2155905152") !=
           std::string::npos;
  }));
  run.Send("quorvane.showinscreen \"0\"\nquorvane.position \"900\",\"700\"\nquorvane.showinscreen \"0\"\n"
           "quorvane.getposition sx,sy\n");
  ASSERT_TRUE(run.WaitForLine("sx=704"));
  EXPECT_TRUE(run.WaitForLine("sy=528"));
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, DraggingWithTheLeftButtonMovesTheWindow) {
  Running run(QUORVANE_BINARY, {"console", "--title", "Drag Window", "--gui"}, Env());
  const unsigned long id = FindWindow("Drag Window");
  ASSERT_NE(id, 0u);
  run.Send("quorvane.position \"100\",\"100\"\nquorvane.size \"300\",\"200\"\nquorvane.startdrag\n");
  ASSERT_TRUE(run.Sync());
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.x == 100 && g.width == 300; }));
  Shell("xdotool mousemove 150 150 mousedown 1 mousemove 180 170 mousemove 210 190 mouseup 1");
  run.Send(":wait 300\nquorvane.getposition x,y\n");
  EXPECT_TRUE(run.WaitForLine("x=160")) << run.output();
  EXPECT_TRUE(run.WaitForLine("y=140"));
  EXPECT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.x == 160 && g.y == 140; }));
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, ColourKeyMakesKeyPixelsSeeThrough) {
  Running run(QUORVANE_BINARY, {"console", "--title", "Key Window", "--gui"}, Env());
  const unsigned long id = FindWindow("Key Window");
  ASSERT_NE(id, 0u);
  run.Send("quorvane.position \"300\",\"300\"\nquorvane.size \"200\",\"100\"\n"
           "quorvane.setbgcolour \"#FF0000\"\n");
  ASSERT_TRUE(run.Sync());
  ASSERT_TRUE(WaitFor([] { return ScreenPixel(400, 350) == 0xff0000u; }));
  run.Send("quorvane.settransparentcolor \"#FF0000\"\nquorvane.settransparency \"true\",\"false\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(400, 350) != 0xff0000u; }));
  run.Send("quorvane.settransparency \"false\",\"false\"\n");
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(400, 350) == 0xff0000u; }));
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, DroppedFilesReachTheVariables) {
  ASSERT_TRUE(platform::InitGtk());
  platform::EventLog log(stderr);
  platform::AnswerQueue answers;
  auto services = platform::MakeGtkServices(answers, log, false);
  ASSERT_TRUE(services);
  auto memory = std::make_unique<bridge::MemoryMovie>();
  bridge::MovieHost& movie = *memory;
  shell::Session::Config config;
  config.commandLine = {"quorvane"};
  shell::Session session(std::move(config), std::move(*services), std::move(memory));
  session.SetUp();
  platform::MainWindow& window = *session.platform().window;
  window.Show();
  const std::string uris = "file:///tmp/one%20two.txt\r\nfile:///tmp/three.txt\r\n";
  EXPECT_FALSE(platform::DeliverUriList(window, uris));  // not accepting drops yet
  session.bridge().OnFSCommand("quorvane.setdnd", "single");
  session.bridge().OnFSCommand("quorvane.setdnd_multiple", "list");
  ASSERT_TRUE(platform::DeliverUriList(window, uris));
  EXPECT_EQ(movie.GetVariable("list"), "|/tmp/one two.txt|/tmp/three.txt");
  EXPECT_FALSE(movie.GetVariable("single"));  // setdnd_multiple cleared the single variable's flag
  session.bridge().OnFSCommand("quorvane.setdnd", "single");
  ASSERT_TRUE(platform::DeliverUriList(window, uris));
  EXPECT_EQ(movie.GetVariable("single"), "/tmp/three.txt");
  session.bridge().OnFSCommand("quorvane.stopdnd", "");
  EXPECT_FALSE(platform::DeliverUriList(window, uris));
  window.Destroy();
  session.platform().loop->ProcessPending();
}

TEST_F(WindowTest, SecondStartBringsTheFirstToTheFront) {
  const std::string show = Pack(Options({{2, "Only Once"}}));
  Running first(show, {}, Env());
  const unsigned long id = FindWindow("Only Once");
  ASSERT_NE(id, 0u);
  Running second(show, {}, Env());
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_TRUE(first.Alive());
  EXPECT_EQ(second.output().find("qvn_appdir"), std::string::npos);  // it never set up a movie
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.WaitExit(), 0);
}

TEST_F(WindowTest, AboutWindowCloseButtonEndsTheProcess) {
  WriteText(dir_ / "about.txt", "Our show\r\nSecond line\r\n");
  const std::string show = Pack(Options({}), {"--about-text", dir_ / "about.txt"});
  Running run(show, {"/c:1234"}, Env());
  const unsigned long id = FindWindow("About");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.width == 315 && g.height == 290; }));
  Geometry g = WindowGeometry(id);
  // The picture panel's black border at 8,10.
  EXPECT_TRUE(WaitFor([&] { return ScreenPixel(g.x + 8, g.y + 10) == 0u; }));
  Shell("xdotool mousemove " + std::to_string(g.x + 243 + 33) + " " + std::to_string(g.y + 259 + 12) +
        " click 1");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, PreviewPlaysInsideTheHostWindowUntilItGoes) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 500, 152, 112, 0, 0, 0xffffff);
  XMapWindow(d, host);
  XSync(d, False);
  const std::string show = Pack(Options({}));
  Running run(show, {"/p", std::to_string(host)}, Env());
  Window child = 0;
  EXPECT_TRUE(WaitFor([&] {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(d, host, &root, &parent, &children, &n);
    if (n > 0) child = children[0];
    if (children) XFree(children);
    return child != 0;
  })) << run.output();
  if (child) {
    EXPECT_TRUE(WaitFor([&] {
      XWindowAttributes a;
      XGetWindowAttributes(d, child, &a);
      return a.x == 0 && a.y == 0 && a.width == 152 && a.height == 112 && a.map_state == IsViewable;
    }));
    // No ABOUT_SWF: the main movie, with its own background.
    EXPECT_TRUE(WaitFor([] { return ScreenPixel(40 + 76, 500 + 56) == 0x204060u; }));
  }
  XDestroyWindow(d, host);
  XSync(d, False);
  EXPECT_EQ(run.WaitExit(), 0);
  XCloseDisplay(d);
}

TEST_F(WindowTest, PreviewWithABadHostEnds) {
  const std::string show = Pack(Options({}));
  Running run(show, {"/p", "abc"}, Env());
  const unsigned long box = FindWindow("Error");
  ASSERT_NE(box, 0u);
  FocusAndKey(box, "Return");
  EXPECT_EQ(run.WaitExit(), 1);
  EXPECT_NE(run.output().find("'abc' is not a valid integer value"), std::string::npos);
}

TEST_F(WindowTest, PrintsThroughGtkToThePdfFile) {
  Running run(QUORVANE_BINARY, {"console", "--title", "Print Window", "--gui"},
              {"TMPDIR=" + dir_.path(), "QUORVANE_PRINT_PDF=" + dir_ / "job.pdf"});
  ASSERT_NE(FindWindow("Print Window"), 0u);
  run.Send("quorvane.printvar \"first line\",\"false\"\n");
  ASSERT_TRUE(run.Sync());
  std::string pdf = ReadText(dir_ / "job.pdf");
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

}  // namespace
}  // namespace quorvane::testing
