// Menu, context-menu and tray commands: the movie builds a menu bar, a context
// menu and a tray menu whose items send it to the frame label named by their
// caption; it shows the tray icon and balloon tips from it, adds status bars,
// switches the menus to the flat style, blinks the taskbar entry and hides the
// desktop's panels.

#include <memory>
#include <string>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "bridge/MovieHost.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/SessionControl.h"
#include "commands/menus/MenuCaptions.h"
#include "platform/Menus.h"
#include "platform/Services.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using platform::MenuEntry;
using platform::MenuId;
using platform::MenuList;

// The family's own state, kept by the menus as their event receiver: the click
// label of the last balloon and the one-time window growths. Clicks on items and
// balloons reach the movie from here.
class MenuState : public platform::MenuEvents {
 public:
  MenuState(bridge::MovieHost& movie, platform::MainWindow& window) : movie_(movie), window_(window) {}

  void ItemClicked(const std::string& caption) override { movie_.TGotoLabel("/", ClickLabel(caption)); }
  void BalloonClicked() override { movie_.TGotoLabel("/", balloonClickLabel); }
  // The taskbar entry goes; the window itself stays as it is.
  void BalloonTimedOut() override {
    if (!window_.SkipTaskbar()) window_.SetSkipTaskbar(true);
  }

  std::string balloonClickLabel;
  bool gradient = true;  // the flat style's gradient, on until the movie says otherwise
  bool menuBarAdjusted = false;
  bool statusBarAdjusted = false;

 private:
  bridge::MovieHost& movie_;
  platform::MainWindow& window_;
};

platform::Menus& Menus(Context& c) { return *c.platform.menus; }

// The family's state, made at the first menu command; it also gives the window's
// right-click filter the context menu.
MenuState& State(Context& c) {
  platform::Menus& menus = Menus(c);
  if (auto* state = dynamic_cast<MenuState*>(menus.Events())) return *state;
  auto state = std::make_shared<MenuState>(c.movie, *c.platform.window);
  menus.SetEvents(state);
  c.platform.window->contextMenu.popup = [&menus](int x, int y) { menus.PopupContextMenu(x, y); };
  return *state;
}

std::string ExitCaption(Context& c) { return c.platform.window->TrayExitCaption(); }

// The header found by caption; a header that does not exist is an error.
MenuEntry& Header(Context& c, const std::string& caption) {
  const int at = FindEntry(Menus(c).bar, caption, "");
  if (at < 0) throw bridge::CommandError("Menu header '" + caption + "' not found");
  return Menus(c).bar[static_cast<size_t>(at)];
}

// The window grows once by what a bar takes from it, so the movie keeps its size.
void GrowOnce(Context& c, bool& adjusted, int height) {
  if (adjusted) return;
  adjusted = true;
  platform::WindowRect r = c.platform.window->Bounds();
  r.height += height;
  c.platform.window->SetBounds(r);
  c.session.RelayoutMovie();
}

void InsertMenuHeader(Context& c, Args& a) {
  MenuState& state = State(c);
  Menus(c).bar.push_back({MenuEntry::Kind::Header, a.value(1), {}});
  Menus(c).Update(MenuId::Bar);
  GrowOnce(c, state.menuBarAdjusted, Menus(c).MenuBarHeight());
}

void InsertMenuItem(Context& c, Args& a) {
  State(c);
  const std::string header = a.value(1);
  const std::string caption = a.value(2);
  Header(c, header).items.push_back({MenuEntry::Kind::Item, caption, {}});
  Menus(c).Update(MenuId::Bar);
}

void InsertMenuDivider(Context& c, Args& a) {
  State(c);
  Header(c, a.value(1)).items.push_back({MenuEntry::Kind::Divider, "-", {}});
  Menus(c).Update(MenuId::Bar);
}

void RemoveMenuHeader(Context& c, Args& a) {
  if (RemoveEntry(Menus(c).bar, a.value(1), "")) Menus(c).Update(MenuId::Bar);
}

void RemoveMenuItem(Context& c, Args& a) {
  const std::string header = a.value(1);
  const std::string caption = a.value(2);
  if (RemoveEntry(Header(c, header).items, caption, "")) Menus(c).Update(MenuId::Bar);
}

void InsertContextMenuItem(Context& c, Args& a) {
  State(c);
  Menus(c).context.push_back({MenuEntry::Kind::Item, a.value(1), {}});
  Menus(c).Update(MenuId::Context);
  Menus(c).SetContextMenuEnabled(true);
}

void InsertContextMenuDivider(Context& c, Args&) {
  State(c);
  Menus(c).context.push_back({MenuEntry::Kind::Divider, "-", {}});
  Menus(c).Update(MenuId::Context);
}

