// Color: the colour transform of a clip named by its target (a clip or a
// path), looked up again at every call. setRGB/getRGB work on the offsets
// (the multipliers go to zero), setTransform/getTransform on percentages
// (ra, ga, ba, aa) and offsets (rb, gb, bb, ab).

#include <cmath>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/DisplayObject.h"

namespace quorvane::movie::avm1::builtins {

namespace {

display::DisplayObject* ColorTarget(Activation& act, Object* self) {
  if (!self) return nullptr;
  Value target = act.Get(self, "target");
  // An empty path names no clip here (not the current timeline).
  if (target.IsUndefined() || (target.IsString() && act.ToString(target).empty())) return nullptr;
  return act.ResolveTarget(target);
}

}  // namespace

void InstallColor(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  MakeClass(rt, "Color", proto, [](Activation&, Object* self, Args args) -> Value {
    if (self) self->DefineValue("target", Arg(args, 0), kDontEnum | kDontDelete | kReadOnly);
    return Value();
  });
  rt.Method(proto, "getRGB", [](Activation& act, Object* self, Args) -> Value {
    display::DisplayObject* d = ColorTarget(act, self);
    if (!d) return Value();
    swf::ColorTransform c = d->FullColorTransform();
    // Signed offsets combine as the player combines them: a negative one fills the bits above it.
    int32_t rgb = (c.rAdd * 65536) | (c.gAdd * 256) | c.bAdd;
    return Value(static_cast<double>(rgb));
  });
  rt.Method(proto, "setRGB", [](Activation& act, Object* self, Args args) -> Value {
    display::DisplayObject* d = ColorTarget(act, self);
    if (!d || args.empty()) return Value();
    uint32_t rgb = ToUint32(act.ToNumber(args[0]));
    swf::ColorTransform c = d->FullColorTransform();
    c.rMul = c.gMul = c.bMul = 0;
    c.rAdd = (rgb >> 16) & 0xff;
    c.gAdd = (rgb >> 8) & 0xff;
    c.bAdd = rgb & 0xff;
    d->SetFullColorTransform(c);
    return Value();
  });
  rt.Method(proto, "getTransform", [](Activation& act, Object* self, Args) -> Value {
    display::DisplayObject* d = ColorTarget(act, self);
    if (!d) return Value();
    swf::ColorTransform c = d->FullColorTransform();
    Object* o = act.rt().NewObject();
    act.Set(o, "ra", Value(c.rMul * 100));
    act.Set(o, "rb", Value(static_cast<double>(c.rAdd)));
    act.Set(o, "ga", Value(c.gMul * 100));
    act.Set(o, "gb", Value(static_cast<double>(c.gAdd)));
    act.Set(o, "ba", Value(c.bMul * 100));
    act.Set(o, "bb", Value(static_cast<double>(c.bAdd)));
    act.Set(o, "aa", Value(c.aMul * 100));
    act.Set(o, "ab", Value(static_cast<double>(c.aAdd)));
    return Value(o);
  });
  rt.Method(proto, "setTransform", [](Activation& act, Object* self, Args args) -> Value {
    display::DisplayObject* d = ColorTarget(act, self);
    Object* t = Arg(args, 0).AsObject();
    if (!d || !t) return Value();
    swf::ColorTransform c = d->FullColorTransform();
    // Only the object's own properties change (one set to undefined counts and
    // gives 0; inherited ones do not); multipliers in 8.8 fixed point, offsets whole.
    auto mul = [&](const char* name, double& field) {
      if (!t->HasOwn(act, name)) return;
      double n = act.ToNumber(act.Get(t, name));
      field = std::isfinite(n) ? static_cast<int16_t>(ToInt32(n * 2.56)) / 256.0 : 0;
    };
    auto add = [&](const char* name, int32_t& field) {
      if (!t->HasOwn(act, name)) return;
      double n = act.ToNumber(act.Get(t, name));
      field = std::isfinite(n) ? static_cast<int16_t>(ToInt32(n)) : 0;
    };
    mul("ra", c.rMul), add("rb", c.rAdd), mul("ga", c.gMul), add("gb", c.gAdd);
    mul("ba", c.bMul), add("bb", c.bAdd), mul("aa", c.aMul), add("ab", c.aAdd);
    d->SetFullColorTransform(c);
    return Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
