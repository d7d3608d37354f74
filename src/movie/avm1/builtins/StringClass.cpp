// String: methods on the text of a boxed or converted value. Indices count
// UTF-16 code units; integer arguments wrap like 32-bit integers.

#include <algorithm>
#include <limits>
#include <optional>

#include "movie/avm1/Utf16.h"
#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

std::string ThisString(Activation& act, Object* self) {
  if (!self) return act.ToString(Value());
  if (self->native == Object::Native::String) {
    act.rt().ChargeBytes(self->primitive.AsString().size());
    return std::string(self->primitive.AsString());
  }
  return act.ToString(Value(self));
}

// Converting to UTF-16 makes every index and length in the methods below count code units, not
// bytes or code points.
std::u16string ThisText(Activation& act, Object* self) { return ToUtf16(ThisString(act, self)); }

// The text as a string value: a boxed string's own, without copying it.
Value ThisValue(Activation& act, Object* self) {
  // A boxed string whose primitive is not a string falls through to ThisString, which then copies
  // the primitive's text.
  if (self && self->native == Object::Native::String && self->primitive.IsString()) return self->primitive;
  return Value(ThisString(act, self));
}

// A 32-bit integer argument (NaN and undefined are 0).
int32_t IntArg(Activation& act, Args args, size_t i) { return i < args.size() ? act.ToInt32(args[i]) : 0; }

// Only an absent or undefined argument counts as missing; null and other values are converted like
// any argument.
bool Missing(Args args, size_t i) { return i >= args.size() || args[i].IsUndefined(); }

// Clamps to [0, len].
size_t ClampIndex(int64_t i, size_t len) {
  // Clamps without counting back: -3 with len 5 gives 0, and 9 gives 5.
  if (i < 0) return 0;
  return static_cast<size_t>(std::min<int64_t>(i, static_cast<int64_t>(len)));
}

// Negative values count back from the end; the result is in [0, len].
size_t WrapIndex(int64_t i, size_t len) {
  // Counts back from the end, for example -2 with len 5 gives 3; -9 gives 0 rather than wrapping a
  // second time.
  if (i < 0) {
    int64_t back = static_cast<int64_t>(len) + i;
    return back < 0 ? 0 : static_cast<size_t>(back);
  }
  return static_cast<size_t>(std::min<int64_t>(i, static_cast<int64_t>(len)));
}

Value Text(std::u16string_view s) { return Value(ToUtf8(s)); }

}  // namespace

