/*
 * Runs one projector session over a movie host, a command bridge and the platform services. The
 * constructor registers the command tables, routes the movie's FSCommand calls into the bridge and
 * gives the window a WindowBehaviour. SetUp copies the embedded movie to a temporary file, reads
 * its stage size, resets per-run flags and applies the option lines; only if they apply without
 * error does it load the movie, the start-up variables and the base URL. RequestClose asks
 * DecideClose, may fade out, destroys the window and calls Terminate, which quits the loop once.
 */
#include "shell/Session.h"

#include <cstdio>
#include <filesystem>

#include "bridge/CommandError.h"
#include "bridge/Numbers.h"
#include "commands/CommandTables.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "shell/CloseDecision.h"
#include "shell/StartupVariables.h"
#include "shell/WindowBehaviour.h"
#include "shell/WindowOptions.h"
#include "commands/ProjectorOptions.h"

namespace quorvane::shell {

// Members are built in declaration order: state first, movie_ before bridge_ so the bridge gets a
// live host, and bridge_ before context_, which refers to both.
Session::Session(Config config, platform::Services services, std::unique_ptr<bridge::MovieHost> movie)
    : config_(std::move(config)),
      services_(std::move(services)),
      movie_(std::move(movie)),
      bridge_(*movie_, *this),
      context_{*this, state, bridge_, *movie_, services_} {
  for (auto table : commands::AllCommandTables()) bridge_.Register(table);
  bridge_.SetContext(&context_);
  // Installed only after the tables and the context, so no command from the movie reaches a
  // half-built bridge; the lambda captures this, which is why the destructor clears it.
  movie_->SetFSCommandHandler(
      [this](const std::string& command, const std::string& arguments) {
        bridge_.OnFSCommand(command, arguments);
      });
  state.screenSaverMode = config_.mode == LaunchMode::ScreenSaver;
  // Shared because WindowBehaviour gives weak pointers to itself to posted tasks; the window holds
  // it too.
  behaviour_ = std::make_shared<WindowBehaviour>(*this);
  services_.window->SetEvents(behaviour_);
}

Session::~Session() {
  movie_->SetFSCommandHandler(nullptr);
  state.net.reset();  // stops the downloads while the loop and the movie they report to still exist
}

// Read afresh from the resources on each call, so RequestClose sees the close keys every time.
commands::ProjectorOptions Session::Options() const {
  return ReadProjectorOptions(config_.resources, platform::TempFolder());
}

std::string Session::CopyMovieToTemp(std::span<const uint8_t> movie) {
  namespace fs = std::filesystem;
  const std::string temp = platform::TempFolder();
  std::string name;
  // Tries rf.swf, then rf1.swf, rf2.swf and so on, taking the first free name; symlink_status
  // counts a dangling link as taken, and a status error counts as free.
  for (int counter = 0;; ++counter) {
    name = "rf" + (counter == 0 ? std::string() : std::to_string(counter)) + ".swf";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(temp + name, ec))) break;
  }
  std::string path = platform::WriteScratchFile(temp, name, movie);
  state.movieFileName = fs::path(path).filename().string();
  return path;
}

void Session::SetUp() {
  std::string moviePath;
  // Without FLASHRES no copy is made, stage keeps its previous size and no movie is set or
  // removed.
  if (auto movie = config_.resources.Find("FLASHRES")) {
    moviePath = CopyMovieToTemp(*movie);
    stage = StageSizeFromMovie(*movie);
    state.stageWidth = stage.width;
    state.stageHeight = stage.height;
  }
  // Reset before the options, which mostly only switch these on, so no earlier value carries over.
  state.leftDrag = state.rightDrag = false;
  state.customContextMenu = state.noScale = state.inputDisabled = false;
  state.customPosition = state.closeByKey = state.fadeDone = false;
  state.exitHandlerLabel.clear();

  bool applied = true;
  // An exception from reading or applying the options is shown in an error box; lines applied
  // before it stay, but the movie, variables and base URL are skipped.
  try {
    ApplyOptions(Options());
  } catch (const std::exception& e) {
    services_.dialogs->MessageBox(platform::DialogKind::Error, "Error", e.what(),
                                  platform::Buttons::Ok);
    applied = false;
  }
  if (applied) {
    if (!moviePath.empty()) movie_->SetMovie(moviePath);
    // With no registry service the reader is empty and the registry-based variables are empty
    // strings.
    for (const auto& [name, value] : StartupVariables(services_.registry ? services_.registry->Reader() : nullptr)) movie_->SetVariable(name, value);
    bridge::MovieProperties properties = movie_->Properties();
    // Replaces any base set by the option lines.
    properties.base = platform::FolderUrl(platform::CurrentDirectory());
    movie_->SetProperties(properties);
  }
  if (!moviePath.empty()) std::remove(moviePath.c_str());
}

