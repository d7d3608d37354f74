// flash.geom.Rectangle: x, y, width and height as plain properties; the edges
// and corners (left, right, top, bottom, size, topLeft, bottomRight) as
// accessors; the tests and set operations.

#include <algorithm>
#include <cmath>

#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// Sets up the Rectangle class in the runtime. The only state is the four plain properties x, y,
// width and height. Accessors and methods take a numeric snapshot of them with BoxOf, work on that
// Box, and write back through Store or single Set calls. New rectangles and points are built
// through the constructors saved on the runtime, so InstallRectangle, and InstallPoint for the
// point accessors, must run before those are used. Containment tests go through AllHold so their
// false or undefined results match script comparisons.
struct Box {
  // A copy of the numbers. Changing a Box alters nothing until it is passed to Store.
  double x = 0, y = 0, width = 0, height = 0;
  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
  // NaN sides count as empty too.
  bool Empty() const { return !(width > 0 && height > 0); }
};

// A missing object gives NaN, so everything derived from it becomes NaN as well.
double Num(Activation& act, Object* o, const char* name) {
  return o ? act.ToNumber(act.Get(o, name)) : std::nan("");
}

// For a null object every side is NaN, and Empty counts that box as empty.
Box BoxOf(Activation& act, Object* o) {
  return {Num(act, o, "x"), Num(act, o, "y"), Num(act, o, "width"), Num(act, o, "height")};
}

// Writes all four properties, each as a number.
void Store(Activation& act, Object* o, const Box& b) {
  act.Set(o, "x", Value(b.x));
  act.Set(o, "y", Value(b.y));
  act.Set(o, "width", Value(b.width));
  act.Set(o, "height", Value(b.height));
}

// AtLeast tests a >= b, AtMost tests a <= b, and Below tests a < b.
enum class Order { AtLeast, AtMost, Below };

struct Comparison {
  double a, b;
  Order order;
};

// a && b && ... of script comparisons: true when all hold, else the first
// that does not (false, or undefined when a side is NaN).
Value AllHold(std::initializer_list<Comparison> tests) {
  // Checks stop at the first test that does not hold. A NaN in an early test yields undefined even
  // if a later test would have been false.
  for (const Comparison& t : tests) {
    if (std::isnan(t.a) || std::isnan(t.b)) return Value();
    bool holds = t.order == Order::AtLeast ? t.a >= t.b : t.order == Order::AtMost ? t.a <= t.b : t.a < t.b;
    if (!holds) return Value(false);
  }
  return Value(true);
}

// The smaller number, NaN when either is.
double Least(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b); }

Value MakeRect(Activation& act, const Box& b) { return Value(NewRectangle(act, b.x, b.y, b.width, b.height)); }

// A property setter that only runs on an object.
using Setter = void (*)(Activation&, Object*, const Value&);
// Turns a one-argument setter into a native function. It is skipped when there is no object and
// always returns undefined.
NativeFunction SetterOf(Setter f) {
  return [f](Activation& act, Object* self, Args args) -> Value {
    if (self) f(act, self, Arg(args, 0));
    return Value();
  };
}

}  // namespace

Object* NewRectangle(Activation& act, double x, double y, double width, double height) {
  Value args[4] = {Value(x), Value(y), Value(width), Value(height)};
  return act.Construct(Value(static_cast<Object*>(act.rt().rectangleCtor)), args).AsObject();
}

