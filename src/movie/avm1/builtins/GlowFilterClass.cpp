// flash.filters.GlowFilter(color = 0xFF0000, alpha = 1, blurX = 6, blurY = 6,
// strength = 2, quality = 1, inner = false, knockout = false).

#include "movie/avm1/builtins/Filters.h"

namespace quorvane::movie::avm1::builtins {

// Fields not set here keep whatever swf::Filter gives them by default; only the kind, the color,
// both blurs and the strength are overridden for GlowFilter.
void InstallGlowFilter(Runtime& rt) {
  swf::Filter defaults;
  defaults.kind = swf::FilterKind::Glow;
  defaults.color = 0xff0000;
  defaults.blurX = defaults.blurY = 6;
  defaults.strength = 2;
  Object* proto = MakeFilterClass(rt, "GlowFilter", defaults, [](Activation& act, swf::Filter& f, Args args) {
    // Arguments are applied by position, so a shorter call leaves the later fields untouched. For
    // example, new GlowFilter(0x00ff00, 0.5) changes only color and alpha.
    size_t n = args.size();
    if (n > 0) f.color = FilterColor(act, args[0]);
    if (n > 1) f.alpha = FilterAlpha(act, args[1]);
    if (n > 2) f.blurX = FilterBlur(act, args[2]);
    if (n > 3) f.blurY = FilterBlur(act, args[3]);
    if (n > 4) f.strength = FilterStrength(act, args[4]);
    if (n > 5) f.quality = FilterQuality(act, args[5]);
    // inner and knockout take any value through ToBoolean rather than a checked filter conversion.
    if (n > 6) f.inner = act.ToBoolean(args[6]);
    if (n > 7) f.knockout = act.ToBoolean(args[7]);
  });
  FilterCommonAccessors(rt, proto, {.strength = true, .color = true});
  FilterAccessor(
      rt, proto, "inner", [](const swf::Filter& f) { return Value(f.inner); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.inner = act.ToBoolean(v); });
  // Sets the order for-in reports the properties in, which differs from the constructor's argument
  // order.
  FilterEnumerationOrder(proto, {"color", "alpha", "quality", "inner", "knockout", "blurX", "blurY", "strength", "clone"});
}

}  // namespace quorvane::movie::avm1::builtins
