// ContextMenu and ContextMenuItem: plain objects describing the context menu
// (the menu itself is the shell's business; scripts see the state).

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// The built-in entries, in the order they are created.
constexpr const char* kBuiltInItems[] = {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"};

// onSelect is stored even when undefined. builtInItems is a fresh object with all eight entries
// true, and customItems is a fresh empty array.
void InitContextMenu(Activation& act, Object* self, const Value& onSelect) {
  act.Set(self, "onSelect", onSelect);
  Object* builtIn = act.rt().NewObject();
  for (const char* name : kBuiltInItems) act.Set(builtIn, name, Value(true));
  act.Set(self, "builtInItems", Value(builtIn));
  act.Set(self, "customItems", Value(static_cast<Object*>(act.rt().NewArray())));
}

}  // namespace

void InstallContextMenu(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  FunctionObject* ctor = MakeClass(rt, "ContextMenu", proto, [](Activation& act, Object* self, Args args) -> Value {
    if (self) InitContextMenu(act, self, Arg(args, 0));
    return Value(self);
  });
  rt.Method(proto, "copy", [ctor](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    // The copy is constructed with no arguments, so it gets its own builtInItems and customItems
    // before they are filled from this menu.
    Value copyV = act.Construct(Value(static_cast<Object*>(ctor)), {});
    Object* copy = copyV.AsObject();
    if (!copy) return Value();
    act.Set(copy, "onSelect", act.Get(self, "onSelect"));
    Object* from = act.Get(self, "builtInItems").AsObject();
    Object* to = act.Get(copy, "builtInItems").AsObject();
    if (from && to)
      for (const char* name : kBuiltInItems) act.Set(to, name, act.Get(from, name));
    Object* items = act.Get(self, "customItems").AsObject();
    Object* copies = act.Get(copy, "customItems").AsObject();
    if (items && copies) {
      double n = act.ToNumber(act.Get(items, "length"));
      // A NaN or negative length gives 0, a length above 10000 is capped at 10000, and a
      // fractional one is truncated (2.7 copies two items).
      int32_t count = std::isnan(n) || n < 0 ? 0 : static_cast<int32_t>(std::min(n, 10000.0));
      for (int32_t i = 0; i < count; ++i) {
        Value item = act.Get(items, std::to_string(i));
        // An item with an object-valued copy member (such as a ContextMenuItem) is copied through
        // it. Any other value is shared with the original.
        if (Object* o = item.AsObject(); o && act.Get(o, "copy").IsObject()) item = act.CallMethod(o, "copy", {});
        act.Set(copies, std::to_string(i), item);
      }
    }
    return copyV;
  });
  rt.Method(proto, "hideBuiltInItems", [](Activation& act, Object* self, Args) -> Value {
    // Only the built-in entries are hidden; customItems is left alone.
    if (Object* items = self ? act.Get(self, "builtInItems").AsObject() : nullptr)
      for (const char* name : kBuiltInItems) act.Set(items, name, Value(false));
    return Value();
  });

  Object* itemProto = rt.Make<Object>(rt.objectProto);
  FunctionObject* itemCtor =
      MakeClass(rt, "ContextMenuItem", itemProto, [](Activation& act, Object* self, Args args) -> Value {
        if (!self) return Value();
        act.Set(self, "caption", Arg(args, 0));
        act.Set(self, "onSelect", Arg(args, 1));
        // Missing flags default to separatorBefore false, enabled true and visible true. Given
        // flags are converted to booleans, while caption and onSelect are stored as given.
        act.Set(self, "separatorBefore", args.size() > 2 ? Value(act.ToBoolean(args[2])) : Value(false));
        act.Set(self, "enabled", args.size() > 3 ? Value(act.ToBoolean(args[3])) : Value(true));
        act.Set(self, "visible", args.size() > 4 ? Value(act.ToBoolean(args[4])) : Value(true));
        return Value(self);
      });
  rt.Method(itemProto, "copy", [itemCtor](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    // The copy runs the constructor again with the current values, so every flag comes out as a
    // boolean.
    Value args[5] = {act.Get(self, "caption"), act.Get(self, "onSelect"), act.Get(self, "separatorBefore"),
                     act.Get(self, "enabled"), act.Get(self, "visible")};
    return act.Construct(Value(static_cast<Object*>(itemCtor)), args);
  });
}

}  // namespace quorvane::movie::avm1::builtins
