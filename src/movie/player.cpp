#include "movie/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "movie/avm1/Activation.h"
#include "movie/avm1/CodePages.h"
#include "movie/avm1/Utf16.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/BitmapGraphic.h"
#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"
#include "movie/display/Video.h"
#include "movie/swf/Bitmap.h"
#include "movie/swf/Libraries.h"

namespace quorvane::movie {

using avm1::Activation;
using avm1::Value;

namespace {

bool StartsWithNoCase(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && avm1::EqualsIgnoreCase(std::string_view(s).substr(0, prefix.size()), prefix);
}

// Addresses the player answers itself instead of fetching: one sends the
// rest to the host as an fscommand, the other calls a script function.
constexpr std::string_view kCommandScheme = "fscommand:";
constexpr std::string_view kScriptCallScheme = "asfunction:";

bool ReadFile(const Player::FileReader& reader, const std::string& path, std::vector<uint8_t>& out) {
  if (reader) {
    auto bytes = reader(path);
    if (bytes) out = std::move(*bytes);
    return bytes.has_value();
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The file: URL of a local path: absolute, with every byte outside the
// unreserved characters and "/" written as %XX.
std::string FileUrl(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  std::string p = ec ? path : abs.lexically_normal().string();
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "file://";
  if (p.empty() || p[0] != '/') out += '/';
  for (unsigned char c : p) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// A plain GET of url, as the movie gave it.
avm1::FetchRequest GetRequest(const std::string& url) {
  avm1::FetchRequest request;
  request.url = url;
  request.method = "GET";
  return request;
}

// The folder part of an address, its last "/" included ("" when it has none).
std::string FolderOf(const std::string& url) {
  const std::string path = url.substr(0, url.find('?'));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

using FetchFunction = std::function<std::optional<std::vector<uint8_t>>(const avm1::FetchRequest&)>;

// Parses a movie loaded from url (its _url) with the libraries it imports,
// read relative to it; mainUrl is the main movie's address, and an address in
// its folder is read from the folder relative loads are read from. read keeps
// the libraries of this load by address (nullptr while one is being read, so
// that a library importing itself, directly or not, binds nothing).
std::shared_ptr<const swf::Movie> ParseMovie(std::span<const uint8_t> bytes, const std::string& url,
                                             const std::string& mainUrl, const FetchFunction& fetch,
                                             std::map<std::string, std::shared_ptr<const swf::Movie>>& read) {
  auto loadLibrary = [&](const std::string& libraryUrl) -> std::shared_ptr<const swf::Movie> {
    if (libraryUrl.empty()) return nullptr;
    std::string address = libraryUrl;
    if (libraryUrl.find("://") == std::string::npos && libraryUrl[0] != '/') address = FolderOf(url) + libraryUrl;
    if (auto it = read.find(address); it != read.end()) return it->second;
    read[address] = nullptr;
    std::string source = address;
    const std::string mainFolder = FolderOf(mainUrl);
    if (!mainFolder.empty() && address.compare(0, mainFolder.size(), mainFolder) == 0)
      source = address.substr(mainFolder.size());
    auto fetched = fetch(GetRequest(source));
    if (!fetched) return nullptr;
    try {
      return read[address] = ParseMovie(*fetched, address, mainUrl, fetch, read);
    } catch (const swf::SwfError&) {
      return nullptr;  // a damaged library binds nothing
    }
  };
  return swf::ParseWithLibraries(bytes, url, loadLibrary);
}

std::shared_ptr<const swf::Movie> ParseMovie(std::span<const uint8_t> bytes, const std::string& url,
                                             const std::string& mainUrl, const FetchFunction& fetch) {
  std::map<std::string, std::shared_ptr<const swf::Movie>> read;
  return ParseMovie(bytes, url, mainUrl, fetch, read);
}

double WallClockMs() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

Player::Player() {
  rt_ = std::make_unique<avm1::Runtime>(static_cast<avm1::RuntimeHost&>(*this));
  stage_ = std::make_unique<display::Stage>(*rt_);
  rt_->stage = stage_.get();
  stage_->sound.SetWarningSink([this](const std::string& text) { Warn(text); });
  avm1::InstallGlobals(*rt_);
  wallStartMs_ = WallClockMs();
  rt_->sharedObjectFolder = DefaultSharedObjectFolder();
}

Player::~Player() { FlushSharedObjects(); }

std::string Player::DefaultSharedObjectFolder() {
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    data = std::string(home) + "/.local/share";
  } else {
    return {};
  }
  return data + "/quorvane/SharedObjects";
}

void Player::SetSharedObjectFolder(const std::string& folder) { rt_->sharedObjectFolder = folder; }

void Player::FlushSharedObjects() {
  display::MovieClip* root = Root();
  if (!root || rt_->sharedObjects.empty()) return;
  Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
  rt_->RunScript(act, [&] {
    for (const auto& [file, so] : rt_->sharedObjects) avm1::builtins::FlushSharedObject(act, so);
  });
}

bool Player::HasMovie() const { return mainMovie_ != nullptr; }

bool Player::LoadFile(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(fileReader_, path, bytes)) {
    if (error) *error = "cannot read movie file " + path;
    return false;
  }
  // Relative loads go to the movie's folder (unless a base was given).
  std::string base = properties_.base;
  if (base.empty()) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) base = path.substr(0, slash + 1);
  }
  return LoadParsed(std::move(bytes), error, FileUrl(path), base);
}

bool Player::LoadBytes(std::vector<uint8_t> bytes, std::string* error, const std::string& url) {
  std::string base = properties_.base;
  if (base.empty() && !url.empty()) {
    size_t slash = url.find_last_of('/');
    if (slash != std::string::npos) base = url.substr(0, slash + 1);
  }
  return LoadParsed(std::move(bytes), error, url.empty() ? std::string(swf::kDefaultMovieUrl) : url, base);
}

std::string Player::MovieUrl(const std::string& url) const {
  if (url.find("://") != std::string::npos) return url;
  // A relative address names a file beside the main movie, wherever that
  // movie says it came from.
  if (!url.empty() && url[0] != '/' && mainMovie_) {
    const std::string& own = mainMovie_->url;
    size_t slash = own.find_last_of('/');
    if (own.find("://") != std::string::npos && slash != std::string::npos) return own.substr(0, slash + 1) + url;
  }
  return FileUrl(ResolveUrl(url));
}

bool Player::LoadParsed(std::vector<uint8_t> bytes, std::string* error, const std::string& url,
                        const std::string& base) {
  // The libraries the movie imports are read from the same base as its loads.
  if (properties_.base.empty()) properties_.base = base;
  std::shared_ptr<const swf::Movie> movie;
  try {
    movie = ParseMovie(bytes, url, url, [this](const avm1::FetchRequest& r) { return Fetch(r); });
  } catch (const swf::SwfError& e) {
    if (error) *error = std::string("invalid movie: ") + e.what();
    return false;
  }
  mainMovie_ = movie;
  frameRate_ = movie->header.frameRate;
  if (movie->header.version >= 8) stage_->emptyBoundsRoundUp = true;
  rt_->defaultSwfVersion = movie->header.version;
  if (movie->scriptLimits)
    rt_->SetScriptLimits(movie->scriptLimits->maxRecursionDepth, movie->scriptLimits->timeoutSeconds);
  else
    rt_->SetScriptLimits(0, 0);
  // Replace every level with the new movie on level 0. The focus rectangle
  // setting belongs to the player and outlives the movie that set it.
  std::optional<bool> focusRect;
  if (display::MovieClip* old = Root()) focusRect = old->focusRect;
  for (auto& [n, clip] : stage_->levels) clip->OnRemoved(false);
  stage_->levels.clear();
  stage_->initActionsDone.clear();
  rt_->timers.clear();
  auto* root = rt_->Make<display::MovieClip>(*stage_, rt_->WorldFor(movie->header.version).movieClipProto, movie,
                                             std::shared_ptr<const swf::Timeline>(movie, &movie->root));
  root->level = 0;
  root->name = "";
  root->focusRect = focusRect;
  // The player's version, a variable of the main movie's timeline.
  root->DefineValue("$version", Value(avm1::PlayerVersionText()), 0);
  stage_->levels[0] = root;
  firstFrameRun_ = false;
  frameAccumulator_ = 0;
  quit_ = false;
  return true;
}

display::MovieClip* Player::Root() const {
  auto it = stage_->levels.find(0);
  return it == stage_->levels.end() ? nullptr : it->second;
}

double Player::FrameDurationMs() const {
  double rate = mainMovie_ ? frameRate_ : 12.0;
  if (!(rate > 0)) rate = 12.0;  // a zero rate plays as fast as the player's default
  return 1000.0 / rate;
}

void Player::RunPendingLoads() {
  // Loads finish at the end of a frame: each loader's onData gets the text, or
  // no argument when the file cannot be read.
  std::vector<avm1::PendingLoad> loads;
  loads.swap(rt_->pendingLoads);
  display::MovieClip* root = Root();
  if (!root) return;
  // Remoting calls made this frame go out now, one request a connection.
  std::vector<avm1::Object*> connections;
  connections.swap(rt_->pendingNetCalls);
  if (!rt_->pendingLocalMessages.empty() || !rt_->localConnections.empty()) {
    Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
    rt_->RunScript(act, [&] { avm1::builtins::RunLocalConnections(act); });
    stage_->RunQueue();
  }
  // Open sockets: connections made, messages arrived, peers gone.
  if (!rt_->openSockets.empty()) {
    std::vector<avm1::Object*> sockets = rt_->openSockets;
    Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
    rt_->RunScript(act, [&] {
      for (avm1::Object* socket : sockets) avm1::builtins::PollXmlSocket(act, socket);
    });
    stage_->RunQueue();
  }
  // File dialogs asked for, uploads and downloads under way.
  if (!rt_->fileReferences.empty()) {
    Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
    rt_->RunScript(act, [&] { avm1::builtins::RunFileReferences(act); });
    stage_->RunQueue();
  }
  for (avm1::Object* connection : connections) {
    Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
    rt_->RunScript(act, [&] {
      avm1::builtins::SendNetConnectionCalls(act, connection, [&](const avm1::FetchRequest& r) { return Fetch(r); });
    });
    stage_->RunQueue();
  }
  for (const auto& load : loads) {
    const auto bytes = Fetch(GetRequest(load.url));
    const bool ok = bytes.has_value();
    Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
    const std::string_view onData = avm1::HandlerName(avm1::EventHandler::Data);
    rt_->RunScript(act, [&] {
      if (ok) {
        // What arrived counts as loaded before the loader hears of it.
        const Value size(static_cast<double>(bytes->size()));
        act.Set(load.loader, "_bytesLoaded", size);
        act.Set(load.loader, "_bytesTotal", size);
        Value arg(LoadedText(*bytes));
        act.CallMethod(load.loader, onData, std::span<const Value>(&arg, 1));
      } else {
        act.CallMethod(load.loader, onData, {});
      }
    });
    stage_->RunQueue();
  }
}

void Player::RenderSoundUntil(double ms) {
  stage_->sound.RenderUntil(ms);
  RunSoundEvents();
}

void Player::RunSoundEvents() {
  display::MovieClip* root = Root();
  if (!root) return;
  // Local sound files load at once: loads their handlers start finish in the
  // same pass, as far as a bounded number of rounds goes.
  for (int round = 0; round < 64 && !rt_->activeSounds.empty(); ++round) {
    bool more = false;
    Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
    rt_->RunScript(act, [&] { more = avm1::builtins::RunSoundEvents(act); });
    stage_->RunQueue();
    if (!more) break;
  }
}

std::unique_ptr<avm1::Download> Player::StartTransfer(const avm1::FetchRequest& request) {
  if (fetchObserver_) fetchObserver_(request);
  return downloader_ ? downloader_(request) : nullptr;
}

std::vector<std::string> Player::ChooseFiles(const avm1::FileBrowse& browse) {
  return fileChooser_ ? fileChooser_(browse) : std::vector<std::string>();
}

void Player::NotifyLoader(avm1::Object* loader, std::string_view event, std::vector<Value> args) {
  display::MovieClip* root = Root();
  if (!root || !loader) return;
  Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
  // Through the loader's own broadcastMessage, which a script may replace.
  args.insert(args.begin(), Value(event));
  rt_->RunScript(act, [&] { act.CallMethod(loader, "broadcastMessage", args); });
  stage_->RunQueue();
}

void Player::RunPendingMovieLoads() {
  std::vector<avm1::PendingMovieLoad> loads;
  loads.swap(rt_->pendingMovieLoads);
  std::vector<display::MovieClip*> arrived;
  for (auto& load : loads) {
    // A clip removed while its load was in flight takes nothing.
    if (load.target && load.target->removed) continue;
    // A level's root clip as the target (loadMovie into _root) loads into that level.
    if (auto* levelRoot = load.target ? load.target->AsMovieClip() : nullptr;
        levelRoot && !levelRoot->parent && levelRoot->level >= 0 && Level(levelRoot->level) == levelRoot) {
      load.level = levelRoot->level;
      load.target = nullptr;
    }
    display::MovieClip* clip = load.target ? load.target->AsMovieClip() : Level(load.level);
    if (load.target && !clip) continue;
    if (load.url.empty()) {
      if (clip && !load.target && load.level > 0) {
        clip->OnRemoved(true);
        stage_->levels.erase(load.level);
      } else if (clip) {
        clip->Unload();
      }
      continue;
    }
    const std::string url = MovieUrl(load.url);
    auto fetched = Fetch(GetRequest(load.url));
    std::vector<uint8_t> bytes = fetched ? std::move(*fetched) : std::vector<uint8_t>();
    if (clip && fetched) clip->failedLoadUrl.clear();
    if (!fetched) {
      if (clip) clip->LoadFailed(url);
      Value target = clip ? Value(static_cast<avm1::Object*>(clip)) : Value();
      NotifyLoader(load.loader, "onLoadError", {target, Value("URLNotFound")});
      continue;
    }
    std::shared_ptr<const swf::Movie> movie;
    try {
      movie = ParseMovie(bytes, url, mainMovie_ ? mainMovie_->url : url,
                         [this](const avm1::FetchRequest& r) { return Fetch(r); });
    } catch (const swf::SwfError&) {
      // What is not a movie loads as nothing: the clip is emptied all the same.
    }
    if (!load.target && load.level == 0) {
      if (!movie) continue;
      std::string error;
      const double rate = frameRate_;
      if (!LoadParsed(std::move(bytes), &error, url, properties_.base)) continue;
      frameRate_ = rate;
      clip = Root();
    }
    bool picture = false;
    if (load.target || load.level != 0) {
      if (!clip) clip = CreateLevel(load.level);
      try {
        picture = !movie && ShowPicture(clip, bytes, url);
      } catch (const swf::SwfError&) {
        // A damaged picture loads as nothing, as a damaged movie does.
      }
      if (movie) {
        clip->ReplaceWithMovie(movie);
        SetQueryVariables(clip, load.url);
      } else if (!picture) {
        // Neither movie nor picture: a failed load, the address kept as _url.
        clip->Unload();
        clip->LoadFailed(url);
      }
    }
    if (!clip) continue;
    if (load.loader) {
      Value target(static_cast<avm1::Object*>(clip));
      const double loaded =
          movie ? static_cast<double>(movie->compressedSize) : picture ? static_cast<double>(bytes.size()) : 0.0;
      Value size(loaded);
      NotifyLoader(load.loader, "onLoadStart", {target});
      NotifyLoader(load.loader, "onLoadProgress", {target, size, size});
      NotifyLoader(load.loader, "onLoadComplete", {target, Value(0.0)});
      rt_->pendingLoadInits.emplace_back(load.loader, clip);
    }
    if (movie && (load.target || load.level != 0)) arrived.push_back(clip);
  }
  // Movies that arrived in clips or levels run their first frames at once, in
  // the order they were asked for, once every loader heard of its load and
  // before the next frame's events (loaders hear onLoadInit after them).
  for (display::MovieClip* clip : arrived) {
    if (clip->removed) continue;
    clip->lastRunFrame = ~0ull;
    clip->RunFrame();
    stage_->RunQueue();
  }
}

void Player::RunFrame() {
  if (!mainMovie_) return;
  // What the last frame's action blocks left on the stack is gone.
  rt_->stack.clear();
  stage_->rootLoops = properties_.loop;
  ++stage_->frameCounter;
  std::vector<display::MovieClip*> levels;
  for (auto& [n, l] : stage_->levels) levels.push_back(l);
  // Clips the timeline took off while they had unload handlers go now.
  for (auto* l : levels) l->FinishPendingRemovals();
  // enterFrame of the clips already present, children before their parents,
  // then the timelines advance.
  std::function<void(display::DisplayObject*)> enter = [&](display::DisplayObject* d) {
    if (const auto* children = d->ChildList()) {
      std::vector<display::DisplayObject*> kids;
      for (const auto& [depth, c] : *children) kids.push_back(c);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) enter(*it);
    }
    if (auto* mc = d->AsMovieClip(); mc && mc->initialized)
      stage_->QueueClipEvent(mc, swf::kClipEnterFrame, avm1::EventHandler::EnterFrame);
  };
  for (auto* l : levels) enter(l);
  for (auto* l : levels) l->RunFrame();
  stage_->RunQueue();
  // Movies loaded this frame have run their first frame: their loaders hear
  // onLoadInit, the latest load first.
  std::vector<std::pair<avm1::Object*, display::DisplayObject*>> inits;
  inits.swap(rt_->pendingLoadInits);
  for (auto it = inits.rbegin(); it != inits.rend(); ++it)
    NotifyLoader(it->first, "onLoadInit", {Value(static_cast<avm1::Object*>(it->second))});
  // What the frame's scripts asked to load arrives once they are done, before
  // the next frame.
  RunPendingLoads();
  RunSoundEvents();
  RunPendingMovieLoads();
  AfterScripts();
  firstFrameRun_ = true;
}

void Player::AfterScripts() {
  stage_->UpdateBoundTexts();
  rt_->MaybeCollect(stage_->Roots());
}

void Player::RunTimersUntil(double t) {
  int guard = 0;
  for (;;) {
    avm1::Timer* due = nullptr;
    for (auto& timer : rt_->timers)
      if (timer.nextMs <= t && (!due || timer.nextMs < due->nextMs)) due = &timer;
    if (!due || ++guard > 10000) break;
    avm1::Timer timer = *due;
    if (timer.repeat) {
      due->nextMs += std::max(timer.intervalMs, 1.0);
    } else {
      int id = timer.id;
      rt_->timers.erase(std::remove_if(rt_->timers.begin(), rt_->timers.end(),
                                       [id](const avm1::Timer& x) { return x.id == id; }),
                        rt_->timers.end());
    }
    display::MovieClip* root = Root();
    if (!root) break;
    Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
    rt_->RunScript(act, [&] {
      if (timer.thisObj && !timer.method.empty()) {
        // A clip stands for the clip now at its path (one placed in its stead,
        // or none: then nothing is called).
        avm1::Object* target = timer.thisObj;
        if (auto* d = dynamic_cast<display::DisplayObject*>(target); d && d->removed)
          target = act.ResolveTarget(Value(d->DotPath()));
        if (target) act.CallMethod(target, timer.method, timer.args);
      } else
        act.Call(timer.callback, nullptr, timer.args);
    });
    stage_->RunQueue();
  }
  AfterScripts();
}

void Player::AdvanceFrame() {
  if (!mainMovie_ || quit_) return;
  RunFrame();
  MoveClock(nowMs_ + FrameDurationMs());
  RunTimersUntil(nowMs_);
  UpdateMedia();
  RenderSoundUntil(nowMs_);
}

void Player::UpdateMedia() {
  if (!stage_->netStreams.empty()) avm1::builtins::UpdateNetStreams(*rt_, nowMs_, !realClock_);
  ShowVideoFrames();
}

void Player::ShowVideoFrames() {
  // Video objects of the timelines show the frame their placement names.
  auto warn = [this](const std::string& text) { Warn(text); };
  std::function<void(display::DisplayObject*)> visit = [&](display::DisplayObject* d) {
    if (auto* video = dynamic_cast<display::Video*>(d)) video->ShowTimelineFrame(warn);
    if (const auto* children = d->ChildList())
      for (const auto& [depth, c] : *children) visit(c);
  };
  for (const auto& [n, l] : stage_->levels) visit(l);
}

void Player::AdvanceTime(double ms) {
  if (!mainMovie_ || quit_ || !(ms >= 0)) return;
  double target = nowMs_ + ms;
  double frame = FrameDurationMs();
  if (!firstFrameRun_) {
    // The first frame is shown on its own: the next one starts a whole frame later.
    RunFrame();
    nowMs_ = target;
    RunTimersUntil(nowMs_);
    UpdateMedia();
    return;
  }
  frameAccumulator_ += ms;
  while (frameAccumulator_ + 1e-9 >= frame && !quit_) {
    frameAccumulator_ -= frame;
    double frameTime = target - frameAccumulator_;
    RunTimersUntil(frameTime);
    MoveClock(frameTime);
    UpdateMedia();
    RenderSoundUntil(nowMs_);
    RunFrame();
  }
  MoveClock(target);
  RunTimersUntil(nowMs_);
  UpdateMedia();
  RenderSoundUntil(nowMs_);
}

bool Player::AnythingPlays() const {
  if (!rt_->pendingLoads.empty() || !rt_->pendingMovieLoads.empty() || !rt_->activeSounds.empty()) return true;
  std::function<bool(display::DisplayObject*)> busy = [&](display::DisplayObject* d) -> bool {
    if (auto* mc = d->AsMovieClip()) {
      if (mc->Playing() && mc->TotalFrames() > 1) return true;
      if (!mc->initialized) return true;
      if (mc->clipEventMask & swf::kClipEnterFrame) return true;
      if (mc->Props().Find(avm1::HandlerName(avm1::EventHandler::EnterFrame), false)) return true;
    }
    if (const auto* children = d->ChildList())
      for (const auto& [depth, c] : *children)
        if (busy(c)) return true;
    return false;
  };
  for (const auto& [n, l] : stage_->levels)
    if (busy(l)) return true;
  return false;
}

std::optional<double> Player::NextWakeupMs() const {
  if (!mainMovie_ || quit_) return std::nullopt;
  std::optional<double> next;
  if (!firstFrameRun_ || AnythingPlays() || stage_->sound.Active() || !stage_->netStreams.empty()) next = std::max(0.0, FrameDurationMs() - frameAccumulator_);
  for (const auto& t : rt_->timers) {
    double d = std::max(0.0, t.nextMs - nowMs_);
    if (!next || d < *next) next = d;
  }
  return next;
}

void Player::PinClock(double epochMs, int utcOffsetMinutes) {
  pinnedEpochMs_ = epochMs;
  pinnedOffsetMinutes_ = utcOffsetMinutes;
}

void Player::SetInstructionLimit(uint64_t limit) { rt_->instructionLimit = limit; }

void Player::MoveClock(double ms) {
  nowMs_ = ms;
  if (realClock_) clockSetAtMs_ = avm1::Runtime::MonotonicMs();
}

void Player::UseRealClock(bool on) {
  realClock_ = on;
  clockSetAtMs_ = avm1::Runtime::MonotonicMs();
}

double Player::TimerMs() {
  if (!realClock_) return nowMs_;
  // The frame clock plus the time since it last moved: a script that waits by
  // polling getTimer() sees time pass.
  double t = nowMs_ + std::max(0.0, avm1::Runtime::MonotonicMs() - clockSetAtMs_);
  lastTimerMs_ = std::max(lastTimerMs_, t);
  return lastTimerMs_;
}

bool Player::QuitRequested() const { return quit_; }

double Player::NowMs() {
  if (pinnedEpochMs_) return *pinnedEpochMs_ + nowMs_;
  return wallStartMs_ + TimerMs();
}

double Player::LocalOffsetMs(double utcMs) {
  if (pinnedOffsetMinutes_) return *pinnedOffsetMinutes_ * 60000.0;
  time_t t = static_cast<time_t>(std::floor(utcMs / 1000.0));
  struct tm local {};
  localtime_r(&t, &local);
  return static_cast<double>(local.tm_gmtoff) * 1000.0;
}

void Player::Trace(const std::string& line) {
  if (traceSink_) traceSink_(avm1::ToValidUtf8(line));
}

void Player::Warn(const std::string& message) {
  if (warningSink_) warningSink_(message);
}

void Player::Quit() { quit_ = true; }

double Player::StageWidth() {
  return mainMovie_ ? (mainMovie_->header.frameSize.xMax - mainMovie_->header.frameSize.xMin) / 20.0 : 0;
}
double Player::StageHeight() {
  return mainMovie_ ? (mainMovie_->header.frameSize.yMax - mainMovie_->header.frameSize.yMin) / 20.0 : 0;
}
double Player::FrameRate() { return mainMovie_ ? frameRate_ : 12.0; }

display::MovieClip* Player::Level(int n) {
  auto it = stage_->levels.find(n);
  return it == stage_->levels.end() ? nullptr : it->second;
}

display::MovieClip* Player::CreateLevel(int n) {
  if (auto* l = Level(n)) return l;
  auto* clip =
      rt_->Make<display::MovieClip>(*stage_, rt_->WorldFor(rt_->defaultSwfVersion).movieClipProto, mainMovie_, nullptr);
  clip->level = n;
  clip->depth = n;
  stage_->levels[n] = clip;
  return clip;
}

std::vector<display::MovieClip*> Player::Levels() {
  std::vector<display::MovieClip*> out;
  for (auto& [n, l] : stage_->levels) out.push_back(l);
  return out;
}

std::string Player::ResolveUrl(const std::string& url) const {
  // A query ("movie.swf?a=1") names variables, not part of the file's name.
  std::string u = url.substr(0, url.find('?'));
  if (StartsWithNoCase(u, "file://")) u = u.substr(7);
  if (!u.empty() && u[0] == '/') return u;
  std::string base = properties_.base;
  if (StartsWithNoCase(base, "file://")) base = base.substr(7);
  if (!base.empty() && base.back() != '/') base += '/';
  return base + u;
}

std::string Player::MediaAddress(const std::string& url) {
  if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) return url;
  return ResolveUrl(url);
}

