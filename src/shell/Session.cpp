#include "shell/Session.h"

#include <cstdio>
#include <filesystem>

#include "bridge/CommandError.h"
#include "bridge/Numbers.h"
#include "commands/CommandTables.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "shell/CloseDecision.h"
#include "shell/StartupVariables.h"
#include "shell/WindowBehaviour.h"
#include "shell/WindowOptions.h"

namespace quorvane::shell {

std::string FolderUrl(const std::string& folder) {
  std::string path = folder;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string url = path.starts_with("/") ? "file://" + path : "file:///" + path;
  if (url.back() != '/') url += '/';
  return url;
}

Session::Session(Config config, platform::Services services, std::unique_ptr<bridge::MovieHost> movie)
    : config_(std::move(config)),
      services_(std::move(services)),
      movie_(std::move(movie)),
      bridge_(*movie_, *this),
      context_{*this, state, bridge_, *movie_, services_} {
  for (auto table : commands::AllCommandTables()) bridge_.Register(table);
  bridge_.SetContext(&context_);
  movie_->SetFSCommandHandler(
      [this](const std::string& command, const std::string& arguments) {
        bridge_.OnFSCommand(command, arguments);
      });
  state.screenSaverMode = config_.mode == LaunchMode::ScreenSaver;
  services_.window->SetEvents(std::make_shared<WindowBehaviour>(*this));
}

Session::~Session() { movie_->SetFSCommandHandler(nullptr); }

ProjectorOptions Session::Options() const {
  return ReadProjectorOptions(config_.resources, platform::TempFolder());
}

std::string Session::CopyMovieToTemp(std::span<const uint8_t> movie) {
  namespace fs = std::filesystem;
  const std::string temp = platform::TempFolder();
  std::string name;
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
  if (auto movie = config_.resources.Find("FLASHRES")) {
    moviePath = CopyMovieToTemp(*movie);
    stage = StageSizeFromMovie(*movie);
    state.stageWidth = stage.width;
    state.stageHeight = stage.height;
  }
  state.leftDrag = state.rightDrag = false;
  state.customContextMenu = state.noScale = state.inputDisabled = false;
  state.customPosition = state.closeByKey = state.fadeDone = false;
  state.exitHandlerLabel.clear();

  bool applied = true;
  try {
    ApplyOptions(Options());
  } catch (const std::exception& e) {
    services_.dialogs->MessageBox(platform::DialogKind::Error, "Error", e.what(),
                                  platform::Buttons::Ok);
    applied = false;
  }
  if (applied) {
    if (!moviePath.empty()) movie_->SetMovie(moviePath);
    for (const auto& [name, value] : StartupVariables(services_.registry ? services_.registry->Reader() : nullptr)) movie_->SetVariable(name, value);
    bridge::MovieProperties properties = movie_->Properties();
    properties.base = FolderUrl(platform::CurrentDirectory());
    movie_->SetProperties(properties);
  }
  if (!moviePath.empty()) std::remove(moviePath.c_str());
}

void Session::ApplyOptions(const ProjectorOptions& options) {
  bridge::MovieProperties p = movie_->Properties();
  platform::MainWindow& window = *services_.window;
  const auto& line = [&](size_t i) -> const std::string& { return options.Line(i); };
  for (size_t i = 0; i < options.size() && i <= 33; ++i) {
    const std::string& text = line(i);
    switch (i) {
      case 0:
        if (text == "TBG") p.wmode = "transparent";
        break;
      case 2:
        title_ = text;
        break;
      case 4:
        if (text == "MAX") {
          state.maximizeOnActivate = true;
        } else if (text == "MIN") {
          state.offscreenStart = true;
        }
        break;
      case 7:
        state.customPosition = text == "CUS";
        break;
      case 8:
        state.customTop = bridge::StrictInt(text);
        break;
      case 9:
        state.customLeft = bridge::StrictInt(text);
        break;
      case 10:
        p.quality2 = text == "LO" ? "Low" : "High";
        break;
      case 11:
        p.menu = text == "SM1";
        break;
      case 12:
        if (text == "LC1") state.leftDrag = true;
        if (text == "ALLOFF") state.inputDisabled = true;
        break;
      case 13:
        if (text == "RC1") state.rightDrag = true;
        if (text == "RC3") state.customContextMenu = true;
        break;
      case 15:
        if (text == "TR1") {
          state.transparencyOn = true;
        }
        break;
      case 16:
        state.alphaLevel = bridge::StrictInt(text);
        break;
      case 17:
        state.fadeIn = text == "FI1";
        break;
      case 18:
        state.fadeInStep = bridge::StrictInt(text);
        break;
      case 19:
        state.fadeOut = text == "FO1";
        break;
      case 20:
        state.fadeOutStep = bridge::StrictInt(text);
        break;
      case 21:
        p.base = text == "NO" ? std::string() : text;
        break;
      case 22:
        p.scaleMode = text == "KAR1" ? 2 : 0;
        break;
      case 23:
        if (text == "SCA1") state.noScale = true;
        if (text == "SCA0") state.noScale = false;
        break;
      case 25:
        p.bgColor = text;
        break;
      case 29:
        state.popupStyle = text == "SC1";
        break;
      case 32:
        p.loop = text == "LM1";
        break;
      default:
        break;
    }
    ApplyWindowOption(i, options, state, window);
    // Properties go to the movie line by line, so a failing line keeps the earlier ones.
    movie_->SetProperties(p);
  }
}

void Session::RequestClose() {
  if (terminated_) return;
  CloseOutcome outcome = DecideClose(Options().Line(14), state);
  if (!outcome.jumpLabel.empty()) movie_->TGotoLabel("/", outcome.jumpLabel);
  if (outcome.minimize) services_.window->Minimize();
  if (!outcome.allow) return;
  if (state.transparencyOn && state.fadeOut) {
    for (int alpha : FadeOutSequence(state.alphaLevel, state.fadeOutStep)) {
      services_.loop->ProcessPending();
      services_.window->SetAlpha(alpha);
      state.fadeDone = true;
    }
  }
  services_.window->Destroy();
  Terminate(0);
}

void Session::Terminate(int code) {
  if (terminated_) return;
  terminated_ = true;
  exitCode_ = code;
  services_.loop->Quit();
}

bool Session::ShowError(const std::string& text) { return services_.dialogs->ErrorAbortIgnore(text); }

void Session::Abort() { Terminate(0); }

}  // namespace quorvane::shell
