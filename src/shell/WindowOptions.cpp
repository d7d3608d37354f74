#include "shell/WindowOptions.h"

#include "bridge/Numbers.h"
#include "shell/WindowActivation.h"

namespace quorvane::shell {

using platform::BorderStyle;

BorderStyle BorderFromOption(const std::string& text) {
  if (text == "BT1") return BorderStyle::Single;
  if (text == "BT2") return BorderStyle::Sizeable;
  if (text == "BT3") return BorderStyle::Dialog;
  if (text == "BT4") return BorderStyle::ToolWindow;
  if (text == "BT5") return BorderStyle::SizeableToolWindow;
  if (text == "BT6") return BorderStyle::None;
  return BorderStyle::Sizeable;
}

void ApplyWindowOption(size_t index, const ProjectorOptions& options, ShellState& state,
                       platform::MainWindow& window) {
  const std::string& text = options.Line(index);
  switch (index) {
    case 0:
      // "TBG": colour-key transparency. The screen's colour depth stays as it is:
      // an X screen's depth is fixed for the server's lifetime.
      if (text == "TBG") window.SetColourKey(true);
      break;
    case 1:
      window.SetBorder(BorderFromOption(text));
      break;
    case 2:
      window.SetCaption(text);
      window.SetTrayIcon(window.TrayIconShown(), "Exit " + text);
      break;
    case 3:
      if (text == "SOT1") window.SetStayOnTop(true);
      break;
    case 4:
      if (text == "MIN" || text == "FLA") {
        window.SetClientSize({state.stageWidth, state.stageHeight});
      }
      // "MIN": the window goes off screen at its first activation (the start
      // placement would undo a move made here).
      if (text == "CUS") {
        platform::WindowRect r = window.Bounds();
        r.height = bridge::StrictInt(options.Line(5));
        r.width = bridge::StrictInt(options.Line(6));
        window.SetBounds(r);
      }
      break;
    case 7:
      window.SetStartPlacement(text == "CEN" ? platform::StartPlacement::ScreenCentre
                                             : platform::StartPlacement::DesktopCentre);
      break;
    case 15:
      if (text == "TR1") {
        window.SetAlphaBlending(true);
        window.SetAlpha(0);
      }
      break;
    case 24:
      if (text != "NO") window.SetPanelColour(text.empty() ? 0u : bridge::ColourFromText(text));
      break;
    case 25:
      window.SetKeyColour(text.empty() ? 0u : bridge::ColourFromText(text));
      break;
    case 27:
      window.SetTrayIcon(text == "SIT1", window.TrayExitCaption());
      break;
    case 28:
      if (text == "SIT1") window.SetSkipTaskbar(true);
      break;
    case 29:
      if (text == "SC1") window.SetDecorated(false);
      break;
    default:
      break;
  }
}

}  // namespace quorvane::shell
