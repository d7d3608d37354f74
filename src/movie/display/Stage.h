#pragma once
// The display tree's shared state: levels, the action queue that orders frame
// scripts and clip events, text field bindings, registered classes and the
// objects the input layer holds between events.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "movie/avm1/Activation.h"
#include "movie/avm1/Runtime.h"
#include "movie/display/MovieClip.h"
#include "movie/sound/SoundSystem.h"

namespace quorvane::movie::display {

class EditText;

struct QueuedAction {
  enum class Kind { Code, Method, Construct };
  Kind kind = Kind::Code;
  DisplayObject* clip = nullptr;
  std::shared_ptr<const swf::Movie> movie;
  std::span<const uint8_t> code;
  avm1::EventHandler handler{};   // Method: the handler to call on the clip
  avm1::Object* ctor = nullptr;   // Construct: registered class constructor
  bool evenIfRemoved = false;     // unload handlers run on removed clips
};

enum class Priority { Normal = 0, Construct = 1, Initialize = 2 };

// The objects the input layer points at between events. They are kept here,
// rooted with the display tree, so a collection never frees one while input
// still holds it: a removed object stays alive, out of the tree, until input
// lets go of it.
struct InputTargets {
  DisplayObject* hovered = nullptr;
  DisplayObject* pressed = nullptr;
  DisplayObject* dragged = nullptr;  // the drag target input moved last
  EditText* focused = nullptr;
};

class Stage {
 public:
  explicit Stage(avm1::Runtime& rt) : rt(rt) {}

  void Queue(Priority p, QueuedAction a) { queues_[static_cast<int>(p)].push_back(std::move(a)); }
  bool QueueEmpty() const;
  // Runs queued actions, highest priority first, until none remain.
  void RunQueue();
  // One pass of RunQueue may spend this many scripts' budgets in all, and every
  // queued action costs at least this many instructions of it.
  static constexpr uint64_t kPassBudgetScripts = 4;
  static constexpr uint64_t kQueuedActionCost = 16;
  // Runs code as clip's frame script or event handler; errors end only this run.
  void RunCode(DisplayObject* clip, const std::shared_ptr<const swf::Movie>& movie, std::span<const uint8_t> code);
  // Calls clip's handler method if it is a function.
  void CallHandler(DisplayObject* clip, avm1::EventHandler handler, std::span<const avm1::Value> args = {});
  // Calls the handler method of every listener of the broadcaster, as scripts of the root.
  void Broadcast(avm1::Broadcaster broadcaster, avm1::EventHandler handler, std::span<const avm1::Value> args = {});
  // Queues the clip event actions matching the event bits (and the handler method, when given).
  void QueueClipEvent(DisplayObject* obj, uint32_t event, std::optional<avm1::EventHandler> handler,
                      Priority p = Priority::Normal);

  // Sets up script state of a newly placed object: class, init object, events.
  void InitializeObject(DisplayObject* obj, avm1::Object* initObject, bool byScript);

  // Text fields bound to variables.
  void RegisterBoundText(EditText* t);
  void UpdateBoundTexts();

  std::vector<avm1::GcCell*> Roots() const;

  // Scope chain for code running on clip: global <- clip.
  avm1::Scope* ScopeFor(DisplayObject* clip);

  avm1::Runtime& rt;
  std::map<int, MovieClip*> levels;
  std::map<std::string, avm1::Object*> registeredClasses;  // export name (lower case) -> constructor
  std::set<std::pair<const swf::Movie*, uint16_t>> initActionsDone;
  std::vector<EditText*> boundTexts;
  uint64_t instanceCounter = 0;
  bool quitRequested = false;
  // The movie's sound: timeline, button and scripted voices, one mixer.
  sound::SoundSystem sound;
  bool rootLoops = true;
  uint64_t frameCounter = 0;  // advanced once per player frame
  // Display objects made from characters in the current frame (bounded, so a
  // movie whose symbols nest each other many times over cannot run away).
  uint64_t createdInFrame = 0, createdFrame = 0;
  double mouseX = 0, mouseY = 0;  // pointer in stage pixels, kept by the input layer
  InputTargets input;

 private:
  void CallIfFunction(DisplayObject* runAs, avm1::Object* target, avm1::EventHandler handler,
                      std::span<const avm1::Value> args);

  std::deque<QueuedAction> queues_[3];
};

}  // namespace quorvane::movie::display
