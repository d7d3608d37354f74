#pragma once
#include <memory>
#include <string>

namespace quorvane::commands {

struct NetState;

struct Point {
  int x = 0, y = 0;
};

// Run-time flags and values shared by the window behaviour (shell/), the bridge and
// the window and application commands. Everything starts false, zero or empty.
// (The bridge keeps trapErrors and parameterNumber itself.) The session owns it and
// hands it to commands through SessionControl::State().
struct ShellState {
  int stageWidth = 0, stageHeight = 0;
  std::string movieFileName;
  bool maximizeOnActivate = false;
  bool offscreenStart = false;
  bool customPosition = false;
  int customTop = 0, customLeft = 0;
  bool popupStyle = false;
  bool inputDisabled = false;
  bool leftDrag = false, rightDrag = false;
  bool customContextMenu = false;
  bool noScale = false;
  bool transparencyOn = false;
  int alphaLevel = 0;
  bool fadeIn = false;
  int fadeInStep = 0;
  bool fadeOut = false;
  int fadeOutStep = 0;
  bool fadeDone = false;
  bool closeByKey = false;
  // The session-end commands detach the close decision: the window then closes
  // without its checks, exit label or fade.
  bool closeDecisionDetached = false;
  bool exitCommandIssued = false;
  std::string exitHandlerLabel;
  bool keyPressExits = false, mouseMoveExits = false;
  Point startCursor;
  bool dropSingleOn = false;
  std::string dropSingleVariable;
  bool dropListOn = false;
  std::string dropListVariable;
  bool screenSaverMode = false;  // started with "/S"
  // The network families' downloads, settings and mail state (commands/net/NetState.h),
  // made at their first command; ending the session stops their transfers.
  std::shared_ptr<NetState> net;
};

}  // namespace quorvane::commands
