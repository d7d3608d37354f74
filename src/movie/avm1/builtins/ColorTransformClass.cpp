// flash.geom.ColorTransform: four multipliers and four offsets (native state
// behind accessors), rgb (the offsets as one colour) and concat.

#include <cmath>

#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// Native state of a ColorTransform object. Values finds it by dynamic_cast and answers nullptr for
// a null object or for an object whose native data is of another kind, such as the prototype
// itself.
class ColorTransformData : public NativeData {
 public:
  ColorTransformValues values;
};

ColorTransformValues* Values(Object* o) {
  auto* data = o ? dynamic_cast<ColorTransformData*>(o->nativeData.get()) : nullptr;
  return data ? &data->values : nullptr;
}

using Field = double ColorTransformValues::*;
struct NamedField {
  const char* name;
  Field field;
};
// Constructor arguments, NewColorTransform and toString all use this order. The accessors are
// installed in a different order below.
const NamedField kFields[8] = {
    {"redMultiplier", &ColorTransformValues::redMultiplier},
    {"greenMultiplier", &ColorTransformValues::greenMultiplier},
    {"blueMultiplier", &ColorTransformValues::blueMultiplier},
    {"alphaMultiplier", &ColorTransformValues::alphaMultiplier},
    {"redOffset", &ColorTransformValues::redOffset},
    {"greenOffset", &ColorTransformValues::greenOffset},
    {"blueOffset", &ColorTransformValues::blueOffset},
    {"alphaOffset", &ColorTransformValues::alphaOffset},
};

// A multiplier as the display list keeps it: 8.8 fixed point.
double FixedMultiplier(double v) { return std::isfinite(v) ? static_cast<int16_t>(ToInt32(v * 256.0)) / 256.0 : 0; }
// An offset as the display list keeps it. A non-finite value gives 0. A finite one is truncated to
// an integer and then narrowed to 16 signed bits, so 300.7 becomes 300.
int32_t WholeOffset(double v) { return std::isfinite(v) ? static_cast<int16_t>(ToInt32(v)) : 0; }

}  // namespace

// Reads a display transform back as doubles. The multipliers are copied and the integer offsets
// are widened.
ColorTransformValues ColorTransformValues::From(const swf::ColorTransform& c) {
  return {c.rMul, c.gMul, c.bMul, c.aMul, static_cast<double>(c.rAdd), static_cast<double>(c.gAdd),
          static_cast<double>(c.bAdd), static_cast<double>(c.aAdd)};
}

swf::ColorTransform ColorTransformValues::ToDisplay() const {
  swf::ColorTransform c;
  // Rounds each multiplier to 8.8 fixed point: 0.3 becomes ToInt32(76.8) = 76, and 76/256 =
  // 0.296875.
  c.rMul = FixedMultiplier(redMultiplier);
  c.gMul = FixedMultiplier(greenMultiplier);
  c.bMul = FixedMultiplier(blueMultiplier);
  c.aMul = FixedMultiplier(alphaMultiplier);
  c.rAdd = WholeOffset(redOffset);
  c.gAdd = WholeOffset(greenOffset);
  c.bAdd = WholeOffset(blueOffset);
  c.aAdd = WholeOffset(alphaOffset);
  return c;
}

// Composition: inner is applied to a channel first, then this. So m*(mi*x + oi) + o = (m*mi)*x +
// (m*oi + o). For example, this {m 2, o 10} with inner {m 0.5, o 4} gives {m 1, o 18}.
ColorTransformValues ColorTransformValues::Then(const ColorTransformValues& inner) const {
  ColorTransformValues r;
  r.redMultiplier = redMultiplier * inner.redMultiplier;
  r.greenMultiplier = greenMultiplier * inner.greenMultiplier;
  r.blueMultiplier = blueMultiplier * inner.blueMultiplier;
  r.alphaMultiplier = alphaMultiplier * inner.alphaMultiplier;
  r.redOffset = redMultiplier * inner.redOffset + redOffset;
  r.greenOffset = greenMultiplier * inner.greenOffset + greenOffset;
  r.blueOffset = blueMultiplier * inner.blueOffset + blueOffset;
  r.alphaOffset = alphaMultiplier * inner.alphaOffset + alphaOffset;
  return r;
}

const ColorTransformValues* ColorTransformOf(Object* o) { return Values(o); }

