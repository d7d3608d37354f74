#pragma once
// The AVM1 virtual machine state shared by all scripts of a player: heap, global
// object and class prototypes, operand stack, instruction budget and the host
// callbacks (trace output, URL requests, time).

#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <memory>
#include <random>
#include <unordered_map>
#include <string>
#include <vector>

#include "movie/avm1/Events.h"
#include "movie/avm1/Object.h"

namespace quorvane::movie::display {
class DisplayObject;
class MovieClip;
class Stage;
}  // namespace quorvane::movie::display

namespace quorvane::movie::avm1 {

// Bytes fetched for the movie from an address that is no local file (http:,
// https:) while it plays; the player reads what has arrived between frames.
class Download {
 public:
  virtual ~Download() = default;
  // Appends the bytes that arrived since the last call to out.
  virtual void Take(std::vector<uint8_t>& out) = 0;
  virtual uint64_t Total() const = 0;  // the size the server announced; 0 when unknown
  virtual bool Finished() const = 0;   // all arrived, or failed
  virtual bool Failed() const = 0;
  // The answer's HTTP status; 0 while none has come, and when none came
  // (the network failed).
  virtual int Status() const { return 0; }
};

struct FetchRequest;

// A file dialog a movie opens (FileReference.browse and download,
// FileReferenceList.browse).
struct FileBrowse {
  bool save = false;        // where a download goes: one name, defaultName offered
  bool many = false;        // several files may be chosen
  std::string defaultName;
  // What the dialog offers: a description and its patterns ("*.txt;*.log").
  std::vector<std::pair<std::string, std::string>> filters;
};

// What the VM needs from the player that runs it.
class RuntimeHost {
 public:
  virtual ~RuntimeHost() = default;
  virtual void Trace(const std::string& line) = 0;
  virtual void Warn(const std::string& message) = 0;
  // GetURL/GetURL2: fscommand, _levelN loads, targets. method: 0 none, 1 GET, 2 POST.
  virtual void GetUrl(Activation& act, const std::string& url, const std::string& target, int method,
                      bool loadTarget, bool loadVariables) = 0;
  virtual double TimerMs() = 0;            // getTimer()
  virtual double NowMs() = 0;              // milliseconds since 1970 (UTC)
  virtual double LocalOffsetMs(double utcMs) = 0;  // local time = utc + offset
  virtual display::MovieClip* Level(int n) = 0;
  virtual display::MovieClip* CreateLevel(int n) = 0;
  virtual std::vector<display::MovieClip*> Levels() = 0;
  // Loading a local file's text (XML.load, LoadVars.load); nullopt when missing.
  virtual bool LoadText(const std::string& url, std::string& out) = 0;
  // Starts fetching an address of the network with GET; null when it cannot be fetched.
  std::unique_ptr<Download> StartDownload(const std::string& url);
  // Starts a request to an address of the network (GET or POST with its
  // body) while the movie plays; null when it cannot be made.
  virtual std::unique_ptr<Download> StartTransfer(const FetchRequest&) { return nullptr; }
  // Shows a file dialog: the chosen files' full paths, none when it was
  // cancelled or nobody can be asked.
  virtual std::vector<std::string> ChooseFiles(const FileBrowse&) { return {}; }
  // Where media a NetStream plays is read from: an http(s) address as it is,
  // anything else as a file path resolved against the movie's base.
  virtual std::string MediaAddress(const std::string& url) { return url; }
  virtual void Quit() = 0;
  // A script has run past the time limit: true stops it, false lets it run
  // another period (the player asks the user; without anyone to ask, it stops).
  virtual bool StopSlowScript() { return true; }
  virtual double StageWidth() = 0;
  virtual double StageHeight() = 0;
  virtual double FrameRate() = 0;
};

struct Timer {
  int id = 0;
  double intervalMs = 0;
  double nextMs = 0;      // due time on the timer clock
  bool repeat = true;
  Value callback;         // function, or object whose method is named by method
  Object* thisObj = nullptr;
  std::string method;
  std::vector<Value> args;
};

// A text load in flight (XML.load, LoadVars.load): delivered to the loader's onData.
struct PendingLoad {
  Object* loader = nullptr;
  std::string url;
};

// A movie load or unload in flight (loadMovie, loadMovieNum, unloadMovie,
// MovieClipLoader): done at the start of the next frame, as the player does.
// The target is a clip, or a level when level >= 0; an empty url unloads.
struct PendingMovieLoad {
  std::string url;
  display::DisplayObject* target = nullptr;
  int level = -1;
  Object* loader = nullptr;  // the MovieClipLoader told of the load's progress
};

// A request a movie makes for data over the network or from a file
// (loadVariables, LoadVars, XML, NetConnection calls), or a page it opens in
// a browser window (getURL with a window target), as the host sees it when
// it is made.
struct FetchRequest {
  std::string url;       // as the movie gave it
  std::string method;    // "GET" or "POST" ("" for a page opened without variables)
  std::string mimeType;  // of the body; empty for GET
  std::vector<uint8_t> body;
  // A page opened in a window: the window's name, and the sending clip's
  // variables that go with a GET or POST.
  bool navigate = false;
  std::string target;
  std::vector<std::pair<std::string, std::string>> variables;
};

// A LocalConnection message waiting for the end of the frame.
struct PendingLocalMessage {
  Object* sender = nullptr;
  std::string name;    // the full, case-folded connection name
  std::string method;
  std::vector<Value> args;
  bool listenedAtSend = false;  // someone listened on the name when it was sent
};

// Thrown through script frames by the Throw action.
struct ScriptThrow {
  Value value;
};
// Stops the whole script run: budget exhausted or recursion too deep.
struct ScriptAbort {
  std::string message;
};

// The built-ins a group of movies sees: a _global object with its own
// constructors and prototypes. The player keeps one world for movies of SWF 6
// and earlier and another for SWF 7 and later: objects made by a movie of one
// group are not instances of the other group's classes, and each group's
// _global holds its own variables. The Key, Mouse, Stage and Selection objects
// are the player's and the same in every world.
struct World {
  Object* global = nullptr;
  Object* objectProto = nullptr;
  Object* functionProto = nullptr;
  Object* arrayProto = nullptr;
  Object* stringProto = nullptr;
  Object* numberProto = nullptr;
  Object* booleanProto = nullptr;
  Object* dateProto = nullptr;
  Object* errorProto = nullptr;
  Object* movieClipProto = nullptr;
  Object* buttonProto = nullptr;
  Object* textFieldProto = nullptr;
  Object* textFormatProto = nullptr;
  Object* xmlNodeProto = nullptr;
  Object* xmlProto = nullptr;
  Object* loadVarsProto = nullptr;
  Object* soundProto = nullptr;
  Object* videoProto = nullptr;
  Object* colorProto = nullptr;
  Object* stageObject = nullptr;
  Object* keyObject = nullptr;
  Object* mouseObject = nullptr;
  Object* selectionObject = nullptr;
  FunctionObject* objectCtor = nullptr;
  FunctionObject* functionCtor = nullptr;
  FunctionObject* arrayCtor = nullptr;
  FunctionObject* movieClipCtor = nullptr;
  // The flash.geom constructors, for the objects the runtime makes itself
  // (a clip's transform and what it reports).
  FunctionObject* pointCtor = nullptr;
  FunctionObject* rectangleCtor = nullptr;
  FunctionObject* matrixCtor = nullptr;
  FunctionObject* colorTransformCtor = nullptr;
  FunctionObject* transformCtor = nullptr;
  // XMLNode: the nodes XML makes take its prototype as it is when they are made.
  FunctionObject* xmlNodeCtor = nullptr;
  // The built-in Boolean, Number and String constructors, and the positions
  // of _global's properties of those names as of its map's layout
  // boxingLayout (Activation::BoxesDirectly).
  FunctionObject* boxingCtors[3] = {};
  int64_t boxingPositions[3] = {-1, -1, -1};
  uint32_t boxingLayout = UINT32_MAX;
  // AsBroadcaster's broadcastMessage, addListener and removeListener, which
  // every broadcaster shares.
  FunctionObject* broadcasterMethods[3] = {};

