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

// The events that make a clip act as a button: its handlers and clip events.
struct ButtonEvent {
  avm1::EventHandler handler;
  uint32_t clipEvent;
};
inline constexpr ButtonEvent kButtonEvents[] = {
    {avm1::EventHandler::Press, swf::kClipPress},
    {avm1::EventHandler::Release, swf::kClipRelease},
    {avm1::EventHandler::ReleaseOutside, swf::kClipReleaseOutside},
    {avm1::EventHandler::RollOver, swf::kClipRollOver},
    {avm1::EventHandler::RollOut, swf::kClipRollOut},
    {avm1::EventHandler::DragOver, swf::kClipDragOver},
    {avm1::EventHandler::DragOut, swf::kClipDragOut}};

enum class Priority { Normal = 0, Construct = 1, Initialize = 2 };

// The objects the input layer points at between events. They are kept here,
// rooted with the display tree, so a collection never frees one while input
// still holds it: a removed object stays alive, out of the tree, until input
// lets go of it.
struct InputTargets {
  DisplayObject* hovered = nullptr;
  DisplayObject* pressed = nullptr;
  DisplayObject* dragged = nullptr;  // the drag target input moved last
  DisplayObject* focused = nullptr;  // the keyboard focus (Stage::SetFocus)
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
  // Queues a button's action records whose condition bits (or key code) match,
  // run as scripts of the button's parent.
  void QueueButtonActions(Button* button, uint16_t condition, uint8_t keyCode = 0);

  // Sets up script state of a newly placed object: class, init object, events.
  void InitializeObject(DisplayObject* obj, avm1::Object* initObject, bool byScript);

  // Keyboard focus: a text field, a button or a clip. Moving it calls the old
  // holder's onKillFocus(new), the new one's onSetFocus(old) and Selection's
  // listeners' onSetFocus(old, new); a text field given the focus, even again,
  // has its whole text selected. A script's call or Tab, even giving the
  // focus to its holder again, also moves the highlight, the one slot the
  // pointer's hover shares (input.hovered): the button or clip holding it
  // hears its roll-out, the new holder its roll-over (button action records
  // first, then the handler; text fields hear neither). They are queued, so
  // a script's call has them run after the script; Tab runs them before the
  // focus events. A click moves the focus without them.
  enum class FocusCause { Script, Tab, Pointer };
  void SetFocus(DisplayObject* target, FocusCause cause = FocusCause::Script);
  // The focused object, nullptr for none (a removed one holds it no more).
  DisplayObject* Focus() const { return input.focused && !input.focused->removed ? input.focused : nullptr; }
  // The focused text field, for Selection's indices: none while the focus
  // events of a move run (the field's selection is set after them).
  EditText* FocusedText() const;
  // Whether Selection.setFocus may give the object the focus: text fields and
  // buttons, clips whose focusEnabled is true or that act as buttons.
  bool CanTakeFocus(avm1::Activation& act, DisplayObject* obj);
  // The focused object is being removed from the display list (it is held,
  // rooted, until the focus moves on) or was hidden: the focus goes to nothing
  // and Selection's listeners hear of it.
  void DropFocus(DisplayObject* old, bool removing);
  // The user changed a field's text: its bound variable and the onChanged
  // listeners are told.
  void TellTextChanged(EditText* field);
  // Text an input method was composing in a field the focus leaves stays as
  // typed (told as a change), with a caret where it began.
  void CommitComposition(DisplayObject* field);
  // The objects Tab moves the focus through, in order. When any candidate
  // has a tabIndex, those with one (as a 32-bit integer, -1 meaning none) by
  // index; otherwise every tab-enabled object by its place on the stage.
  // Candidates are visible text fields, buttons and clips, searched through
  // clips whose tabChildren is not false. An object's tabEnabled says whether
  // it takes part; unset, buttons do, and clips that name a button event
  // handler (whatever its value) or have a tabIndex. Text fields take part
  // only as input fields, unless tabEnabled is false.
  std::vector<DisplayObject*> TabOrder(avm1::Activation& act);
  // Moves the focus as Tab does (Shift+Tab: backwards) and returns whether it moved.
  bool FocusNextInTabOrder(bool backwards);
  // Whether a clip acts as a button (it has a button event handler or clip event).
  bool ActsAsButton(DisplayObject* obj) const;
  // Whether obj has the handler as a function (or getter) or the clip event.
  bool HasHandler(DisplayObject* obj, avm1::EventHandler handler, uint32_t clipEvent) const;
  // Whether a clip names a button event handler (own or inherited, whatever
  // its value, even undefined) or has a button clip event.
  bool NamesButtonHandler(DisplayObject* obj) const;
  // The property name finds on obj or its prototypes (nullptr: none).
  const avm1::Property* FindInChain(DisplayObject* obj, std::string_view name) const;
  // A switch input reads as a plain value of the object or its prototypes
  // (enabled, a clip's trackAsMenu): its truth when set to anything but
  // undefined, else (unset, undefined or a getter) fallback.
  bool PlainSwitch(DisplayObject* obj, std::string_view name, bool fallback) const;
  // Whether a button or a clip acting as one answers the pointer and keys:
  // only an enabled value set to false turns it off.
  bool Enabled(DisplayObject* obj) const { return PlainSwitch(obj, "enabled", true); }

