// Menus, the context menu, the tray menu, balloons, panels and the dialogs in a
// real window: a movie builds them, xdotool opens the menus and chooses items,
// a notification daemon stand-in on the session bus clicks the balloon, and the
// movie shows that it reached each label by a message the console writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support/SwfBuilder.h"
#include "gui/WindowTestSupport.h"

namespace quorvane::testing {
namespace {

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (const char* tool : {"xdotool", "xwininfo", "xprop", "gdbus"}) {
      if (Shell(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " needed";
    }
  }

  // The option list with these lines changed (the rest as authoring writes it).
  std::string Options(const std::map<int, std::string>& lines) {
    WriteText(dir_ / "opts.ini", OptionList("Menus Test", lines));
    return dir_ / "opts.ini";
  }

  // A movie whose first frame sends the commands and stops; each label has a frame
  // of its own that says "at LABEL" in a message box and stops.
  std::string Movie(const std::vector<std::pair<std::string, std::string>>& commands,
                    const std::vector<std::string>& labels) {
    SwfBuilder movie(8, 12, 320, 200);
    movie.SetBackgroundColor(0x20, 0x40, 0x60);
    ActionBuilder first;
    for (const auto& [command, args] : commands) first.FSCommand(command, args);
    first.Stop();
    movie.DoAction(first).ShowFrame();
    for (const std::string& label : labels) {
      ActionBuilder at;
      // "&" in a literal is written "@amp@".
      at.FSCommand("quorvane.prompt", "\"at " + std::regex_replace(label, std::regex("&"), "@amp@") + "\"").Stop();
      movie.FrameLabel(label).DoAction(at).ShowFrame();
    }
    const std::string path = dir_ / "movie.swf";
    EXPECT_TRUE(movie.WriteFile(path));
    return path;
  }

  std::vector<std::string> Env() const { return {"TMPDIR=" + dir_.path(), "NO_AT_BRIDGE=1"}; }

  TempDir dir_;
};

// Clicks at a screen position with a button.
void ClickAt(int x, int y, int button = 1) {
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
}

// The program's windows on screen (menus that are open among them).
int VisibleWindows() {
  const std::string ids = Shell("xdotool search --onlyvisible --classname quorvane 2>/dev/null");
  return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
}

// Keys typed to whatever has the keyboard (an open menu has it grabbed).
void Keys(const std::string& keys) { Shell("xdotool key --delay 80 " + keys); }

// Opens a menu by a click and types keys to it until the projector prints
// line; a click or key a busy machine lost is given again. Escape goes only to
// a menu still open: the projector's own window closes on Escape.
bool ChooseFromMenu(Running& run, int x, int y, int button, const std::string& keys, const std::string& line) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int before = VisibleWindows();
    ClickAt(x, y, button);
    if (!WaitFor([&] { return VisibleWindows() > before; }, 5000)) continue;
    Keys(keys);
    if (run.WaitForLine(line, 5000)) return true;
    if (VisibleWindows() > before) Keys("Escape");
  }
  return false;
}

// The screen rectangle of the first window in the tree that belongs to the
// program (WM_CLASS "quorvane") and has the size of an icon: the tray icon.
std::optional<Geometry> TrayIconGeometry() {
  std::istringstream tree(Shell("xwininfo -root -tree 2>/dev/null"));
  std::string line;
  const std::regex shape(R"(\("quorvane" [^)]*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
  while (std::getline(tree, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, shape)) continue;
    Geometry g{std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2])};
    if (g.width <= 64 && g.height <= 64 && g.width >= 16 && g.height >= 16) return g;
  }
  return std::nullopt;
}

// trayer as the tray host, ready when its window is there.
std::unique_ptr<Running> StartTray() {
  auto tray = std::make_unique<Running>(
      "/usr/bin/trayer", std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "pixel",
                                                  "--width", "200", "--heighttype", "pixel", "--height", "32"});
  // Ready once it owns the tray selection: an icon made before that may be
  // left unembedded.
  EXPECT_TRUE(WaitFor([] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    const bool owned = XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
    XCloseDisplay(d);
    return owned;
  }));
  return tray;
}