  // Marks what the world holds for the collector.
  void Trace(std::vector<GcCell*>& work) const;
};

class Runtime : public World {
 public:
  explicit Runtime(RuntimeHost& host);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  template <typename T, typename... A>
  T* Make(A&&... args) {
    T* p = new T(std::forward<A>(args)...);
    heap_.push_back(p);
    ++allocatedSinceCollect_;
    return p;
  }
  Object* NewObject() { return Make<Object>(objectProto); }
  ArrayObject* NewArray() { return Make<ArrayObject>(arrayProto); }
  FunctionObject* NewNative(std::string name, NativeFunction fn, Object* prototype = nullptr);
  // Adds a native method to an object (DontEnum).
  FunctionObject* Method(Object* target, const std::string& name, NativeFunction fn, uint16_t flags = kDontEnum);
  void Accessor(Object* target, const std::string& name, NativeFunction getter, NativeFunction setter,
                uint16_t flags = kDontEnum);

  // The one way into script code from outside it: frame scripts, event
  // handlers, listeners, timers, loads and the host's variable requests all run
  // through here.
  //
  //   Activation act(rt, clip->SwfVersion(), clip, stage.ScopeFor(clip), clip);
  //   rt.RunScript(act, [&] { act.Call(fn, clip, args); });
  //
  // A run that starts outside any script gets a fresh instruction budget; a run
  // nested in one (the events attachMovie runs at once) spends its caller's.
  // A run that finishes leaves the stack as its actions left it (see stack);
  // whatever ends the run early stays here and is reported to host.Warn: a
  // script's throw as "Uncaught exception, " and the value's text ("[exception]"
  // when even that conversion fails), a runaway or oversized script by its
  // stop message, malformed actions and other internal errors by theirs.
  // After a stopped run the value stack and the call depth are as they were before.
  // Returns whether the run finished without such an error.
  // The body is called in place (no std::function: entries are frequent, and a
  // capturing lambda would be copied to the heap at each).
  template <typename Body>
  bool RunScript(Activation& act, Body&& body) {
    return RunScriptCalling(act, [](void* b) { (*static_cast<std::remove_reference_t<Body>*>(b))(); },
                            const_cast<void*>(static_cast<const void*>(&body)));
  }

