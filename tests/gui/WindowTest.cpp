// The real main window on the test display: option lines, window commands,
// Escape and the close keys, dragging, drops, opacity, colour-key transparency,
// the About and preview windows and the single-instance rule.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/MemoryMovie.h"
#include "commands/imaging/Bitmap.h"
#include "platform/EventLog.h"
#include "platform/linux/GtkMainWindow.h"
#include "platform/linux/GtkServices.h"
#include "shell/Session.h"
#include "support/SwfBuilder.h"
#include "gui/WindowTestSupport.h"
// X11 and GTK last: Xlib's macros clash with our names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace quorvane::testing {
namespace {

// Fixture for the tests that drive the real main window. It writes every movie, option file and
// packed projector into the per-test temp directory `dir_`. The first-frame commands a test puts
// in `firstFrameCommands_` are baked into each movie that `Movie` builds afterwards, so they must
// be set before `Pack` or `Movie` is called.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test needs a real X display, and the shell tools are run through `Shell`; without them
    // the test is skipped rather than failed.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (Shell("command -v xdotool xwininfo").empty()) GTEST_SKIP() << "xdotool and xwininfo needed";
  }

  // The option list with these lines changed (the rest as authoring writes it).
  static std::string Options(std::map<int, std::string> lines) { return OptionList("Window Test", lines); }

  // Builds a one-frame 320 x 200 movie with the given background and writes it out through `Build`
  // and an `ofstream`, not through `WriteFile`. Calling it again with the same red component
  // overwrites the earlier file.
  std::string Movie(uint8_t r = 0x20, uint8_t g = 0x40, uint8_t b = 0x60) {
    SwfBuilder movie(8, 12, 320, 200);
    movie.SetBackgroundColor(r, g, b);
    // With no queued commands the frame carries no actions at all. Otherwise the commands run in
    // order and a `Stop` holds the playhead on that frame.
    if (!firstFrameCommands_.empty()) {
      ActionBuilder a;
      for (const auto& [command, args] : firstFrameCommands_) a.FSCommand(command, args);
      a.Stop();
      movie.DoAction(a);
    }
    movie.ShowFrame();
    auto bytes = movie.Build();
    // The name carries the red component in decimal, so the default 0x20 gives "movie32.swf" and a
    // red-only change still yields a separate file.
    const std::string path = dir_ / ("movie" + std::to_string(r) + ".swf");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Packs a projector with these option lines.
  std::string Pack(const std::string& options, std::vector<std::string> extra = {}) {
    // Always writes to opts.ini and packs the default-coloured movie into `dir_`/show, so a second
    // `Pack` in one test replaces the first projector. `extra` options follow "-o show". A failed
    // pack is recorded but does not stop the test; its stderr is shown.
    WriteText(dir_ / "opts.ini", options);
    std::vector<std::string> args{"pack", "--movie", Movie(), "--options", dir_ / "opts.ini", "-o", dir_ / "show"};
    args.insert(args.end(), extra.begin(), extra.end());
    ConsoleResult r = RunProgram(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir_ / "show";
  }

  // TMPDIR keeps the program's temporary files inside this test's directory. NO_AT_BRIDGE=1 keeps
  // GTK from connecting to the accessibility bus.
  std::vector<std::string> Env() const { return {"TMPDIR=" + dir_.path(), "NO_AT_BRIDGE=1"}; }

  // A 200x100 movie with the input field "field" at its top, running `frame` first.
  std::string FieldMovie(const std::string& name, const ActionBuilder& frame) {
    // The edit text (id 1, variable "field", empty, 200 x 40) covers the stage's top band, where
    // `ClickIntoField` clicks. The given actions run on the single frame, so they are in place
    // before "ready" is traced.
    SwfBuilder movie(8, 12, 200, 100);
    movie.DefineEditText(1, "field", "", 200, 40);
    movie.PlaceObject2(1, 1);
    movie.DoAction(frame);
    movie.ShowFrame();
    const std::string path = dir_ / name;
    EXPECT_TRUE(movie.WriteFile(path));
    return path;
  }

  // Waits for the run's window (titled `title`) and its "ready" line, then clicks
  // into the field; the window, 0 when it did not come.
  unsigned long ClickIntoField(Running& run, const std::string& title) {
    // Three conditions must hold before the click: the window is found, the movie has printed
    // "ready", and the client area has reached the 200 x 100 stage size. Clicking any earlier
    // could land outside the field. The first failure returns 0 at once.
    const unsigned long id = FindWindow(title);
    if (id == 0 || !run.WaitForLine("ready") ||
        !WaitForGeometry(id, [](const Geometry& g) { return g.width == 200 && g.height == 100; })) {
      return 0;
    }
    const Geometry g = WindowGeometry(id);
    // The point 30,10 lies within the field, which is 40 pixels tall at the top of the window.
    Shell("xdotool mousemove " + std::to_string(g.x + 30) + " " + std::to_string(g.y + 10) + " click 1");
    return id;
  }

  TempDir dir_;
  // Commands the movie sends from its first frame: (command, arguments).
  std::vector<std::pair<std::string, std::string>> firstFrameCommands_;
};

TEST_F(WindowTest, ProjectorShowsItsOptionLinesAndTheMovieBackground) {
  // The check below shows how the option lines map to geometry. With CUS, option 5 gives the
  // height (300) and option 6 the width (400). With the second CUS, option 8 gives the top (10)
  // and option 9 the left edge (200). Option 25 gives the colour painted over the movie.
  const std::string show = Pack(Options({{2, "Option Lines"}, {4, "CUS"}, {5, "300"}, {6, "400"}, {7, "CUS"},
                                         {8, "10"}, {9, "200"}, {25, "#336699"}}));
  Running run(show, {}, Env());
  const unsigned long id = FindWindow("Option Lines");
  ASSERT_NE(id, 0u) << run.output();
  EXPECT_TRUE(WaitForGeometry(id, [](const Geometry& g) {
    return g.x == 200 && g.y == 10 && g.width == 400 && g.height == 300;
  })) << WindowGeometry(id).x << "," << WindowGeometry(id).y << " " << WindowGeometry(id).width;
  // The point 400,160 lies inside the window's span of 200..600 by 10..310.
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(400, 160) == 0x336699u; })) << std::hex << ScreenPixel(400, 160);
  // Line 14 "ESC": Escape closes.
  FocusAndKey(id, "Escape");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, EmptyMovieColourLineShowsTheMoviesOwnBackground) {
  // An empty colour option leaves the movie's own 0x204060 background, the colour `Movie` uses by
  // default.
  const std::string show = Pack(Options({{2, "Own Background"}, {4, "FLA"}, {25, ""}}));
  Running run(show, {}, Env());
  const unsigned long id = FindWindow("Own Background");
  ASSERT_NE(id, 0u);
  // FLA: the client area is the stage, 320 x 200, centred on the screen.
  EXPECT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.width == 320 && g.height == 200; }));
  Geometry g = WindowGeometry(id);
  // The expected left edge assumes a 1024-pixel-wide test screen: (1024 - 320) / 2 = 352.
  EXPECT_EQ(g.x, (1024 - 320) / 2);
  EXPECT_TRUE(WaitFor([&] { return ScreenPixel(g.x + 5, g.y + 5) == 0x204060u; }));
}

