#pragma once
// The movie player: loads a SWF movie, runs its frames and scripts, and serves
// the projector through bridge::MovieHost. The caller owns time:
//
//   movie::Player player;
//   player.SetTraceSink([](const std::string& line) { ... });
//   player.SetFSCommandHandler([](const std::string& cmd, const std::string& args) { ... });
//   if (!player.LoadFile("movie.swf", &error)) ...
//   // from a GLib timeout (or a test loop):
//   player.AdvanceTime(elapsedMs);              // frames at the movie's rate, timers as due
//   if (auto ms = player.NextWakeupMs()) schedule(*ms); else wait for an event;
//   // or, for tests: player.AdvanceFrame();     // one frame now
//
// The player never blocks (but for a frame-clock run waiting on the pictures
// a NetStream is due to show) and starts no threads but the readers of the
// media NetStreams play; it is idle (NextWakeupMs() is nullopt) when no
// timeline or stream plays, no enterFrame handler exists and no interval or
// timeout is pending.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/MovieHost.h"
#include "movie/avm1/PlayerVersion.h"
#include "movie/avm1/Runtime.h"
#include "movie/swf/Movie.h"

namespace quorvane::movie {

namespace display {
class Stage;
class MovieClip;
class Button;
}  // namespace display

class Player : public bridge::MovieHost, private avm1::RuntimeHost {
 public:
  // Player version reported to the projector: 8.0 (our runtime plays AVM1 movies
  // of the 8 generation and earlier), i.e. 8 << 16 = 524288.
  static constexpr int kFlashVersion = avm1::kPlayerMajorVersion << 16;

  Player();
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Loading. On failure the error text names what is wrong; the previous movie stays.
  // A file's movie reports its file: URL as _url; one given as bytes reports url
  // (file:///movie.swf without one). Relative loads resolve against the Base
  // property, else the folder of the path or url.
  bool LoadFile(const std::string& path, std::string* error = nullptr);
  bool LoadBytes(std::vector<uint8_t> bytes, std::string* error = nullptr, const std::string& url = "");
  bool HasMovie() const;
  const swf::Movie* MainMovie() const { return mainMovie_.get(); }

  // Time. AdvanceFrame runs one frame at once, then moves the clock by one frame
  // duration (timers due in that span fire). AdvanceTime moves the clock by ms,
  // running frames at the frame rate and timers as they fall due.
  void AdvanceFrame();
  void AdvanceTime(double ms);
  // Milliseconds until something is due; nullopt when idle.
  std::optional<double> NextWakeupMs() const;
  double FrameDurationMs() const;
  double ClockMs() const { return nowMs_; }

