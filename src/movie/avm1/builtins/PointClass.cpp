// flash.geom.Point: x and y as plain properties, the vector helpers and the
// static distance, interpolate and polar.

#include <cmath>

#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// Sets up the Point class in the runtime: the constructor stores x and y as ordinary properties,
// and the prototype methods read them back either as raw values or as numbers through Num. Num
// gives NaN when the object is missing. Any method that yields a point builds it with NewPoint,
// which constructs through the rt.pointCtor saved by InstallPoint, so InstallPoint must run before
// any point is made. The static distance, interpolate and polar sit on the constructor and take
// their points as arguments.
double Num(Activation& act, Object* o, const char* name) {
  return o ? act.ToNumber(act.Get(o, name)) : std::nan("");
}

}  // namespace

// Calls the saved constructor the way a script's new Point(x, y) would, so the result gets the
// Point prototype and the coordinates are stored unconverted.
Object* NewPoint(Activation& act, const Value& x, const Value& y) {
  Value args[2] = {x, y};
  return act.Construct(Value(static_cast<Object*>(act.rt().pointCtor)), args).AsObject();
}

void InstallPoint(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  FunctionObject* ctor = rt.NewNative(
      "Point",
      [](Activation& act, Object* self, Args args) -> Value {
        if (!self) return Value();
        // No arguments make the origin; given ones are taken as they are.
        act.Set(self, "x", args.empty() ? Value(0.0) : args[0]);
        // The 0.0 default only applies when no arguments are given, so with x alone y comes from
        // Arg rather than 0.
        act.Set(self, "y", args.empty() ? Value(0.0) : Arg(args, 1));
        return Value();
      },
      proto);
  // NewPoint and the InstanceOf test in equals both look the constructor up here.
  rt.pointCtor = ctor;
  GeomPackage(rt)->DefineValue("Point", Value(static_cast<Object*>(ctor)), kDontEnum);

  // A getter with no setter, computed each time from the current coordinates: (3, 4) gives 5.
  rt.Accessor(
      proto, "length",
      [](Activation& act, Object* self, Args) -> Value { return Value(std::hypot(Num(act, self, "x"), Num(act, self, "y"))); },
      nullptr);
  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    return Value("(x=" + act.ToString(act.Get(self, "x")) + ", y=" + act.ToString(act.Get(self, "y")) + ")");
  });
  rt.Method(proto, "clone", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    return Value(NewPoint(act, act.Get(self, "x"), act.Get(self, "y")));
  });
  rt.Method(proto, "add", [](Activation& act, Object* self, Args args) -> Value {
    Object* other = Arg(args, 0).AsObject();
    if (!self) return Value();
    // The raw values are combined with the runtime's AddValues rather than as numbers, unlike
    // subtract. A missing other supplies undefined as the right operand.
    return Value(NewPoint(act, act.AddValues(act.Get(self, "x"), other ? act.Get(other, "x") : Value()),
                          act.AddValues(act.Get(self, "y"), other ? act.Get(other, "y") : Value())));
  });
  rt.Method(proto, "subtract", [](Activation& act, Object* self, Args args) -> Value {
    Object* other = Arg(args, 0).AsObject();
    if (!self) return Value();
    // Both sides go through Num, so a missing other makes both results NaN.
    return Value(NewPoint(act, Value(Num(act, self, "x") - Num(act, other, "x")),
                          Value(Num(act, self, "y") - Num(act, other, "y"))));
  });
  rt.Method(proto, "equals", [](Activation& act, Object* self, Args args) -> Value {
    Object* other = Arg(args, 0).AsObject();
    // Only a Point instance can be equal, even if a plain object has the same x and y. The
    // coordinates are compared loosely with AbstractEquals.
    if (!self || !other || !act.InstanceOf(other, act.rt().pointCtor)) return Value(false);
    return Value(act.AbstractEquals(act.Get(self, "x"), act.Get(other, "x")) &&
                 act.AbstractEquals(act.Get(self, "y"), act.Get(other, "y")));
  });
  rt.Method(proto, "normalize", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    double x = Num(act, self, "x"), y = Num(act, self, "y");
    double length = std::hypot(x, y);
    // A zero-length vector is left unchanged. Otherwise both coordinates are scaled to the
    // requested length: (3, 4) with normalize(10) gives k = 2, so the point becomes (6, 8).
    if (length > 0) {
      double k = act.ToNumber(Arg(args, 0)) / length;
      act.Set(self, "x", Value(x * k));
      act.Set(self, "y", Value(y * k));
    }
    return Value();
  });
  rt.Method(proto, "offset", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    // Changes the point in place and returns undefined.
    act.Set(self, "x", Value(Num(act, self, "x") + act.ToNumber(Arg(args, 0))));
    act.Set(self, "y", Value(Num(act, self, "y") + act.ToNumber(Arg(args, 1))));
    return Value();
  });

  rt.Method(ctor, "distance", [](Activation& act, Object*, Args args) -> Value {
    // The length of a.subtract(b), through the first point's own methods: a
    // plain {x, y} object has none (undefined), a missing b gives NaN.
    Object* a = Arg(args, 0).AsObject();
    // With no first object there is no subtract to call, so the result is undefined.
    if (!a) return Value();
    Value b = Arg(args, 1);
    Object* difference = act.CallMethod(a, "subtract", std::span<const Value>(&b, 1)).AsObject();
    return difference ? act.Get(difference, "length") : Value();
  });
  rt.Method(ctor, "interpolate", [](Activation& act, Object*, Args args) -> Value {
    // The point f of the way from b to a: 1 gives a, 0 gives b.
    Object* a = Arg(args, 0).AsObject();
    Object* b = Arg(args, 1).AsObject();
    double f = act.ToNumber(Arg(args, 2));
    double bx = Num(act, b, "x"), by = Num(act, b, "y");
    // Worked from b toward a: a = (10, 0), b = (0, 0), f = 0.25 gives (2.5, 0). A missing point
    // makes its coordinates NaN.
    return Value(NewPoint(act, Value(bx + f * (Num(act, a, "x") - bx)), Value(by + f * (Num(act, a, "y") - by))));
  });
  rt.Method(ctor, "polar", [](Activation& act, Object*, Args args) -> Value {
    double length = act.ToNumber(Arg(args, 0)), angle = act.ToNumber(Arg(args, 1));
    // The angle is in radians, as std::cos and std::sin take it: polar(2, 0) gives (2, 0).
    return Value(NewPoint(act, Value(length * std::cos(angle)), Value(length * std::sin(angle))));
  });
}

}  // namespace quorvane::movie::avm1::builtins