  // Text fields bound to variables.
  void RegisterBoundText(EditText* t);
  void UpdateBoundTexts();

  std::vector<avm1::GcCell*> Roots() const;

  // Scope chain for code running on clip: global <- clip.
  avm1::Scope* ScopeFor(DisplayObject* clip);

  avm1::Runtime& rt;
  std::map<int, MovieClip*> levels;
  // Object.registerClass: (name as last given, constructor) in the order made.
  // There are two registries: [1] for code of SWF 7 and later, where names
  // match exactly, and [0] for older code, where they match in any case. The
  // registering code's version picks the one written, the version of the
  // symbol's movie the one read; a name given again replaces its entry.
  using ClassRegistry = std::vector<std::pair<std::string, avm1::Object*>>;
  ClassRegistry registeredClasses[2];
  ClassRegistry& ClassRegistryFor(int swfVersion) { return registeredClasses[swfVersion >= 7 ? 1 : 0]; }
  // The constructor registered for a symbol name, null for none.
  avm1::Object* RegisteredClass(const std::string& name, int swfVersion);
  std::set<std::pair<const swf::Movie*, uint16_t>> initActionsDone;
  std::vector<EditText*> boundTexts;
  uint64_t instanceCounter = 0;
  bool quitRequested = false;
  // getBounds/getRect of an empty clip in another clip's space: 2^27 twips
  // rather than 2^27 - 1, from the first SWF 8 movie or SWF 8 caller on.
  bool emptyBoundsRoundUp = false;
  // The movie's sound: timeline, button and scripted voices, one mixer.
  sound::SoundSystem sound;
  // NetStream objects playing (or holding a file open); kept alive while they do.
  std::vector<avm1::Object*> netStreams;
  bool rootLoops = true;
  uint64_t frameCounter = 0;  // advanced once per player frame
  SoundTransform globalSound;  // what a Sound object without an owner clip sets
  // Display objects made from characters in the current frame (bounded, so a
  // movie whose symbols nest each other many times over cannot run away).
  uint64_t createdInFrame = 0, createdFrame = 0;
  double mouseX = 0, mouseY = 0;  // pointer in stage pixels, kept by the input layer
  InputTargets input;
  bool focusMoving = false;  // SetFocus is running the focus events
  // The focus was given (by Tab or a script) since the pointer last moved:
  // a focused button or clip hears the keys.
  bool focusShown = false;

 private:
  // Queues the roll-over (or roll-out) a highlight move gives a button or clip.
  void QueueHighlightRoll(DisplayObject* obj, bool over);
  void CallIfFunction(DisplayObject* runAs, avm1::Object* target, avm1::EventHandler handler,
                      std::span<const avm1::Value> args);

  std::deque<QueuedAction> queues_[3];
};

}  // namespace quorvane::movie::display