void RemoveContextMenuItem(Context& c, Args& a) {
  if (RemoveEntry(Menus(c).context, a.value(1), "")) Menus(c).Update(MenuId::Context);
}

// The items stay and come back with the next inserted item.
void DisableContextMenu(Context& c, Args&) { Menus(c).SetContextMenuEnabled(false); }

void TrayInsertMenuItem(Context& c, Args& a) {
  State(c);
  Menus(c).tray.push_back({MenuEntry::Kind::Item, a.value(1), {}});
  Menus(c).Update(MenuId::Tray);
}

void TrayInsertMenuDivider(Context& c, Args&) {
  State(c);
  Menus(c).tray.push_back({MenuEntry::Kind::Divider, "-", {}});
  Menus(c).Update(MenuId::Tray);
}

// The exit item can go too.
void TrayRemoveMenuItem(Context& c, Args& a) {
  if (RemoveEntry(Menus(c).tray, a.value(1), ExitCaption(c))) Menus(c).Update(MenuId::Tray);
}

void ShowTrayIcon(Context& c, Args&) {
  State(c);
  Menus(c).SetTrayIconShown(true);
}

void HideTrayIcon(Context& c, Args&) { Menus(c).SetTrayIconShown(false); }

void MinimizeToTray(Context& c, Args& a) {
  const std::string word = a.value(1);
  if (word != "true" && word != "false") return;
  State(c);
  Menus(c).SetMinimizeToTray(word == "true");
}

// Title and text are cut to what a balloon holds; the time-out is in seconds,
// taken modulo 256. Any other icon word shows nothing, yet the click label is
// replaced in every case (a time-out that does not convert stops before).
void TrayIconBalloon(Context& c, Args& a) {
  MenuState& state = State(c);
  platform::Balloon b;
  b.title = CutCharacters(a.value(1), 63);
  b.text = CutCharacters(a.value(2), 255);
  const std::string icon = a.value(3);
  const int seconds = a.strictInt(4);
  const std::string label = a.value(5);
  b.timeoutMs = (seconds % 256 + 256) % 256 * 1000;
  const std::optional<platform::BalloonIcon> kind = BalloonIconNamed(icon);
  if (kind) {
    b.icon = *kind;
    Menus(c).ShowBalloon(b);
  }
  state.balloonClickLabel = label;
}

void XpMenu(Context& c, Args& a) {
  const std::string word = a.value(1);
  MenuState& state = State(c);
  if (word == "true" || word == "false") state.gradient = word == "true";
  Menus(c).SetFlatStyle(state.gradient);
}

void StatusBar(Context& c, Args&) {
  MenuState& state = State(c);
  Menus(c).AddStatusBar();
  GrowOnce(c, state.statusBarAdjusted, Menus(c).StatusBarHeight());
}

void StatusBarText(Context& c, Args& a) {
  const std::string text = a.value(1);
  if (Menus(c).StatusBarCount() == 0) throw bridge::CommandError("There is no status bar");
  Menus(c).SetStatusText(text);
}

void TaskbarBlink(Context& c, Args&) { Menus(c).Blink(); }

void HideTaskbar(Context& c, Args& a) {
  const std::string word = a.value(1);
  if (word == "true" || word == "false") Menus(c).SetPanelsHidden(word == "true");
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.insertmenuheader", InsertMenuHeader},
    {"quorvane.insertmenuitem", InsertMenuItem},
    {"quorvane.insertmenudivider", InsertMenuDivider},
    {"quorvane.removemenuheader", RemoveMenuHeader},
    {"quorvane.removemenuitem", RemoveMenuItem},
    {"quorvane.insertcontextmenuitem", InsertContextMenuItem},
    {"quorvane.insertcontextmenudivider", InsertContextMenuDivider},
    {"quorvane.removecontextmenuitem", RemoveContextMenuItem},
    {"quorvane.disablecontextmenu", DisableContextMenu},
    {"quorvane.trayinsertmenuitem", TrayInsertMenuItem},
    {"quorvane.trayinsertmenudivider", TrayInsertMenuDivider},
    {"quorvane.trayremovemenuitem", TrayRemoveMenuItem},
    {"quorvane.showtrayicon", ShowTrayIcon},
    {"quorvane.hidetrayicon", HideTrayIcon},
    {"quorvane.minimizetotray", MinimizeToTray},
    {"quorvane.trayiconballoon", TrayIconBalloon},
    {"quorvane.xpmenu", XpMenu},
    {"quorvane.statusbar", StatusBar},
    {"quorvane.statusbartext", StatusBarText},
    {"quorvane.taskbarblink", TaskbarBlink},
    {"quorvane.hidetaskbar", HideTaskbar},
};

}  // namespace

std::span<const bridge::CommandDef> MenuCommands() { return kCommands; }

}  // namespace quorvane::commands