TEST_F(MenusTest, MenuBarContextMenuAndTrayMenuClicksReachTheirLabels) {
  if (Shell("command -v trayer").empty()) GTEST_SKIP() << "trayer needed";
  auto tray = StartTray();
  const std::string movie = Movie({{"quorvane.insertmenuheader", "\"@amp@File\""},
                                   {"quorvane.insertmenuitem", "\"file\",\"@amp@Save\""},
                                   {"quorvane.insertmenudivider", "\"File\""},
                                   {"quorvane.insertmenuitem", "\"File\",\"A@amp@@amp@B\""},
                                   {"quorvane.insertmenuheader", "\"Edit\""},
                                   {"quorvane.insertcontextmenudivider", ""},
                                   {"quorvane.insertcontextmenuitem", "\"Copy\""},
                                   {"quorvane.trayinsertmenuitem", "\"@amp@Restore\""},
                                   {"quorvane.showtrayicon", ""}},
                                  {"Save", "A&B", "Copy", "Restore"});
  Running run(QUORVANE_BINARY, {"console", "--gui", "--movie", movie, "--options", Options({{13, "RC3"}})}, Env());
  const unsigned long id = FindWindow("Menus Test");
  ASSERT_NE(id, 0u) << run.output();

  // The window grew once, by the menu bar's height, from the 565 x 405 it starts with.
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.height > 405 && g.height < 405 + 60; }))
      << WindowGeometry(id).height;
  const Geometry grown = WindowGeometry(id);
  run.Send("quorvane.insertmenuheader \"Later\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_EQ(WindowGeometry(id).height, grown.height);
  const int menuBar = grown.height - 405;
  // The movie area keeps its 405 pixels below the menu bar: its colour is at the bottom edge.
  EXPECT_TRUE(WaitFor([&] { return ScreenPixel(grown.x + 5, grown.y + grown.height - 2) == 0x336699u; }));

  // Menu bar: open File, choose its first item, then its last (the divider is skipped).
  EXPECT_TRUE(ChooseFromMenu(run, grown.x + 15, grown.y + menuBar / 2, 1, "Down Return", "!goto Save"))
      << run.output();
  EXPECT_TRUE(run.WaitForLine("!dialog message at Save")) << run.output();
  EXPECT_TRUE(ChooseFromMenu(run, grown.x + 15, grown.y + menuBar / 2, 1, "Down Down Return",
                             "!dialog message at A&B"))
      << run.output();

  // Context menu: a right click over the movie (line 13 "RC3").
  EXPECT_TRUE(ChooseFromMenu(run, grown.x + 200, grown.y + menuBar + 150, 3, "Down Down Return",
                             "!dialog message at Copy"))
      << run.output();

  // Tray menu: the exit item, then the movie's item.
  std::optional<Geometry> icon;
  ASSERT_TRUE(WaitFor([&] { return (icon = TrayIconGeometry()).has_value(); })) << Shell("xwininfo -root -tree");
  ClickAt(icon->x + icon->width / 2, icon->y + icon->height / 2, 3);
  Keys("Down Down Return");
  EXPECT_TRUE(run.WaitForLine("!dialog message at Restore")) << run.output();

  // The exit item closes the window.
  ClickAt(icon->x + icon->width / 2, icon->y + icon->height / 2, 3);
  Keys("Down Return");
  EXPECT_EQ(run.WaitExit(), 0) << run.output();
}