void Session::ApplyOptions(const commands::ProjectorOptions& options) {
  using commands::LeftButtonMode;
  using commands::PositionMode;
  using commands::RightButtonMode;
  using commands::SizeMode;
  // A number or colour that does not convert stops the set-up at its line: the
  // lines before it stay applied.
  const commands::ProjectorOptions o = commands::UsableProjectorOptions(options);
  // Read once; each change accumulates into this copy, so every SetProperties call carries all
  // earlier changes.
  bridge::MovieProperties p = movie_->Properties();
  // The movie's properties change in line order, one line at a time.
  auto property = [&](auto change) {
    change(p);
    movie_->SetProperties(p);
  };
  if (o.transparentBackground.value_or(false)) property([](auto& p) { p.wmode = bridge::WindowMode::Transparent; });
  if (o.windowTitle) title_ = *o.windowTitle;
  if (o.sizeMode == SizeMode::Maximized) state.maximizeOnActivate = true;
  if (o.sizeMode == SizeMode::Offscreen) state.offscreenStart = true;
  if (o.positionMode) state.customPosition = *o.positionMode == PositionMode::Custom;
  if (o.customTop) state.customTop = *o.customTop;
  if (o.customLeft) state.customLeft = *o.customLeft;
  if (o.lowQuality) {
    property([&](auto& p) { p.quality = *o.lowQuality ? bridge::Quality::Low : bridge::Quality::High; });
  }
  if (o.fullMenu) property([&](auto& p) { p.menu = *o.fullMenu; });
  if (o.leftButtonMode == LeftButtonMode::Drag) state.leftDrag = true;
  if (o.leftButtonMode == LeftButtonMode::InputDisabled) state.inputDisabled = true;
  if (o.rightButtonMode == RightButtonMode::Drag) state.rightDrag = true;
  if (o.rightButtonMode == RightButtonMode::CustomContextMenu) state.customContextMenu = true;
  if (o.transparency.value_or(false)) state.transparencyOn = true;
  if (o.alphaLevel) state.alphaLevel = *o.alphaLevel;
  if (o.fadeIn) state.fadeIn = *o.fadeIn;
  if (o.fadeInStep) state.fadeInStep = *o.fadeInStep;
  if (o.fadeOut) state.fadeOut = *o.fadeOut;
  if (o.fadeOutStep) state.fadeOutStep = *o.fadeOutStep;
  if (o.base) property([&](auto& p) { p.base = *o.base; });
  if (o.keepAspectRatio) property([&](auto& p) { p.scaleMode = *o.keepAspectRatio ? 2 : 0; });
  if (o.noScale) state.noScale = *o.noScale;
  if (o.movieColour) property([&](auto& p) { p.bgColor = *o.movieColour; });
  if (o.popupStyle) state.popupStyle = *o.popupStyle;
  if (o.loop) property([&](auto& p) { p.loop = *o.loop; });
  ApplyWindowOptions(o, state, *services_.window);
  // Checked on the caller's options, after all usable lines are applied, so a bad line leaves the
  // earlier lines in effect.
  if (options.badLine) throw bridge::CommandError(options.badLineError);
}

void Session::RequestClose() {
  if (terminated_) return;
  // A detached close decision skips DecideClose, the jump and the fade.
  if (state.closeDecisionDetached) {
    services_.window->Destroy();
    Terminate(0);
    return;
  }
  CloseOutcome outcome = DecideClose(Options().closeKeys.value_or(commands::CloseKeys::Any), state);
  // The jump runs on the root timeline even when the close is refused.
  if (!outcome.jumpLabel.empty()) movie_->TGotoLabel("/", outcome.jumpLabel);
  if (outcome.minimize) services_.window->Minimize();
  if (!outcome.allow) return;
  if (state.transparencyOn && state.fadeOut) {
    // Pending events are processed before each step so every level is shown.
    for (int alpha : FadeOutSequence(state.alphaLevel, state.fadeOutStep)) {
      services_.loop->ProcessPending();
      services_.window->SetAlpha(alpha);
      state.fadeDone = true;
    }
  }
  services_.window->Destroy();
  Terminate(0);
}

void Session::RelayoutMovie() { behaviour_->Relayout(); }

commands::WindowMask& Session::Mask() { return behaviour_->mask; }

void Session::ApplyMask() { behaviour_->ApplyMask(); }

// Only the first call counts: Terminate(3) then Terminate(0) leaves exit code 3.
void Session::Terminate(int code) {
  if (terminated_) return;
  terminated_ = true;
  exitCode_ = code;
  services_.loop->Quit();
}

bool Session::ShowError(const std::string& text) { return services_.dialogs->ErrorAbortIgnore(text); }

void Session::Abort() { Terminate(0); }

}  // namespace quorvane::shell
