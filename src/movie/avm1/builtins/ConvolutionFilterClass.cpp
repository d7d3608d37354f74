// flash.filters.ConvolutionFilter(matrixX = 0, matrixY = 0, matrix = [],
// divisor = 1, bias = 0, preserveAlpha = true, clamp = true, color = 0,
// alpha = 0). The matrix keeps what a script gives it and is padded with
// zeros to matrixX * matrixY entries when that is more.

#include <cmath>

#include "movie/avm1/builtins/Filters.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// Only grows the kernel, zero-filling it to matrixX * matrixY entries (at most 15 * 15 = 225). A
// 3x3 filter with four entries gets five trailing zeros. A longer kernel is never trimmed.
void Pad(swf::Filter& f) {
  size_t size = static_cast<size_t>(f.matrixX) * static_cast<size_t>(f.matrixY);
  if (f.kernel.size() < size) f.kernel.resize(size, 0.0);
}

void SetMatrix(Activation& act, swf::Filter& f, const Value& v) {
  std::vector<Value> e;
  // The old kernel is replaced completely by up to 65536 converted elements.
  FilterElements(act, v, e, 65536);
  f.kernel.clear();
  for (const Value& k : e) f.kernel.push_back(FilterElementNumber(act, k));
  Pad(f);
}

// The value is truncated to an integer and clamped to 0..15, so 2.9 gives 2, 20 gives 15, and -3
// or NaN give 0.
int Side(Activation& act, const Value& v) { return std::clamp(act.ToInt32(v), 0, 15); }

}  // namespace

void InstallConvolutionFilter(Runtime& rt) {
  swf::Filter defaults;
  defaults.kind = swf::FilterKind::Convolution;
  defaults.divisor = 1;
  defaults.alpha = 0;
  defaults.preserveAlpha = true;
  defaults.clamp = true;
  // Both sides are set before the matrix so that SetMatrix pads to the new size. The Pad
  // afterwards covers calls that pass no matrix, giving a zero-filled kernel of matrixX * matrixY
  // entries.
  Object* proto = MakeFilterClass(rt, "ConvolutionFilter", defaults, [](Activation& act, swf::Filter& f, Args args) {
    size_t n = args.size();
    if (n > 0) f.matrixX = Side(act, args[0]);
    if (n > 1) f.matrixY = Side(act, args[1]);
    if (n > 2) SetMatrix(act, f, args[2]);
    Pad(f);
    if (n > 3) f.divisor = FilterNumber(act, args[3]);
    if (n > 4) f.bias = FilterNumber(act, args[4]);
    if (n > 5) f.preserveAlpha = act.ToBoolean(args[5]);
    if (n > 6) f.clamp = act.ToBoolean(args[6]);
    if (n > 7) f.defaultColor = FilterColor(act, args[7]);
    if (n > 8) f.defaultAlpha = FilterAlpha(act, args[8]);
  });
  FilterAccessor(
      rt, proto, "matrixX", [](const swf::Filter& f) { return Value(f.matrixX); },
      [](Activation& act, swf::Filter& f, const Value& v) {
        // Shrinking a side leaves the extra kernel entries in place; only growth pads.
        f.matrixX = Side(act, v);
        Pad(f);
      });
  FilterAccessor(
      rt, proto, "matrixY", [](const swf::Filter& f) { return Value(f.matrixY); },
      [](Activation& act, swf::Filter& f, const Value& v) {
        f.matrixY = Side(act, v);
        Pad(f);
      });
  rt.Accessor(
      proto, "matrix",
      [](Activation& act, Object* self, Args) -> Value {
        // Returns a fresh array, so changing it does not change the filter until it is assigned
        // back.
        const swf::Filter* f = FilterOf(static_cast<const Object*>(self));
        if (!f) return Value();
        ArrayObject* out = act.rt().NewArray();
        for (double k : f->kernel) out->Push(act, Value(k));
        return Value(static_cast<Object*>(out));
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (swf::Filter* f = FilterOf(self)) SetMatrix(act, *f, Arg(args, 0));
        return Value();
      },
      kDontEnum | kDontDelete | kVersion8);
  FilterAccessor(
      rt, proto, "divisor", [](const swf::Filter& f) { return Value(f.divisor); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.divisor = FilterNumber(act, v); });
  FilterAccessor(
      rt, proto, "bias", [](const swf::Filter& f) { return Value(f.bias); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.bias = FilterNumber(act, v); });
  FilterAccessor(
      rt, proto, "preserveAlpha", [](const swf::Filter& f) { return Value(f.preserveAlpha); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.preserveAlpha = act.ToBoolean(v); });
  FilterAccessor(
      rt, proto, "clamp", [](const swf::Filter& f) { return Value(f.clamp); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.clamp = act.ToBoolean(v); });
  FilterAccessor(
      rt, proto, "color", [](const swf::Filter& f) { return Value(static_cast<double>(f.defaultColor)); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.defaultColor = FilterColor(act, v); });
  FilterAccessor(
      rt, proto, "alpha", [](const swf::Filter& f) { return Value(f.defaultAlpha); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.defaultAlpha = FilterAlpha(act, v); });
  // Sets the enumeration order of the prototype's members, ending with clone.
  FilterEnumerationOrder(proto, {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "color",
                                 "alpha", "clone"});
}

}  // namespace quorvane::movie::avm1::builtins