  // Output and diagnostics.
  void SetTraceSink(std::function<void(const std::string&)> sink) { traceSink_ = std::move(sink); }
  // Runtime warnings (failed placements, uncaught exceptions, script errors).
  void SetWarningSink(std::function<void(const std::string&)> sink) { warningSink_ = std::move(sink); }
  // How movie files are read by name (the movie itself, loadMovie and the like);
  // nullopt when the file cannot be read. Without one, files are read as plain streams.
  using FileReader = std::function<std::optional<std::vector<uint8_t>>(const std::string& path)>;
  void SetFileReader(FileReader reader) { fileReader_ = std::move(reader); }
  // Answers requests for http and https addresses (nullopt: failed). Without
  // one they fail. The player calls it between frames, when the frame's
  // scripts have asked; it should not keep the player waiting long.
  using Fetcher = std::function<std::optional<std::vector<uint8_t>>(const avm1::FetchRequest&)>;
  void SetFetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }
  // Told of every request for data as it is sent (file and network alike)
  // and of every page getURL opens in a window.
  void SetFetchObserver(std::function<void(const avm1::FetchRequest&)> observer) {
    fetchObserver_ = std::move(observer);
  }
  // Where an XMLSocket's connect(host, port) dials: told every connect as it
  // is made (the address itself without one).
  void SetSocketRoute(std::function<std::pair<std::string, int>(const std::string& host, int port)> route) {
    rt_->socketRoute = std::move(route);
  }
  // Handler for getURL requests that are neither fscommand nor local loads.
  void SetUrlHandler(std::function<void(const std::string& url, const std::string& target)> h) {
    urlHandler_ = std::move(h);
  }
  // Where the mixed sound goes: 44.1 kHz 16-bit stereo, interleaved, handed
  // over as movie time passes (each frame's share when it has run). Without a
  // sink the mix is made and dropped.
  void SetAudioSink(std::function<void(std::span<const int16_t>)> sink);
  // How addresses of the network (http:, https:) are fetched while the movie
  // plays (loadSound, FileReference's uploads and downloads); without one they
  // cannot be loaded.
  using Downloader = std::function<std::unique_ptr<avm1::Download>(const avm1::FetchRequest&)>;
  void SetDownloader(Downloader downloader) { downloader_ = std::move(downloader); }
  // The file dialogs a movie opens (FileReference, FileReferenceList): the
  // chosen files' full paths, none for a cancelled dialog. Without one every
  // dialog is cancelled.
  using FileChooser = std::function<std::vector<std::string>(const avm1::FileBrowse&)>;
  void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
  // Pins the clock: Date() starts at epochMs (UTC) and local time is UTC plus
  // utcOffsetMinutes; getTimer() starts at 0 either way.
  void PinClock(double epochMs, int utcOffsetMinutes);
  // Actions one script run (frame script, handler, timer) may execute (0: no
  // count, only the time limit).
  void SetInstructionLimit(uint64_t limit);
  // Real-time play: getTimer() and Date read the real clock, also while a script
  // runs. Without it (test mode) they read the frame clock, which moves only
  // between frames.
  void UseRealClock(bool on);
  // Asked when a script has run past the time limit (15 seconds, or the movie's
  // ScriptLimits tag): true stops the script. Without a handler it is stopped
  // and the warning sink says so.
  void SetSlowScriptHandler(std::function<bool()> handler) { slowScript_ = std::move(handler); }
  bool QuitRequested() const;
  // Where local shared objects (.sol files) are kept: by default
  // $XDG_DATA_HOME/quorvane/SharedObjects (~/.local/share when unset); ""
  // keeps none. Every shared object is written once more when the player stops.
  void SetSharedObjectFolder(const std::string& folder);
  static std::string DefaultSharedObjectFolder();
  void FlushSharedObjects();

  // Buttons' action records, for the input layer: runs the actions of every
  // record matching the condition bits (swf::ButtonCondition) on the button.
  void RunButtonActions(display::Button* button, uint16_t condition, uint8_t keyCode = 0);
  // A clicked link of a text field: opens url in target as getURL would from
  // the field's parent clip (script-call addresses call a function there).
  void FollowLink(display::DisplayObject* field, const std::string& url, const std::string& target);
  display::MovieClip* Root() const;
  avm1::Runtime& Vm() { return *rt_; }

  // bridge::MovieHost
  std::optional<std::string> GetVariable(std::string_view name) override;
  void SetVariable(std::string_view name, std::string_view value) override;
  void SetMovie(const std::string& path) override;
  // Why the last SetMovie could not load its movie (already given to the warning
  // sink); empty when it loaded.
  const std::string& MovieError() const { return movieError_; }
  void LoadMovie(int layer, const std::string& url) override;
  void TGotoLabel(const std::string& target, const std::string& label) override;
  void GotoFrame(int frame) override;
  void Play() override;
  int FrameNum() const override;
  int FlashVersion() const override { return kFlashVersion; }
  const bridge::MovieProperties& Properties() const override { return properties_; }
  void SetProperties(const bridge::MovieProperties& properties) override;
  void SetFSCommandHandler(bridge::FSCommandHandler handler) override { fscommand_ = std::move(handler); }

 private:
  // avm1::RuntimeHost
  void Trace(const std::string& line) override;
  void Warn(const std::string& message) override;
  void GetUrl(avm1::Activation& act, const std::string& url, const std::string& target, int method,
              bool loadTarget, bool loadVariables) override;
  double TimerMs() override;
  bool StopSlowScript() override { return slowScript_ ? slowScript_() : true; }
  double NowMs() override;
  double LocalOffsetMs(double utcMs) override;
  display::MovieClip* Level(int n) override;
  display::MovieClip* CreateLevel(int n) override;
  std::vector<display::MovieClip*> Levels() override;
  bool LoadText(const std::string& url, std::string& out) override;
  std::unique_ptr<avm1::Download> StartTransfer(const avm1::FetchRequest& request) override;
  std::vector<std::string> ChooseFiles(const avm1::FileBrowse& browse) override;
  std::string MediaAddress(const std::string& url) override;
  void Quit() override;
  double StageWidth() override;
  double StageHeight() override;
  double FrameRate() override;

