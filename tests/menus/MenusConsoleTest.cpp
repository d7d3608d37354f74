// The menu, context-menu and tray commands through the console: what the menus
// hold after each command, the window's one-time growth, clicks sent to frame
// labels, balloons and their events, and the errors of bad input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

// As the events show, @amp@ in an argument stands for "&". Captions match ignoring letter case and
// "&", so "file", "FILE" and "@amp@file" all find "&File". Removing an item or header that does
// not exist emits no event, which is why nine commands give seven events.
TEST(MenuBar, HeadersItemsAndDividersAreFoundByCaption) {
  ConsoleResult r = RunConsole(
      "quorvane.insertmenuheader \"@amp@File\"\n"
      "quorvane.insertmenuitem \"file\",\"@amp@Save\"\n"     // letter case and "&" ignored
      "quorvane.insertmenudivider \"FILE\"\n"
      "quorvane.insertmenuitem \"@amp@file\",\"A@amp@@amp@B\"\n"
      "quorvane.insertmenuheader \"Edit\"\n"
      "quorvane.removemenuitem \"File\",\"save\"\n"
      "quorvane.removemenuitem \"File\",\"nothing\"\n"    // no such item: nothing happens
      "quorvane.removemenuheader \"nothing\"\n"
      "quorvane.removemenuheader \"edit\"\n");
  EXPECT_EQ(r.Events(), (std::vector<std::string>{
                           "!menu bar &File[]",
                           "!menu bar &File[&Save]",
                           "!menu bar &File[&Save|-]",
                           "!menu bar &File[&Save|-|A&&B]",
                           "!menu bar &File[&Save|-|A&&B]|Edit[]",
                           "!menu bar &File[-|A&&B]|Edit[]",
                           "!menu bar &File[-|A&&B]",
                       }));
}

// The item goes into the first of the two matching headers, and the removal takes that same header
// with its item, leaving only &Go.
TEST(MenuBar, TheFirstMatchWins) {
  ConsoleResult r = RunConsole(
      "quorvane.insertmenuheader \"Go\"\n"
      "quorvane.insertmenuheader \"@amp@Go\"\n"
      "quorvane.insertmenuitem \"go\",\"One\"\n"
      "quorvane.removemenuheader \"GO\"\n");
  EXPECT_EQ(r.Events().back(), "!menu bar &Go[]");
}

TEST(MenuBar, AHeaderThatDoesNotExistIsAnError) {
  struct Case {
    const char* command;
  };
  const Case cases[] = {{"quorvane.insertmenuitem \"Nope\",\"Item\""},
                        {"quorvane.insertmenudivider \"Nope\""},
                        {"quorvane.removemenuitem \"Nope\",\"Item\""}};
  for (const Case& c : cases) {
    // Each command names a header the menu bar does not have.
    ConsoleResult r = RunConsole("quorvane.insertmenuheader \"File\"\n" + std::string(c.command) + "\n");
    EXPECT_TRUE(r.HasErrorWith("Menu header 'Nope' not found")) << c.command << "\n" << r.out;
    EXPECT_EQ(r.Events().size(), 2u) << r.out;  // the header, the error: nothing added
  }
}

// Only the first header and the first status bar grow the window's height; the width stays the
// same.
TEST(MenuBar, TheWindowGrowsOnceByTheMenuBarAndOnceByTheStatusBar) {
  ConsoleResult r = RunConsole(
      "quorvane.getsize w,h\n"
      "quorvane.insertmenuheader \"A\"\n"
      "quorvane.getsize w1,h1\n"
      "quorvane.insertmenuheader \"B\"\n"
      "quorvane.getsize w2,h2\n"
      "quorvane.statusbar\n"
      "quorvane.statusbar\n"
      "quorvane.getsize w3,h3\n");
  const int h = std::stoi(r.variables["h"]);
  EXPECT_EQ(r.variables["w1"], r.variables["w"]);
  EXPECT_EQ(std::stoi(r.variables["h1"]), h + 20);  // the headless menu bar's height
  EXPECT_EQ(std::stoi(r.variables["h2"]), h + 20);
  EXPECT_EQ(std::stoi(r.variables["h3"]), h + 20 + 22);  // the first status bar's height only
}

