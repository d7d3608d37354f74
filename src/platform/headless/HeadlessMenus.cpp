/*
 * Writes each menu, status bar, tray and balloon change to the event log. Only the context-menu
 * switch and the tray icon are also passed to the main window. Update describes one of the three
 * menu lists together with the window's tray exit caption.
 */
#include "platform/headless/HeadlessMenus.h"

#include <string>

namespace quorvane::platform {

namespace {

std::string_view IconName(BalloonIcon icon) {
  switch (icon) {
    case BalloonIcon::None: return "none";
    case BalloonIcon::Info: return "info";
    case BalloonIcon::Warning: return "warning";
    case BalloonIcon::Error: return "error";
  }
  // Reached only for a value outside the enum.
  return "none";
}

const char* TrueFalse(bool on) { return on ? "true" : "false"; }

}  // namespace

void HeadlessMenus::Update(MenuId which) {
  // Anything other than Bar or Context describes the tray list.
  const MenuList& list = which == MenuId::Bar ? bar : which == MenuId::Context ? context : tray;
  log_.Event("menu", std::string(MenuName(which)) + " " + DescribeMenu(list, window_.TrayExitCaption()));
}

void HeadlessMenus::SetContextMenuEnabled(bool on) {
  window_.contextMenu.enabled = on;
  log_.Event("contextmenu", TrueFalse(on));
}

void HeadlessMenus::PopupContextMenu(int screenX, int screenY) {
  log_.Event("popup", "context " + std::to_string(screenX) + " " + std::to_string(screenY));
}

// The pre-increment makes the first bar log "1", and keeps the logged number equal to
// StatusBarCount().
void HeadlessMenus::AddStatusBar() { log_.Event("statusbar", std::to_string(++statusBars_)); }

void HeadlessMenus::SetStatusText(std::string_view text) { log_.Event("statustext", text); }

void HeadlessMenus::SetFlatStyle(bool gradient) { log_.Event("menustyle", gradient ? "flat gradient" : "flat"); }

void HeadlessMenus::SetTrayIconShown(bool shown) {
  // The window's current exit caption is passed back unchanged, so only the shown flag changes.
  window_.SetTrayIcon(shown, window_.TrayExitCaption());
  log_.Event("trayicon", TrueFalse(shown));
}

void HeadlessMenus::SetMinimizeToTray(bool on) { log_.Event("minimizetotray", TrueFalse(on)); }

void HeadlessMenus::ShowBalloon(const Balloon& b) {
  // Title and text share one event, separated by a newline: "balloon info 5000 Title\nText".
  log_.Event("balloon", std::string(IconName(b.icon)) + " " + std::to_string(b.timeoutMs) + " " + b.title + "\n" + b.text);
}

void HeadlessMenus::Blink() { log_.Event("blink"); }

void HeadlessMenus::SetPanelsHidden(bool hidden) { log_.Event("panels", hidden ? "hidden" : "shown"); }

}  // namespace quorvane::platform
