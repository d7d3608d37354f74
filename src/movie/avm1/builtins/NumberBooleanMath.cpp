// Number, Boolean and Math.

#include <iterator>
#include <limits>

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

// Number and Boolean are built the same way. Each prototype is itself a boxed primitive (0 and
// false). A plain call converts while `new` boxes, superInit serves subclasses, and
// toString/valueOf answer only for objects of their own native kind.
void InstallNumberBoolean(Runtime& rt) {
  Object* nproto = rt.Make<Object>(rt.objectProto);
  nproto->native = Object::Native::Number;
  nproto->primitive = Value(0.0);
  rt.numberProto = nproto;
  // Called as a function, Number returns the converted primitive: Number("3") gives 3 and Number()
  // gives 0. With new, the second callback boxes that number into an object.
  FunctionObject* nctor = MakeClass(
      rt, "Number", nproto,
      [](Activation& act, Object*, Args args) -> Value { return Value(args.empty() ? 0.0 : act.ToNumber(args[0])); },
      [](Activation& act, Object*, Args args) -> Value {
        return Value(act.BoxPrimitive(Value(args.empty() ? 0.0 : act.ToNumber(args[0]))));
      });
  rt.boxingCtors[1] = nctor;
  // A subclass constructor calling super() reaches this: the converted number is handed to
  // HoldPrimitive together with self rather than boxed into a new object.
  nctor->superInit = [](Activation& act, Object* self, Args args) -> Value {
    return Value(HoldPrimitive(self, Value(args.empty() ? 0.0 : act.ToNumber(args[0]))));
  };
  // The constants can be neither enumerated, deleted nor overwritten.
  uint16_t k = kDontEnum | kDontDelete | kReadOnly;
  nctor->DefineValue("MAX_VALUE", Value(std::numeric_limits<double>::max()), k);
  nctor->DefineValue("MIN_VALUE", Value(std::numeric_limits<double>::denorm_min()), k);
  nctor->DefineValue("NaN", Value(std::numeric_limits<double>::quiet_NaN()), k);
  nctor->DefineValue("NEGATIVE_INFINITY", Value(-std::numeric_limits<double>::infinity()), k);
  nctor->DefineValue("POSITIVE_INFINITY", Value(std::numeric_limits<double>::infinity()), k);
  // On any object that is not a boxed number these methods answer undefined, so
  // Number.prototype.toString.call({}) gives undefined. The prototype itself holds 0, so it prints
  // "0".
  rt.Method(nproto, "toString", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || self->native != Object::Native::Number) return Value();
    double n = self->primitive.AsNumber();
    // An absent or undefined radix means 10; any other argument goes through ToInt32, so "16"
    // becomes 16.
    int radix = args.empty() || args[0].IsUndefined() ? 10 : act.ToInt32(args[0]);
    return Value(NumberToStringRadix(n, radix));
  });
  rt.Method(nproto, "valueOf", [](Activation&, Object* self, Args) -> Value {
    if (!self || self->native != Object::Native::Number) return Value();
    return self->primitive;
  });

  Object* bproto = rt.Make<Object>(rt.objectProto);
  bproto->native = Object::Native::Boolean;
  bproto->primitive = Value(false);
  rt.booleanProto = bproto;
  FunctionObject* bctor = MakeClass(
      rt, "Boolean", bproto,
      [](Activation& act, Object*, Args args) -> Value {
        // Unlike Number, a plain call with no argument gives undefined, while new Boolean() holds
        // false.
        return args.empty() ? Value() : Value(act.ToBoolean(args[0]));
      },
      [](Activation& act, Object*, Args args) -> Value {
        return Value(act.BoxPrimitive(Value(!args.empty() && act.ToBoolean(args[0]))));
      });
  rt.boxingCtors[0] = bctor;
  bctor->superInit = [](Activation& act, Object* self, Args args) -> Value {
    return Value(HoldPrimitive(self, Value(!args.empty() && act.ToBoolean(args[0]))));
  };
  rt.Method(bproto, "toString", [](Activation&, Object* self, Args) -> Value {
    if (!self || self->native != Object::Native::Boolean) return Value();
    return Value(self->primitive.AsBoolean() ? "true" : "false");
  });
  rt.Method(bproto, "valueOf", [](Activation&, Object* self, Args) -> Value {
    if (!self || self->native != Object::Native::Boolean) return Value();
    return self->primitive;
  });
}