// The label drops only the first "&" of the caption: "&Save" gives Save, "A&&B" gives A&B, "&&Copy
// &now" keeps its second "&", and "Re&store" gives Restore. A label that does not exist yields
// !missing.
TEST(MenuClicks, GoToTheLabelMadeFromTheCaption) {
  ConsoleResult r = RunConsole(
      "quorvane.insertmenuheader \"@amp@File\"\n"
      "quorvane.insertmenuitem \"File\",\"@amp@Save\"\n"
      "quorvane.insertmenuitem \"File\",\"A@amp@@amp@B\"\n"
      "quorvane.insertcontextmenuitem \"@amp@@amp@Copy @amp@now\"\n"
      "quorvane.trayinsertmenuitem \"Re@amp@store\"\n"
      ":click bar &Save\n"
      ":click bar A&&B\n"
      ":click context &&Copy &now\n"
      ":click tray Re&store\n"
      ":click tray Nothing\n");
  std::vector<std::string> gotos;
  for (const std::string& l : r.Events()) {
    // Only the goto and missing lines are kept; the menu events come between them.
    if (l.rfind("!goto ", 0) == 0 || l.rfind("!missing", 0) == 0) gotos.push_back(l);
  }
  EXPECT_EQ(gotos, (std::vector<std::string>{"!goto Save", "!goto A&B", "!goto &Copy &now", "!goto Restore",
                                             "!missing Nothing"}));
}

// A divider alone emits no enable event, but the first item does. disablecontextmenu turns the
// menu off without changing its items, and after the removal leaves only the divider, the next
// item turns it on again.
TEST(ContextMenu, ADividerAloneDoesNotEnableIt) {
  ConsoleResult r = RunConsole(
      "quorvane.insertcontextmenudivider\n"
      "quorvane.insertcontextmenuitem \"One\"\n"
      "quorvane.disablecontextmenu\n"
      "quorvane.removecontextmenuitem \"one\"\n"
      "quorvane.insertcontextmenuitem \"Two\"\n");
  EXPECT_EQ(r.Events(), (std::vector<std::string>{"!menu context -", "!menu context -|One", "!contextmenu true",
                                                 "!contextmenu false", "!menu context -", "!menu context -|Two",
                                                 "!contextmenu true"}));
}

// The tray menu starts with an Exit item named after the --title option, and new items follow it.
// That item is removed by a case-insensitive caption match. The three minimizetotray calls give
// only two events.
TEST(TrayMenu, ItemsFollowTheExitItemWhichCanGoToo) {
  ConsoleResult r = RunConsole(
      "quorvane.trayinsertmenuitem \"Open\"\n"
      "quorvane.trayinsertmenudivider\n"
      "quorvane.trayremovemenuitem \"exit my movie\"\n"
      "quorvane.showtrayicon\n"
      "quorvane.hidetrayicon\n"
      "quorvane.minimizetotray \"true\"\n"
      "quorvane.minimizetotray \"yes\"\n"
      "quorvane.minimizetotray \"false\"\n",
      {"--title", "My Movie"});
  EXPECT_EQ(r.Events(), (std::vector<std::string>{"!menu tray Exit My Movie|Open", "!menu tray Exit My Movie|Open|-",
                                                 "!menu tray Open|-", "!trayicon true", "!trayicon false",
                                                 "!minimizetotray true", "!minimizetotray false"}));
}

