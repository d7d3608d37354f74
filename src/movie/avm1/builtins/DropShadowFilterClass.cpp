// flash.filters.DropShadowFilter(distance = 4, angle = 45, color = 0, alpha = 1,
// blurX = 4, blurY = 4, strength = 1, quality = 1, inner = false,
// knockout = false, hideObject = false).

#include "movie/avm1/builtins/Filters.h"

namespace quorvane::movie::avm1::builtins {

void InstallDropShadowFilter(Runtime& rt) {
  swf::Filter defaults;
  defaults.kind = swf::FilterKind::DropShadow;
  defaults.distance = 4;
  defaults.angle = 45;
  // Only distance (4) and angle (45) are set here; every other field starts from swf::Filter's own
  // defaults.
  Object* proto =
      MakeFilterClass(rt, "DropShadowFilter", defaults, [](Activation& act, swf::Filter& f, Args args) {
        // Arguments are applied only when passed and in order; missing trailing ones keep the
        // defaults.
        size_t n = args.size();
        if (n > 0) f.distance = FilterNumber(act, args[0]);
        if (n > 1) f.angle = FilterAngle(act, args[1]);
        if (n > 2) f.color = FilterColor(act, args[2]);
        if (n > 3) f.alpha = FilterAlpha(act, args[3]);
        if (n > 4) f.blurX = FilterBlur(act, args[4]);
        if (n > 5) f.blurY = FilterBlur(act, args[5]);
        if (n > 6) f.strength = FilterStrength(act, args[6]);
        if (n > 7) f.quality = FilterQuality(act, args[7]);
        if (n > 8) f.inner = act.ToBoolean(args[8]);
        if (n > 9) f.knockout = act.ToBoolean(args[9]);
        // hideObject is stored inverted: passing true clears compositeSource.
        if (n > 10) f.compositeSource = !act.ToBoolean(args[10]);
      });
  FilterCommonAccessors(rt, proto, {.strength = true, .color = true, .offset = true});
  FilterAccessor(
      rt, proto, "inner", [](const swf::Filter& f) { return Value(f.inner); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.inner = act.ToBoolean(v); });
  // Both the getter and the setter invert, so hideObject reads back as the boolean it was set to.
  FilterAccessor(
      rt, proto, "hideObject", [](const swf::Filter& f) { return Value(!f.compositeSource); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.compositeSource = !act.ToBoolean(v); });
  // This enumeration order differs from the constructor's argument order: quality and inner come
  // before blurX.
  FilterEnumerationOrder(proto, {"distance", "angle", "color", "alpha", "quality", "inner", "knockout", "blurX", "blurY",
                                 "strength", "hideObject", "clone"});
}

}  // namespace quorvane::movie::avm1::builtins
