// LoadVars: name=value pairs decoded from URL-encoded text, encoded back by
// toString, and loaded from local files through the player's base.

#include "movie/avm1/Events.h"
#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// Splits text on '&' and each piece at its first '='; names and values are URL-unescaped and set
// on target as strings. Empty pieces and pieces with an empty name are skipped, and a piece
// without '=' gets an empty value, so "a=1&&b" sets a to "1" and b to "". The guard stops the loop
// after 999,999 pieces.
void Decode(Activation& act, Object* target, std::string_view text) {
  size_t pos = 0;
  int guard = 0;
  while (pos <= text.size() && ++guard < 1000000) {
    size_t amp = text.find('&', pos);
    std::string_view pair = text.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string name = UrlUnescape(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? std::string() : UrlUnescape(pair.substr(eq + 1));
      // act.Set means a repeated name overwrites the earlier value, so "a=1&a=2" leaves a as "2".
      if (!name.empty()) act.Set(target, name, Value(value));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
}

}  // namespace

void InstallLoadVars(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.loadVarsProto = proto;
  // The constructor adds no fields of its own and returns self.
  MakeClass(rt, "LoadVars", proto, [](Activation&, Object* self, Args) -> Value { return Value(self); });
  proto->DefineValue("contentType", Value("application/x-www-form-urlencoded"), kDontEnum | kDontDelete);
  rt.Method(proto, "decode", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || args.empty()) return Value();
    Decode(act, self, act.ToString(args[0]));
    return Value();
  });
  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value("");
    std::string out;
    // Each key found on self becomes key=value, both URL-escaped and joined by '&'. An object with
    // no keys gives "".
    for (const auto& key : act.EnumerateKeys(self)) {
      if (!out.empty()) out += '&';
      out += UrlEscape(key);
      out += '=';
      out += UrlEscape(act.ToString(act.Get(self, key)));
    }
    return Value(out);
  });
  rt.Method(proto, "load", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || args.empty() || args[0].IsNullish()) return Value(false);
    StartLoad(act, self, act.ToString(args[0]));
    // true only means the load was started.
    return Value(true);
  });
  rt.Method(proto, "sendAndLoad", [](Activation& act, Object* self, Args args) -> Value {
    Object* target = Arg(args, 1).AsObject();
    if (!self || args.empty() || args[0].IsNullish() || !target) return Value(false);
    // The result lands in the target object, not self, and nothing is posted.
    StartLoad(act, target, act.ToString(args[0]));
    return Value(true);
  });
  // send always fails and addRequestHeader does nothing.
  rt.Method(proto, "send", [](Activation&, Object*, Args) -> Value { return Value(false); });
  rt.Method(proto, "addRequestHeader", [](Activation&, Object*, Args) -> Value { return Value(); });
  rt.Method(proto, "getBytesLoaded", [](Activation& act, Object* self, Args) -> Value {
    // These read plain properties, so they are undefined until something sets them.
    return self ? act.Get(self, "_bytesLoaded") : Value();
  });
  rt.Method(proto, "getBytesTotal", [](Activation& act, Object* self, Args) -> Value {
    return self ? act.Get(self, "_bytesTotal") : Value();
  });
  // The default data handler: an undefined source counts as failure and calls onLoad(false)
  // without decoding. Otherwise the text is decoded into self and loaded is set before
  // onLoad(true), so the handler already sees the variables.
  rt.Method(proto, std::string(HandlerName(EventHandler::Data)), [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Value src = Arg(args, 0);
    if (src.IsUndefined()) {
      Value ok(false);
      act.CallMethod(self, HandlerName(EventHandler::Load), std::span<const Value>(&ok, 1));
      return Value();
    }
    Decode(act, self, act.ToString(src));
    act.Set(self, "loaded", Value(true));
    Value ok(true);
    act.CallMethod(self, HandlerName(EventHandler::Load), std::span<const Value>(&ok, 1));
    return Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