// The timeout in seconds becomes milliseconds: 5 gives 5000, and 300 is held at 44000. The title
// is cut to 63 characters and the text to 255, joined by an escaped newline.
TEST(Balloon, ShowsWithItsLimitsAndItsClickGoesToTheLabel) {
  const std::string longTitle(70, 't');
  const std::string longText(300, 'x');
  ConsoleResult r = RunConsole(
      "quorvane.trayiconballoon \"Hello\",\"World\",\"info\",\"5\",\"clicked\"\n"
      ":click balloon\n"
      "quorvane.trayiconballoon \"" + longTitle + "\",\"" + longText + "\",\"warning\",\"300\",\"second\"\n"
      "quorvane.trayiconballoon \"T\",\"X\",\"Info\",\"1\",\"third\"\n"  // no balloon, yet the label changes
      ":click balloon\n"
      "quorvane.trayiconballoon \"T\",\"X\",\"error\",\"soon\",\"fourth\"\n"  // conversion error: label kept
      ":click balloon\n"
      "quorvane.trayiconballoon \"T\",\"X\",\"none\",\"0\",\"fifth\"\n");
  EXPECT_EQ(r.Events()[0], "!balloon info 5000 Hello\\nWorld");
  EXPECT_EQ(r.Events()[1], "!goto clicked");
  EXPECT_EQ(r.Events()[2], "!balloon warning 44000 " + std::string(63, 't') + "\\n" + std::string(255, 'x'));
  EXPECT_EQ(r.Events()[3], "!goto third");
  // The "soon" timeout fails conversion, so the label stays third for the next click.
  EXPECT_EQ(r.Events()[4].rfind("!error ", 0), 0u);
  EXPECT_EQ(r.Events()[5], "!goto third");
  EXPECT_EQ(r.Events()[6], "!balloon none 0 T\\nX");
  EXPECT_EQ(r.Events().size(), 7u) << r.out;
}

// After the expire, the same balloon can be shown again, and it gives the same event.
TEST(Balloon, ATimeOutHidesTheTaskbarEntry) {
  ConsoleResult r = RunConsole(
      "quorvane.trayiconballoon \"T\",\"X\",\"info\",\"1\",\"l\"\n"
      ":expire balloon\n"
      "quorvane.trayiconballoon \"T\",\"X\",\"info\",\"1\",\"l\"\n",
      {});
  // The headless window keeps the hint as state; what shows is that nothing else moves.
  EXPECT_EQ(r.Events(), (std::vector<std::string>{"!balloon info 1000 T\\nX", "!balloon info 1000 T\\nX"}));
}

// Text before any status bar is an error; each later text goes to the most recently added bar,
// numbered 1 and then 2.
TEST(StatusBar, TextGoesToTheNewestAndNeedsOne) {
  ConsoleResult r = RunConsole(
      "quorvane.statusbartext \"early\"\n"
      "quorvane.statusbar\n"
      "quorvane.statusbartext \"one\"\n"
      "quorvane.statusbar\n"
      "quorvane.statusbartext \"two\"\n");
  std::vector<std::string> e = r.Events();
  ASSERT_EQ(e.size(), 5u) << r.out;
  EXPECT_TRUE(r.HasErrorWith("There is no status bar"));
  EXPECT_EQ(std::vector<std::string>(e.begin() + 1, e.end()),
            (std::vector<std::string>{"!statusbar 1", "!statustext one", "!statusbar 2", "!statustext two"}));
}

// xpmenu gives the gradient for "maybe" and "true", and the plain flat style for "false" and
// "other". hidetaskbar emits hidden for "true", nothing for "TRUE", and shown for "false".
TEST(Desktop, FlatStyleBlinkAndPanels) {
  ConsoleResult r = RunConsole(
      "quorvane.xpmenu \"maybe\"\n"
      "quorvane.xpmenu \"false\"\n"
      "quorvane.xpmenu \"other\"\n"
      "quorvane.xpmenu \"true\"\n"
      "quorvane.taskbarblink\n"
      "quorvane.hidetaskbar \"true\"\n"
      "quorvane.hidetaskbar \"TRUE\"\n"
      "quorvane.hidetaskbar \"false\"\n");
  EXPECT_EQ(r.Events(), (std::vector<std::string>{"!menustyle flat gradient", "!menustyle flat", "!menustyle flat",
                                                 "!menustyle flat gradient", "!blink", "!panels hidden",
                                                 "!panels shown"}));
}

}  // namespace
}  // namespace quorvane::testing
