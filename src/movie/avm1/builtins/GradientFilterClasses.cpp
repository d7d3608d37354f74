// flash.filters.GradientGlowFilter and GradientBevelFilter(distance = 4,
// angle = 45, colors, alphas, ratios, blurX = 4, blurY = 4, strength = 1,
// quality = 1, type = "inner", knockout = false). Both keep up to 16 stops;
// colors sets how many there are, ratios can only shorten the list, and the
// stops' alphas and ratios stay stored beyond the count for when it grows.

#include <cmath>

#include "movie/avm1/builtins/Filters.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// Slots always pads or cuts to this many entries, so after every Store the stops and spareStops
// together hold exactly kMaxStops entries.
constexpr size_t kMaxStops = 16;

// All 16 stop slots of a filter (the visible ones first), and the way back.
std::vector<swf::FilterStop> Slots(const swf::Filter& f) {
  std::vector<swf::FilterStop> all = f.stops;
  all.insert(all.end(), f.spareStops.begin(), f.spareStops.end());
  // Missing slots are filled with zeroed stops. A combined list longer than 16 is cut back to 16.
  all.resize(kMaxStops, swf::FilterStop{0, 0, 0});
  return all;
}

// count must not exceed all.size(). The first count slots become the visible stops and every slot
// after them is kept as a spare.
void Store(swf::Filter& f, const std::vector<swf::FilterStop>& all, size_t count) {
  f.stops.assign(all.begin(), all.begin() + count);
  f.spareStops.assign(all.begin() + count, all.end());
}

// Only colors sets the stop count: n is the element count, capped at 16. Each slot's alpha and
// ratio survive, so giving a 5-stop filter 3 colors shows 3 stops and moves 2 to the spares.
void SetColors(Activation& act, swf::Filter& f, const Value& v) {
  auto all = Slots(f);
  std::vector<Value> e;
  FilterElements(act, v, e, kMaxStops);
  size_t n = std::min(e.size(), kMaxStops);
  for (size_t i = 0; i < n; ++i) all[i].rgb = static_cast<uint32_t>(act.ToInt32(e[i])) & 0xffffff;
  Store(f, all, n);
}

void SetAlphas(Activation& act, swf::Filter& f, const Value& v) {
  std::vector<Value> e;
  if (!FilterElements(act, v, e, kMaxStops)) return;
  for (size_t i = 0; i < f.stops.size(); ++i) {
    // A stop with no matching entry becomes fully opaque. Each alpha is clamped to 0..1 and
    // rounded to a multiple of 1/255, so 0.5 is stored as 128/255, about 0.502.
    double a = i < e.size() ? std::clamp(FilterNumber(act, e[i]), 0.0, 1.0) : 1;
    f.stops[i].alpha = std::round(a * 255) / 255;
  }
}

void SetRatios(Activation& act, swf::Filter& f, const Value& v) {
  std::vector<Value> e;
  if (!FilterElements(act, v, e, kMaxStops)) return;
  auto all = Slots(f);
  // The count is the smaller of the current count and the array length. A longer ratios array
  // never adds stops, while a shorter one hides the extra stops as spares.
  size_t n = std::min(f.stops.size(), e.size());
  for (size_t i = 0; i < n; ++i) all[i].ratio = static_cast<uint8_t>(std::clamp(act.ToInt32(e[i]), 0, 255));
  Store(f, all, n);
}

Value StopArray(Activation& act, const swf::Filter& f, int which) {
  ArrayObject* out = act.rt().NewArray();
  for (size_t i = 0; i < f.stops.size(); ++i) {
    const swf::FilterStop& s = f.stops[i];
    // which picks the field: 0 is rgb, 1 is alpha and 2 is ratio, matching the accessor table
    // below.
    double v = which == 0 ? s.rgb : which == 1 ? s.alpha : s.ratio;
    out->Push(act, Value(v));
  }
  return Value(static_cast<Object*>(out));
}

Object* MakeGradientClass(Runtime& rt, const char* name, swf::FilterKind kind) {
  swf::Filter defaults;
  defaults.kind = kind;
  defaults.distance = 4;
  defaults.angle = 45;
  // inner = true makes "inner" the default type.
  defaults.inner = true;
  Object* proto = MakeFilterClass(rt, name, defaults, [](Activation& act, swf::Filter& f, Args args) {
    size_t n = args.size();
    if (n > 0) f.distance = FilterNumber(act, args[0]);
    if (n > 1) f.angle = FilterAngle(act, args[1]);
    // colors is applied before alphas and ratios because those two only touch the stops that
    // colors made visible.
    if (n > 2) SetColors(act, f, args[2]);
    if (n > 3) SetAlphas(act, f, args[3]);
    if (n > 4) SetRatios(act, f, args[4]);
    if (n > 5) f.blurX = FilterBlur(act, args[5]);
    if (n > 6) f.blurY = FilterBlur(act, args[6]);
    if (n > 7) f.strength = FilterStrength(act, args[7]);
    if (n > 8) f.quality = FilterQuality(act, args[8]);
    if (n > 9) FilterSetType(act, f, args[9]);
    if (n > 10) f.knockout = act.ToBoolean(args[10]);
  });
  FilterCommonAccessors(rt, proto, {.strength = true, .offset = true});
  // The arrays are new objects on every read.
  for (auto entry : {std::pair{"colors", 0}, std::pair{"alphas", 1}, std::pair{"ratios", 2}}) {
    int which = entry.second;
    rt.Accessor(
        proto, entry.first,
        [which](Activation& act, Object* self, Args) -> Value {
          const swf::Filter* f = FilterOf(static_cast<const Object*>(self));
          // When FilterOf finds no filter on self, the getter yields undefined and the setter
          // below does nothing.
          return f ? StopArray(act, *f, which) : Value();
        },
        [which](Activation& act, Object* self, Args args) -> Value {
          if (swf::Filter* f = FilterOf(self))
            (which == 0 ? SetColors : which == 1 ? SetAlphas : SetRatios)(act, *f, Arg(args, 0));
          return Value();
        },
        kDontEnum | kDontDelete | kVersion8);
  }
  FilterAccessor(rt, proto, "type", FilterTypeName, FilterSetType);
  FilterEnumerationOrder(proto, {"distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY", "quality",
                                 "strength", "knockout", "type", "clone"});
  return proto;
}

}  // namespace

void InstallGradientGlowFilter(Runtime& rt) { MakeGradientClass(rt, "GradientGlowFilter", swf::FilterKind::GradientGlow); }
void InstallGradientBevelFilter(Runtime& rt) {
  MakeGradientClass(rt, "GradientBevelFilter", swf::FilterKind::GradientBevel);
}

}  // namespace quorvane::movie::avm1::builtins
