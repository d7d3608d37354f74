// String: methods on the text of a boxed or converted value.

#include <algorithm>

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

std::string ThisString(Activation& act, Object* self) {
  if (!self) return "";
  if (self->native == Object::Native::String) return self->primitive.AsString();
  return act.ToString(Value(self));
}

int32_t IntArg(Activation& act, Args args, size_t i, int32_t def) {
  if (i >= args.size() || args[i].IsUndefined()) return def;
  double d = act.ToNumber(args[i]);
  if (std::isnan(d)) return 0;
  return static_cast<int32_t>(std::max(-2147483648.0, std::min(d, 2147483647.0)));
}

}  // namespace

void InstallString(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.stringProto = proto;
  MakeClass(
      rt, "String", proto,
      [](Activation& act, Object* self, Args args) -> Value {
        return Value(args.empty() ? std::string() : act.ToString(args[0]));
      },
      [](Activation& act, Object*, Args args) -> Value {
        Object* o = act.ToObject(Value(args.empty() ? std::string() : act.ToString(args[0])));
        return Value(o);
      });
  Object* ctor = rt.global->Props().Find("String", true)->value.AsObject();
  rt.Method(ctor, "fromCharCode", [](Activation& act, Object*, Args args) -> Value {
    std::string out;
    for (const auto& a : args) {
      uint32_t cp = ToUint16(act.ToNumber(a));
      if (cp == 0) break;
      if (cp < 0x80) out.push_back(static_cast<char>(cp));
      else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
    }
    return Value(out);
  });
  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    if (self && self->native == Object::Native::String) return self->primitive;
    return Value(ThisString(act, self));
  });
  rt.Method(proto, "valueOf", [](Activation& act, Object* self, Args) -> Value {
    if (self && self->native == Object::Native::String) return self->primitive;
    return Value(ThisString(act, self));
  });
  rt.Method(proto, "charAt", [](Activation& act, Object* self, Args args) -> Value {
    std::string s = ThisString(act, self);
    int32_t i = IntArg(act, args, 0, 0);
    if (i < 0 || i >= static_cast<int32_t>(s.size())) return Value("");
    return Value(s.substr(i, 1));
  });
  rt.Method(proto, "charCodeAt", [](Activation& act, Object* self, Args args) -> Value {
    std::string s = ThisString(act, self);
    int32_t i = IntArg(act, args, 0, 0);
    if (i < 0 || i >= static_cast<int32_t>(s.size())) return Value(std::numeric_limits<double>::quiet_NaN());
    return Value(static_cast<double>(static_cast<unsigned char>(s[i])));
  });
  rt.Method(proto, "concat", [](Activation& act, Object* self, Args args) -> Value {
    std::string s = ThisString(act, self);
    for (const auto& a : args) s += act.ToString(a);
    return Value(s);
  });
  rt.Method(proto, "indexOf", [](Activation& act, Object* self, Args args) -> Value {
    std::string s = ThisString(act, self);
    if (args.empty()) return Value(-1.0);
    std::string needle = act.ToString(args[0]);
    int32_t start = std::max(0, IntArg(act, args, 1, 0));
    if (start > static_cast<int32_t>(s.size())) return Value(-1.0);
    size_t p = s.find(needle, start);
    return Value(p == std::string::npos ? -1.0 : static_cast<double>(p));
  });
  rt.Method(proto, "lastIndexOf", [](Activation& act, Object* self, Args args) -> Value {
    std::string s = ThisString(act, self);
    if (args.empty()) return Value(-1.0);
    std::string needle = act.ToString(args[0]);
    int32_t start = IntArg(act, args, 1, static_cast<int32_t>(s.size()));
    if (start < 0) return Value(-1.0);
    size_t p = s.rfind(needle, static_cast<size_t>(start));
    return Value(p == std::string::npos ? -1.0 : static_cast<double>(p));
  });
  rt.Method(proto, "slice", [](Activation& act, Object* self, Args args) -> Value {
    std::string s = ThisString(act, self);
    int32_t n = static_cast<int32_t>(s.size());
    int32_t a = IntArg(act, args, 0, 0), b = IntArg(act, args, 1, n);
    if (a < 0) a = std::max(0, n + a);
    if (b < 0) b = std::max(0, n + b);
    a = std::min(a, n);
    b = std::min(b, n);
    if (b <= a) return Value("");
    return Value(s.substr(a, b - a));
  });
  rt.Method(proto, "substring", [](Activation& act, Object* self, Args args) -> Value {
    std::string s = ThisString(act, self);
    int32_t n = static_cast<int32_t>(s.size());
    int32_t a = std::clamp(IntArg(act, args, 0, 0), 0, n);
    int32_t b = std::clamp(IntArg(act, args, 1, n), 0, n);
    if (a > b) std::swap(a, b);
    return Value(s.substr(a, b - a));
  });
  rt.Method(proto, "substr", [](Activation& act, Object* self, Args args) -> Value {
    std::string s = ThisString(act, self);
    int32_t n = static_cast<int32_t>(s.size());
    int32_t a = IntArg(act, args, 0, 0);
    if (a < 0) a = std::max(0, n + a);
    a = std::min(a, n);
    int32_t len = IntArg(act, args, 1, n - a);
    if (len < 0) len = std::max(0, n - a + len);
    len = std::min(len, n - a);
    if (len <= 0) return Value("");
    return Value(s.substr(a, len));
  });
  rt.Method(proto, "split", [](Activation& act, Object* self, Args args) -> Value {
    std::string s = ThisString(act, self);
    ArrayObject* arr = act.rt().NewArray();
    if (args.empty() || args[0].IsUndefined()) {
      arr->Push(act, Value(s));
      return Value(static_cast<Object*>(arr));
    }
    std::string sep = act.ToString(args[0]);
    int32_t limit = IntArg(act, args, 1, 0x7fffffff);
    if (limit < 0) limit = 0x7fffffff;
    if (sep.empty()) {
      if (act.SwfVersion() < 6 && false) {
      }
      for (size_t i = 0; i < s.size() && static_cast<int32_t>(i) < limit; ++i) arr->Push(act, Value(s.substr(i, 1)));
      return Value(static_cast<Object*>(arr));
    }
    size_t pos = 0;
    while (arr->Length() < limit) {
      size_t p = s.find(sep, pos);
      if (p == std::string::npos) {
        arr->Push(act, Value(s.substr(pos)));
        break;
      }
      arr->Push(act, Value(s.substr(pos, p - pos)));
      pos = p + sep.size();
    }
    return Value(static_cast<Object*>(arr));
  });
  rt.Method(proto, "toLowerCase", [](Activation& act, Object* self, Args) -> Value {
    return Value(AsciiLower(ThisString(act, self)));
  });
  rt.Method(proto, "toUpperCase", [](Activation& act, Object* self, Args) -> Value {
    std::string s = ThisString(act, self);
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return Value(s);
  });
}

}  // namespace quorvane::movie::avm1::builtins