  // Script runs under way (nested ones included).
  int ScriptRuns() const { return scriptRuns_; }

  // Collects garbage when enough was allocated; only call between script runs.
  void MaybeCollect(const std::vector<GcCell*>& extraRoots);
  void Collect(const std::vector<GcCell*>& extraRoots);
  size_t HeapSize() const { return heap_.size(); }

  RuntimeHost& host;
  display::Stage* stage = nullptr;

  // The world of a SWF version's group; the runtime's own fields (World) are
  // the current world's. Before any movie asks, the first world belongs to
  // whichever group asks first, so a player whose movies are all of one
  // group has one world only.
  static int WorldGroup(int swfVersion) { return swfVersion >= 7 ? 1 : 0; }
  int CurrentWorld() const { return currentWorld_; }
  // Makes group's world current, built on first use (InstallGlobals); returns
  // the group that was current, to go back to with another call.
  int EnterWorld(int group);
  // The world of a movie of swfVersion, current or not (valid until the next
  // EnterWorld).
  const World& WorldFor(int swfVersion);

  // The operand stack. Action blocks run one after another (a frame's, its
  // clips', event actions) share it: what one leaves the next one finds; the
  // player empties it when a frame starts.
  std::vector<Value> stack;
  Value globalRegisters[4];
  // The registers of the DefineFunction2 calls under way, innermost last.
  std::vector<Value> registerStack;
  // The constant pool the last action block ended with: the next block starts
  // with it until it defines its own.
  std::shared_ptr<const std::vector<Value>> constantPool;
  // A top-level script run is limited by time, as the player limits it: past
  // scriptTimeLimitMs of running the host is asked whether to stop it
  // (RuntimeHost::StopSlowScript). instructionLimit, when not 0, also stops a
  // run after that many actions (tests use it to stay short).
  double scriptTimeLimitMs = 15000;
  uint64_t instructionLimit = 0;
  uint64_t instructionsUsed = 0;
  // Every action counts; the clock is read once per kBudgetCheckEvery of them.
  static constexpr uint64_t kBudgetCheckEvery = uint64_t{1} << 16;
  uint64_t nextBudgetCheck = kBudgetCheckEvery;
  void CountInstruction() {
    if (++instructionsUsed >= nextBudgetCheck) CheckBudget();
  }
  void CheckBudget();
  // The runtime's own clock (monotonic milliseconds) for the time limit.
  static double MonotonicMs();
  double ScriptStartMs() const { return scriptStartMs_; }
  // Prototype chains are followed this far; a longer (or looping) chain stops
  // the whole script, as the player stops it.
  static constexpr int kMaxPrototypeChain = 256;
  [[noreturn]] static void ThrowPrototypeChainTooLong();
  // Native work (elements visited, bytes built) counts against the same
  // budget, kWorkPerInstruction units to an action, so a built-in looping
  // over a huge length cannot hang the player.
  static constexpr uint64_t kWorkPerInstruction = 16;
  // The longest string a script can build, in bytes.
  static constexpr size_t kMaxStringBytes = size_t{1} << 26;
  uint64_t workUnits = 0;
  void ChargeWork(uint64_t units) {
    workUnits += units;
    if (workUnits < kWorkPerInstruction) return;
    instructionsUsed += workUnits / kWorkPerInstruction;
    workUnits %= kWorkPerInstruction;
    if (instructionsUsed >= nextBudgetCheck) CheckBudget();
  }
  // The most values the action stack holds.
  static constexpr size_t kMaxStack = size_t{1} << 20;
  // Text copied or scanned: a unit of work per 256 bytes.
  void ChargeBytes(size_t bytes) { ChargeWork(bytes / 256); }
  // Aborts the script when a string being built grows too long.
  static void LimitStringSize(size_t bytes) {
    if (bytes > kMaxStringBytes) throw ScriptAbort{"A script built a string too long to keep and was stopped"};
  }
  // The same for a string about to be made at once, its copying charged as work.
  void CheckStringSize(size_t bytes) {
    LimitStringSize(bytes);
    ChargeBytes(bytes);
  }
  [[noreturn]] void ThrowTooLong() const;
  // The ScriptLimits tag's values (the player's defaults without one).
  void SetScriptLimits(int maxRecursionDepth, int timeoutSeconds);
  int callDepth = 0;
  int maxCallDepth = 256;
  std::mt19937 random{12345};

