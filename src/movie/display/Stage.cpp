/*
 * Runs AVM1 code on display objects, orders that work through three priority queues, and manages
 * keyboard focus, tab order and variable-bound text fields. Code is run either at once (RunCode,
 * CallHandler, Broadcast) or queued as QueuedAction records by QueueClipEvent, QueueButtonActions
 * and InitializeObject. RunQueue later drains those records highest priority first and dispatches
 * each to RunCode, CallHandler or ConstructClip. SetFocus and FocusNextInTabOrder share
 * input.focused, input.hovered and focusMoving, and Tab drains the queue in the middle of a focus
 * move. Roots reports every object pointer the stage keeps so a collection leaves them alive.
 */
#include "movie/display/Stage.h"

#include <algorithm>
#include <cmath>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/EditText.h"
#include "movie/display/HitTest.h"

namespace quorvane::movie::display {

using avm1::Activation;
using avm1::Value;

// The three deques are indexed by Priority: Normal 0, Construct 1, Initialize 2.
bool Stage::QueueEmpty() const { return queues_[0].empty() && queues_[1].empty() && queues_[2].empty(); }

avm1::Scope* Stage::ScopeFor(DisplayObject* clip) {
  // The chain ends at the _global of the clip's world.
  const int version = clip ? clip->SwfVersion() : rt.defaultSwfVersion;
  // A fresh global scope is made on every call, and the clip's SWF version picks the world whose
  // _global it wraps; with no clip, rt.defaultSwfVersion picks it and the chain is the global
  // scope alone.
  auto* global = rt.Make<avm1::Scope>(nullptr, avm1::Scope::Kind::Global, rt.WorldFor(version).global);
  if (!clip) return global;
  return rt.Make<avm1::Scope>(global, avm1::Scope::Kind::Target, clip);
}

void Stage::RunCode(DisplayObject* clip, const std::shared_ptr<const swf::Movie>& movie,
                    std::span<const uint8_t> code) {
  // The Activation's version comes from the movie that owns the code, while the scope chain is
  // built from the clip's own version.
  int version = movie ? movie->header.version : rt.defaultSwfVersion;
  Activation act(rt, version, clip, ScopeFor(clip), clip);
  rt.RunScript(act, [&] { act.RunActionBlock(movie, code); });
}

void Stage::CallIfFunction(DisplayObject* runAs, avm1::Object* target, avm1::EventHandler handler,
                           std::span<const Value> args) {
  Activation act(rt, runAs->SwfVersion(), runAs, ScopeFor(runAs), runAs);
  rt.RunScript(act, [&] {
    // The handler is read with act.Get, so a getter on it runs; a value that is not a function is
    // silently ignored.
    Value fn = act.Get(target, avm1::HandlerName(handler));
    if (fn.IsObject() && fn.AsObject()->IsFunction()) act.Call(fn, target, args);
  });
}

void Stage::CallHandler(DisplayObject* clip, avm1::EventHandler handler, std::span<const Value> args) {
  CallIfFunction(clip, clip, handler, args);
}

void Stage::Broadcast(avm1::Broadcaster broadcaster, avm1::EventHandler handler, std::span<const Value> args) {
  // Broadcasts run as scripts of level 0; without a level 0, nothing is sent.
  auto root = levels.find(0);
  if (root == levels.end()) return;
  DisplayObject* runAs = root->second;
  Activation act(rt, runAs->SwfVersion(), runAs, ScopeFor(runAs), runAs);
  rt.RunScript(act, [&] {
    avm1::builtins::BroadcastMessage(act, rt.BroadcasterObject(broadcaster), avm1::HandlerName(handler), args);
  });
}

void Stage::QueueButtonActions(Button* button, uint16_t condition, uint8_t keyCode) {
  if (!button || !button->def) return;
  for (const auto& a : button->def->actions) {
    // A record matches when any of its condition bits overlaps condition, or when a nonzero
    // keyCode equals its key code; keyCode 0 never matches by key.
    if (!(a.conditions & condition) && !(keyCode && a.keyCode == keyCode)) continue;
    QueuedAction q;
    // The actions target the timeline holding the button; a button with no parent runs them on
    // itself.
    q.clip = button->parent ? button->parent : button;
    q.movie = button->movie;
    q.code = a.actions;
    Queue(Priority::Normal, std::move(q));
  }
}

void Stage::QueueHighlightRoll(DisplayObject* obj, bool over) {
  if (!obj || obj->removed || obj->AsEditText()) return;
  const auto handler = over ? avm1::EventHandler::RollOver : avm1::EventHandler::RollOut;
  if (obj->IsButton()) {
    auto* b = static_cast<Button*>(obj);
    // The visual state changes at once, while the actions and handler below only run when the
    // queue is drained.
    b->mouseState = over ? 1 : 0;
    QueueButtonActions(b, over ? swf::kCondIdleToOverUp : swf::kCondOverUpToIdle);
    // Event bits of 0 match no clip action, so only the handler method is queued.
    QueueClipEvent(obj, 0, handler);
  } else if (obj->AsMovieClip()) {
    QueueClipEvent(obj, over ? swf::kClipRollOver : swf::kClipRollOut, handler);
  }
}

void Stage::SetFocus(DisplayObject* target, FocusCause cause) {
  // A removed target is treated as a request to clear the focus.
  if (target && target->removed) target = nullptr;
  if (cause != FocusCause::Pointer) {
    QueueHighlightRoll(input.hovered, false);
    input.hovered = target;
    QueueHighlightRoll(target, true);
    // Tab drains the queue here so the roll handlers run before the focus events. Those handlers
    // may remove the target, which is why it is checked again below.
    if (cause == FocusCause::Tab) RunQueue();
    if (target && target->removed) target = nullptr;
  }
  DisplayObject* old = Focus();
  // Composing text in the field losing the focus is committed before any focus event runs.
  if (target != old) CommitComposition(old);
  // Giving the focus to its current holder fires no focus events, but it still shows the focus and
  // reselects a text field's text.
  if (target == old) {
    focusShown = target != nullptr;
    if (EditText* t = target ? target->AsEditText() : nullptr) t->SelectAll();
    return;
  }
  input.focused = target;
  focusShown = target != nullptr;
  Value oldV = old ? Value(static_cast<avm1::Object*>(old)) : Value::Null();
  Value newV = target ? Value(static_cast<avm1::Object*>(target)) : Value::Null();
  // A SetFocus called from inside a focus handler leaves focusMoving set; only the outermost call
  // clears it.
  const bool outer = !focusMoving;
  focusMoving = true;
  if (old) {
    Value args[] = {newV};
    CallHandler(old, avm1::EventHandler::KillFocus, args);
  }
  if (target) {
    Value args[] = {oldV};
    CallHandler(target, avm1::EventHandler::SetFocus, args);
  }
  Value args[] = {oldV, newV};
  Broadcast(avm1::Broadcaster::Selection, avm1::EventHandler::SetFocus, args);
  if (outer) focusMoving = false;
  // The handlers may have moved the focus elsewhere, so the text is selected only if target still
  // holds it.
  if (EditText* t = target && input.focused == target ? target->AsEditText() : nullptr) t->SelectAll();
}

// Returns null while focusMoving is set, so Selection's indices cannot read a field before its
// selection is set.
EditText* Stage::FocusedText() const { return Focus() && !focusMoving ? Focus()->AsEditText() : nullptr; }

void Stage::DropFocus(DisplayObject* old, bool removing) {
  // Only the current holder can be dropped; any other object is ignored.
  if (input.focused != old) return;
  CommitComposition(old);
  input.focused = nullptr;
  Value args[] = {Value(static_cast<avm1::Object*>(old)), Value::Null()};
  Broadcast(avm1::Broadcaster::Selection, avm1::EventHandler::SetFocus, args);
  // A removed object stays held, unfocused, until something else takes the focus.
  if (removing && !input.focused) input.focused = old;
}

void Stage::TellTextChanged(EditText* field) {
  if (!field || !field->parent) return;
  // The Activation runs as the field's parent, the timeline the bound variable is resolved in. The
  // variable is written before the Changed listeners run, so they see the new value.
  avm1::Activation act(rt, field->SwfVersion(), field->parent, ScopeFor(field->parent), field->parent);
  rt.RunScript(act, [&] { field->SyncToVariable(act); });
  // The field tells its listeners (itself first, as created) through its own "_listeners".
  Value args[] = {Value(static_cast<avm1::Object*>(field))};
  rt.RunScript(act, [&] {
    avm1::builtins::BroadcastMessage(act, field, avm1::HandlerName(avm1::EventHandler::Changed), args);
  });
}

void Stage::CommitComposition(DisplayObject* field) {
  EditText* t = field ? field->AsEditText() : nullptr;
  if (!t || !t->composition.active) return;
  t->composition.active = false;
  // The caret is clamped to the current text; for example, a composition that began at 10 in text
  // now 6 long leaves the caret at 6.
  const size_t at = std::min(t->composition.begin, t->TextLength());
  t->SetSelection(at, at);
  TellTextChanged(t);
}

const avm1::Property* Stage::FindInChain(DisplayObject* obj, std::string_view name) const {
  // From SWF 7 on, names match case-sensitively. The guard stops the walk after 64 objects, so a
  // cyclic prototype chain cannot loop forever.
  bool cs = obj->SwfVersion() >= 7;
  int guard = 0;
  for (avm1::Object* o = obj; o && guard < 64; o = o->Proto(), ++guard)
    if (const avm1::Property* p = o->Props().Find(name, cs)) return p;
  return nullptr;
}

bool Stage::HasHandler(DisplayObject* obj, avm1::EventHandler handler, uint32_t clipEvent) const {
  // A matching clip event bit counts on its own, without any handler property.
  if (obj->clipEventMask & clipEvent) return true;
  const avm1::Property* p = FindInChain(obj, avm1::HandlerName(handler));
  if (!p) return false;
  // A getter counts as a handler without being called.
  if (p->IsVirtual()) return true;
  return p->value.IsObject() && p->value.AsObject() && p->value.AsObject()->IsFunction();
}

bool Stage::PlainSwitch(DisplayObject* obj, std::string_view name, bool fallback) const {
  const avm1::Property* p = FindInChain(obj, name);
  // A getter is never run here; it, like an unset or undefined value, yields fallback.
  if (!p || p->IsVirtual() || p->value.IsUndefined()) return fallback;
  return p->value.ToBoolean(obj->SwfVersion());
}

bool Stage::ActsAsButton(DisplayObject* obj) const {
  if (!obj || !obj->AsMovieClip()) return false;
  for (const auto& e : kButtonEvents)
    if (HasHandler(obj, e.handler, e.clipEvent)) return true;
  return false;
}

bool Stage::NamesButtonHandler(DisplayObject* obj) const {
  if (!obj->AsMovieClip()) return false;
  for (const auto& e : kButtonEvents)
    if ((obj->clipEventMask & e.clipEvent) || FindInChain(obj, avm1::HandlerName(e.handler))) return true;
  return false;
}

bool Stage::CanTakeFocus(Activation& act, DisplayObject* obj) {
  if (!obj || obj->removed) return false;
  if (obj->AsEditText() || obj->IsButton()) return true;
  if (!obj->AsMovieClip() || !obj->parent) return false;  // a level never takes it
  // focusEnabled is read through act.Get, so a getter may run, and the result is converted with
  // act.ToBoolean.
  return ActsAsButton(obj) || act.ToBoolean(act.Get(obj, "focusEnabled"));
}

namespace {

// The top left corner of an object's bounds on the stage, for the automatic
// tab order.
std::pair<double, double> StageCorner(DisplayObject* obj) {
  // Invalid bounds become a zero-size box at the origin, so the corner is the origin as placed on
  // the stage.
  Bounds b = obj->LocalBounds();
  if (!b.valid) b = {0, 0, 0, 0, true};
  double top = INFINITY, left = INFINITY;
  // All four corners are transformed because rotation or skew can put any of them top or left. The
  // minimum of x and of y is taken separately, and top comes first in the pair so sorting compares
  // rows before columns.
  for (auto [x, y] : {std::pair{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMin, b.yMax}, {b.xMax, b.yMax}}) {
    LocalToStage(*obj, x, y);
    top = std::min(top, y);
    left = std::min(left, x);
  }
  return {top, left};
}

}  // namespace

// Candidates are gathered in tree order, levels in key order and each clip's children in depth
// order. That order breaks ties in both sorts.
std::vector<DisplayObject*> Stage::TabOrder(Activation& act) {
  struct Candidate {
    DisplayObject* obj;
    std::optional<int32_t> index;
    std::pair<double, double> corner;
  };
  std::vector<Candidate> all;
  std::function<void(DisplayObject*, int)> walk = [&](DisplayObject* d, int nesting) {
    // Nesting beyond 256 stops the walk, which bounds the recursion depth.
    if (!d || d->removed || !d->visible || nesting > 256) return;
    const bool isClip = d->AsMovieClip() != nullptr;
    // A level (a clip without a parent) is never a candidate itself, but its children are walked.
    const bool isLevel = isClip && !d->parent;
    if (!isLevel && (isClip || d->AsEditText() || d->IsButton())) {
      Value enabled = act.Get(d, "tabEnabled");
      // tabIndex is read once, and only where it counts.
      std::optional<Value> index;
      // The lambda reads tabIndex on first use and reuses the value afterwards.
      auto tabIndex = [&]() -> const Value& {
        if (!index) index = act.Get(d, "tabIndex");
        return *index;
      };
      // Only input fields take part, whatever tabEnabled says.
      bool tabbable;
      if (EditText* t = d->AsEditText()) tabbable = t->type == EditText::Type::Input && (enabled.IsUndefined() || act.ToBoolean(enabled));
      else if (!enabled.IsUndefined()) tabbable = act.ToBoolean(enabled);
      else tabbable = d->IsButton() || NamesButtonHandler(d) || !tabIndex().IsUndefined();
      if (tabbable) {
        std::optional<int32_t> i;
        if (!tabIndex().IsUndefined()) i = act.ToInt32(tabIndex());
        all.push_back({d, i, StageCorner(d)});
      }
    }
    if (!isClip) return;
    // Only a boolean false stops the descent; undefined or any other value lets the walk go on.
    if (Value children = act.Get(d, "tabChildren"); children.IsBoolean() && !children.AsBoolean()) return;
    // Children are copied before walking because act.Get can run scripts while the walk goes on.
    std::vector<DisplayObject*> kids;
    for (const auto& [depth, c] : d->AsMovieClip()->Children()) kids.push_back(c);
    for (DisplayObject* c : kids) walk(c, nesting + 1);
  };
  std::vector<MovieClip*> roots;
  for (const auto& [n, l] : levels) roots.push_back(l);
  for (MovieClip* l : roots) walk(l, 0);
  // One tabIndex on any candidate switches the whole order to index mode.
  const bool custom = std::any_of(all.begin(), all.end(), [](const Candidate& c) { return c.index.has_value(); });
  if (custom) {
    // In index mode, candidates without an index, or with -1, are dropped.
    std::erase_if(all, [](const Candidate& c) { return !c.index || *c.index == -1; });
    // Among equal indices, tree order is kept; indices 3, 1, 3 give 1, then the first 3 met, then
    // the other.
    std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) { return *a.index < *b.index; });
  } else {
    // Corner order is (top, left) ascending, with ties kept in tree order for the duplicate
    // removal below.
    std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) { return a.corner < b.corner; });
    // One stop a place: of objects whose corners meet, only the first met
    // (lowest depth, a parent before its children) takes the focus by Tab.
    all.erase(std::unique(all.begin(), all.end(),
                          [](const Candidate& a, const Candidate& b) { return a.corner == b.corner; }),
              all.end());
  }
  std::vector<DisplayObject*> out;
  for (const auto& c : all) out.push_back(c.obj);
  return out;
}