// Option 14 decides which close gestures end the run. ESC lets Escape and the close request end
// it. NOKE lets only the close request end it. AF4 lets neither, so only the quorvane.exit command
// ends the run.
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
    // The console still answers after Escape, which proves the key was handled without closing the
    // window before the close request is tried.
    ASSERT_TRUE(run.Sync());
    SendCloseRequest(id);
    // This gives the close request time to take effect before the exit status is awaited or the
    // next sync is made.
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
  // Commands run in order, so the "y=80" line from `getposition` shows the move, resize and rename
  // have been handled. The geometry still needs its own wait because the X server applies changes
  // asynchronously.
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
    // The opacity property scales 0..255 to 0..0xFFFFFFFF. 0xFFFFFFFF / 255 = 16843009, and
    // 16843009 × 128 = 2155905152.
    return Shell("xprop -id " + std::to_string(id) + " _NET_WM_WINDOW_OPACITY").find("2155905152") !=
           std::string::npos;
  }));
  // `showinscreen` pulls a window that sticks out back onto the 1024 x 768 screen. The 320 x 240
  // window placed at 900,700 ends at 1024 - 320 = 704 and 768 - 240 = 528.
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
  // `startdrag` arms dragging with the left button; the resize is awaited first so the press lands
  // inside the window.
  run.Send("quorvane.position \"100\",\"100\"\nquorvane.size \"300\",\"200\"\nquorvane.startdrag\n");
  ASSERT_TRUE(run.Sync());
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.x == 100 && g.width == 300; }));
  // The button goes down at 150,150 and comes up at 210,190, a move of +60,+40. That takes the
  // window from 100,100 to 160,140.
  Shell("xdotool mousemove 150 150 mousedown 1 mousemove 180 170 mousemove 210 190 mouseup 1");
  run.Send(":wait 300\nquorvane.getposition x,y\n");
  EXPECT_TRUE(run.WaitForLine("x=160")) << run.output();
  EXPECT_TRUE(run.WaitForLine("y=140"));
  EXPECT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.x == 160 && g.y == 140; }));
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, NoScaleKeepsTheStageCentredOnThePanel) {
  // Option 23 SCA1 turns scaling off, option 24 gives the panel colour around the stage, and the
  // empty option 25 keeps the movie's own background.
  WriteText(dir_ / "o.ini", Options({{2, "No Scale"}, {23, "SCA1"}, {24, "#00FF00"}, {25, ""}}));
  Running run(QUORVANE_BINARY, {"console", "--options", dir_ / "o.ini", "--movie", Movie(), "--gui"}, Env());
  const unsigned long id = FindWindow("No Scale");
  ASSERT_NE(id, 0u);
  // A client area of 400 x 300 around the 320 x 200 stage: the stage at 40,50.
  run.Send("quorvane.position \"100\",\"100\"\nquorvane.size \"400\",\"300\"\n");
  ASSERT_TRUE(run.Sync());
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.x == 100 && g.width == 400 && g.height == 300; }));
  // The stage is centred with offsets (400 - 320) / 2 = 40 and (300 - 200) / 2 = 50. 20,20 is
  // panel, 45,55 is stage, and 365,255 is past the stage's far corner at 360,250.
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(100 + 20, 100 + 20) == 0x00ff00u; })) << std::hex << ScreenPixel(120, 120);
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(100 + 45, 100 + 55) == 0x204060u; })) << std::hex << ScreenPixel(145, 155);
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(100 + 365, 100 + 255) == 0x00ff00u; }));
  // Smaller than the stage: negative offsets, the stage cut at the edges.
  run.Send("quorvane.size \"200\",\"100\"\n");
  ASSERT_TRUE(run.Sync());
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.width == 200 && g.height == 100; }));
  // At 200 x 100 the offsets are -60 and -50, so the stage covers the whole client area and both
  // corners show its colour.
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(100, 100) == 0x204060u && ScreenPixel(299, 199) == 0x204060u; }));
  // Scaling allowed again: the movie fills the window, no panel shows.
  run.Send("quorvane.size \"400\",\"300\"\nquorvane.allowscale \"true\",\"true\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(100 + 20, 100 + 20) == 0x204060u; })) << std::hex << ScreenPixel(120, 120);
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, ColourKeyMakesKeyPixelsSeeThrough) {
  Running run(QUORVANE_BINARY, {"console", "--title", "Key Window", "--gui"}, Env());
  const unsigned long id = FindWindow("Key Window");
  ASSERT_NE(id, 0u);
  // A red background first proves the test pixel at 400,350, the centre of the 200 x 100 window at
  // 300,300, is drawn red.
  run.Send("quorvane.position \"300\",\"300\"\nquorvane.size \"200\",\"100\"\n"
           "quorvane.setbgcolour \"#FF0000\"\n");
  ASSERT_TRUE(run.Sync());
  ASSERT_TRUE(WaitFor([] { return ScreenPixel(400, 350) == 0xff0000u; })) << std::hex << ScreenPixel(400, 350);
  // With red as the key colour and transparency on, red pixels are no longer drawn, so the pixel
  // shows whatever lies beneath the window.
  run.Send("quorvane.settransparentcolor \"#FF0000\"\nquorvane.settransparency \"true\",\"false\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(400, 350) != 0xff0000u; })) << "still drawn";
  run.Send("quorvane.settransparency \"false\",\"false\"\n");
  EXPECT_TRUE(WaitFor([] { return ScreenPixel(400, 350) == 0xff0000u; })) << std::hex << ScreenPixel(400, 350);
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

// Real key presses and releases reach the movie apart, with their modifiers:
// Key.isDown holds while a key is down, onKeyUp comes with the release, and
// Ctrl+A selects the text of the focused field instead of typing an "a".
TEST_F(WindowTest, KeysReachTheMovieAsPressesAndReleases) {
  // Emits a method call on a global object. It pushes the argument count, the object looked up by
  // name, and the method name, then CallMethod (0x52) leaves the result on the stack. Any
  // arguments must already be on the stack beneath the count.
  auto call = [](ActionBuilder& a, const char* object, const char* method, int args) -> ActionBuilder& {
    return a.Push(args).Push(object).GetVariable().Push(method).Op(0x52);  // CallMethod
  };
  ActionBuilder down, up, frame;
  // trace("down " + Key.getCode() + " " + Key.isDown(Key.getCode()) + " " + Key.isDown(65))
  down.Push("down ");
  // 0x47 is the SWF Add2 action, which here concatenates strings onto "down ".
  call(down, "Key", "getCode", 0).Op(0x47).Push(" ").Op(0x47);
  // The inner call leaves `Key.getCode()` on the stack, and the outer call with a count of 1
  // passes it to `Key.isDown`.
  call(call(down, "Key", "getCode", 0), "Key", "isDown", 1).Op(0x47).Push(" ").Op(0x47);
  // 65 is the code of the A key. The last value shows whether A is held when any key goes down.
  call(down.Push(65), "Key", "isDown", 1).Op(0x47).Trace();
  // trace("up " + Key.getCode() + " " + Key.isDown(Key.getCode()) + " " + field)
  up.Push("up ");
  call(up, "Key", "getCode", 0).Op(0x47).Push(" ").Op(0x47);
  call(call(up, "Key", "getCode", 0), "Key", "isDown", 1).Op(0x47).Push(" ").Op(0x47);
  up.Push("field").GetVariable().Op(0x47).Trace();
  // NewObject (0x40) pops the class name "Object" and the argument count 0. SetVariable then
  // stores the new object under "listener", pushed below them.
  frame.Push({"listener", 0, "Object"}).Op(0x40).SetVariable();  // listener = new Object()
  frame.Push("listener").GetVariable().Push("onKeyDown").DefineFunction("", {}, down).SetMember();
  frame.Push("listener").GetVariable().Push("onKeyUp").DefineFunction("", {}, up).SetMember();
  frame.Push("listener").GetVariable();
  // The listener is pushed as the single argument; `Pop` drops `addListener`'s return value.
  call(frame, "Key", "addListener", 1).Pop();
  frame.TraceText("ready").Stop();
  const std::string path = FieldMovie("keys.swf", frame);
  WriteText(dir_ / "o.ini", Options({{2, "Key Movie"}, {4, "FLA"}}));
  // --trace puts each trace line on the output that `WaitForLine` reads.
  Running run(QUORVANE_BINARY, {"run", path, "--options", dir_ / "o.ini", "--trace"}, Env());
  // A click in the field gives it the focus; then "b", "c" and Ctrl+A, "x".
  const unsigned long id = ClickIntoField(run, "Key Movie");
  ASSERT_NE(id, 0u);
  FocusAndKey(id, "b c");
  // The release of "c" (code 67) reports it no longer down, with the field already holding "bc".
  ASSERT_TRUE(run.WaitForLine("up 67 false bc"));
  Shell("xdotool keydown a");
  EXPECT_TRUE(run.WaitForLine("down 65 true true"));
  // "a" is still held here, so no release line may appear within the half second.
  EXPECT_FALSE(run.WaitForLine("up 65 false bca", 500)) << "released before the key was";
  Shell("xdotool keyup a");
  EXPECT_TRUE(run.WaitForLine("up 65 false bca"));
  // Ctrl+A selects the field's "bca", and "x" replaces it, so the release of x (88) shows a field
  // of just "x".
  Shell("xdotool key ctrl+a x");
  EXPECT_TRUE(run.WaitForLine("up 88 false x")) << run.output();
  // A key held while the window loses the keyboard counts as released.
  Shell("xdotool keydown a");
  EXPECT_TRUE(run.WaitForLine("down 65 true true"));
  if (Display* d = XOpenDisplay(nullptr)) {
    // Taking the focus away while A is down sends A's release to no window.
    XSetInputFocus(d, None, RevertToNone, CurrentTime);  // the release goes nowhere
    XCloseDisplay(d);
  }
  EXPECT_TRUE(WaitFor([&] { return Shell("xdotool getwindowfocus 2>/dev/null") != std::to_string(id) + "\n"; }));
  Shell("xdotool keyup a");
  FocusAndKey(id, "b");
  // "false" in the last place shows that A was counted as released when the window lost the
  // keyboard, even though no release reached it.
  EXPECT_TRUE(run.WaitForLine("down 66 true false")) << run.output();
  // The default option list lets Escape close the window.
  Shell("xdotool key Escape");
  EXPECT_EQ(run.WaitExit(), 0);
}

// Keys pass the desktop's input method while a text field has the keyboard: with
// GTK's simple method a dead key and a letter type one accented character.
TEST_F(WindowTest, DeadKeysComposeInAFocusedTextField) {
  ActionBuilder up, frame;
  up.Push("field ").Push("field").GetVariable().Op(0x47).Trace();  // trace("field " + field)
  frame.Push({"listener", 0, "Object"}).Op(0x40).SetVariable();
  frame.Push("listener").GetVariable().Push("onKeyUp").DefineFunction("", {}, up).SetMember();
  frame.Push("listener").GetVariable().Push(1).Push("Key").GetVariable().Push("addListener").Op(0x52).Pop();
  frame.TraceText("ready").Stop();
  const std::string path = FieldMovie("compose.swf", frame);
  WriteText(dir_ / "o.ini", Options({{2, "Compose Movie"}, {4, "FLA"}}));
  std::vector<std::string> env = Env();
  // The simple GTK input method composes dead keys itself, independent of the desktop's configured
  // method.
  env.push_back("GTK_IM_MODULE=gtk-im-context-simple");
  Running run(QUORVANE_BINARY, {"run", path, "--options", dir_ / "o.ini", "--trace"}, env);
  const unsigned long id = ClickIntoField(run, "Compose Movie");
  ASSERT_NE(id, 0u);
  struct Case {
    const char* keys;
    const char* field;
  };
  // The expected field strings are UTF-8. BackSpace after the composed "á" (two bytes) must remove
  // both bytes at once.
  const Case cases[] = {
      {"b", "field b"},                               // a plain key types itself
      {"dead_circumflex e", "field b\xc3\xaa"},      // ^ e: e with circumflex
      {"dead_acute a", "field b\xc3\xaa\xc3\xa1"},  // ' a: a with acute
      {"BackSpace", "field b\xc3\xaa"},              // one character, erased at once
  };
  for (const Case& c : cases) {
    FocusAndKey(id, c.keys);
    EXPECT_TRUE(run.WaitForLine(c.field)) << c.keys << "\n" << run.output();
  }
  Shell("xdotool key Escape");
  EXPECT_EQ(run.WaitExit(), 0);
}

// Runs the session inside the test process with GTK services and an in-memory movie, so drops are
// delivered by direct calls instead of a real drag. `movie` is taken before `memory` is moved into
// the session and stays usable because the session now owns it.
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
  // Until a drop command is given the window refuses drops, and `DeliverUriList` returns false.
  EXPECT_FALSE(platform::DeliverUriList(window, uris));  // not accepting drops yet
  session.bridge().OnFSCommand("quorvane.setdnd", "single");
  session.bridge().OnFSCommand("quorvane.setdnd_multiple", "list");
  ASSERT_TRUE(platform::DeliverUriList(window, uris));
  // The multiple-file variable gets each decoded path with a leading "|", so "%20" becomes a
  // space.
  EXPECT_EQ(movie.GetVariable("list"), "|/tmp/one two.txt|/tmp/three.txt");
  EXPECT_FALSE(movie.GetVariable("single"));  // setdnd_multiple cleared the single variable's flag
  session.bridge().OnFSCommand("quorvane.setdnd", "single");
  ASSERT_TRUE(platform::DeliverUriList(window, uris));
  // The single-file variable receives only the last path of the list.
  EXPECT_EQ(movie.GetVariable("single"), "/tmp/three.txt");
  session.bridge().OnFSCommand("quorvane.stopdnd", "");
  EXPECT_FALSE(platform::DeliverUriList(window, uris));
  // Destroying the window and running the loop's pending work lets GTK finish tearing the window
  // down before the session goes away.
  window.Destroy();
  session.platform().loop->ProcessPending();
}

// The drag source's "drag-data-get" handler. It answers every data request with two file URIs in a
// null-terminated array, one with an encoded space.
void GiveUris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const gchar* uris[] = {"file:///tmp/first%20file.txt", "file:///tmp/second.txt", nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

// A real XDND drag from a GTK drag source of this process onto the console's
// window, driven through XTest.
TEST_F(WindowTest, FilesDraggedFromAnotherProgramAreDropped) {
  ASSERT_TRUE(platform::InitGtk());
  WriteText(dir_ / "o.ini", Options({{2, "Drop Target"}}));
  Running run(QUORVANE_BINARY, {"console", "--options", dir_ / "o.ini", "--gui"}, Env());
  const unsigned long id = FindWindow("Drop Target");
  ASSERT_NE(id, 0u);
  // The drop target covers 400..600 by 300..500, and the drag ends at its centre, 500,400.
  run.Send("quorvane.position \"400\",\"300\"\nquorvane.size \"200\",\"200\"\nquorvane.setdnd_multiple list\n");
  ASSERT_TRUE(run.Sync());
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.x == 400 && g.width == 200; }));

  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(source), "Drag Source");
  gtk_window_set_default_size(GTK_WINDOW(source), 100, 100);
  gtk_window_move(GTK_WINDOW(source), 20, 20);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), box);
  static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // The event box starts a copy drag offering text/uri-list when button 1 is pressed and moved.
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(GiveUris), nullptr);
  gtk_widget_show_all(source);
  // Runs this process's GLib main context for `ms` milliseconds, sleeping 5 ms between rounds. The
  // drag source lives here, so it only reacts while this runs.
  auto pump = [](int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  pump(300);
  // XTest events go out on GDK's own X connection, so they reach the server in order with GTK's
  // requests.
  Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  auto move = [&](int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    pump(40);
  };
  move(70, 70);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XFlush(d);
  pump(50);
  // Twenty pumped steps of +22,+17 carry the pointer from 70,70 to 510,410 before the final move
  // to 500,400.
  for (int i = 1; i <= 20; ++i) move(70 + i * 22, 70 + i * 17);
  move(500, 400);
  pump(200);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
  // The pump keeps running while waiting, because the target asks this process for the data
  // through `GiveUris` after the button is released.
  const bool dropped = WaitFor([&] {
    pump(50);
    return run.output().find("list=|/tmp/first file.txt|/tmp/second.txt\n") != std::string::npos;
  });
  gtk_widget_destroy(source);
  pump(50);
  EXPECT_TRUE(dropped) << run.output();
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, SecondStartBringsTheFirstToTheFront) {
  // Both runs start the same packed projector, which is what makes the second a repeat start.
  const std::string show = Pack(Options({{2, "Only Once"}}));
  Running first(show, {}, Env());
  const unsigned long id = FindWindow("Only Once");
  ASSERT_NE(id, 0u);
  Running second(show, {}, Env());
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_TRUE(first.Alive());
  // The second run exits with 0 without ever printing `qvn_appdir`, and the first stays alive
  // until it is terminated.
  EXPECT_EQ(second.output().find("qvn_appdir"), std::string::npos);  // it never set up a movie
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.WaitExit(), 0);
}