bool Player::LoadText(const std::string& url, std::string& out) {
  auto bytes = Fetch(GetRequest(url));
  if (!bytes) return false;
  out = LoadedText(*bytes);
  return true;
}

std::string Player::LoadedText(const std::vector<uint8_t>& bytes) const {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  display::MovieClip* root = Root();
  // SWF 5 movies read loaded text as Windows-1252; later ones as UTF-8
  // unless they set System.useCodepage.
  if (root && root->SwfVersion() <= 5) return avm1::DecodeWindows1252(raw);
  const avm1::Property* system = rt_->global->Props().Find("System", false);
  avm1::Object* systemObject = system && !system->IsVirtual() ? system->value.AsObject() : nullptr;
  const avm1::Property* useCodepage = systemObject ? systemObject->Props().Find("useCodepage", false) : nullptr;
  if (useCodepage && !useCodepage->IsVirtual() && useCodepage->value.ToBoolean(8))
    return avm1::DecodeSystemCodePage(raw);
  return std::string(raw);
}

std::optional<std::vector<uint8_t>> Player::Fetch(const avm1::FetchRequest& request) {
  if (fetchObserver_) fetchObserver_(request);
  if (StartsWithNoCase(request.url, "http://") || StartsWithNoCase(request.url, "https://")) {
    if (!fetcher_) return std::nullopt;
    return fetcher_(request);
  }
  std::vector<uint8_t> bytes;
  if (!ReadFile(fileReader_, ResolveUrl(request.url), bytes)) return std::nullopt;
  return bytes;
}

