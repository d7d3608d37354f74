#include "movie/display/Stage.h"

#include <algorithm>

#include "movie/display/EditText.h"

namespace quorvane::movie::display {

using avm1::Activation;
using avm1::Value;

bool Stage::QueueEmpty() const { return queues_[0].empty() && queues_[1].empty() && queues_[2].empty(); }

avm1::Scope* Stage::ScopeFor(DisplayObject* clip) {
  auto* global = rt.Make<avm1::Scope>(nullptr, avm1::Scope::Kind::Global, rt.global);
  if (!clip) return global;
  return rt.Make<avm1::Scope>(global, avm1::Scope::Kind::Target, clip);
}

void Stage::RunCode(DisplayObject* clip, const std::shared_ptr<const swf::Movie>& movie,
                    std::span<const uint8_t> code) {
  int version = movie ? movie->header.version : rt.defaultSwfVersion;
  Activation act(rt, version, clip, ScopeFor(clip), clip);
  rt.RunScript(act, [&] { act.RunActionBlock(movie, code); });
}

void Stage::CallIfFunction(DisplayObject* runAs, avm1::Object* target, avm1::EventHandler handler,
                           std::span<const Value> args) {
  Activation act(rt, runAs->SwfVersion(), runAs, ScopeFor(runAs), runAs);
  rt.RunScript(act, [&] {
    Value fn = act.Get(target, avm1::HandlerName(handler));
    if (fn.IsObject() && fn.AsObject()->IsFunction()) act.Call(fn, target, args);
  });
}

void Stage::CallHandler(DisplayObject* clip, avm1::EventHandler handler, std::span<const Value> args) {
  CallIfFunction(clip, clip, handler, args);
}

void Stage::Broadcast(avm1::Broadcaster broadcaster, avm1::EventHandler handler, std::span<const Value> args) {
  auto root = levels.find(0);
  if (root == levels.end()) return;
  std::vector<avm1::Object*> listeners = rt.Listeners(broadcaster);
  for (avm1::Object* o : listeners) CallIfFunction(root->second, o, handler, args);
}

void Stage::QueueClipEvent(DisplayObject* obj, uint32_t event, std::optional<avm1::EventHandler> handler,
                           Priority p) {
  bool unload = event == swf::kClipUnload;
  for (const auto& ca : obj->clipActions) {
    if (!(ca.events & event)) continue;
    QueuedAction a;
    a.clip = obj;
    a.movie = obj->movie;
    a.code = ca.actions;
    a.evenIfRemoved = unload;
    Queue(p, std::move(a));
  }
  if (handler && obj->IsScriptable()) {
    QueuedAction a;
    a.kind = QueuedAction::Kind::Method;
    a.clip = obj;
    a.handler = *handler;
    a.evenIfRemoved = unload;
    Queue(p, std::move(a));
  }
}

void Stage::InitializeObject(DisplayObject* obj, avm1::Object* initObject, bool byScript) {
  if (EditText* t = obj->AsEditText()) {
    if (!t->variable.empty()) {
      RegisterBoundText(t);
      Activation act(rt, obj->SwfVersion(), obj->parent, ScopeFor(obj->parent), obj->parent);
      rt.RunScript(act, [&] {
        if (!t->SyncFromVariable(act) && !t->text.empty()) t->SyncToVariable(act);
      });
    }
    return;
  }
  MovieClip* mc = obj->AsMovieClip();
  if (!mc) return;
  avm1::Object* ctor = nullptr;
  if (obj->movie && obj->characterId) {
    for (const auto& [id, name] : obj->movie->exports) {
      if (id != obj->characterId) continue;
      auto it = registeredClasses.find(avm1::AsciiLower(name));
      if (it != registeredClasses.end()) ctor = it->second;
    }
  }
  Activation act(rt, obj->SwfVersion(), obj, ScopeFor(obj), obj);
  if (ctor) {
    rt.RunScript(act, [&] {
      Value proto = act.Get(ctor, "prototype");
      if (proto.IsObject()) obj->SetProto(proto.AsObject());
    });
  }
  if (byScript) {
    rt.RunScript(act, [&] {
      if (initObject) {
        std::vector<std::string> keys;
        initObject->OwnKeys(act, keys);
        for (const auto& k : keys) act.Set(obj, k, act.Get(initObject, k));
      }
      for (const auto& ca : obj->clipActions)
        if (ca.events & swf::kClipInitialize) RunCode(obj, obj->movie, ca.actions);
      if (ctor) act.Call(Value(ctor), obj, {});
      for (const auto& ca : obj->clipActions)
        if (ca.events & swf::kClipConstruct) RunCode(obj, obj->movie, ca.actions);
    });
    return;
  }
  // onClipEvent(initialize), then onClipEvent(construct), then the class constructor.
  QueueClipEvent(obj, swf::kClipInitialize, std::nullopt, Priority::Initialize);
  QueueClipEvent(obj, swf::kClipConstruct, std::nullopt, Priority::Construct);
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
    for (int p = 2; p >= 0; --p)
      if (!queues_[p].empty()) {
        q = &queues_[p];
        break;
      }
    if (!q) break;
    if (passUsed > passLimit || (!rt.instructionLimit && avm1::Runtime::MonotonicMs() > passEndMs)) {
      for (auto& queue : queues_) queue.clear();
      rt.host.Warn("Scripts kept running one another for too long and were stopped");
      break;
    }
    passUsed += kQueuedActionCost;
    QueuedAction a = std::move(q->front());
    q->pop_front();
    if (!a.clip || ((a.clip->removed || a.clip->pendingRemoval) && !a.evenIfRemoved)) continue;
    switch (a.kind) {
      case QueuedAction::Kind::Code: RunCode(a.clip, a.movie, a.code); break;
      case QueuedAction::Kind::Method: CallHandler(a.clip, a.handler); break;
      case QueuedAction::Kind::Construct: {
        Activation act(rt, a.clip->SwfVersion(), a.clip, ScopeFor(a.clip), a.clip);
        rt.RunScript(act, [&] { act.Call(Value(a.ctor), a.clip, {}); });
        break;
      }
    }
    passUsed += rt.instructionsUsed;
  }
}

void Stage::RegisterBoundText(EditText* t) {
  if (std::find(boundTexts.begin(), boundTexts.end(), t) == boundTexts.end()) boundTexts.push_back(t);
}

void Stage::UpdateBoundTexts() {
  boundTexts.erase(std::remove_if(boundTexts.begin(), boundTexts.end(), [](EditText* t) { return t->removed; }),
                   boundTexts.end());
  for (EditText* t : boundTexts) {
    Activation act(rt, t->SwfVersion(), t->parent, ScopeFor(t->parent), t->parent);
    rt.RunScript(act, [&] { t->SyncFromVariable(act); });
  }
}

std::vector<avm1::GcCell*> Stage::Roots() const {
  std::vector<avm1::GcCell*> roots;
  for (const auto& [n, l] : levels) roots.push_back(l);
  for (const auto& [n, c] : registeredClasses) roots.push_back(c);
  for (EditText* t : boundTexts) roots.push_back(t);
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