  void RunFrame();
  // Runs playing NetStreams up to the clock and shows the video frames due.
  void UpdateMedia();
  void ShowVideoFrames();
  void MoveClock(double ms);
  void RunPendingLoads();
  void RunPendingMovieLoads();
  // Mixes the sound up to ms, then runs the Sound objects' events.
  void RenderSoundUntil(double ms);
  void RunSoundEvents();
  // Calls event on every listener of a MovieClipLoader.
  void NotifyLoader(avm1::Object* loader, std::string_view event, std::vector<avm1::Value> args);
  void RunTimersUntil(double t);
  void AfterScripts();
  void CallScriptAddress(avm1::Activation& act, const std::string& call);
  bool AnythingPlays() const;
  std::string ResolveUrl(const std::string& url) const;
  // The absolute address a movie loaded from url reports as _url.
  std::string MovieUrl(const std::string& url) const;
  bool LoadParsed(std::vector<uint8_t> bytes, std::string* error, const std::string& url, const std::string& base);
  bool LoadIntoLevel(int level, const std::string& url, std::string* error);
  bool ShowPicture(display::MovieClip* clip, const std::vector<uint8_t>& bytes, const std::string& url);
  // method: 0 none, 1 GET, 2 POST (sender's clip variables go with it).
  void LoadVariablesInto(avm1::Object* target, const std::string& url, int method, avm1::Activation* sender);
  // Every request for data goes through here: told to the fetch observer,
  // then answered by the fetcher (http, https) or read from a file.
  std::optional<std::vector<uint8_t>> Fetch(const avm1::FetchRequest& request);
  // A clip's variables as a request sends them (enumeration order), and
  // form encoded.
  static std::vector<std::pair<std::string, std::string>> ClipVariables(avm1::Activation& act, avm1::Object* source);
  // name=value pairs (URL encoded, "&" between) set as target's variables;
  // a movie loaded with a query in its address gets them on its timeline.
  void SetVariablesFrom(avm1::Object* target, const std::string& text);
  void SetQueryVariables(display::MovieClip* clip, const std::string& url);
  // Loaded text as the movie reads it (code pages: see avm1/CodePages.h).
  std::string LoadedText(const std::vector<uint8_t>& bytes) const;
  static std::string FormVariables(const std::vector<std::pair<std::string, std::string>>& variables);

  std::unique_ptr<avm1::Runtime> rt_;
  std::unique_ptr<display::Stage> stage_;
  std::shared_ptr<const swf::Movie> mainMovie_;
  // Frames per second: the first movie's. A movie a script loads into level 0
  // brings its own stage size but plays at this rate.
  double frameRate_ = 12.0;
  bridge::MovieProperties properties_;
  bridge::FSCommandHandler fscommand_;
  std::function<void(const std::string&)> traceSink_, warningSink_;
  FileReader fileReader_;
  Downloader downloader_;
  FileChooser fileChooser_;
  Fetcher fetcher_;
  std::function<void(const avm1::FetchRequest&)> fetchObserver_;
  std::string movieError_;
  std::function<void(const std::string&, const std::string&)> urlHandler_;
  double nowMs_ = 0;             // getTimer clock (the frame clock)
  bool realClock_ = false;
  double clockSetAtMs_ = 0;      // real-time play: the monotonic time when nowMs_ last moved
  double lastTimerMs_ = 0;       // real-time play: getTimer() never goes back
  std::function<bool()> slowScript_;
  double frameAccumulator_ = 0;  // time since the last frame in AdvanceTime
  bool firstFrameRun_ = false;
  std::optional<double> pinnedEpochMs_;
  std::optional<int> pinnedOffsetMinutes_;
  double wallStartMs_ = 0;
  bool quit_ = false;
};

}  // namespace quorvane::movie