TEST_F(MenusTest, BalloonClickReachesItsLabelAndATimeOutHidesTheTaskbarEntry) {
  if (Shell("command -v openbox").empty()) GTEST_SKIP() << "openbox needed";
  if (Shell("/usr/bin/python3 -c 'import dbusmock' 2>&1").find("Error") != std::string::npos) {
    GTEST_SKIP() << "python3-dbusmock needed";
  }
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "a session bus needed";
  Running wm("/usr/bin/openbox", {});
  Running daemon("/usr/bin/python3", {"-m", "dbusmock", "--template", "notification_daemon"});
  const std::string mock =
      "gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications ";
  ASSERT_TRUE(WaitFor([&] { return Shell(mock + "--method org.freedesktop.Notifications.GetCapabilities 2>/dev/null")
                                       .find("body") != std::string::npos; }));
  const std::string movie = Movie({{"quorvane.showtrayicon", ""}}, {"Clicked"});
  Running run(QUORVANE_BINARY, {"console", "--gui", "--movie", movie, "--options", Options({})}, Env());
  const unsigned long id = FindWindow("Menus Test");
  ASSERT_NE(id, 0u) << run.output();

  run.Send("quorvane.trayiconballoon \"Hello\",\"World\",\"warning\",\"7\",\"Clicked\"\n");
  ASSERT_TRUE(run.Sync());
  std::string calls;
  ASSERT_TRUE(WaitFor([&] {
    calls = Shell(mock + "--method org.freedesktop.DBus.Mock.GetMethodCalls Notify 2>&1");
    return calls.find("'Hello'") != std::string::npos;
  })) << calls << run.output();
  EXPECT_NE(calls.find("<'dialog-warning'>, <'Hello'>, <'World'>, <['default'"), std::string::npos) << calls;
  EXPECT_NE(calls.find("<7000>"), std::string::npos) << calls;
  // The first notification of the stand-in has the number 1.
  Shell(mock + "--method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.Notifications ActionInvoked us "
               "\"[<uint32 1>, <'default'>]\"");
  EXPECT_TRUE(run.WaitForLine("!goto Clicked")) << run.output();
  EXPECT_TRUE(run.WaitForLine("!dialog message at Clicked")) << run.output();
  EXPECT_EQ(Shell("xprop -id " + std::to_string(id) + " _NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);

  // A second balloon replaces the first; when it expires the taskbar entry goes.
  run.Send("quorvane.trayiconballoon \"Again\",\"Text\",\"none\",\"1\",\"Clicked\"\n");
  ASSERT_TRUE(run.Sync());
  ASSERT_TRUE(WaitFor([&] {
    return Shell(mock + "--method org.freedesktop.DBus.Mock.GetMethodCalls Notify 2>&1").find("'Again'") !=
           std::string::npos;
  }));
  Shell(mock + "--method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.Notifications NotificationClosed uu "
               "\"[<uint32 1>, <uint32 1>]\"");
  EXPECT_TRUE(WaitFor([&] {
    return Shell("xprop -id " + std::to_string(id) + " _NET_WM_STATE").find("SKIP_TASKBAR") != std::string::npos;
  })) << Shell("xprop -id " + std::to_string(id));
  run.CloseInput();
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(MenusTest, StatusBarBlinkAndPanels) {
  if (Shell("command -v trayer").empty()) GTEST_SKIP() << "trayer needed";
  auto tray = StartTray();
  // trayer's panel: its window of the dock type.
  std::string panel;
  std::istringstream ids(Shell("xdotool search --class trayer 2>/dev/null"));
  for (std::string w; std::getline(ids, w);) {
    if (Shell("xprop -id " + w + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DOCK") != std::string::npos) panel = w;
  }
  ASSERT_FALSE(panel.empty());
  auto mapped = [&] { return Shell("xwininfo -id " + panel + " 2>/dev/null").find("IsViewable") != std::string::npos; };
  ASSERT_TRUE(WaitFor(mapped));
  const std::string movie = Movie({}, {});
  Running run(QUORVANE_BINARY, {"console", "--gui", "--movie", movie, "--options", Options({})}, Env());
  const unsigned long id = FindWindow("Menus Test");
  ASSERT_NE(id, 0u) << run.output();
  ASSERT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.height == 405; }));

  run.Send("quorvane.statusbar\nquorvane.statusbartext \"Ready\"\nquorvane.statusbar\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitForGeometry(id, [](const Geometry& g) { return g.height > 405 && g.height < 405 + 60; }));
  const int grown = WindowGeometry(id).height;
  run.Send("quorvane.statusbartext \"Second\"\nquorvane.taskbarblink\nquorvane.xpmenu \"true\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_EQ(WindowGeometry(id).height, grown);  // only the first status bar grows the window
  EXPECT_NE(Shell("xprop -id " + std::to_string(id) + " WM_HINTS").find("urgency hint bit is set"), std::string::npos)
      << Shell("xprop -id " + std::to_string(id) + " WM_HINTS");

  run.Send("quorvane.hidetaskbar \"true\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitFor([&] { return !mapped(); }));
  run.Send("quorvane.hidetaskbar \"false\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitFor(mapped));
  // Hidden again, the panels come back when the projector ends.
  run.Send("quorvane.hidetaskbar \"true\"\n");
  ASSERT_TRUE(run.Sync());
  EXPECT_TRUE(WaitFor([&] { return !mapped(); }));
  run.CloseInput();
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_TRUE(WaitFor(mapped));
}

TEST_F(MenusTest, MinimiseToTrayHidesTheWindowUntilTheIconIsClicked) {
  if (Shell("command -v trayer").empty() || Shell("command -v openbox").empty()) {
    GTEST_SKIP() << "trayer and openbox needed";
  }
  Running wm("/usr/bin/openbox", {});
  auto tray = StartTray();
  const std::string movie = Movie({{"quorvane.showtrayicon", ""}, {"quorvane.minimizetotray", "\"true\""}}, {});
  Running run(QUORVANE_BINARY, {"console", "--gui", "--movie", movie, "--options", Options({})}, Env());
  const unsigned long id = FindWindow("Menus Test");
  ASSERT_NE(id, 0u) << run.output();
  const std::string wid = std::to_string(id);
  auto viewable = [&] { return Shell("xwininfo -id " + wid + " 2>/dev/null").find("IsViewable") != std::string::npos; };
  std::optional<Geometry> icon;
  ASSERT_TRUE(WaitFor([&] { return (icon = TrayIconGeometry()).has_value(); }));
  Shell("xdotool windowminimize " + wid);
  // Hidden, not just minimised (an iconic window is unmapped too).
  EXPECT_TRUE(WaitFor([&] {
    return !viewable() && Shell("xprop -id " + wid + " WM_STATE 2>/dev/null").find("Iconic") == std::string::npos;
  })) << Shell("xprop -id " + wid + " WM_STATE");
  ClickAt(icon->x + icon->width / 2, icon->y + icon->height / 2);
  EXPECT_TRUE(WaitFor(viewable));
  run.CloseInput();
  EXPECT_EQ(run.WaitExit(), 0);
}

// The id of the item labelled `label` in a com.canonical.dbusmenu layout as gdbus
// prints it ("(1, {'label': <'_Show'>, ...}"); -1 when there is none.
int DbusMenuItem(const std::string& layout, const std::string& label) {
  const std::regex item(R"(\((\d+), \{([^}]*)\})");
  for (std::sregex_iterator it(layout.begin(), layout.end(), item), end; it != end; ++it) {
    if ((*it)[2].str().find("'label': <'" + label + "'>") != std::string::npos) return std::stoi((*it)[1]);
  }
  return -1;
}

// With a StatusNotifierWatcher on the bus the icon is an item registered with it
// (no XEmbed icon); its exported menu's items reach the movie's label, end the
// window's stay in the tray ("Show") and end the run (the exit item).
TEST_F(MenusTest, StatusNotifierItemWhenAWatcherIsThere) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "a session bus needed";
  if (Shell("/usr/bin/python3 -c 'import gi' 2>&1").find("Error") != std::string::npos ||
      Shell("command -v openbox").empty()) {
    GTEST_SKIP() << "python3-gi and openbox needed";
  }
  Running wm("/usr/bin/openbox", {});
  Running watcher("/usr/bin/python3", {std::string(QUORVANE_SOURCE_DIR) + "/tests/gui/sni_watcher.py"});
  ASSERT_TRUE(watcher.WaitForLine("ready")) << watcher.output();
  const std::string movie = Movie({{"quorvane.trayinsertmenuitem", "\"@amp@Restore\""},
                                   {"quorvane.showtrayicon", ""},
                                   {"quorvane.minimizetotray", "\"true\""}},
                                  {"Restore"});
  Running run(QUORVANE_BINARY, {"console", "--gui", "--movie", movie, "--options", Options({})}, Env());
  const unsigned long id = FindWindow("Menus Test");
  ASSERT_NE(id, 0u) << run.output();

  std::smatch m;
  const std::regex registered(R"(registered (\S+) (\S+)\n)");
  ASSERT_TRUE(WaitFor([&] { return std::regex_search(watcher.output(), m, registered); })) << watcher.output();
  const std::string call = "gdbus call --session --dest " + m[1].str() + " --object-path ";
  const std::string item = m[2];
  EXPECT_FALSE(TrayIconGeometry().has_value());
  EXPECT_TRUE(WaitFor([&] {
    return Shell(call + item + " --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Status")
               .find("'Active'") != std::string::npos;
  }));
  std::smatch path;
  const std::string menuProperty =
      Shell(call + item + " --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu");
  ASSERT_TRUE(std::regex_search(menuProperty, path, std::regex("objectpath '([^']+)'"))) << menuProperty;
  const std::string menu = call + path[1].str() + " --method com.canonical.dbusmenu.";
  auto click = [&](const std::string& label) {
    const std::string layout = Shell(menu + "GetLayout -- 0 -1 '[]'");
    const int entry = DbusMenuItem(layout, label);
    ASSERT_GE(entry, 0) << label << " in " << layout;
    Shell(menu + "Event " + std::to_string(entry) + " \"'clicked'\" '<0>' 0");
  };

  // The "Show" entry (minimise-to-tray is on), the exit item, the movie's item.
  const std::string layout = Shell(menu + "GetLayout -- 0 -1 '[]'");
  auto at = [&](const std::string& label) { return layout.find("'label': <'" + label + "'>"); };
  EXPECT_LT(at("_Show"), at("Exit Menus Test")) << layout;
  EXPECT_LT(at("Exit Menus Test"), at("_Restore")) << layout;
  EXPECT_NE(at("_Restore"), std::string::npos) << layout;
  click("_Restore");
  EXPECT_TRUE(run.WaitForLine("!dialog message at Restore")) << run.output();

  const std::string wid = std::to_string(id);
  auto viewable = [&] { return Shell("xwininfo -id " + wid + " 2>/dev/null").find("IsViewable") != std::string::npos; };
  auto minimise = [&] {
    Shell("xdotool windowminimize " + wid);
    return WaitFor([&] {
      return !viewable() && Shell("xprop -id " + wid + " WM_STATE 2>/dev/null").find("Iconic") == std::string::npos;
    });
  };
  EXPECT_TRUE(minimise());
  click("_Show");
  EXPECT_TRUE(WaitFor(viewable));
  // The middle click on the item (its secondary activation) is "Show" too.
  EXPECT_TRUE(minimise());
  Shell(call + item + " --method org.kde.StatusNotifierItem.SecondaryActivate 0 0");
  EXPECT_TRUE(WaitFor(viewable));

  click("Exit Menus Test");
  EXPECT_EQ(run.WaitExit(), 0) << run.output();
}

TEST_F(MenusTest, DialogsAreAnsweredByKeys) {
  std::filesystem::create_directory(dir_ / "pick");
  WriteText(dir_ / "pick/notes.txt", "x");
  const std::string movie = Movie({{"quorvane.prompt_adv", "\"Sure?\",\"confirm\",answer"},
                                   {"quorvane.prompt_adv", "\"Careful\",\"alert\",second"},
                                   {"quorvane.browsefiletitle", "\"Pick a note\""},
                                   {"quorvane.browsefiledir", "\"" + dir_ / "pick" + "\""},
                                   {"quorvane.browsefile_filterlist", "\"Notes|*.TXT|All|*\""},
                                   {"quorvane.browsefile_buttontext", "\"Take\""},
                                   {"quorvane.browsefile_filtertext", "\"Kind:\""},
                                   {"quorvane.browsefile", "file"},
                                   {"quorvane.browsefolderdir", "\"" + dir_ / "pick" + "\",folder"},
                                   {"quorvane.getcurrentdir", "here"}},
                                  {});
  // `run` shows the GTK dialogs (the console would answer them from its queue).
  Running run(QUORVANE_BINARY, {"run", movie, "--options", Options({{2, "Dialog Movie"}})}, Env());
  unsigned long box = FindWindow("Confirm");
  ASSERT_NE(box, 0u) << run.output();
  FocusAndKey(box, "Return");
  EXPECT_TRUE(run.WaitForLine("answer=true")) << run.output();
  box = FindWindow("Warning");
  ASSERT_NE(box, 0u) << run.output();
  FocusAndKey(box, "Escape");
  EXPECT_TRUE(run.WaitForLine("second=false")) << run.output();

  const unsigned long chooser = FindWindow("Pick a note");
  ASSERT_NE(chooser, 0u) << run.output();
  // The filter caption and the Open caption are on the dialog: the movie's words.
  FocusAndKey(chooser, "ctrl+l");
  Shell("xdotool type --delay 30 notes.txt");
  Keys("Return");
  EXPECT_TRUE(run.WaitForLine("file=" + dir_ / "pick/notes.txt")) << run.output();

  const unsigned long folders = FindWindow("Browse for Folder");
  ASSERT_NE(folders, 0u) << run.output();
  FocusAndKey(folders, "alt+o");  // OK: Return would open the selected folder
  EXPECT_TRUE(run.WaitForLine("folder=" + dir_ / "pick")) << run.output();
  // `run` works in the movie's folder, and every dialog gives it back.
  EXPECT_TRUE(run.WaitForLine("here=" + std::filesystem::path(movie).parent_path().string())) << run.output();
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.WaitExit(), 0);
}

}  // namespace
}  // namespace quorvane::testing