// Builds the object through the script-visible constructor in rt.colorTransformCtor, so
// InstallColorTransform must have run first. The eight values are passed in kFields order.
Object* NewColorTransform(Activation& act, const ColorTransformValues& c) {
  Value args[8];
  for (int i = 0; i < 8; ++i) args[i] = Value(c.*kFields[i].field);
  return act.Construct(Value(static_cast<Object*>(act.rt().colorTransformCtor)), args).AsObject();
}

void InstallColorTransform(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  FunctionObject* ctor = rt.NewNative(
      "ColorTransform",
      [](Activation& act, Object* self, Args args) -> Value {
        // Without an object to set up, nothing is created.
        if (!self) return Value();
        // Missing arguments keep the identity's values.
        auto data = std::make_unique<ColorTransformData>();
        // Arguments are converted in kFields order, and any past the eighth are ignored. The
        // values are stored unrounded; rounding only happens in ToDisplay.
        for (size_t i = 0; i < 8 && i < args.size(); ++i) data->values.*kFields[i].field = act.ToNumber(args[i]);
        self->nativeData = std::move(data);
        return Value();
      },
      proto);
  // A script subclass calling super() reaches this setup.
  AnswerThisThroughSuper(ctor);
  // Kept so that NewColorTransform can construct through it.
  rt.colorTransformCtor = ctor;
  // Defined non-enumerable on the flash.geom package object.
  GeomPackage(rt)->DefineValue("ColorTransform", Value(static_cast<Object*>(ctor)), kDontEnum);

  // Every member is enumerable, in the player's order: alpha before red,
  // green and blue, multipliers before offsets, then rgb, concat, toString.
  for (int i : {3, 0, 1, 2, 7, 4, 5, 6}) {
    const NamedField& f = kFields[i];
    Field field = f.field;
    rt.Accessor(
        proto, f.name,
        [field](Activation&, Object* self, Args) -> Value {
          auto* v = Values(self);
          // Reading from an object without ColorTransform data gives undefined.
          return v ? Value(v->*field) : Value();
        },
        [field](Activation& act, Object* self, Args args) -> Value {
          // Setting on an object without ColorTransform data does nothing.
          if (auto* v = Values(self)) v->*field = act.ToNumber(Arg(args, 0));
          return Value();
        },
        0);
  }
  // rgb: the offsets as 0xRRGGBB; setting it makes a plain colour (the
  // multipliers go to 0).
  rt.Accessor(
      proto, "rgb",
      [](Activation&, Object* self, Args) -> Value {
        auto* v = Values(self);
        if (!v) return Value();
        // Each offset is truncated and masked to its low byte, so -1 gives 0xff and 300 gives 44.
        // Red 255, green 128 and blue 0 read as 0xFF8000 = 16744448.
        uint32_t rgb = (static_cast<uint32_t>(ToInt32(v->redOffset)) & 0xff) << 16 |
                       (static_cast<uint32_t>(ToInt32(v->greenOffset)) & 0xff) << 8 |
                       (static_cast<uint32_t>(ToInt32(v->blueOffset)) & 0xff);
        return Value(static_cast<double>(rgb));
      },
      [](Activation& act, Object* self, Args args) -> Value {
        auto* v = Values(self);
        if (!v) return Value();
        // ToUint32 wraps the number, so 0x123456 gives the offsets 0x12, 0x34 and 0x56. The alpha
        // multiplier and alpha offset are left as they are.
        uint32_t rgb = ToUint32(act.ToNumber(Arg(args, 0)));
        v->redMultiplier = v->greenMultiplier = v->blueMultiplier = 0;
        v->redOffset = (rgb >> 16) & 0xff;
        v->greenOffset = (rgb >> 8) & 0xff;
        v->blueOffset = rgb & 0xff;
        return Value();
      },
      0);
  // concat(second): the result works as second's transform followed by this one.
  rt.Method(proto, "concat", [](Activation&, Object* self, Args args) -> Value {
    auto* v = Values(self);
    auto* second = Values(Arg(args, 0).AsObject());
    // Changes this object in place and answers undefined. An argument without ColorTransform data
    // leaves it unchanged.
    if (v && second) *v = v->Then(*second);
    return Value();
  }, 0);
  // Each value is read through Get, so the output lists kFields order rather than enumeration
  // order.
  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    std::string s = "(";
    for (int i = 0; i < 8; ++i) {
      if (i) s += ", ";
      s += std::string(kFields[i].name) + "=" + act.ToString(act.Get(self, kFields[i].name));
    }
    return Value(s + ")");
  }, 0);
}

}  // namespace quorvane::movie::avm1::builtins
