// AsBroadcaster: the listener lists of Key, Mouse, Stage, Selection,
// MovieClipLoader and of any object a script initializes. A broadcaster keeps
// its listeners in its own "_listeners" array, so scripts can read and replace
// it, and the player's own events go through the same list.

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/DisplayObject.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// The listener array of a broadcaster, or nullptr when "_listeners" holds no object.
Object* ListenerList(Activation& act, Object* broadcaster) {
  if (!broadcaster) return nullptr;
  return act.Get(broadcaster, "_listeners").AsObject();
}

int32_t ListLength(Activation& act, Object* list) {
  if (auto* array = dynamic_cast<ArrayObject*>(list)) return array->Length();
  return act.ToInt32(act.Get(list, "length"));
}

Value ListAt(Activation& act, Object* list, int32_t i) {
  if (auto* array = dynamic_cast<ArrayObject*>(list)) return array->At(act, i);
  return act.Get(list, std::to_string(i));
}

// Takes out the first listener equal (==) to value; whether one was found.
bool RemoveListener(Activation& act, Object* list, const Value& value) {
  const int32_t length = ListLength(act, list);
  for (int32_t i = 0; i < length; ++i) {
    if (!act.AbstractEquals(ListAt(act, list, i), value)) continue;
    Value spliceArgs[] = {Value(static_cast<double>(i)), Value(1.0)};
    act.CallMethod(list, "splice", spliceArgs);
    return true;
  }
  return false;
}

}  // namespace

bool BroadcastMessage(Activation& act, Object* broadcaster, std::string_view name, Args args) {
  Object* list = ListenerList(act, broadcaster);
  if (!list) return false;
  // Listeners added or removed by a handler take effect from the next broadcast.
  std::vector<Value> listeners;
  const int32_t length = ListLength(act, list);
  for (int32_t i = 0; i < length; ++i) listeners.push_back(ListAt(act, list, i));
  for (const Value& listener : listeners) {
    Object* o = act.ToObject(listener);
    if (!o) continue;
    // A removed clip left on the list hears nothing: its reference leads nowhere.
    if (auto* d = dynamic_cast<display::DisplayObject*>(o); d && d->removed) continue;
    // An empty name calls the listener itself, as a method call with no name does.
    if (name.empty())
      act.Call(listener, nullptr, args);
    else
      act.CallMethod(o, name, args);
  }
  return length > 0;
}

void InitializeBroadcaster(Runtime& rt, Object* target) {
  static const char* const kNames[] = {"broadcastMessage", "addListener", "removeListener"};
  for (size_t i = 0; i < std::size(kNames); ++i)
    target->DefineValue(kNames[i], Value(static_cast<Object*>(rt.broadcasterMethods[i])), kDontEnum);
  target->DefineValue("_listeners", Value(static_cast<Object*>(rt.NewArray())), kDontEnum);
}

void InstallAsBroadcaster(Runtime& rt) {
  Object* proto = rt.NewObject();
  FunctionObject* ctor = MakeClass(rt, "AsBroadcaster", proto, [](Activation&, Object*, Args) { return Value(); });
  rt.broadcasterMethods[0] = rt.Method(ctor, "broadcastMessage", [](Activation& act, Object* self, Args args) -> Value {
    if (args.empty()) return Value();
    const std::string name = act.ToString(args[0]);
    if (!BroadcastMessage(act, self, name, args.subspan(1))) return Value();
    return Value(true);
  });
  rt.broadcasterMethods[1] = rt.Method(ctor, "addListener", [](Activation& act, Object* self, Args args) -> Value {
    // A listener already there moves to the end rather than being listed twice.
    if (Object* list = ListenerList(act, self)) {
      RemoveListener(act, list, Arg(args, 0));
      Value item = Arg(args, 0);
      act.CallMethod(list, "push", std::span<const Value>(&item, 1));
    }
    return Value(true);
  });
  rt.broadcasterMethods[2] = rt.Method(ctor, "removeListener", [](Activation& act, Object* self, Args args) -> Value {
    Object* list = ListenerList(act, self);
    return Value(list && RemoveListener(act, list, Arg(args, 0)));
  });
  rt.Method(ctor, "initialize", [](Activation& act, Object*, Args args) -> Value {
    if (Object* target = Arg(args, 0).AsObject()) InitializeBroadcaster(act.rt(), target);
    return Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
