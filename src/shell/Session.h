#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bridge/Bridge.h"
#include "commands/Context.h"
#include "commands/SessionControl.h"
#include "platform/Services.h"
#include "shell/LaunchMode.h"
#include "shell/OptionResource.h"
#include "shell/Resources.h"
#include "commands/ShellState.h"
#include "shell/StageSize.h"

namespace quorvane::shell {

// One run of the projector: its resources and options, the movie, the bridge with
// every command family, the shell state and the platform services.
class WindowBehaviour;

class Session : public bridge::ErrorPresenter, public commands::SessionControl {
 public:
  struct Config {
    std::vector<std::string> commandLine;  // [0] the program path, then the arguments
    Resources resources;                   // FLASHRES, INIRES and the others
    LaunchMode mode = LaunchMode::Main;
  };

  Session(Config config, platform::Services services, std::unique_ptr<bridge::MovieHost> movie);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The main window's set-up: the temporary movie copy, the stage size, the option
  // lines, the movie itself, the start-up variables and the base URL.
  void SetUp();

  // commands::SessionControl
  const std::string& Title() const override { return title_; }
  void RequestClose() override;
  void Terminate(int code) override;
  const std::vector<std::string>& CommandLine() const override { return config_.commandLine; }
  std::optional<std::span<const uint8_t>> Resource(std::string_view name) const override {
    return config_.resources.Find(name);
  }
  commands::ProjectorOptions Options() const override;
  void RelayoutMovie() override;
  commands::WindowMask& Mask() override;
  void ApplyMask() override;

  bool Terminated() const { return terminated_; }
  int ExitCode() const { return exitCode_; }

  commands::ShellState state;
  StageSize stage;

  bridge::Bridge& bridge() { return bridge_; }
  bridge::MovieHost& movie() { return *movie_; }
  platform::Services& platform() { return services_; }
  commands::Context& context() { return context_; }
  const Resources& resources() const { return config_.resources; }
  LaunchMode mode() const { return config_.mode; }

  // bridge::ErrorPresenter
  bool ShowError(const std::string& text) override;
  void Abort() override;

 private:
  void ApplyOptions(const commands::ProjectorOptions& options);
  std::string CopyMovieToTemp(std::span<const uint8_t> movie);

  Config config_;
  platform::Services services_;
  std::unique_ptr<bridge::MovieHost> movie_;
  bridge::Bridge bridge_;
  commands::Context context_;
  std::shared_ptr<WindowBehaviour> behaviour_;
  std::string title_;
  bool terminated_ = false;
  int exitCode_ = 0;
};

}  // namespace quorvane::shell