bool Stage::FocusNextInTabOrder(bool backwards) {
  auto root = levels.find(0);
  if (root == levels.end()) return false;
  // The tab order is computed as a script of level 0; without a level 0, Tab does nothing.
  Activation act(rt, root->second->SwfVersion(), root->second, ScopeFor(root->second), root->second);
  std::vector<DisplayObject*> order;
  rt.RunScript(act, [&] { order = TabOrder(act); });
  if (order.empty()) return false;
  DisplayObject* current = Focus();
  auto it = std::find(order.begin(), order.end(), current);
  DisplayObject* next;
  if (it != order.end()) {
    size_t i = static_cast<size_t>(it - order.begin());
    // Adding size - 1 instead of subtracting 1 keeps the index unsigned while wrapping. With 4
    // stops, going backwards from 0 gives (0 + 3) % 4 = 3.
    next = order[(i + (backwards ? order.size() - 1 : 1)) % order.size()];
  } else if (current && !current->removed) {
    // The focused object takes no part (any more): go on from its place.
    auto corner = StageCorner(current);
    // after is the first stop whose corner lies strictly after the focused object's. Backwards
    // takes the stop before it, and either direction wraps around the ends.
    auto after = std::find_if(order.begin(), order.end(), [&](DisplayObject* d) { return corner < StageCorner(d); });
    if (backwards) next = after == order.begin() ? order.back() : *(after - 1);
    else next = after == order.end() ? order.front() : *after;
  } else {
    // With no usable focus, Tab starts at the first stop and Shift+Tab at the last.
    next = backwards ? order.back() : order.front();
  }
  SetFocus(next, FocusCause::Tab);
  return true;
}

