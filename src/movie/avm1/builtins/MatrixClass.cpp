// flash.geom.Matrix: the six numbers a, b, c, d, tx and ty as plain properties
// (x' = a x + c y + tx, y' = b x + d y + ty) and the operations on them.

#include <cmath>

#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

using display::Matrix2D;

namespace {

// This order is shared by the constructor arguments, Store, toString and clone.
const char* const kNames[6] = {"a", "b", "c", "d", "tx", "ty"};

void Store(Activation& act, Object* o, const Matrix2D& m) {
  // The properties are always written back as numbers, whatever type they held before.
  const double values[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
  for (int i = 0; i < 6; ++i) act.Set(o, kNames[i], Value(values[i]));
}

double Num(Activation& act, Object* o, const char* name) {
  // A null object reads as NaN for every property, so a non-object matrix or point argument yields
  // all-NaN values.
  return o ? act.ToNumber(act.Get(o, name)) : std::nan("");
}

// Replaces self's matrix with f(its matrix).
template <typename F>
NativeFunction Update(F f) {
  // Reads self's current matrix from its properties, applies f and writes all six results back.
  // The method itself returns undefined and does nothing when self is null.
  return [f](Activation& act, Object* self, Args args) -> Value {
    if (self) Store(act, self, f(act, MatrixOf(act, self), args));
    return Value();
  };
}

// box: scales, then a turn, then a move.
Matrix2D Box(double sx, double sy, double angle, double tx, double ty) {
  double cos = std::cos(angle), sin = std::sin(angle);
  // With angle 0 this is {sx, 0, 0, sy, tx, ty}, a plain scale plus a move.
  return {cos * sx, sin * sy, -sin * sx, cos * sy, tx, ty};
}

double OptionalNumber(Activation& act, Args args, size_t i) {
  // A missing or undefined argument counts as 0 here, unlike ToNumber(Arg(...)) used elsewhere.
  return i < args.size() && !args[i].IsUndefined() ? act.ToNumber(args[i]) : 0.0;
}

}  // namespace

Matrix2D MatrixOf(Activation& act, Object* o) {
  return {Num(act, o, "a"), Num(act, o, "b"), Num(act, o, "c"), Num(act, o, "d"), Num(act, o, "tx"),
          Num(act, o, "ty")};
}

Object* NewMatrix(Activation& act, const Matrix2D& m) {
  Value args[6] = {Value(m.a), Value(m.b), Value(m.c), Value(m.d), Value(m.tx), Value(m.ty)};
  // Building through the script-visible constructor needs matrixCtor, which InstallMatrix sets.
  return act.Construct(Value(static_cast<Object*>(act.rt().matrixCtor)), args).AsObject();
}

void InstallMatrix(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  FunctionObject* ctor = rt.NewNative(
      "Matrix",
      [](Activation& act, Object* self, Args args) -> Value {
        if (!self) return Value();
        // No arguments make the identity; given ones are taken as they are.
        if (args.empty()) {
          // A default Matrix2D is stored here.
          Store(act, self, {});
        } else {
          // Given values are stored unconverted, so new Matrix("2") keeps the string "2" in a.
          for (size_t i = 0; i < 6; ++i) act.Set(self, kNames[i], Arg(args, i));
        }
        return Value();
      },
      proto);
  rt.matrixCtor = ctor;
  GeomPackage(rt)->DefineValue("Matrix", Value(static_cast<Object*>(ctor)), kDontEnum);

  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    std::string s = "(";
    for (int i = 0; i < 6; ++i) {
      if (i) s += ", ";
      // With the identity this gives "(a=1, b=0, c=0, d=1, tx=0, ty=0)".
      s += std::string(kNames[i]) + "=" + act.ToString(act.Get(self, kNames[i]));
    }
    return Value(s + ")");
  });
  rt.Method(proto, "clone", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    Value args[6];
    // clone copies the raw property values, including non-numbers, into a new Matrix.
    for (int i = 0; i < 6; ++i) args[i] = act.Get(self, kNames[i]);
    return act.Construct(Value(static_cast<Object*>(act.rt().matrixCtor)), args);
  });
  rt.Method(proto, "identity", Update([](Activation&, const Matrix2D&, Args) { return Matrix2D{}; }));
  // concat(m): this matrix followed by m.
  rt.Method(proto, "concat", Update([](Activation& act, const Matrix2D& m, Args args) {
              return MatrixOf(act, Arg(args, 0).AsObject()).Then(m);
            }));
  rt.Method(proto, "invert", Update([](Activation&, const Matrix2D& m, Args) {
              // For m = {2, 0, 0, 1, 10, 0}, det is 2, r is {0.5, 0, 0, 1} and tx becomes -(0.5 *
              // 10) = -5.
              double det = m.a * m.d - m.b * m.c;
              // A matrix that flattens the plane has no inverse: it becomes the identity.
              if (det == 0) return Matrix2D{};
              Matrix2D r{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
              r.tx = -(r.a * m.tx + r.c * m.ty);
              r.ty = -(r.b * m.tx + r.d * m.ty);
              return r;
            }));
  rt.Method(proto, "translate", Update([](Activation& act, Matrix2D m, Args args) {
              // The offsets are added to tx and ty directly, untouched by a, b, c and d.
              m.tx += act.ToNumber(Arg(args, 0));
              m.ty += act.ToNumber(Arg(args, 1));
              return m;
            }));
  rt.Method(proto, "scale", Update([](Activation& act, const Matrix2D& m, Args args) {
              double sx = act.ToNumber(Arg(args, 0)), sy = act.ToNumber(Arg(args, 1));
              // scale and rotate combine in the same operand order as concat: the new matrix calls
              // Then and the current one is its argument.
              return Matrix2D{sx, 0, 0, sy, 0, 0}.Then(m);
            }));
  rt.Method(proto, "rotate", Update([](Activation& act, const Matrix2D& m, Args args) {
              double angle = act.ToNumber(Arg(args, 0));
              // angle is in radians.
              double cos = std::cos(angle), sin = std::sin(angle);
              return Matrix2D{cos, sin, -sin, cos, 0, 0}.Then(m);
            }));
  rt.Method(proto, "createBox", Update([](Activation& act, const Matrix2D&, Args args) {
              // A missing rotation is no number (the box comes out NaN); a missing
              // translation is none.
              return Box(act.ToNumber(Arg(args, 0)), act.ToNumber(Arg(args, 1)), act.ToNumber(Arg(args, 2)),
                         OptionalNumber(act, args, 3), OptionalNumber(act, args, 4));
            }));
  // The box a gradient square (1638.4 pixels a side, centred) is drawn into.
  rt.Method(proto, "createGradientBox", Update([](Activation& act, const Matrix2D&, Args args) {
              double width = act.ToNumber(Arg(args, 0)), height = act.ToNumber(Arg(args, 1));
              // Here the rotation defaults to 0, unlike in createBox. For example,
              // createGradientBox(200, 100) gives a ≈ 0.122, d ≈ 0.061, tx = 100 and ty = 50.
              return Box(width / 1638.4, height / 1638.4, OptionalNumber(act, args, 2),
                         OptionalNumber(act, args, 3) + width / 2, OptionalNumber(act, args, 4) + height / 2);
            }));
  rt.Method(proto, "transformPoint", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Matrix2D m = MatrixOf(act, self);
    Object* p = Arg(args, 0).AsObject();
    double x = Num(act, p, "x"), y = Num(act, p, "y");
    // The result is a new Point.
    return Value(NewPoint(act, Value(m.a * x + m.c * y + m.tx), Value(m.b * x + m.d * y + m.ty)));
  });
  rt.Method(proto, "deltaTransformPoint", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Matrix2D m = MatrixOf(act, self);
    Object* p = Arg(args, 0).AsObject();
    double x = Num(act, p, "x"), y = Num(act, p, "y");
    // tx and ty are left out, so only the scale, turn and skew act on the point.
    return Value(NewPoint(act, Value(m.a * x + m.c * y), Value(m.b * x + m.d * y)));
  });
}

}  // namespace quorvane::movie::avm1::builtins
