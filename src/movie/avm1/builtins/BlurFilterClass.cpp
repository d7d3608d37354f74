// flash.filters.BitmapFilter and flash.filters.BlurFilter, as state (the
// renderer may read them). A filter object is made once: constructing an
// existing one again converts the arguments but changes nothing.

#include <algorithm>
#include <cmath>

#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

namespace {

class BlurFilterData : public NativeData {
 public:
  double blurX = 4, blurY = 4;
  int quality = 1;
};

BlurFilterData* AsBlur(Object* o) { return o ? dynamic_cast<BlurFilterData*>(o->nativeData.get()) : nullptr; }

double BlurAmount(Activation& act, const Value& v) {
  double n = act.ToNumber(v);
  return std::isnan(n) ? 0 : std::clamp(n, 0.0, 255.0);
}

int Quality(Activation& act, const Value& v) { return std::clamp(act.ToInt32(v), 0, 15); }

}  // namespace

void InstallBlurFilter(Runtime& rt) {
  Object* filters = PackageObject(rt, PackageObject(rt, rt.global, "flash"), "filters");

  Object* baseProto = rt.Make<Object>(rt.objectProto);
  FunctionObject* base = rt.NewNative("BitmapFilter", [](Activation&, Object* self, Args) { return Value(self); },
                                      baseProto);
  filters->DefineValue("BitmapFilter", Value(static_cast<Object*>(base)), kDontEnum);

  Object* proto = rt.Make<Object>(baseProto);
  FunctionObject* ctor = rt.NewNative(
      "BlurFilter",
      [](Activation& act, Object* self, Args args) -> Value {
        auto data = std::make_unique<BlurFilterData>();
        if (!args.empty()) data->blurX = BlurAmount(act, args[0]);
        if (args.size() > 1) data->blurY = BlurAmount(act, args[1]);
        if (args.size() > 2) data->quality = Quality(act, args[2]);
        if (self && !self->nativeData) self->nativeData = std::move(data);
        return Value(self);
      },
      proto);
  filters->DefineValue("BlurFilter", Value(static_cast<Object*>(ctor)), kDontEnum);

  const uint16_t flags = kDontEnum | kDontDelete | kVersion8;
  rt.Accessor(
      proto, "blurX",
      [](Activation&, Object* self, Args) -> Value {
        auto* b = AsBlur(self);
        return b ? Value(b->blurX) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (auto* b = AsBlur(self)) b->blurX = BlurAmount(act, Arg(args, 0));
        return Value();
      },
      flags);
  rt.Accessor(
      proto, "blurY",
      [](Activation&, Object* self, Args) -> Value {
        auto* b = AsBlur(self);
        return b ? Value(b->blurY) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (auto* b = AsBlur(self)) b->blurY = BlurAmount(act, Arg(args, 0));
        return Value();
      },
      flags);
  rt.Accessor(
      proto, "quality",
      [](Activation&, Object* self, Args) -> Value {
        auto* b = AsBlur(self);
        return b ? Value(static_cast<double>(b->quality)) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (auto* b = AsBlur(self)) b->quality = Quality(act, Arg(args, 0));
        return Value();
      },
      flags);
  rt.Method(proto, "clone", [ctor](Activation& act, Object* self, Args) -> Value {
    auto* b = AsBlur(self);
    if (!b) return Value();
    Value args[3] = {Value(b->blurX), Value(b->blurY), Value(static_cast<double>(b->quality))};
    return act.Construct(Value(static_cast<Object*>(ctor)), args);
  });
}

}  // namespace quorvane::movie::avm1::builtins