// Math is a plain object on _global whose functions each pass their position in kNames to
// MathNative, so the order of kNames must match MathNative's enum.
void InstallMath(Runtime& rt) {
  Object* math = rt.NewObject();
  rt.global->DefineValue("Math", Value(math), kDontEnum);
  uint16_t k = kDontEnum | kDontDelete | kReadOnly;
  math->DefineValue("E", Value(M_E), k);
  math->DefineValue("LN10", Value(M_LN10), k);
  math->DefineValue("LN2", Value(M_LN2), k);
  math->DefineValue("LOG10E", Value(M_LOG10E), k);
  math->DefineValue("LOG2E", Value(M_LOG2E), k);
  math->DefineValue("PI", Value(M_PI), k);
  math->DefineValue("SQRT1_2", Value(M_SQRT1_2), k);
  math->DefineValue("SQRT2", Value(M_SQRT2), k);
  static const char* const kNames[] = {"abs",  "min",   "max",    "sin",   "cos",   "atan2", "tan",
                                       "exp",  "log",   "sqrt",   "round", "random", "floor", "ceil",
                                       "atan", "asin",  "acos",   "pow"};
  // The lambda captures i by value, fixing which MathNative case each name reaches.
  for (uint16_t i = 0; i < std::size(kNames); ++i)
    rt.Method(math, kNames[i], [i](Activation& act, Object*, Args args) { return MathNative(act, i, args); });
}

Value MathNative(Activation& act, uint16_t index, Args args) {
  enum : uint16_t { kAbs, kMin, kMax, kSin, kCos, kAtan2, kTan, kExp, kLog, kSqrt, kRound, kRandom, kFloor, kCeil,
                    kAtan, kAsin, kAcos, kPow };
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Every Math function converts its first two arguments, whatever it uses.
  double x = args.size() > 0 ? act.ToNumber(args[0]) : nan;
  // A missing first or second argument becomes NaN here.
  double y = args.size() > 1 ? act.ToNumber(args[1]) : nan;
  // Up to SWF 6, a call with too few arguments gives NaN.
  if (act.SwfVersion() <= 6) {
    // Math.random and argument-less min/max are exempt. A one-argument pow(1) also stays valid,
    // and std::pow(1, NaN) then returns 1. Math.max(5) or Math.atan2(1) give NaN here.
    bool valid = true;
    if (index == kRandom || ((index == kMin || index == kMax) && args.empty()))
      valid = true;
    else if (index == kPow && args.size() == 1 && x == 1)
      valid = true;
    else if ((index == kMin || index == kMax || index == kPow || index == kAtan2) && args.size() < 2)
      valid = false;
    else if (args.empty())
      valid = false;
    if (!valid) return Value(nan);
  }
  switch (index) {
    case kAbs: return Value(std::fabs(x));
    case kMin:
      // min() of nothing is +Infinity and max() is -Infinity, the starting values of each
      // comparison.
      if (args.empty()) return Value(std::numeric_limits<double>::infinity());
      // Any NaN argument gives NaN, since std::min compares false against NaN and could return
      // either side. Only the first two arguments count: Math.min(3, 1, 0) gives 1.
      return Value(std::isnan(x) || std::isnan(y) ? nan : std::min(x, y));
    case kMax:
      if (args.empty()) return Value(-std::numeric_limits<double>::infinity());
      return Value(std::isnan(x) || std::isnan(y) ? nan : std::max(x, y));
    case kSin: return Value(std::sin(x));
    case kCos: return Value(std::cos(x));
    case kAtan2: return Value(std::atan2(x, y));
    case kTan: return Value(std::tan(x));
    case kExp: return Value(std::exp(x));
    case kLog: return Value(std::log(x));
    case kSqrt: return Value(std::sqrt(x));
    // Halves round up: 2.5 gives 3 and -2.5 gives -2.
    case kRound: return Value(std::floor(x + 0.5));
    // Draws from the runtime's own engine, giving a number in [0, 1).
    case kRandom: return Value(std::uniform_real_distribution<double>(0.0, 1.0)(act.rt().random));
    case kFloor: return Value(std::floor(x));
    case kCeil: return Value(std::ceil(x));
    case kAtan: return Value(std::atan(x));
    case kAsin: return Value(std::asin(x));
    case kAcos: return Value(std::acos(x));
    case kPow: return Value(std::pow(x, y));
    case 18: return Value(std::isnan(x));     // isNaN
    case 19: return Value(std::isfinite(x));  // isFinite
    default: return Value(nan);
  }
}

}  // namespace quorvane::movie::avm1::builtins