std::vector<std::pair<std::string, std::string>> Player::ClipVariables(Activation& act, avm1::Object* source) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!source) return out;
  for (const auto& key : act.EnumerateKeys(source)) {
    Value v = act.Get(source, key);
    // Child clips and functions are not variables to send.
    if (v.IsObject() && (v.AsObject()->IsDisplayObject() || v.AsObject()->IsFunction())) continue;
    out.emplace_back(key, act.ToString(v));
  }
  return out;
}

std::string Player::FormVariables(const std::vector<std::pair<std::string, std::string>>& variables) {
  std::string out;
  for (const auto& [name, value] : variables) {
    if (!out.empty()) out += '&';
    out += avm1::builtins::FormEscape(name);
    out += '=';
    out += avm1::builtins::FormEscape(value);
  }
  return out;
}

namespace {

// Window names the player spells its own way: "blank" in any case, with or
// without its underscore, is "_blank"; every other name stays as given.
std::string WindowTarget(const std::string& target) {
  if (avm1::EqualsIgnoreCase(target, "_blank") || avm1::EqualsIgnoreCase(target, "blank")) return "_blank";
  return target;
}

}  // namespace

namespace {

bool IsPicture(const std::vector<uint8_t>& b) {
  auto starts = [&](std::initializer_list<uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  return starts({0xff, 0xd8}) || starts({0x89, 'P', 'N', 'G'}) || starts({'G', 'I', 'F', '8'});
}

// A movie of one empty frame: the timeline a loaded picture lives in.
std::shared_ptr<const swf::Movie> PictureHolder(const std::string& url) {
  const std::vector<uint8_t> file = {'F', 'W', 'S', 8, 17, 0, 0, 0, 0x00, 0, 12, 1, 0, 0x40, 0x00, 0x00, 0x00};
  return swf::Movie::Parse(file, url);
}

}  // namespace

// A JPEG, PNG or GIF file loaded into a clip replaces its content with the
// picture at the clip's origin, one pixel a unit. False when bytes hold no picture.
bool Player::ShowPicture(display::MovieClip* clip, const std::vector<uint8_t>& bytes, const std::string& url) {
  if (!clip || !IsPicture(bytes)) return false;
  swf::BitmapData decoded = swf::DecodeImage(bytes);
  auto pixels = std::make_shared<display::BitmapPixels>();
  pixels->width = decoded.width;
  pixels->height = decoded.height;
  pixels->data = std::move(decoded.pixels);
  if (!pixels->Valid()) throw swf::SwfError("picture without pixels");
  clip->ReplaceWithMovie(PictureHolder(url));
  clip->content = display::MovieClip::Content::Picture;
  clip->pictureBytes = static_cast<double>(bytes.size());
  auto* picture = rt_->Make<display::BitmapGraphic>(*stage_, nullptr, clip->movie);
  picture->pixels = std::move(pixels);
  picture->smoothing = false;
  picture->placedByScript = true;
  picture->depth = 1;
  picture->parent = clip;
  const_cast<std::map<int, display::DisplayObject*>&>(clip->Children())[1] = picture;
  return true;
}

bool Player::LoadIntoLevel(int level, const std::string& url, std::string* error) {
  auto fetched = Fetch(GetRequest(url));
  std::vector<uint8_t> bytes = fetched ? std::move(*fetched) : std::vector<uint8_t>();
  if (!fetched) {
    if (error) *error = "cannot read movie " + url;
    return false;
  }
  if (level == 0) return LoadParsed(std::move(bytes), error, MovieUrl(url), properties_.base);
  try {
    if (IsPicture(bytes)) return ShowPicture(CreateLevel(level), bytes, MovieUrl(url));
    auto movie = ParseMovie(bytes, MovieUrl(url), mainMovie_ ? mainMovie_->url : MovieUrl(url),
                            [this](const avm1::FetchRequest& r) { return Fetch(r); });
    display::MovieClip* clip = CreateLevel(level);
    clip->ReplaceWithMovie(movie);
    SetQueryVariables(clip, url);
    return true;
  } catch (const swf::SwfError& e) {
    if (error) *error = std::string("invalid movie: ") + e.what();
    return false;
  }
}

void Player::SetVariablesFrom(avm1::Object* target, const std::string& text) {
  auto* d = dynamic_cast<display::DisplayObject*>(target);
  Activation act(*rt_, d ? d->SwfVersion() : rt_->defaultSwfVersion, d, stage_->ScopeFor(d), target);
  rt_->RunScript(act, [&] {
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t amp = text.find('&', pos);
      std::string pair = text.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
      size_t eq = pair.find('=');
      if (!pair.empty()) {
        std::string name = avm1::builtins::UrlUnescape(eq == std::string::npos ? pair : pair.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : avm1::builtins::UrlUnescape(pair.substr(eq + 1));
        act.Set(target, name, Value(value));
      }
      if (amp == std::string::npos) break;
      pos = amp + 1;
    }
  });
}

void Player::SetQueryVariables(display::MovieClip* clip, const std::string& url) {
  const size_t query = url.find('?');
  if (clip && query != std::string::npos) SetVariablesFrom(clip, url.substr(query + 1));
}

void Player::LoadVariablesInto(avm1::Object* target, const std::string& url, int method, Activation* sender) {
  if (!target) return;
  // GET and POST send the sending clip's variables, form encoded.
  avm1::FetchRequest request = GetRequest(url);
  if (method != 0 && sender) {
    avm1::Object* source = sender->TargetClip() ? sender->TargetClip() : sender->BaseClip();
    const std::string vars = FormVariables(ClipVariables(*sender, source));
    if (method == 2) {
      request.method = "POST";
      request.mimeType = "application/x-www-form-urlencoded";
      request.body.assign(vars.begin(), vars.end());
    } else if (!vars.empty()) {
      request.url += (url.find('?') == std::string::npos ? "?" : "&") + vars;
    }
  }
  auto bytes = Fetch(request);
  if (!bytes) return;
  std::string text = LoadedText(*bytes);
  auto* d = dynamic_cast<display::DisplayObject*>(target);
  SetVariablesFrom(target, text);
  if (d) stage_->QueueClipEvent(d, swf::kClipData, avm1::EventHandler::Data);
}

void Player::GetUrl(Activation& act, const std::string& url, const std::string& target, int method,
                    bool loadTarget, bool loadVariables) {
  if (StartsWithNoCase(url, kScriptCallScheme)) {
    CallScriptAddress(act, url.substr(kScriptCallScheme.size()));
    return;
  }
  if (StartsWithNoCase(url, kCommandScheme)) {
    std::string command = url.substr(kCommandScheme.size());
    if (avm1::EqualsIgnoreCase(command, "quit")) quit_ = true;
    if (fscommand_) fscommand_(command, target);
    return;
  }
  if (StartsWithNoCase(target, "_level")) {
    std::string digits = target.substr(6);
    bool ok = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    if (ok) {
      int level = std::stoi(digits.substr(0, 9));
      if (loadVariables) {
        LoadVariablesInto(CreateLevel(level), url, method, &act);
        return;
      }
      // Loads and unloads happen between frames.
      avm1::PendingMovieLoad load;
      load.url = url;
      load.level = level;
      rt_->pendingMovieLoads.push_back(std::move(load));
      return;
    }
  }
  if (loadTarget || loadVariables) {
    avm1::Object* t = act.ResolveTargetPath(act.TargetClip() ? act.TargetClip() : act.BaseClip(), target);
    if (loadVariables) {
      LoadVariablesInto(t, url, method, &act);
      return;
    }
    if (auto* mc = dynamic_cast<display::MovieClip*>(t)) {
      avm1::PendingMovieLoad load;
      load.url = url;
      load.target = mc;
      rt_->pendingMovieLoads.push_back(std::move(load));
    }
    return;
  }
  avm1::FetchRequest page;
  page.url = url;
  page.method = method == 2 ? "POST" : method == 1 ? "GET" : "";
  page.navigate = true;
  page.target = WindowTarget(target);
  if (method != 0) {
    avm1::Object* source = act.TargetClip() ? act.TargetClip() : act.BaseClip();
    page.variables = ClipVariables(act, source);
  }
  if (fetchObserver_) fetchObserver_(page);
  if (urlHandler_) urlHandler_(url, page.target);
}

// The script-call address SCHEME NAME[,TEXT]: the function NAME (a variable or
// a dotted path, looked up from the calling code) called on the object it was
// found on, with TEXT (everything after the first comma) as its one argument,
// or none.
void Player::CallScriptAddress(Activation& act, const std::string& call) {
  const size_t comma = call.find(',');
  const std::string name = call.substr(0, comma);
  if (name.empty()) return;
  avm1::Object* holder = nullptr;
  Value fn = act.GetVariable(name, holder);
  if (!fn.IsObject()) return;
  std::vector<Value> args;
  if (comma != std::string::npos) args.emplace_back(call.substr(comma + 1));
  act.Call(fn, holder ? holder : static_cast<avm1::Object*>(act.TargetClipOrRoot()), args);
}

void Player::FollowLink(display::DisplayObject* field, const std::string& url, const std::string& target) {
  display::DisplayObject* clip = field ? field->parent : nullptr;
  if (!clip) return;
  Activation act(*rt_, clip->SwfVersion(), clip, stage_->ScopeFor(clip), clip);
  rt_->RunScript(act, [&] { GetUrl(act, url, target, 0, false, false); });
  stage_->RunQueue();
  AfterScripts();
}

using avm1::Object;

std::optional<std::string> Player::GetVariable(std::string_view name) {
  display::MovieClip* root = Root();
  if (!root) return std::nullopt;
  Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
  std::optional<std::string> text;
  rt_->RunScript(act, [&] {
    Value v = act.GetVariable(name);
    if (!v.IsNullish()) text = act.ToString(v);
  });
  return text;
}

void Player::SetVariable(std::string_view name, std::string_view value) {
  display::MovieClip* root = Root();
  if (!root) return;
  Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
  rt_->RunScript(act, [&] { act.SetVariable(name, Value(std::string(value))); });
  stage_->RunQueue();
  stage_->UpdateBoundTexts();
}

void Player::SetMovie(const std::string& path) {
  movieError_.clear();
  if (!LoadFile(path, &movieError_)) Warn(movieError_);
}

void Player::LoadMovie(int layer, const std::string& url) {
  std::string error;
  if (!LoadIntoLevel(layer, url, &error)) Warn(error);
}

void Player::TGotoLabel(const std::string& target, const std::string& label) {
  display::MovieClip* root = Root();
  if (!root) return;
  display::MovieClip* clip = root;
  if (!target.empty() && target != "/") {
    // A path through variables may run their getters.
    Activation act(*rt_, root->SwfVersion(), root, stage_->ScopeFor(root), root);
    clip = nullptr;
    rt_->RunScript(act, [&] { clip = dynamic_cast<display::MovieClip*>(act.ResolveTargetPath(root, target)); });
  }
  if (!clip) return;
  clip->GotoLabel(label, clip->Playing());
  stage_->RunQueue();
  AfterScripts();
}

void Player::GotoFrame(int frame) {
  display::MovieClip* root = Root();
  if (!root) return;
  root->GotoFrame(frame + 1, root->Playing());
  stage_->RunQueue();
  AfterScripts();
  ShowVideoFrames();
}

void Player::Play() {
  if (display::MovieClip* root = Root()) root->SetPlaying(true);
}

int Player::FrameNum() const {
  display::MovieClip* root = Root();
  if (!root) return 0;
  return std::max(root->CurrentFrame(), 1) - 1;
}

void Player::SetProperties(const bridge::MovieProperties& properties) { properties_ = properties; }

void Player::SetAudioSink(std::function<void(std::span<const int16_t>)> sink) {
  stage_->sound.SetSink(std::move(sink));
}

void Player::RunButtonActions(display::Button* button, uint16_t condition, uint8_t keyCode) {
  if (!button || !button->def) return;
  stage_->sound.ButtonSound(button->movie, button->characterId, condition);
  stage_->QueueButtonActions(button, condition, keyCode);
  stage_->RunQueue();
  AfterScripts();
}

}  // namespace quorvane::movie