void Stage::QueueClipEvent(DisplayObject* obj, uint32_t event, std::optional<avm1::EventHandler> handler,
                           Priority p) {
  // Unload actions are flagged to run even on a removed clip.
  bool unload = event == swf::kClipUnload;
  for (const auto& ca : obj->clipActions) {
    // A record is queued when any of its event bits overlaps event.
    if (!(ca.events & event)) continue;
    QueuedAction a;
    a.clip = obj;
    a.movie = obj->movie;
    a.code = ca.actions;
    a.evenIfRemoved = unload;
    Queue(p, std::move(a));
  }
  // The handler method is queued after the clip's own actions at the same priority, so it runs
  // after them.
  if (handler && obj->IsScriptable()) {
    QueuedAction a;
    a.kind = QueuedAction::Kind::Method;
    a.clip = obj;
    a.handler = *handler;
    a.evenIfRemoved = unload;
    Queue(p, std::move(a));
  }
}

namespace {

// Runs the class registered for a clip's symbol on the clip as new runs a
// constructor on a new object: the clip knows its constructor (and, before
// SWF 7, as "constructor" too), and super() reaches the class's parent.
void ConstructClip(Activation& act, DisplayObject* clip, avm1::Object* ctor) {
  // The constructor is stored as a non-enumerable value before the call, so code in the
  // constructor can read it.
  clip->DefineValue("__constructor__", Value(ctor), avm1::kDontEnum);
  if (act.SwfVersion() < 7) clip->DefineValue("constructor", Value(ctor), avm1::kDontEnum);
  Value proto = act.Get(ctor, "prototype");
  act.Call(Value(ctor), clip, {}, proto.AsObject());
}

}  // namespace

