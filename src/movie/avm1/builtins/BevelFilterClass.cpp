// flash.filters.BevelFilter(distance = 4, angle = 45, highlightColor = 0xFFFFFF,
// highlightAlpha = 1, shadowColor = 0, shadowAlpha = 1, blurX = 4, blurY = 4,
// strength = 1, quality = 1, type = "inner", knockout = false). The type is
// "inner", "outer" or "full" (anything else).

#include "movie/avm1/builtins/Filters.h"

namespace quorvane::movie::avm1::builtins {

// Sets up the BevelFilter class; fields not set in these defaults keep the values swf::Filter
// starts with.
void InstallBevelFilter(Runtime& rt) {
  swf::Filter defaults;
  defaults.kind = swf::FilterKind::Bevel;
  defaults.distance = 4;
  defaults.angle = 45;
  // The default type is "inner", as an omitted type argument gives.
  defaults.inner = true;
  Object* proto = MakeFilterClass(rt, "BevelFilter", defaults, [](Activation& act, swf::Filter& f, Args args) {
    // Each argument replaces its default only when present; an explicit undefined still counts in
    // n and is converted. For example, new BevelFilter(5, 30) changes only distance and angle.
    size_t n = args.size();
    if (n > 0) f.distance = FilterNumber(act, args[0]);
    if (n > 1) f.angle = FilterAngle(act, args[1]);
    if (n > 2) f.highlightColor = FilterColor(act, args[2]);
    if (n > 3) f.highlightAlpha = FilterAlpha(act, args[3]);
    // The shadow colour and alpha are kept in the generic color and alpha fields, which the
    // shadowColor and shadowAlpha accessors below read and write.
    if (n > 4) f.color = FilterColor(act, args[4]);
    if (n > 5) f.alpha = FilterAlpha(act, args[5]);
    if (n > 6) f.blurX = FilterBlur(act, args[6]);
    if (n > 7) f.blurY = FilterBlur(act, args[7]);
    if (n > 8) f.strength = FilterStrength(act, args[8]);
    if (n > 9) f.quality = FilterQuality(act, args[9]);
    // The constructor and the "type" setter both use FilterSetType, so they agree on the type
    // names.
    if (n > 10) FilterSetType(act, f, args[10]);
    if (n > 11) f.knockout = act.ToBoolean(args[11]);
  });
  FilterCommonAccessors(rt, proto, {.strength = true, .offset = true});
  FilterAccessor(
      rt, proto, "highlightColor", [](const swf::Filter& f) { return Value(static_cast<double>(f.highlightColor)); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.highlightColor = FilterColor(act, v); });
  FilterAccessor(
      rt, proto, "highlightAlpha", [](const swf::Filter& f) { return Value(f.highlightAlpha); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.highlightAlpha = FilterAlpha(act, v); });
  FilterAccessor(
      rt, proto, "shadowColor", [](const swf::Filter& f) { return Value(static_cast<double>(f.color)); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.color = FilterColor(act, v); });
  FilterAccessor(
      rt, proto, "shadowAlpha", [](const swf::Filter& f) { return Value(f.alpha); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.alpha = FilterAlpha(act, v); });
  FilterAccessor(rt, proto, "type", FilterTypeName, FilterSetType);
  // Enumeration order differs from constructor order: quality and strength come before knockout,
  // the blur values follow, and clone is listed last.
  FilterEnumerationOrder(proto, {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha",
                                 "quality", "strength", "knockout", "blurX", "blurY", "type", "clone"});
}

}  // namespace quorvane::movie::avm1::builtins
