#include "shell/WindowOptions.h"

namespace quorvane::shell {

using commands::PositionMode;
using commands::SizeMode;

void ApplyWindowOptions(const commands::ProjectorOptions& o, const commands::ShellState& state,
                        platform::MainWindow& window) {
  // "TBG": colour-key transparency. The screen's colour depth stays as it is: an X
  // screen's depth is fixed for the server's lifetime.
  if (o.transparentBackground.value_or(false)) window.SetColourKey(true);
  if (o.borderType) window.SetBorder(*o.borderType);
  if (o.windowTitle) {
    window.SetCaption(*o.windowTitle);
    window.SetTrayIcon(window.TrayIconShown(), "Exit " + *o.windowTitle);
  }
  if (o.stayOnTop.value_or(false)) window.SetStayOnTop(true);
  if (o.sizeMode == SizeMode::Offscreen || o.sizeMode == SizeMode::StageSize) {
    // "MIN": the window goes off screen at its first activation (the start
    // placement would undo a move made here).
    window.SetClientSize({state.stageWidth, state.stageHeight});
  }
  if (o.sizeMode == SizeMode::Custom && o.customHeight && o.customWidth) {
    platform::WindowRect r = window.Bounds();
    r.height = *o.customHeight;
    r.width = *o.customWidth;
    window.SetBounds(r);
  }
  if (o.positionMode) {
    window.SetStartPlacement(*o.positionMode == PositionMode::ScreenCentre
                                 ? platform::StartPlacement::ScreenCentre
                                 : platform::StartPlacement::DesktopCentre);
  }
  if (o.transparency.value_or(false)) {
    window.SetAlphaBlending(true);
    window.SetAlpha(0);
  }
  if (o.panelColour) window.SetPanelColour(*o.panelColour);
  if (o.keyColour) window.SetKeyColour(*o.keyColour);
  if (o.trayIcon) window.SetTrayIcon(*o.trayIcon, window.TrayExitCaption());
  if (o.hideTaskbarButton.value_or(false)) window.SetSkipTaskbar(true);
  if (o.popupStyle.value_or(false)) window.SetDecorated(false);
}

}  // namespace quorvane::shell
