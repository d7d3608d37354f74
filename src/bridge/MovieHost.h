#pragma once
// What the projector needs from the movie player: variables, timeline requests,
// loading and the player's display properties. The SWF runtime implements it; the
// console and tests use the in-memory MemoryMovie.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::bridge {

// The player's display properties, as the shell and commands set them.
// The control's window mode: an opaque stage, or a see-through one.
enum class WindowMode { Window, Transparent };
// The control's drawing quality: antialiased, or not.
enum class Quality { High, Low };
// How the stage fills the control: scaled to fit, or at its own size.
enum class StageScale { ShowAll, NoScale };

// The names the control gives these values ("window", "Low", "NoScale").
std::string_view WindowModeName(WindowMode mode);
std::string_view QualityName(Quality quality);
std::string_view StageScaleName(StageScale scale);

struct MovieProperties {
  std::string base;              // base URL for relative URLs
  std::string bgColor;           // "#RRGGBB" as given
  WindowMode wmode = WindowMode::Window;
  Quality quality = Quality::High;  // the control's Quality2
  StageScale scale = StageScale::ShowAll;
  int scaleMode = 0;             // 0 whole stage, proportions kept; 2 stretched
  bool menu = false;             // full player context menu
  bool loop = true;              // timeline repeats
};

// Called for every fscommand the movie makes: (command, arguments).
using FSCommandHandler = std::function<void(const std::string&, const std::string&)>;

class MovieHost {
 public:
  virtual ~MovieHost() = default;

  // The variable's value as text; nullopt when it does not exist or is null
  // (the bridge reports that as "Unspecified error").
  virtual std::optional<std::string> GetVariable(std::string_view name) = 0;
  // The value is visible to the movie at once.
  virtual void SetVariable(std::string_view name, std::string_view value) = 0;

  // Starts playing the movie file at path (the file may be deleted shortly after).
  virtual void SetMovie(const std::string& path) = 0;
  // Loads a movie into a level (0 replaces the main movie).
  virtual void LoadMovie(int layer, const std::string& url) = 0;

  // Timeline requests on a target ("/" is the main timeline).
  virtual void TGotoLabel(const std::string& target, const std::string& label) = 0;
  virtual void GotoFrame(int frame) = 0;  // frame number from 0
  virtual void Play() = 0;
  virtual int FrameNum() const = 0;       // current frame of the main timeline, from 0

  // Player version: major << 16 | minor.
  virtual int FlashVersion() const = 0;

  // Display properties; SetProperties applies all of them at once.
  virtual const MovieProperties& Properties() const = 0;
  virtual void SetProperties(const MovieProperties& properties) = 0;

  // Where the movie's fscommand calls go.
  virtual void SetFSCommandHandler(FSCommandHandler handler) = 0;
};

}  // namespace quorvane::bridge