void Stage::InitializeObject(DisplayObject* obj, avm1::Object* initObject, bool byScript) {
  if (EditText* t = obj->AsEditText()) {
    if (!t->variable.empty()) {
      RegisterBoundText(t);
      Activation act(rt, obj->SwfVersion(), obj->parent, ScopeFor(obj->parent), obj->parent);
      // The field's text goes to its variable when it has text of its own or
      // the variable does not exist yet: placing the field creates it.
      rt.RunScript(act, [&] {
        if (!t->SyncFromVariable(act) && (!t->text.empty() || act.GetVariable(t->variable).IsUndefined()))
          t->SyncToVariable(act);
      });
    }
    return;
  }
  MovieClip* mc = obj->AsMovieClip();
  if (!mc) return;
  avm1::Object* ctor = nullptr;
  // Several export names may share one character ID; the first name with a registered class wins.
  // The symbol's movie version picks the registry searched.
  if (obj->movie && obj->characterId) {
    for (const auto& [id, name] : obj->movie->exports) {
      if (id != obj->characterId) continue;
      ctor = RegisteredClass(name, obj->movie->header.version);
      if (ctor) break;
    }
  }
  Activation act(rt, obj->SwfVersion(), obj, ScopeFor(obj), obj);
  if (ctor) {
    rt.RunScript(act, [&] {
      Value proto = act.Get(ctor, "prototype");
      // The prototype is set before any init object, clip event or constructor runs, so all of
      // them see the class's methods.
      if (proto.IsObject()) obj->SetProto(proto.AsObject());
    });
  }
  // Objects made by script are set up at once, in this order: init object properties, initialize
  // events, class constructor, then construct events.
  if (byScript) {
    rt.RunScript(act, [&] {
      if (initObject) {
        std::vector<std::string> keys;
        initObject->OwnKeys(act, keys);
        // The init object's properties are copied newest first.
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) act.Set(obj, *k, act.Get(initObject, *k));
      }
      for (const auto& ca : obj->clipActions)
        if (ca.events & swf::kClipInitialize) RunCode(obj, obj->movie, ca.actions);
      if (ctor) ConstructClip(act, obj, ctor);
      for (const auto& ca : obj->clipActions)
        if (ca.events & swf::kClipConstruct) RunCode(obj, obj->movie, ca.actions);
    });
    return;
  }
  // onClipEvent(initialize), then onClipEvent(construct), then the class constructor.
  QueueClipEvent(obj, swf::kClipInitialize, std::nullopt, Priority::Initialize);
  QueueClipEvent(obj, swf::kClipConstruct, std::nullopt, Priority::Construct);
  // The constructor is queued behind the construct events in the same Construct deque, so it runs
  // after them.
  if (ctor) {
    QueuedAction a;
    a.kind = QueuedAction::Kind::Construct;
    a.clip = obj;
    a.ctor = ctor;
    Queue(Priority::Construct, std::move(a));
  }
}

