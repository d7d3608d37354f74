// flash.filters.BlurFilter(blurX = 4, blurY = 4, quality = 1).

#include "movie/avm1/builtins/Filters.h"

namespace quorvane::movie::avm1::builtins {

// Registers BlurFilter through MakeFilterClass with Blur defaults. Each constructor argument
// overrides a default only when it is supplied, and it is clamped the same way as its setter. Only
// the always-present accessors are added, and then blurX, blurY, quality and clone are made
// enumerable in that order.
void InstallBlurFilter(Runtime& rt) {
  swf::Filter defaults;
  defaults.kind = swf::FilterKind::Blur;
  Object* proto = MakeFilterClass(rt, "BlurFilter", defaults, [](Activation& act, swf::Filter& f, Args args) {
    if (args.size() > 0) f.blurX = FilterBlur(act, args[0]);
    if (args.size() > 1) f.blurY = FilterBlur(act, args[1]);
    if (args.size() > 2) f.quality = FilterQuality(act, args[2]);
  });
  FilterCommonAccessors(rt, proto, {});
  FilterEnumerationOrder(proto, {"blurX", "blurY", "quality", "clone"});
}

}  // namespace quorvane::movie::avm1::builtins