void InstallRectangle(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  FunctionObject* ctor = rt.NewNative(
      "Rectangle",
      [](Activation& act, Object* self, Args args) -> Value {
        if (!self) return Value();
        // No arguments make the empty rectangle at the origin.
        const char* names[4] = {"x", "y", "width", "height"};
        // When arguments are given, each of the four comes from Arg as it is, so new Rectangle(1,
        // 2) does not default width and height to 0.
        for (size_t i = 0; i < 4; ++i) act.Set(self, names[i], args.empty() ? Value(0.0) : Arg(args, i));
        return Value();
      },
      proto);
  // NewRectangle, clone and equals find the constructor here.
  rt.rectangleCtor = ctor;
  GeomPackage(rt)->DefineValue("Rectangle", Value(static_cast<Object*>(ctor)), kDontEnum);

  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    return Value("(x=" + act.ToString(act.Get(self, "x")) + ", y=" + act.ToString(act.Get(self, "y")) +
                 ", w=" + act.ToString(act.Get(self, "width")) + ", h=" + act.ToString(act.Get(self, "height")) +
                 ")");
  });

  // Moving an edge keeps the opposite one where it is.
  rt.Accessor(
      proto, "left", [](Activation& act, Object* self, Args) -> Value { return self ? act.Get(self, "x") : Value(); },
      SetterOf([](Activation& act, Object* self, const Value& v) {
        // The new edge is kept as given; the width is worked out in numbers.
        act.Set(self, "width", Value(Num(act, self, "width") + Num(act, self, "x") - act.ToNumber(v)));
        // Example: with x = 10 and width = 20, setting left = 4 makes width 26 and x 4, so right
        // stays at 30.
        act.Set(self, "x", v);
      }));
  rt.Accessor(
      proto, "top", [](Activation& act, Object* self, Args) -> Value { return self ? act.Get(self, "y") : Value(); },
      SetterOf([](Activation& act, Object* self, const Value& v) {
        // Same as left, on the vertical axis: bottom stays where it was.
        act.Set(self, "height", Value(Num(act, self, "height") + Num(act, self, "y") - act.ToNumber(v)));
        act.Set(self, "y", v);
      }));
  rt.Accessor(
      proto, "right",
      [](Activation& act, Object* self, Args) -> Value { return self ? Value(BoxOf(act, self).Right()) : Value(); },
      SetterOf([](Activation& act, Object* self, const Value& v) {
        // Only width changes and x stays put: x = 10 with right = 25 gives width 15.
        act.Set(self, "width", Value(act.ToNumber(v) - Num(act, self, "x")));
      }));
  rt.Accessor(
      proto, "bottom",
      [](Activation& act, Object* self, Args) -> Value { return self ? Value(BoxOf(act, self).Bottom()) : Value(); },
      SetterOf([](Activation& act, Object* self, const Value& v) {
        // Only height changes; y is kept.
        act.Set(self, "height", Value(act.ToNumber(v) - Num(act, self, "y")));
      }));
  rt.Accessor(
      proto, "size",
      [](Activation& act, Object* self, Args) -> Value {
        // A new point each time, holding the raw width and height, so changing it does not resize
        // the rectangle.
        return self ? Value(NewPoint(act, act.Get(self, "width"), act.Get(self, "height"))) : Value();
      },
      SetterOf([](Activation& act, Object* self, const Value& v) {
        // The point's coordinates as they are (undefined from a non-object).
        Object* p = v.AsObject();
        act.Set(self, "width", p ? act.Get(p, "x") : Value());
        act.Set(self, "height", p ? act.Get(p, "y") : Value());
      }));
  rt.Accessor(
      proto, "topLeft",
      [](Activation& act, Object* self, Args) -> Value {
        return self ? Value(NewPoint(act, act.Get(self, "x"), act.Get(self, "y"))) : Value();
      },
      SetterOf([](Activation& act, Object* self, const Value& v) {
        Object* p = v.AsObject();
        // The box is read before any write, so the bottom-right corner stays fixed. For (0, 0, 10,
        // 10), setting topLeft = (2, 3) gives width 8 and height 7.
        Box b = BoxOf(act, self);
        Value x = p ? act.Get(p, "x") : Value(), y = p ? act.Get(p, "y") : Value();
        act.Set(self, "width", Value(b.width + b.x - act.ToNumber(x)));
        act.Set(self, "height", Value(b.height + b.y - act.ToNumber(y)));
        act.Set(self, "x", x);
        act.Set(self, "y", y);
      }));
  rt.Accessor(
      proto, "bottomRight",
      [](Activation& act, Object* self, Args) -> Value {
        if (!self) return Value();
        Box b = BoxOf(act, self);
        return Value(NewPoint(act, Value(b.Right()), Value(b.Bottom())));
      },
      SetterOf([](Activation& act, Object* self, const Value& v) {
        Object* p = v.AsObject();
        Box b = BoxOf(act, self);
        // The top-left corner stays put. A non-object value makes width and height NaN through
        // Num.
        act.Set(self, "width", Value(Num(act, p, "x") - b.x));
        act.Set(self, "height", Value(Num(act, p, "y") - b.y));
      }));

  rt.Method(proto, "clone", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    Value args[4] = {act.Get(self, "x"), act.Get(self, "y"), act.Get(self, "width"), act.Get(self, "height")};
    // Passes the raw values, not numbers, and returns whatever the constructor returns.
    return act.Construct(Value(static_cast<Object*>(act.rt().rectangleCtor)), args);
  });
  rt.Method(proto, "isEmpty", [](Activation& act, Object* self, Args) -> Value {
    // True for zero, negative or NaN width or height.
    return self ? Value(BoxOf(act, self).Empty()) : Value();
  });
  rt.Method(proto, "setEmpty", [](Activation& act, Object* self, Args) -> Value {
    // A default Box sets all four properties to 0.
    if (self) Store(act, self, {});
    return Value();
  });
  // The tests compare as scripts do: a comparison with NaN is undefined, and
  // the first comparison that fails (false or undefined) is the answer.
  auto contains = [](const Box& b, double x, double y) {
    // The left and top edges are inside and the right and bottom edges are outside. For (0, 0, 10,
    // 10), contains(10, 5) is false and contains(0, 0) is true.
    return AllHold({{x, b.x, Order::AtLeast}, {x, b.Right(), Order::Below}, {y, b.y, Order::AtLeast},
                    {y, b.Bottom(), Order::Below}});
  };
  rt.Method(proto, "contains", [contains](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    return contains(BoxOf(act, self), act.ToNumber(Arg(args, 0)), act.ToNumber(Arg(args, 1)));
  });
  rt.Method(proto, "containsPoint", [contains](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Object* p = Arg(args, 0).AsObject();
    // A missing point gives NaN coordinates, so the answer is undefined.
    return contains(BoxOf(act, self), Num(act, p, "x"), Num(act, p, "y"));
  });
  rt.Method(proto, "containsRectangle", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Box b = BoxOf(act, self), r = BoxOf(act, Arg(args, 0).AsObject());
    // Every edge counts as inside, so a rectangle contains itself. The argument's emptiness is not
    // checked.
    return AllHold({{r.x, b.x, Order::AtLeast}, {r.y, b.y, Order::AtLeast}, {r.Right(), b.Right(), Order::AtMost},
                    {r.Bottom(), b.Bottom(), Order::AtMost}});
  });
  auto overlaps = [](const Box& a, const Box& b) {
    // An empty rectangle never intersects anything. The comparisons are strict, so (0, 0, 10, 10)
    // and (10, 0, 5, 5) only touch and do not intersect. A NaN edge makes a comparison false, so
    // the answer is false, never undefined.
    return !a.Empty() && !b.Empty() && b.x < a.Right() && a.x < b.Right() && b.y < a.Bottom() && a.y < b.Bottom();
  };
  rt.Method(proto, "intersects", [overlaps](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    return Value(overlaps(BoxOf(act, self), BoxOf(act, Arg(args, 0).AsObject())));
  });
  rt.Method(proto, "intersection", [overlaps](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Box a = BoxOf(act, self), b = BoxOf(act, Arg(args, 0).AsObject());
    // Rectangles that do not meet have the empty rectangle in common.
    if (!overlaps(a, b)) return MakeRect(act, {});
    double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    // For (0, 0, 10, 10) and (5, 5, 10, 10): x = 5 and y = 5, width = min(10, 15) - 5 = 5, height
    // = 5.
    return MakeRect(act, {x, y, std::min(a.Right(), b.Right()) - x, std::min(a.Bottom(), b.Bottom()) - y});
  });
  rt.Method(proto, "union", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Box a = BoxOf(act, self), b = BoxOf(act, Arg(args, 0).AsObject());
    // A rectangle with no area adds nothing; NaN sizes are not known to be
    // empty, and spread NaN through the result.
    auto flat = [](const Box& r) { return r.width <= 0 || r.height <= 0; };
    if (flat(a)) return MakeRect(act, b);
    if (flat(b)) return MakeRect(act, a);
    double x = Least(a.x, b.x), y = Least(a.y, b.y);
    // The larger edge is taken as a negated Least so that a NaN edge gives NaN; std::max would
    // return either value depending on argument order. (0, 0, 10, 10) with (5, 5, 10, 10) gives
    // (0, 0, 15, 15).
    return MakeRect(act, {x, y, -Least(-a.Right(), -b.Right()) - x, -Least(-a.Bottom(), -b.Bottom()) - y});
  });
  auto inflate = [](Activation& act, Object* self, double dx, double dy) {
    Box b = BoxOf(act, self);
    // Each side moves out by dx or dy, so the size grows by twice that: (0, 0, 10, 10) with
    // inflate(1, 2) gives (-1, -2, 12, 14). Negative amounts shrink the rectangle.
    Store(act, self, {b.x - dx, b.y - dy, b.width + 2 * dx, b.height + 2 * dy});
  };
  rt.Method(proto, "inflate", [inflate](Activation& act, Object* self, Args args) -> Value {
    if (self) inflate(act, self, act.ToNumber(Arg(args, 0)), act.ToNumber(Arg(args, 1)));
    return Value();
  });
  rt.Method(proto, "inflatePoint", [inflate](Activation& act, Object* self, Args args) -> Value {
    Object* p = Arg(args, 0).AsObject();
    // A missing point makes all four properties NaN.
    if (self) inflate(act, self, Num(act, p, "x"), Num(act, p, "y"));
    return Value();
  });
  auto offset = [](Activation& act, Object* self, double dx, double dy) {
    // Only the position moves; width and height are untouched.
    act.Set(self, "x", Value(Num(act, self, "x") + dx));
    act.Set(self, "y", Value(Num(act, self, "y") + dy));
  };
  rt.Method(proto, "offset", [offset](Activation& act, Object* self, Args args) -> Value {
    if (self) offset(act, self, act.ToNumber(Arg(args, 0)), act.ToNumber(Arg(args, 1)));
    return Value();
  });
  rt.Method(proto, "offsetPoint", [offset](Activation& act, Object* self, Args args) -> Value {
    Object* p = Arg(args, 0).AsObject();
    // A missing point makes x and y NaN.
    if (self) offset(act, self, Num(act, p, "x"), Num(act, p, "y"));
    return Value();
  });
  rt.Method(proto, "equals", [](Activation& act, Object* self, Args args) -> Value {
    Object* other = Arg(args, 0).AsObject();
    // Only a Rectangle instance can be equal. The four properties are compared loosely in order,
    // and the first mismatch returns false.
    if (!self || !other || !act.InstanceOf(other, act.rt().rectangleCtor)) return Value(false);
    for (const char* name : {"x", "y", "width", "height"})
      if (!act.AbstractEquals(act.Get(self, name), act.Get(other, name))) return Value(false);
    return Value(true);
  });
}

}  // namespace quorvane::movie::avm1::builtins