void Stage::RunQueue() {
  // Each script has its own budget; all the scripts one pass runs (a frame's
  // actions, and the frames their gotos queue in turn) share a larger one, so
  // scripts that keep sending the timeline back and forth end too.
  // Counted in actions when the runtime counts them, else in time.
  const uint64_t passLimit = rt.instructionLimit ? rt.instructionLimit * kPassBudgetScripts : UINT64_MAX;
  const double passEndMs = avm1::Runtime::MonotonicMs() + rt.scriptTimeLimitMs * kPassBudgetScripts;
  uint64_t passUsed = 0;
  for (;;) {
    std::deque<QueuedAction>* q = nullptr;
    // Priorities are scanned again for every action, so a higher-priority action queued by a
    // running script goes ahead of older lower-priority ones.
    for (int p = 2; p >= 0; --p)
      if (!queues_[p].empty()) {
        q = &queues_[p];
        break;
      }
    if (!q) break;
    // Going over budget discards every pending action in all three queues, not just the current
    // one.
    if (passUsed > passLimit || (!rt.instructionLimit && avm1::Runtime::MonotonicMs() > passEndMs)) {
      for (auto& queue : queues_) queue.clear();
      rt.host.Warn("Scripts kept running one another for too long and were stopped");
      break;
    }
    // Each action costs at least kQueuedActionCost, so even actions that run no instructions use
    // up the pass budget.
    passUsed += kQueuedActionCost;
    QueuedAction a = std::move(q->front());
    q->pop_front();
    // Actions on removed clips, or clips pending removal, are skipped unless flagged
    // evenIfRemoved, as unload actions are.
    if (!a.clip || ((a.clip->removed || a.clip->pendingRemoval) && !a.evenIfRemoved)) continue;
    switch (a.kind) {
      case QueuedAction::Kind::Code: RunCode(a.clip, a.movie, a.code); break;
      case QueuedAction::Kind::Method: CallHandler(a.clip, a.handler); break;
      case QueuedAction::Kind::Construct: {
        Activation act(rt, a.clip->SwfVersion(), a.clip, ScopeFor(a.clip), a.clip);
        rt.RunScript(act, [&] { ConstructClip(act, a.clip, a.ctor); });
        break;
      }
    }
    passUsed += rt.instructionsUsed;
  }
}

