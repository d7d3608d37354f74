// flash.filters.ColorMatrixFilter(matrix = identity): 20 numbers, four rows of
// red, green, blue and alpha multipliers and an offset. The matrix property
// hands out a fresh array; an array of another length leaves the matrix as it is.

#include "movie/avm1/builtins/Filters.h"

namespace quorvane::movie::avm1::builtins {

namespace {

void SetMatrix(Activation& act, swf::Filter& f, const Value& v) {
  auto* list = dynamic_cast<ArrayObject*>(v.AsObject());
  if (!list || list->Length() != 20) return;
  std::array<double, 20> m;
  for (int32_t i = 0; i < 20; ++i) m[i] = FilterNumber(act, list->At(act, i));
  f.matrix = m;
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
}

}  // namespace quorvane::movie::avm1::builtins