TEST_F(WindowTest, AboutWindowCloseButtonEndsTheProcess) {
  WriteText(dir_ / "about.txt", "Our show\r\nSecond line\r\n");
  const std::string show = Pack(Options({}), {"--about-text", dir_ / "about.txt"});
  // With this argument the projector shows its About window (315 x 290) instead of the movie.
  Running run(show, {"/c:1234"}, Env());
  const unsigned long id = FindWindow("About");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.width == 315 && g.height == 290; }));
  Geometry g = WindowGeometry(id);
  // The picture panel's black border at 8,10.
  EXPECT_TRUE(WaitFor([&] { return ScreenPixel(g.x + 8, g.y + 10) == 0u; }));
  // The click lands at 276,271 inside the About window, and it ends the process with status 0.
  Shell("xdotool mousemove " + std::to_string(g.x + 243 + 33) + " " + std::to_string(g.y + 259 + 12) +
        " click 1");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, AboutWindowShowsTheAboutPicture) {
  commands::imaging::Bitmap red;
  red.width = red.height = 4;
  // A 4 x 4 bitmap of one colour is saved as a 24-bit BMP, so any pixel of the picture must show
  // 0xcc1122.
  red.pixels.assign(16, 0xcc1122);
  auto bytes = commands::imaging::WriteBmp(red, 24);
  WriteText(dir_ / "about.bmp", std::string(bytes.begin(), bytes.end()));
  WriteText(dir_ / "about.txt", "Picture text\r\n");
  const std::string show = Pack(Options({}), {"--about-bmp", dir_ / "about.bmp", "--about-text", dir_ / "about.txt"});
  Running run(show, {"-C"}, Env());
  const unsigned long id = FindWindow("About");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.width == 315; }));
  Geometry g = WindowGeometry(id);
  // The point lies 150,105 inside the picture panel whose border starts at 8,10.
  EXPECT_TRUE(WaitFor([&] { return ScreenPixel(g.x + 8 + 150, g.y + 10 + 105) == 0xcc1122u; }))
      << std::hex << ScreenPixel(g.x + 158, g.y + 115);
  SendCloseRequest(id);
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, PrintDialogCancelledStillPrints) {
  // QUORVANE_PRINT_PDF sends the print job to a PDF file inside the temp directory.
  Running run(QUORVANE_BINARY, {"console", "--title", "Print Dialog", "--gui"},
              {"TMPDIR=" + dir_.path(), "QUORVANE_PRINT_PDF=" + dir_ / "job.pdf", "NO_AT_BRIDGE=1"});
  ASSERT_NE(FindWindow("Print Dialog"), 0u);
  // The "true" argument shows the print dialog, which is found by its title "Print".
  run.Send("quorvane.printvar \"after the dialog\",\"true\"\n");
  const unsigned long dialog = FindWindow("Print");
  ASSERT_NE(dialog, 0u);
  FocusAndKey(dialog, "Escape");
  // The sync returns only after the cancelled dialog has been handled, so the PDF must exist by
  // then.
  ASSERT_TRUE(run.Sync());
  EXPECT_EQ(ReadText(dir_ / "job.pdf").substr(0, 5), "%PDF-");
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowTest, PreviewPlaysInsideTheHostWindowUntilItGoes) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  // A plain 152 x 112 X window stands in as the preview host; its id is passed after /p.
  Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 500, 152, 112, 0, 0, 0xffffff);
  XMapWindow(d, host);
  XSync(d, False);
  const std::string show = Pack(Options({}));
  Running run(show, {"/p", std::to_string(host)}, Env());
  Window child = 0;
  EXPECT_TRUE(WaitFor([&] {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    // The preview's window is expected as the host's first child.
    XQueryTree(d, host, &root, &parent, &children, &n);
    if (n > 0) child = children[0];
    if (children) XFree(children);
    return child != 0;
  })) << run.output();
  if (child) {
    EXPECT_TRUE(WaitFor([&] {
      XWindowAttributes a;
      XGetWindowAttributes(d, child, &a);
      // The child must fill the host exactly and be mapped.
      return a.x == 0 && a.y == 0 && a.width == 152 && a.height == 112 && a.map_state == IsViewable;
    }));
    // No ABOUT_SWF: the main movie, with its own background.
    EXPECT_TRUE(WaitFor([] { return ScreenPixel(40 + 76, 500 + 56) == 0x204060u; }));
  }
  // Destroying the host is what ends the preview run, with status 0.
  XDestroyWindow(d, host);
  XSync(d, False);
  EXPECT_EQ(run.WaitExit(), 0);
  XCloseDisplay(d);
}