void Stage::RegisterBoundText(EditText* t) {
  // Registering a field twice keeps one entry.
  if (std::find(boundTexts.begin(), boundTexts.end(), t) == boundTexts.end()) boundTexts.push_back(t);
}

void Stage::UpdateBoundTexts() {
  // Removed fields are dropped from the list before syncing, so they are neither updated nor
  // rooted afterwards.
  boundTexts.erase(std::remove_if(boundTexts.begin(), boundTexts.end(), [](EditText* t) { return t->removed; }),
                   boundTexts.end());
  for (EditText* t : boundTexts) {
    Activation act(rt, t->SwfVersion(), t->parent, ScopeFor(t->parent), t->parent);
    // On each update, the variable's value is pulled into the field, resolved as a script of the
    // field's parent.
    rt.RunScript(act, [&] { t->SyncFromVariable(act); });
  }
}

avm1::Object* Stage::RegisteredClass(const std::string& name, int swfVersion) {
  const bool exact = swfVersion >= 7;
  const auto& registry = ClassRegistryFor(swfVersion);
  // The search runs newest first. In the case-insensitive registry, if "Ball" and then "ball" were
  // registered, a lookup of "BALL" returns the later one.
  for (auto it = registry.rbegin(); it != registry.rend(); ++it)
    if (exact ? it->first == name : avm1::EqualsIgnoreCase(it->first, name)) return it->second;
  return nullptr;
}

// Queued clips and constructors are rooted, so a queued action can still reach its objects when it
// runs.
std::vector<avm1::GcCell*> Stage::Roots() const {
  std::vector<avm1::GcCell*> roots;
  for (const auto& [n, l] : levels) roots.push_back(l);
  for (const auto& registry : registeredClasses)
    for (const auto& [n, c] : registry) roots.push_back(c);
  for (EditText* t : boundTexts) roots.push_back(t);
  for (avm1::Object* s : netStreams) roots.push_back(s);
  for (DisplayObject* held : {input.hovered, input.pressed, input.dragged}) roots.push_back(held);
  roots.push_back(input.focused);
  for (const auto& q : queues_)
    for (const auto& a : q) {
      roots.push_back(a.clip);
      if (a.ctor) roots.push_back(a.ctor);
    }
  return roots;
}

}  // namespace quorvane::movie::display
