#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bridge/Bridge.h"
#include "commands/Context.h"
#include "platform/Services.h"
#include "shell/LaunchMode.h"
#include "shell/ProjectorOptions.h"
#include "shell/Resources.h"
#include "shell/ShellState.h"
#include "shell/StageSize.h"

namespace quorvane::shell {

// "file:///" URL of a folder, with "/" separators and a trailing "/".
std::string FolderUrl(const std::string& folder);

// One run of the projector: its resources and options, the movie, the bridge with
// every command family, the shell state and the platform services.
class Session : public bridge::ErrorPresenter {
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

  // Asks the main window to close: close keys, exit handler label, "quorvane.exit",
  // fade-out. The run ends when the close is allowed.
  void RequestClose();
  // Ends the run at once with this exit code, without any close handling.
  void Terminate(int code);
  bool Terminated() const { return terminated_; }
  int ExitCode() const { return exitCode_; }

  // The option list, read afresh from INIRES.
  ProjectorOptions Options() const;
  // The window title from option line 2 at set-up.
  const std::string& Title() const { return title_; }

  ShellState state;
  StageSize stage;

  bridge::Bridge& bridge() { return bridge_; }
  bridge::MovieHost& movie() { return *movie_; }
  platform::Services& platform() { return services_; }
  commands::Context& context() { return context_; }
  const Resources& resources() const { return config_.resources; }
  const std::vector<std::string>& commandLine() const { return config_.commandLine; }
  LaunchMode mode() const { return config_.mode; }

  // bridge::ErrorPresenter
  bool ShowError(const std::string& text) override;
  void Abort() override;

 private:
  void ApplyOptions(const ProjectorOptions& options);
  std::string CopyMovieToTemp(std::span<const uint8_t> movie);

  Config config_;
  platform::Services services_;
  std::unique_ptr<bridge::MovieHost> movie_;
  bridge::Bridge bridge_;
  commands::Context context_;
  std::string title_;
  bool terminated_ = false;
  int exitCode_ = 0;
};

}  // namespace quorvane::shell