  std::vector<Timer> timers;
  std::vector<PendingLoad> pendingLoads;
  std::vector<PendingMovieLoad> pendingMovieLoads;
  // NetConnections with remoting calls to send at the end of the frame.
  std::vector<Object*> pendingNetCalls;
  // Clips a MovieClipLoader loaded this frame, told onLoadInit once their
  // first frame ran: (loader, clip).
  std::vector<std::pair<Object*, display::DisplayObject*>> pendingLoadInits;
  // Sound objects with a loadSound in flight or a voice they started: kept
  // alive until their events (onID3, onLoad, onSoundComplete) have run.
  std::vector<Object*> activeSounds;
  int nextTimerId = 1;
  double timerClockMs = 0;  // the timer clock: advanced by the player

  // The current SWF version of the main movie (for objects created outside scripts).
  int defaultSwfVersion = 8;
  // Depth of getter/setter/watcher recursion guards.
  // A property's getter, setter or watcher runs nested in itself at most
  // kMaxReentry times; deeper uses go on as if it were not there.
  static constexpr int kMaxReentry = 65;
  std::unordered_map<uint32_t, int> reentry;
  uint32_t nextReentryId = 1;
  // Player-wide display settings: quality (0 low, 1 medium, 2 high, 3 best)
  // and the sound buffer time in seconds.
  int quality = 2;
  int32_t soundBufTime = 5;
  // Dragged clip (rooted while dragged). The keyboard focus is the stage's.
  display::DisplayObject* dragTarget = nullptr;
  bool dragLockCenter = false;
  // A drag's rectangle in the dragged clip's parent coordinates (pixels,
  // left <= right, top <= bottom), kept to when dragConstrained.
  bool dragConstrained = false;
  double dragBounds[4] = {};  // left, top, right, bottom
  // Starts dragging target; ltrb (left, top, right, bottom) constrains the
  // drag, none leaves it free.
  void StartDrag(display::DisplayObject* target, bool lockCenter, const double* ltrb = nullptr);
  // System.setClipboard's text goes here (nowhere until the host says where).
  std::function<void(const std::string&)> setClipboard;
  // Local shared objects: the folder their files live in ("" keeps none) and
  // the objects getLocal handed out, by file (one each for the whole run).
  std::string sharedObjectFolder;
  std::map<std::string, Object*> sharedObjects;
  // XMLSockets connecting or connected (polled each frame), and where a
  // socket's connect(host, port) is dialled (the address itself without one).
  std::vector<Object*> openSockets;
  // FileReference and FileReferenceList objects with a dialog to show or a
  // transfer in flight (run each frame, kept alive until they are done).
  std::vector<Object*> fileReferences;
  // LocalConnections listening, by full name, and the messages sent this frame.
  std::map<std::string, Object*> localConnections;
  std::vector<PendingLocalMessage> pendingLocalMessages;
  std::function<std::pair<std::string, int>(const std::string& host, int port)> socketRoute;
  // The object whose "_listeners" hear the player's events of a kind.
  Object* BroadcasterObject(Broadcaster b) const;

 private:
  static constexpr int kWorldGroups = 2;
  // The stored worlds; the current one's slot is out of date (its fields are
  // the runtime's own).
  std::unique_ptr<World> worlds_[kWorldGroups];
  int currentWorld_ = -1;  // -1: the first world is not claimed yet
  bool RunScriptCalling(Activation& act, void (*call)(void*), void* body);
  int scriptRuns_ = 0;  // script runs under way, nested ones included
  double scriptStartMs_ = 0;  // when the outermost run started, or the user last let it go on
  std::vector<GcCell*> heap_;
  size_t allocatedSinceCollect_ = 0;
};

// Installs every built-in class and global function on rt.global.
void InstallGlobals(Runtime& rt);

}  // namespace quorvane::movie::avm1
