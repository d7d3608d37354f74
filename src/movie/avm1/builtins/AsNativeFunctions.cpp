// ASnative, ASSetNative and ASSetNativeAccessor: the player's numbered tables
// of native functions (category 100 the global functions, 200 Math), and the
// helpers that install them on objects by name.

#include <vector>

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// A name in an ASSetNative list may start with the SWF version the property
// needs ("6name" ... "10name"; "1name" for any version).
std::string ParseVersionedName(std::string_view entry, uint16_t& flags) {
  flags = 0;
  if (entry.size() >= 2 && entry.substr(0, 2) == "10") {
    flags = kVersion10;
    return std::string(entry.substr(2));
  }
  if (!entry.empty()) {
    switch (entry[0]) {
      case '1': return std::string(entry.substr(1));
      case '6': flags = kVersion6; return std::string(entry.substr(1));
      case '7': flags = kVersion7; return std::string(entry.substr(1));
      case '8': flags = kVersion8; return std::string(entry.substr(1));
      case '9': flags = kVersion9; return std::string(entry.substr(1));
      default: break;
    }
  }
  return std::string(entry);
}

// Calls define(name, flags, index) for each entry of a comma-separated list.
template <typename F>
void ForEachNativeName(Activation& act, Args args, F&& define) {
  if (args.size() < 3 || !args[0].IsObject()) return;
  std::string list = act.ToString(args[2]);
  uint32_t index = args.size() > 3 ? static_cast<uint32_t>(act.ToInt32(args[3])) : 0;
  size_t pos = 0;
  int guard = 0;
  while (pos <= list.size() && ++guard < 100000) {
    size_t comma = list.find(',', pos);
    std::string_view entry = std::string_view(list).substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    uint16_t flags = 0;
    std::string name = ParseVersionedName(entry, flags);
    if (!name.empty()) define(name, flags, index);
    ++index;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

}  // namespace

FunctionObject* MakeAsNative(Runtime& rt, uint32_t category, uint32_t index) {
  if (category != 100 && category != 200) return nullptr;
  // No table has an entry at 0xFFFF, so larger indices all call nothing.
  auto entry = static_cast<uint16_t>(std::min<uint32_t>(index, 0xFFFF));
  if (category == 100)
    return rt.NewNative("", [entry](Activation& act, Object*, Args args) { return GlobalNative(act, entry, args); });
  return rt.NewNative("", [entry](Activation& act, Object*, Args args) { return MathNative(act, entry, args); });
}

void InstallAsNative(Runtime& rt) {
  rt.Method(rt.global, "ASnative", [](Activation& act, Object*, Args args) -> Value {
    if (args.size() != 2) return Value();
    uint32_t category = ToUint32(act.ToNumber(args[0]));
    uint32_t index = ToUint32(act.ToNumber(args[1]));
    FunctionObject* f = MakeAsNative(act.rt(), category, index);
    return f ? Value(static_cast<Object*>(f)) : Value();
  });
  rt.Method(rt.global, "ASSetNative", [](Activation& act, Object*, Args args) -> Value {
    if (args.size() < 3) return Value();
    Object* target = args[0].AsObject();
    uint32_t category = ToUint32(act.ToNumber(args[1]));
    ForEachNativeName(act, args, [&](const std::string& name, uint16_t flags, uint32_t index) {
      FunctionObject* f = MakeAsNative(act.rt(), category, index);
      Value v = f ? Value(static_cast<Object*>(f)) : Value();
      // An existing property keeps its place and attributes; only its value changes.
      if (Property* p = target->Props().Find(name, act.CaseSensitive())) {
        p->value = v;
        p->getter = p->setter = nullptr;
      } else {
        Property np;
        np.value = v;
        np.flags = flags;
        target->Props().Insert(name, np);
      }
    });
    return Value();
  });
  rt.Method(rt.global, "ASSetNativeAccessor", [](Activation& act, Object*, Args args) -> Value {
    if (args.size() < 3) return Value();
    Object* target = args[0].AsObject();
    uint32_t category = ToUint32(act.ToNumber(args[1]));
    ForEachNativeName(act, args, [&](const std::string& name, uint16_t flags, uint32_t index) {
      FunctionObject* getter = MakeAsNative(act.rt(), category, index);
      FunctionObject* setter = MakeAsNative(act.rt(), category, index + 1);
      Property* p = target->Props().Find(name, act.CaseSensitive());
      if (!p) p = &target->Props().Insert(name, Property{});
      p->value = Value();
      p->getter = getter;
      p->setter = setter;
      p->flags = flags;
    });
    return Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
