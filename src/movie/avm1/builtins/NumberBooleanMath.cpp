// Number, Boolean and Math.

#include <limits>

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

void InstallNumberBoolean(Runtime& rt) {
  Object* nproto = rt.Make<Object>(rt.objectProto);
  nproto->native = Object::Native::Number;
  nproto->primitive = Value(0.0);
  rt.numberProto = nproto;
  FunctionObject* nctor = MakeClass(
      rt, "Number", nproto,
      [](Activation& act, Object*, Args args) -> Value { return Value(args.empty() ? 0.0 : act.ToNumber(args[0])); },
      [](Activation& act, Object*, Args args) -> Value {
        return Value(act.ToObject(Value(args.empty() ? 0.0 : act.ToNumber(args[0]))));
      });
  uint16_t k = kDontEnum | kDontDelete | kReadOnly;
  nctor->DefineValue("MAX_VALUE", Value(std::numeric_limits<double>::max()), k);
  nctor->DefineValue("MIN_VALUE", Value(std::numeric_limits<double>::denorm_min()), k);
  nctor->DefineValue("NaN", Value(std::numeric_limits<double>::quiet_NaN()), k);
  nctor->DefineValue("NEGATIVE_INFINITY", Value(-std::numeric_limits<double>::infinity()), k);
  nctor->DefineValue("POSITIVE_INFINITY", Value(std::numeric_limits<double>::infinity()), k);
  rt.Method(nproto, "toString", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || self->native != Object::Native::Number) return Value();
    double n = self->primitive.AsNumber();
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
  MakeClass(
      rt, "Boolean", bproto,
      [](Activation& act, Object*, Args args) -> Value {
        return args.empty() ? Value() : Value(act.ToBoolean(args[0]));
      },
      [](Activation& act, Object*, Args args) -> Value {
        return Value(act.ToObject(Value(!args.empty() && act.ToBoolean(args[0]))));
      });
  rt.Method(bproto, "toString", [](Activation&, Object* self, Args) -> Value {
    if (!self || self->native != Object::Native::Boolean) return Value();
    return Value(self->primitive.AsBoolean() ? "true" : "false");
  });
  rt.Method(bproto, "valueOf", [](Activation&, Object* self, Args) -> Value {
    if (!self || self->native != Object::Native::Boolean) return Value();
    return self->primitive;
  });
}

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
  auto unary = [&](const char* name, double (*f)(double)) {
    rt.Method(math, name, [f](Activation& act, Object*, Args args) -> Value {
      if (args.empty()) return Value(std::numeric_limits<double>::quiet_NaN());
      return Value(f(act.ToNumber(args[0])));
    });
  };
  unary("abs", [](double x) { return std::fabs(x); });
  unary("acos", [](double x) { return std::acos(x); });
  unary("asin", [](double x) { return std::asin(x); });
  unary("atan", [](double x) { return std::atan(x); });
  unary("ceil", [](double x) { return std::ceil(x); });
  unary("cos", [](double x) { return std::cos(x); });
  unary("exp", [](double x) { return std::exp(x); });
  unary("floor", [](double x) { return std::floor(x); });
  unary("log", [](double x) { return std::log(x); });
  unary("round", [](double x) { return std::floor(x + 0.5); });
  unary("sin", [](double x) { return std::sin(x); });
  unary("sqrt", [](double x) { return std::sqrt(x); });
  unary("tan", [](double x) { return std::tan(x); });
  rt.Method(math, "atan2", [](Activation& act, Object*, Args args) -> Value {
    if (args.size() < 2) return Value(std::numeric_limits<double>::quiet_NaN());
    return Value(std::atan2(act.ToNumber(args[0]), act.ToNumber(args[1])));
  });
  rt.Method(math, "pow", [](Activation& act, Object*, Args args) -> Value {
    if (args.size() < 2) return Value(std::numeric_limits<double>::quiet_NaN());
    double b = act.ToNumber(args[0]), e = act.ToNumber(args[1]);
    if (std::isnan(e)) return Value(std::numeric_limits<double>::quiet_NaN());
    return Value(std::pow(b, e));
  });
  rt.Method(math, "max", [](Activation& act, Object*, Args args) -> Value {
    if (args.empty()) return Value(-std::numeric_limits<double>::infinity());
    if (args.size() < 2) return Value(std::numeric_limits<double>::quiet_NaN());
    double r = -std::numeric_limits<double>::infinity();
    for (const auto& a : args) {
      double v = act.ToNumber(a);
      if (std::isnan(v)) return Value(std::numeric_limits<double>::quiet_NaN());
      r = std::max(r, v);
    }
    return Value(r);
  });
  rt.Method(math, "min", [](Activation& act, Object*, Args args) -> Value {
    if (args.empty()) return Value(std::numeric_limits<double>::infinity());
    if (args.size() < 2) return Value(std::numeric_limits<double>::quiet_NaN());
    double r = std::numeric_limits<double>::infinity();
    for (const auto& a : args) {
      double v = act.ToNumber(a);
      if (std::isnan(v)) return Value(std::numeric_limits<double>::quiet_NaN());
      r = std::min(r, v);
    }
    return Value(r);
  });
  rt.Method(math, "random", [](Activation& act, Object*, Args) -> Value {
    return Value(std::uniform_real_distribution<double>(0.0, 1.0)(act.rt().random));
  });
}

}  // namespace quorvane::movie::avm1::builtins
