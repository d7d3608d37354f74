// flash.filters.ColorMatrixFilter(matrix = identity): 20 numbers, four rows of
// red, green, blue and alpha multipliers and an offset. The matrix property
// hands out a fresh array. Setting it takes the first 20 elements of any
// array-like value as numbers, NaN where there is none (so a number or an empty
// array makes every entry NaN); null and undefined leave it as it is.

#include <cmath>

#include "movie/avm1/builtins/Filters.h"

namespace quorvane::movie::avm1::builtins {

namespace {

void SetMatrix(Activation& act, swf::Filter& f, const Value& v) {
  if (v.IsNullish()) return;
  std::vector<Value> e;
  FilterElements(act, v, e, f.matrix.size());
  for (size_t i = 0; i < f.matrix.size(); ++i) f.matrix[i] = i < e.size() ? FilterElementNumber(act, e[i]) : std::nan("");
}

}  // namespace

void InstallColorMatrixFilter(Runtime& rt) {
  swf::Filter defaults;
  defaults.kind = swf::FilterKind::ColorMatrix;
  Object* proto =
      MakeFilterClass(rt, "ColorMatrixFilter", defaults, [](Activation& act, swf::Filter& f, Args args) {
        if (!args.empty()) SetMatrix(act, f, args[0]);
      });
  rt.Accessor(
      proto, "matrix",
      [](Activation& act, Object* self, Args) -> Value {
        const swf::Filter* f = FilterOf(static_cast<const Object*>(self));
        if (!f) return Value();
        ArrayObject* out = act.rt().NewArray();
        for (double m : f->matrix) out->Push(act, Value(m));
        return Value(static_cast<Object*>(out));
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (swf::Filter* f = FilterOf(self)) SetMatrix(act, *f, Arg(args, 0));
        return Value();
      },
      kDontEnum | kDontDelete | kVersion8);
  FilterEnumerationOrder(proto, {"matrix", "clone"});
}

}  // namespace quorvane::movie::avm1::builtins
