// flash.filters.DisplacementMapFilter(mapBitmap, mapPoint, componentX,
// componentY, scaleX, scaleY, mode = "wrap", color = 0, alpha = 0). The map
// bitmap is shared with the BitmapData it came from; mapPoint reads as a new
// Point every time.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "movie/avm1/builtins/BitmapData.h"
#include "movie/avm1/builtins/Filters.h"
#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// SetMode stores the position of the matching name and the mode getter indexes back into this
// table, so this order is the stored numbering: wrap 0, clamp 1, ignore 2, color 3.
const char* const kModes[] = {"wrap", "clamp", "ignore", "color"};

// A value that yields no bitmap pixels leaves the current map in place rather than clearing it.
void SetMap(Activation&, swf::Filter& f, const Value& v) {
  if (auto pixels = BitmapPixelsOf(v.AsObject())) f.map = pixels;
}

// Both coordinates are converted, x first, even when a conversion throws; one
// that threw counts as the smallest int, a point without x or y is (0, 0), and
// the first exception then goes on to the script.
void SetPoint(Activation& act, swf::Filter& f, const Value& v) {
  Object* o = v.AsObject();
  // A value that is no object resets the point to (0, 0) without reading any property.
  if (!o) {
    f.mapX = f.mapY = 0;
    return;
  }
  // Only the first exception is kept, so y is still read and converted after x has thrown.
  std::optional<ScriptThrow> thrown;
  // Presence is decided before conversion: a property that exists but fails to convert still
  // counts as present.
  auto coordinate = [&](const char* name, bool& present) -> int {
    Value c = act.Get(o, name);
    present = !c.IsUndefined();
    try {
      return act.ToInt32(c);
    } catch (ScriptThrow& t) {
      if (!thrown) thrown = t;
      return std::numeric_limits<int32_t>::min();
    }
  };
  bool hasX = false, hasY = false;
  // Both are declared in one statement, so x's getter and conversion run before y's.
  int x = coordinate("x", hasX), y = coordinate("y", hasY);
  // Both coordinates must be defined: {x: 5} stores (0, 0), while {x: 5, y: 7} stores (5, 7).
  f.mapX = hasX && hasY ? x : 0;
  f.mapY = hasX && hasY ? y : 0;
  // The fields are written before the rethrow, so the filter keeps the converted point even when
  // the script sees the exception.
  if (thrown) throw *thrown;
}

void SetMode(Activation& act, swf::Filter& f, const Value& v) {
  std::string mode = act.ToString(v);
  // Reset first so an unmatched name never keeps the earlier mode; matching is exact and
  // case-sensitive, so "Clamp" becomes wrap.
  f.mode = 0;
  for (uint8_t i = 0; i < 4; ++i)
    if (mode == kModes[i]) f.mode = i;
}

// A script's 100000 is stored and read back as 65535, and -70000 as -65535.
double Scale(Activation& act, const Value& v) { return std::clamp(FilterNumber(act, v), -65535.0, 65535.0); }

}  // namespace

void InstallDisplacementMapFilter(Runtime& rt) {
  // Only kind and alpha are set here; every other field starts from swf::Filter's own defaults.
  swf::Filter defaults;
  defaults.kind = swf::FilterKind::DisplacementMap;
  defaults.alpha = 0;
  Object* proto = MakeFilterClass(rt, "DisplacementMapFilter", defaults, [](Activation& act, swf::Filter& f, Args args) {
    // Arguments are applied only when passed and in order, so missing trailing ones keep the
    // defaults and a conversion that throws stops the later ones.
    size_t n = args.size();
    if (n > 0) SetMap(act, f, args[0]);
    if (n > 1) SetPoint(act, f, args[1]);
    if (n > 2) f.componentX = act.ToInt32(args[2]);
    if (n > 3) f.componentY = act.ToInt32(args[3]);
    if (n > 4) f.scaleX = Scale(act, args[4]);
    if (n > 5) f.scaleY = Scale(act, args[5]);
    if (n > 6) SetMode(act, f, args[6]);
    if (n > 7) f.color = FilterColor(act, args[7]);
    if (n > 8) f.alpha = FilterAlpha(act, args[8]);
  });
  rt.Accessor(
      proto, "mapBitmap",
      [](Activation& act, Object* self, Args) -> Value {
        const swf::Filter* f = FilterOf(static_cast<const Object*>(self));
        if (!f || !f->map) return Value();
        // Each read builds a new BitmapData object over the filter's pixels; an absent map or a
        // failed build reads as undefined.
        Object* o = NewBitmapDataObject(act, std::static_pointer_cast<display::BitmapPixels>(f->map));
        return o ? Value(o) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (swf::Filter* f = FilterOf(self)) SetMap(act, *f, Arg(args, 0));
        return Value();
      },
      kDontEnum | kDontDelete | kVersion8);
  rt.Accessor(
      proto, "mapPoint",
      [](Activation& act, Object* self, Args) -> Value {
        const swf::Filter* f = FilterOf(static_cast<const Object*>(self));
        if (!f) return Value();
        // The stored ints come back as numbers, so a coordinate that threw during conversion reads
        // as -2147483648.
        return Value(NewPoint(act, Value(static_cast<double>(f->mapX)), Value(static_cast<double>(f->mapY))));
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (swf::Filter* f = FilterOf(self)) SetPoint(act, *f, Arg(args, 0));
        return Value();
      },
      kDontEnum | kDontDelete | kVersion8);
  FilterAccessor(
      rt, proto, "componentX", [](const swf::Filter& f) { return Value(f.componentX); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.componentX = act.ToInt32(v); });
  FilterAccessor(
      rt, proto, "componentY", [](const swf::Filter& f) { return Value(f.componentY); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.componentY = act.ToInt32(v); });
  FilterAccessor(
      rt, proto, "scaleX", [](const swf::Filter& f) { return Value(f.scaleX); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.scaleX = Scale(act, v); });
  FilterAccessor(
      rt, proto, "scaleY", [](const swf::Filter& f) { return Value(f.scaleY); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.scaleY = Scale(act, v); });
  FilterAccessor(
      rt, proto, "mode", [](const swf::Filter& f) { return Value(kModes[f.mode & 3]); }, SetMode);
  FilterAccessor(
      rt, proto, "color", [](const swf::Filter& f) { return Value(static_cast<double>(f.color)); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.color = FilterColor(act, v); });
  FilterAccessor(
      rt, proto, "alpha", [](const swf::Filter& f) { return Value(f.alpha); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.alpha = FilterAlpha(act, v); });
  // This is the order the properties are listed in when the object is enumerated, ending with
  // clone.
  FilterEnumerationOrder(proto, {"mapBitmap", "mapPoint", "componentX", "componentY", "scaleX", "scaleY", "mode",
                                 "color", "alpha", "clone"});
}

}  // namespace quorvane::movie::avm1::builtins