// Both class functions turn the first argument into text: the first gives a plain string value,
// the second a boxed one; with no argument the text is empty.
void InstallString(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.stringProto = proto;
  FunctionObject* ctor = MakeClass(
      rt, "String", proto,
      [](Activation& act, Object*, Args args) -> Value {
        return Value(args.empty() ? std::string() : act.ToString(args[0]));
      },
      [](Activation& act, Object*, Args args) -> Value {
        return Value(act.BoxPrimitive(Value(args.empty() ? std::string() : act.ToString(args[0]))));
      });
  rt.boxingCtors[2] = ctor;
  // Through super() the object itself boxes the text (and so has its length).
  ctor->superInit = [](Activation& act, Object* self, Args args) -> Value {
    return Value(HoldPrimitive(self, Value(args.empty() ? std::string() : act.ToString(args[0]))));
  };
  // Every method installed here is non-enumerable and cannot be deleted.
  const uint16_t flags = kDontEnum | kDontDelete;
  rt.Method(
      ctor, "fromCharCode",
      [](Activation& act, Object*, Args args) -> Value {
        std::u16string out;
        // Arguments after a zero code unit are dropped, so fromCharCode(72, 0, 73) gives the
        // one-unit text "H".
        for (const auto& a : args) {
          char16_t unit = ToUint16(act.ToNumber(a));
          if (unit == 0) break;  // a NUL ends the text
          out.push_back(unit);
        }
        return Text(out);
      },
      flags);
  // Only a boxed string answers, with its own primitive; any other this gives undefined and is
  // never converted. toString and valueOf share it.
  auto valueOf = [](Activation& act, Object* self, Args) -> Value {
    if (self && self->native == Object::Native::String) return self->primitive;
    return Value();
  };
  rt.Method(proto, "toString", valueOf, flags);
  rt.Method(proto, "valueOf", valueOf, flags);
  rt.Method(
      proto, "charAt",
      [](Activation& act, Object* self, Args args) -> Value {
        Value s = ThisValue(act, self);
        int32_t i = IntArg(act, args, 0);
        // A negative index and one past the end (CodeUnitAt answers below zero) both give the
        // empty string.
        int unit = i < 0 ? -1 : s.CodeUnitAt(static_cast<size_t>(i));
        if (unit < 0) return Value("");
        return Value(CodeUnitToUtf8(static_cast<char16_t>(unit)));
      },
      flags);
  rt.Method(
      proto, "charCodeAt",
      [](Activation& act, Object* self, Args args) -> Value {
        Value s = ThisValue(act, self);
        int32_t i = IntArg(act, args, 0);
        // A negative index is NaN in every version; past the end, SWF 5 answers 0 and later
        // versions NaN.
        if (i < 0) return Value(std::numeric_limits<double>::quiet_NaN());
        int unit = s.CodeUnitAt(static_cast<size_t>(i));
        if (unit < 0) return act.SwfVersion() == 5 ? Value(0.0) : Value(std::numeric_limits<double>::quiet_NaN());
        return Value(static_cast<double>(unit));
      },
      flags);
  rt.Method(
      proto, "concat",
      [](Activation& act, Object* self, Args args) -> Value {
        std::string s = ThisString(act, self);
        for (const auto& a : args) {
          std::string more = act.ToString(a);
          // The size check runs before each argument is appended, so a concat that would grow too
          // large fails before the oversized text is built.
          act.rt().CheckStringSize(s.size() + more.size());
          if (SplitsSurrogatePair(s, more)) s = JoinText(s, more);
          else s += more;
        }
        return Value(s);
      },
      flags);
  rt.Method(
      proto, "indexOf",
      [](Activation& act, Object* self, Args args) -> Value {
        std::u16string s = ThisText(act, self);
        // With no needle the answer is undefined, but this has already been converted.
        if (args.empty()) return Value();
        std::u16string needle = ToUtf16(act.ToString(args[0]));
        // A negative start counts as 0, and a start past the end answers -1 even for an empty
        // needle: "abc".indexOf("", 4) is -1, while indexOf("", 3) is 3.
        size_t start = Missing(args, 1) ? 0 : static_cast<size_t>(std::max(0, IntArg(act, args, 1)));
        if (start > s.size()) return Value(-1.0);
        size_t p = s.find(needle, start);
        return Value(p == std::u16string::npos ? -1.0 : static_cast<double>(p));
      },
      flags);
  rt.Method(
      proto, "lastIndexOf",
      [](Activation& act, Object* self, Args args) -> Value {
        std::u16string s = ThisText(act, self);
        if (args.empty()) return Value();
        std::u16string needle = ToUtf16(act.ToString(args[0]));
        size_t end = s.size();
        if (!Missing(args, 1)) {
          int32_t i = IntArg(act, args, 1);
          if (i < 0) return Value(-1.0);
          // The window ends at i plus the needle's length, so a match starting at i still counts:
          // in "abcabc", lastIndexOf("bc", 3) searches "abcab" and gives 1, while
          // lastIndexOf("bc", 4) gives 4.
          end = std::min(s.size(), static_cast<size_t>(i) + needle.size());
        }
        size_t p = std::u16string_view(s).substr(0, end).rfind(needle);
        return Value(p == std::u16string::npos ? -1.0 : static_cast<double>(p));
      },
      flags);
  rt.Method(
      proto, "slice",
      [](Activation& act, Object* self, Args args) -> Value {
        if (args.empty()) return Value();
        std::u16string s = ThisText(act, self);
        size_t a = WrapIndex(IntArg(act, args, 0), s.size());
        // A missing end means the length: "hello".slice(-3) has a at 2 and b at 5, giving "llo"; a
        // start at or past the end gives "".
        size_t b = Missing(args, 1) ? s.size() : WrapIndex(IntArg(act, args, 1), s.size());
        if (a >= b) return Value("");
        return Text(std::u16string_view(s).substr(a, b - a));
      },
      flags);
  rt.Method(
      proto, "substring",
      [](Activation& act, Object* self, Args args) -> Value {
        if (args.empty()) return Value();
        std::u16string s = ThisText(act, self);
        size_t a = ClampIndex(IntArg(act, args, 0), s.size());
        size_t b = Missing(args, 1) ? s.size() : ClampIndex(IntArg(act, args, 1), s.size());
        // Unlike slice, the bounds are swapped rather than emptied: "hello".substring(4, 1) gives
        // "ell".
        if (b < a) std::swap(a, b);
        return Text(std::u16string_view(s).substr(a, b - a));
      },
      flags);
  rt.Method(
      proto, "substr",
      [](Activation& act, Object* self, Args args) -> Value {
        if (args.empty()) return Value();
        std::u16string s = ThisText(act, self);
        size_t a = WrapIndex(IntArg(act, args, 0), s.size());
        int64_t len = Missing(args, 1) ? static_cast<int64_t>(s.size()) : IntArg(act, args, 1);
        // The end is the start plus the length, counted back from the end if negative:
        // "hello".substr(-4, 2) has a at 1 and b at 3, giving "el".
        size_t b = WrapIndex(static_cast<int64_t>(a) + len, s.size());
        if (a >= b) return Value("");
        return Text(std::u16string_view(s).substr(a, b - a));
      },
      flags);
  rt.Method(
      proto, "split",
      [](Activation& act, Object* self, Args args) -> Value {
        std::string whole = ThisString(act, self);
        ArrayObject* arr = act.rt().NewArray();
        // A missing limit means no limit; a negative one becomes 0.
        size_t limit = Missing(args, 1) ? SIZE_MAX : static_cast<size_t>(std::max(0, IntArg(act, args, 1)));
        // In SWF 5 the default separator is a comma and an empty one behaves
        // as a missing one does later.
        bool swf5 = act.SwfVersion() == 5;
        std::optional<std::string> sep;
        if (Missing(args, 0)) {
          if (swf5) sep = ",";
        } else {
          sep = act.ToString(args[0]);
          if (swf5 && sep->empty()) sep.reset();
        }
        // Without a separator the result is one element holding the whole text, with the limit not
        // applied.
        if (!sep) {
          arr->Push(act, Value(whole));
          return Value(static_cast<Object*>(arr));
        }
        std::u16string s = ToUtf16(whole);
        std::u16string separator = ToUtf16(*sep);
        size_t count = 0;
        // An empty separator splits into single UTF-16 code units, stopping at the limit: "abc"
        // with limit 2 gives ["a", "b"].
        if (separator.empty()) {
          for (size_t i = 0; i < s.size() && count < limit; ++i, ++count) {
            act.rt().ChargeWork(1);
            arr->Push(act, Value(CodeUnitToUtf8(s[i])));
          }
          return Value(static_cast<Object*>(arr));
        }
        size_t pos = 0;
        // Each piece ended by a separator counts toward the limit, and the tail after the last
        // separator is pushed only when the limit has not been reached. For example, "a,b,c" gives
        // ["a", "b", "c"], or ["a", "b"] with limit 2, and "a," gives ["a", ""].
        while (count < limit) {
          size_t p = s.find(separator, pos);
          if (p == std::u16string::npos) {
            arr->Push(act, Text(std::u16string_view(s).substr(pos)));
            break;
          }
          act.rt().ChargeWork(1);
          arr->Push(act, Text(std::u16string_view(s).substr(pos, p - pos)));
          ++count;
          pos = p + separator.size();
        }
        return Value(static_cast<Object*>(arr));
      },
      flags);
  rt.Method(
      proto, "toLowerCase",
      [](Activation& act, Object* self, Args) -> Value {
        std::u16string s = ThisText(act, self);
        // Each code unit maps to exactly one code unit, so the length never changes, and no
        // mapping that would need more than one unit applies.
        for (char16_t& c : s) c = SwfToLower(c);
        return Text(s);
      },
      flags);
  rt.Method(
      proto, "toUpperCase",
      [](Activation& act, Object* self, Args) -> Value {
        std::u16string s = ThisText(act, self);
        for (char16_t& c : s) c = SwfToUpper(c);
        return Text(s);
      },
      flags);
}

}  // namespace quorvane::movie::avm1::builtins
