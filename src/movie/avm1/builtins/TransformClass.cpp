// flash.geom.Transform: a display object's matrix and colour transform, its
// own and concatenated up to the stage, and its bounds in stage pixels. The
// objects it hands out are copies: a change shows on the display object only
// when assigned back (transform.matrix = m).

#include <algorithm>
#include <cmath>

#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

using display::DisplayObject;
using display::Matrix2D;

namespace {

class TransformData : public NativeData {
 public:
  explicit TransformData(DisplayObject* t) : target(t) {}
  void Trace(std::vector<GcCell*>& work) const override { Mark(work, target); }
  DisplayObject* target;
};

DisplayObject* Target(Object* o) {
  auto* data = o ? dynamic_cast<TransformData*>(o->nativeData.get()) : nullptr;
  return data ? data->target : nullptr;
}

// outer applied after inner, worked out as the display list keeps them:
// 8.8 fixed-point multipliers and 16-bit offsets, products shifted down
// (rounding toward minus infinity) and every result wrapped to 16 bits.
swf::ColorTransform ThenInDisplayForm(const swf::ColorTransform& outer, const swf::ColorTransform& inner) {
  auto fixed = [](double mul) { return static_cast<int64_t>(std::lround(mul * 256.0)); };
  auto channel = [&](double outerMul, int32_t outerAdd, double& mul, int32_t& add) {
    int64_t m = fixed(outerMul);
    add = static_cast<int16_t>(((m * add) >> 8) + outerAdd);
    mul = static_cast<int16_t>((m * fixed(mul)) >> 8) / 256.0;
  };
  swf::ColorTransform r = inner;
  channel(outer.rMul, outer.rAdd, r.rMul, r.rAdd);
  channel(outer.gMul, outer.gAdd, r.gMul, r.gAdd);
  channel(outer.bMul, outer.bAdd, r.bMul, r.bAdd);
  channel(outer.aMul, outer.aAdd, r.aMul, r.aAdd);
  return r;
}

ColorTransformValues ConcatenatedColor(const DisplayObject* d) {
  swf::ColorTransform c = d->FullColorTransform();
  for (const DisplayObject* p = d->parent; p; p = p->parent) c = ThenInDisplayForm(p->FullColorTransform(), c);
  return ColorTransformValues::From(c);
}

// A getter of a bound target's value.
template <typename F>
NativeFunction Getter(F f) {
  return [f](Activation& act, Object* self, Args) -> Value {
    DisplayObject* d = Target(self);
    return d ? f(act, d) : Value();
  };
}

}  // namespace

display::DisplayObject* TransformTarget(Object* o) { return Target(o); }

Object* NewTransform(Activation& act, DisplayObject* target) {
  Value args[1] = {Value(static_cast<Object*>(target))};
  return act.Construct(Value(static_cast<Object*>(act.rt().transformCtor)), args).AsObject();
}

void InstallTransform(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  FunctionObject* ctor = rt.NewNative(
      "Transform",
      [](Activation&, Object* self, Args args) -> Value {
        auto* target = dynamic_cast<DisplayObject*>(Arg(args, 0).AsObject());
        if (self && target) self->nativeData = std::make_unique<TransformData>(target);
        return Value();
      },
      proto);
  // new Transform(x) makes nothing unless x is a display object.
  ctor->nativeConstruct = [](Activation& act, Object*, Args args) -> Value {
    auto* target = dynamic_cast<DisplayObject*>(Arg(args, 0).AsObject());
    if (!target) return Value();
    Object* proto = act.Get(act.rt().transformCtor, "prototype").AsObject();
    Object* made = act.rt().Make<Object>(proto ? proto : act.rt().objectProto);
    made->nativeData = std::make_unique<TransformData>(target);
    return Value(made);
  };
  AnswerThisThroughSuper(ctor);
  rt.transformCtor = ctor;
  GeomPackage(rt)->DefineValue("Transform", Value(static_cast<Object*>(ctor)), kDontEnum);

  rt.Accessor(
      proto, "matrix",
      Getter([](Activation& act, DisplayObject* d) { return Value(NewMatrix(act, d->LocalMatrix())); }),
      [](Activation& act, Object* self, Args args) -> Value {
        DisplayObject* d = Target(self);
        Object* m = Arg(args, 0).AsObject();
        if (!d || !m) return Value();
        Matrix2D matrix = MatrixOf(act, m);
        // Positions are kept in whole twips.
        matrix.tx = std::round(matrix.tx * 20.0) / 20.0;
        matrix.ty = std::round(matrix.ty * 20.0) / 20.0;
        for (double v : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty})
          if (!std::isfinite(v)) return Value();
        d->SetLocalMatrix(matrix);
        return Value();
      });
  rt.Accessor(
      proto, "concatenatedMatrix",
      Getter([](Activation& act, DisplayObject* d) { return Value(NewMatrix(act, d->ConcatenatedMatrix())); }),
      nullptr);
  rt.Accessor(
      proto, "colorTransform",
      Getter([](Activation& act, DisplayObject* d) {
        return Value(NewColorTransform(act, ColorTransformValues::From(d->FullColorTransform())));
      }),
      [](Activation&, Object* self, Args args) -> Value {
        DisplayObject* d = Target(self);
        const ColorTransformValues* c = ColorTransformOf(Arg(args, 0).AsObject());
        if (d && c) d->SetFullColorTransform(c->ToDisplay());
        return Value();
      });
  rt.Accessor(
      proto, "concatenatedColorTransform",
      Getter([](Activation& act, DisplayObject* d) { return Value(NewColorTransform(act, ConcatenatedColor(d))); }),
      nullptr);
  // The stage pixels the object covers; nothing drawn covers none at the origin.
  rt.Accessor(
      proto, "pixelBounds",
      Getter([](Activation& act, DisplayObject* d) {
        display::Bounds local = d->LocalBounds();
        if (!local.valid) return Value(NewRectangle(act, 0, 0, 0, 0));
        Matrix2D m = d->ConcatenatedMatrix();
        double xs[4] = {local.xMin, local.xMax, local.xMin, local.xMax};
        double ys[4] = {local.yMin, local.yMin, local.yMax, local.yMax};
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (int k = 0; k < 4; ++k) {
          double px = m.a * xs[k] + m.c * ys[k] + m.tx, py = m.b * xs[k] + m.d * ys[k] + m.ty;
          x0 = k ? std::min(x0, px) : px;
          x1 = k ? std::max(x1, px) : px;
          y0 = k ? std::min(y0, py) : py;
          y1 = k ? std::max(y1, py) : py;
        }
        x0 = std::floor(x0);
        y0 = std::floor(y0);
        return Value(NewRectangle(act, x0, y0, std::ceil(x1) - x0, std::ceil(y1) - y0));
      }),
      nullptr);
}

}  // namespace quorvane::movie::avm1::builtins