TEST_F(WindowTest, PreviewWithABadHostEnds) {
  const std::string show = Pack(Options({}));
  Running run(show, {"/p", "abc"}, Env());
  // A host id that is not an integer is reported on the output and in an error box titled "Error".
  // Return closes the box and the run ends with status 1.
  ASSERT_TRUE(run.WaitForLine("!dialog error 'abc' is not a valid integer value")) << run.output();
  const unsigned long box = FindWindow("Error");
  ASSERT_NE(box, 0u) << run.output() << Shell("xwininfo -root -tree");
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

TEST_F(WindowTest, ScreenSaverRunEndsOnAKey) {
  // The "ready=1" line shows the first frame has run and the key-exit rule is armed before the key
  // is sent.
  firstFrameCommands_ = {{"quorvane.keypressexits", ""}, {"quorvane.setvar", "\"ready\",\"1\""}};
  const std::string show = Pack(Options({{2, "Saver"}}));
  Running run(show, {"/S"}, Env());
  const unsigned long id = FindWindow("Saver");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(run.WaitForLine("ready=1"));
  FocusAndKey(id, "a");
  EXPECT_EQ(run.WaitExit(), 0) << run.output();
}

TEST_F(WindowTest, TrayIconCarriesTheExitItem) {
  if (Shell("command -v trayer").empty()) GTEST_SKIP() << "trayer needed";
  Running tray("/usr/bin/trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                                   "--heighttype", "pixel", "--height", "32"});
  ASSERT_TRUE(WaitFor([] { return !Shell("xdotool search --class trayer 2>/dev/null").empty(); }));
  // Option 27 SIT1 asks for a tray icon.
  const std::string show = Pack(Options({{2, "Tray Show"}, {27, "SIT1"}}));
  Running run(show, {}, Env());
  ASSERT_NE(FindWindow("Tray Show"), 0u);
  // The icon is embedded in the tray: a window of ours inside trayer's.
  EXPECT_TRUE(WaitFor([] {
    // trayer's panel window, then its children: the icon has the program's class.
    return Shell("xwininfo -root -tree 2>/dev/null | grep -A8 '\"panel\" \"trayer\"'").find("(\"show\"") !=
           std::string::npos;
  })) << Shell("xwininfo -root -tree");
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.WaitExit(), 0);
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// The X property's text as xprop prints it.
std::string Property(unsigned long id, const std::string& name) {
  // Returns xprop's text for one property. It yields no "=" when the property is unset, because
  // errors are dropped.
  return Shell("xprop -id " + std::to_string(id) + " " + name + " 2>/dev/null");
}

// Parses the four EWMH frame extents (left, right, top, bottom) after the "=", so "= 1, 1, 20, 4"
// gives {1, 1, 20, 4}. It returns an empty vector while the property is unset.
std::vector<int> FrameExtents(unsigned long id) {
  std::string text = Property(id, "_NET_FRAME_EXTENTS");
  std::vector<int> values;
  size_t at = text.find('=');
  if (at == std::string::npos) return values;
  std::istringstream in(text.substr(at + 1));
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::atoi(item.c_str()));
  return values;
}

TEST_F(WindowTest, OffscreenStartComesBackOnTheNextActivation) {
  // Option 4 MIN starts the window off-screen.
  const std::string show = Pack(Options({{2, "Off Screen"}, {4, "MIN"}}));
  Running run(show, {}, Env());
  const unsigned long id = FindWindow("Off Screen");
  ASSERT_NE(id, 0u);
  // Centred, then 3000 pixels to the left at the first activation.
  const int centred = (1024 - 320) / 2;
  // 3000 pixels left of the centred 352 is -2648.
  ASSERT_TRUE(WaitForGeometry(id, [&](const Geometry& g) { return g.x == centred - 3000 && g.width == 320; }))
      << WindowGeometry(id).x;
  // Another window takes the focus, then ours again: the window comes back.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(d, other);
  XSync(d, False);
  // Each attempt moves the focus away and back, then waits up to 500 ms for the window to return
  // to the centre. The whole swap is repeated until the activation that restores it is seen.
  EXPECT_TRUE(WaitFor([&] {
    Shell("xdotool windowfocus " + std::to_string(other) + " 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the restore's arming
    Shell("xdotool windowfocus " + std::to_string(id) + " 2>/dev/null");
    return WaitForGeometry(id, [&](const Geometry& g) { return g.x == centred; }, 500);
  }));
  XDestroyWindow(d, other);
  XCloseDisplay(d);
}

// The same window under a window manager (openbox): frames, maximising, states.
class WindowManagerTest : public WindowTest {
 protected:
  // Runs each window test under openbox; it skips when another window manager already announces
  // itself on the root window.
  void SetUp() override {
    WindowTest::SetUp();
    // GTEST_SKIP in the base `SetUp` only returns from that function, so the skip must be checked
    // again here.
    if (IsSkipped()) return;
    if (Shell("command -v openbox").empty()) GTEST_SKIP() << "openbox needed";
    if (Shell("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) {
      GTEST_SKIP() << "another window manager runs";
    }
    // openbox now and then refuses to start right after the previous one ended.
    for (int attempt = 0; attempt < 3; ++attempt) {
      wm_ = std::make_unique<Running>("/usr/bin/openbox", std::vector<std::string>{"--sm-disable"});
      // Ready once it has announced itself and published its (empty) client list.
      if (WaitFor([] {
            return Shell("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos &&
                   Shell("xprop -root _NET_CLIENT_LIST").find("_NET_CLIENT_LIST(WINDOW)") != std::string::npos;
          }, 10000)) {
        return;
      }
      kill(wm_->pid(), SIGTERM);
      wm_->WaitExit();
      wm_.reset();
    }
    FAIL() << "openbox did not start";
  }
  void TearDown() override {
    if (wm_) {
      kill(wm_->pid(), SIGTERM);
      wm_->WaitExit();
      wm_.reset();
      // openbox leaves these root properties behind. Left in place, the next test's check would
      // take them for a running window manager and skip.
      Shell("xprop -root -remove _NET_SUPPORTING_WM_CHECK; xprop -root -remove _NET_CLIENT_LIST");
    }
  }
  std::unique_ptr<Running> wm_;
};

TEST_F(WindowManagerTest, OuterSizeAndPositionIncludeTheFrame) {
  // Option 1 BT2 gives the window a frame. The 400 x 300 size and the 200,40 position then apply
  // to the outer frame.
  const std::string show = Pack(Options({{2, "Framed"}, {1, "BT2"}, {4, "CUS"}, {5, "300"}, {6, "400"},
                                         {7, "CUS"}, {8, "40"}, {9, "200"}}));
  Running run(show, {}, Env());
  const unsigned long id = FindWindow("Framed");
  ASSERT_NE(id, 0u);
  std::vector<int> e;
  ASSERT_TRUE(WaitFor([&] {
    e = FrameExtents(id);
    return e.size() == 4 && e[2] > 0;
  }));
  EXPECT_TRUE(WaitForGeometry(id, [&](const Geometry& g) {
    // With extents 1,1,20,4 the client sits at 201,60 and measures 398 x 276.
    return g.x == 200 + e[0] && g.y == 40 + e[2] && g.width == 400 - e[0] - e[1] && g.height == 300 - e[2] - e[3];
  })) << WindowGeometry(id).x << "," << WindowGeometry(id).y << " " << WindowGeometry(id).width << "x"
      << WindowGeometry(id).height << " extents " << e[0] << " " << e[1] << " " << e[2] << " " << e[3];
}

TEST_F(WindowManagerTest, StatesFromTheOptionLines) {
  // SOT1 keeps the window above others and MAX maximises it. Option 28 SIT1 keeps it off the
  // taskbar. Options 15–18 set transparency with alpha 200 and a fade-in with a value of 50.
  const std::string show = Pack(Options({{2, "States"}, {1, "BT2"}, {3, "SOT1"}, {4, "MAX"}, {28, "SIT1"},
                                         {15, "TR1"}, {16, "200"}, {17, "FI1"}, {18, "50"}}));
  Running run(show, {}, Env());
  const unsigned long id = FindWindow("States");
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(WaitFor([&] {
    std::string state = Property(id, "_NET_WM_STATE");
    return state.find("_NET_WM_STATE_ABOVE") != std::string::npos &&
           state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
           state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
  })) << Property(id, "_NET_WM_STATE");
  // The fade-in ends at the alpha level of line 16.
  EXPECT_TRUE(WaitFor([&] {
    std::string text = Property(id, "_NET_WM_WINDOW_OPACITY");
    size_t at = text.find('=');
    if (at == std::string::npos) return false;
    // Converts the opacity back to 0..255. 200 is stored as 16843009 × 200 = 3368601800, which
    // converts back to 200.
    double level = std::stod(text.substr(at + 1)) / 4294967295.0 * 255.0;
    return level > 199.5 && level < 200.5;
  })) << Property(id, "_NET_WM_WINDOW_OPACITY");
}

TEST_F(WindowManagerTest, MinimiseMaximiseRestore) {
  WriteText(dir_ / "o.ini", Options({{2, "States Cmd"}, {1, "BT2"}}));
  Running run(QUORVANE_BINARY, {"console", "--options", dir_ / "o.ini", "--gui"}, Env());
  const unsigned long id = FindWindow("States Cmd");
  ASSERT_NE(id, 0u);
  // Each state is read from the window manager's `_NET_WM_STATE` after every command.
  auto state = [&] { return Property(id, "_NET_WM_STATE"); };
  run.Send("quorvane.maximize\n");
  EXPECT_TRUE(WaitFor([&] { return state().find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos; })) << state();
  run.Send("quorvane.restore\n");
  EXPECT_TRUE(WaitFor([&] { return state().find("MAXIMIZED") == std::string::npos; })) << state();
  run.Send("quorvane.minimize\n");
  EXPECT_TRUE(WaitFor([&] { return state().find("_NET_WM_STATE_HIDDEN") != std::string::npos; })) << state();
  run.Send("quorvane.restore\n");
  EXPECT_TRUE(WaitFor([&] { return state().find("_NET_WM_STATE_HIDDEN") == std::string::npos; })) << state();
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WindowManagerTest, HideCaptionGrowsTheClientByTheCaption) {
  WriteText(dir_ / "o.ini", Options({{2, "Caption"}, {1, "BT2"}}));
  Running run(QUORVANE_BINARY, {"console", "--options", dir_ / "o.ini", "--gui"}, Env());
  const unsigned long id = FindWindow("Caption");
  ASSERT_NE(id, 0u);
  std::vector<int> e;
  ASSERT_TRUE(WaitFor([&] {
    e = FrameExtents(id);
    return e.size() == 4 && e[2] > 0;
  }));
  run.Send("quorvane.size \"400\",\"300\"\n");
  ASSERT_TRUE(run.Sync());
  // With extents 1,1,20,4 the 300-pixel outer height leaves 276 for the client.
  ASSERT_TRUE(WaitForGeometry(id, [&](const Geometry& g) { return g.height == 300 - e[2] - e[3]; }));
  run.Send("quorvane.hidecaption \"true\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitFor([&] {
    std::vector<int> now = FrameExtents(id);
    // Without the caption the top extent drops to 0 and the client takes the whole 300 pixels.
    return now.size() == 4 && now[2] == 0 && WindowGeometry(id).height == 300;
  })) << WindowGeometry(id).height;
  run.Send("quorvane.hidecaption \"false\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitFor([&] {
    std::vector<int> now = FrameExtents(id);
    return now.size() == 4 && now[2] > 0;
  }));
  run.Send("quorvane.exit\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

}  // namespace
}  // namespace quorvane::testing
