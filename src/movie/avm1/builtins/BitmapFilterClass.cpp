// flash.filters.BitmapFilter and what the filter classes share.

#include <algorithm>
#include <cmath>

#include "movie/avm1/builtins/Filters.h"
#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// Builds the shared machinery behind the AVM1 filter classes kept on the flash.filters package
// object. Each filter constructor attaches a FilterData holding one swf::Filter, and FilterOf
// finds that state again from any object. Prototype accessors read and write its fields through
// the clamping converters here. MakeFilterClass chains every prototype to BitmapFilter's and adds
// clone, so InstallFilters must install BitmapFilter first. NewFilterObject goes the other way,
// wrapping an existing swf::Filter in a script object of the matching class.
Object* ClassProto(Runtime& rt, const char* name) {
  Property* p = FiltersPackage(rt)->Props().Find(name, true);
  Object* ctor = p && p->value.IsObject() ? p->value.AsObject() : nullptr;
  Property* proto = ctor ? ctor->Props().Find("prototype", true) : nullptr;
  return proto && proto->value.IsObject() ? proto->value.AsObject() : nullptr;
}

// Kinds with no listed class give null, so NewFilterObject returns null for them.
const char* ClassName(swf::FilterKind kind) {
  switch (kind) {
    case swf::FilterKind::DropShadow: return "DropShadowFilter";
    case swf::FilterKind::Blur: return "BlurFilter";
    case swf::FilterKind::Glow: return "GlowFilter";
    case swf::FilterKind::Bevel: return "BevelFilter";
    case swf::FilterKind::ColorMatrix: return "ColorMatrixFilter";
    case swf::FilterKind::GradientGlow: return "GradientGlowFilter";
    case swf::FilterKind::GradientBevel: return "GradientBevelFilter";
    case swf::FilterKind::Convolution: return "ConvolutionFilter";
    case swf::FilterKind::DisplacementMap: return "DisplacementMapFilter";
    default: return nullptr;
  }
}

}  // namespace

const swf::Filter* FilterOf(const Object* o) {
  // The dynamic_cast gives null for a null object, an object with no native data, or native data
  // that is not a FilterData.
  auto* d = o ? dynamic_cast<const FilterData*>(o->nativeData.get()) : nullptr;
  return d ? &d->filter : nullptr;
}

swf::Filter* FilterOf(Object* o) {
  auto* d = o ? dynamic_cast<FilterData*>(o->nativeData.get()) : nullptr;
  return d ? &d->filter : nullptr;
}

Object* NewFilterObject(Activation& act, const swf::Filter& f) {
  const char* name = ClassName(f.kind);
  Property* p = name ? FiltersPackage(act.rt())->Props().Find(name, true) : nullptr;
  if (!p || !p->value.IsObject()) return nullptr;
  // Constructing with no arguments fills in the class defaults first; the whole filter is then
  // overwritten with f.
  Object* o = act.Construct(p->value, {}).AsObject();
  swf::Filter* state = FilterOf(o);
  // This fails if the constructed object already had native data, because the constructor never
  // replaces it.
  if (!state) return nullptr;
  *state = f;
  return o;
}

Object* FiltersPackage(Runtime& rt) { return PackageObject(rt, FlashPackage(rt), "filters"); }

Object* MakeFilterClass(Runtime& rt, const char* name, const swf::Filter& defaults, FilterInit init) {
  // The prototype inherits from BitmapFilter's, which must already be registered, or ClassProto
  // gives null.
  Object* proto = rt.Make<Object>(ClassProto(rt, "BitmapFilter"));
  FunctionObject* ctor = rt.NewNative(
      name,
      [defaults, init](Activation& act, Object* self, Args args) -> Value {
        auto data = std::make_unique<FilterData>();
        data->filter = defaults;
        init(act, data->filter, args);
        // The defaults and arguments are attached only to an object that has no native data yet,
        // so calling the constructor again on a filter leaves its state unchanged.
        if (self && !self->nativeData) self->nativeData = std::move(data);
        return Value(self);
      },
      proto);
  FiltersPackage(rt)->DefineValue(name, Value(static_cast<Object*>(ctor)), kDontEnum);
  rt.Method(proto, "clone", [ctor](Activation& act, Object* self, Args) -> Value {
    const swf::Filter* f = FilterOf(self);
    if (!f) return Value();
    // The state is copied before the new object is constructed, and the copy then overwrites that
    // object's defaults.
    swf::Filter copy = *f;
    Object* o = act.Construct(Value(static_cast<Object*>(ctor)), {}).AsObject();
    if (swf::Filter* state = FilterOf(o)) *state = copy;
    return Value(o);
  });
  return proto;
}

double FilterNumber(Activation& act, const Value& v) {
  double n = act.ToNumber(v);
  // NaN and infinities become 0, so every converter below starts from a finite number.
  return std::isfinite(n) ? n : 0;
}

double FilterBlur(Activation& act, const Value& v) { return std::clamp(FilterNumber(act, v), 0.0, 255.0); }
double FilterStrength(Activation& act, const Value& v) { return std::clamp(FilterNumber(act, v), 0.0, 255.0); }
// Alphas are kept in 255ths, cut down to the step below.
double FilterAlpha(Activation& act, const Value& v) {
  // For example, 0.5 gives floor(127.5) = 127, stored as 127/255, about 0.498.
  return std::floor(std::clamp(FilterNumber(act, v), 0.0, 1.0) * 255) / 255;
}
// Angles turn within one circle; the sign stays (-1 stays -1, 361 becomes 1).
double FilterAngle(Activation& act, const Value& v) { return std::fmod(FilterNumber(act, v), 360.0); }
int FilterQuality(Activation& act, const Value& v) { return std::clamp(act.ToInt32(v), 0, 15); }
// Negative numbers wrap through ToInt32 before the mask, so -1 becomes 0xffffff.
uint32_t FilterColor(Activation& act, const Value& v) { return static_cast<uint32_t>(act.ToInt32(v)) & 0xffffff; }

bool FilterElements(Activation& act, const Value& v, std::vector<Value>& out, size_t limit) {
  out.clear();
  // Other types return false with out left empty; a string is wrapped by ToObject and read by
  // index.
  if (!v.IsObject() && !v.IsString()) return false;
  Object* o = act.ToObject(v);
  if (!o) return false;
  double n = act.ToNumber(act.Get(o, "length"));
  // The length is truncated and capped at limit, so 3.7 reads 3 elements; a negative or non-finite
  // length reads none.
  size_t len = std::isfinite(n) && n > 0 ? static_cast<size_t>(std::min(n, static_cast<double>(limit))) : 0;
  for (size_t i = 0; i < len; ++i) out.push_back(act.Get(o, std::to_string(i)));
  return true;
}

// Null and undefined become NaN without going through ToNumber.
double FilterElementNumber(Activation& act, const Value& v) { return v.IsNullish() ? std::nan("") : act.ToNumber(v); }

void FilterSetType(Activation& act, swf::Filter& f, const Value& v) {
  std::string type = act.ToString(v);
  // "inner" sets inner, "outer" clears both flags, and any other string selects the full type
  // (onTop).
  f.inner = type == "inner";
  f.onTop = type != "inner" && type != "outer";
}

// onTop is tested first, so a full filter reads as "full" even when inner is also set.
Value FilterTypeName(const swf::Filter& f) { return Value(f.onTop ? "full" : f.inner ? "inner" : "outer"); }

void FilterEnumerationOrder(Object* proto, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    Property* p = proto->Props().Find(name, true);
    if (!p) continue;
    Property listed = *p;
    // Clearing kDontEnum makes the listed names visible to enumeration.
    listed.flags = static_cast<uint16_t>(listed.flags & ~kDontEnum);
    // Each name is erased and inserted again in the listed order, and this reinsertion is what
    // sets the order; names not found are skipped.
    proto->Props().Erase(name, true);
    proto->Props().Insert(name, listed);
  }
}

void FilterAccessor(Runtime& rt, Object* proto, const char* name, std::function<Value(const swf::Filter&)> get,
                    std::function<void(Activation&, swf::Filter&, const Value&)> set) {
  rt.Accessor(
      proto, name,
      [get](Activation&, Object* self, Args) -> Value {
        // Called on an object that is not a filter, the getter returns undefined and the setter
        // does nothing.
        const swf::Filter* f = FilterOf(static_cast<const Object*>(self));
        return f ? get(*f) : Value();
      },
      [set](Activation& act, Object* self, Args args) -> Value {
        // A missing argument is passed as Arg(args, 0) rather than skipping the setter.
        if (swf::Filter* f = FilterOf(self)) set(act, *f, Arg(args, 0));
        return Value();
      },
      kDontEnum | kDontDelete | kVersion8);
}

void FilterCommonAccessors(Runtime& rt, Object* proto, FilterFields fields) {
  FilterAccessor(
      rt, proto, "blurX", [](const swf::Filter& f) { return Value(f.blurX); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.blurX = FilterBlur(act, v); });
  FilterAccessor(
      rt, proto, "blurY", [](const swf::Filter& f) { return Value(f.blurY); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.blurY = FilterBlur(act, v); });
  FilterAccessor(
      rt, proto, "quality", [](const swf::Filter& f) { return Value(f.quality); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.quality = FilterQuality(act, v); });
  // blurX, blurY and quality are always added; the fields flags choose which further groups the
  // class gets.
  if (fields.strength) {
    FilterAccessor(
        rt, proto, "strength", [](const swf::Filter& f) { return Value(f.strength); },
        [](Activation& act, swf::Filter& f, const Value& v) { f.strength = FilterStrength(act, v); });
    FilterAccessor(
        rt, proto, "knockout", [](const swf::Filter& f) { return Value(f.knockout); },
        [](Activation& act, swf::Filter& f, const Value& v) { f.knockout = act.ToBoolean(v); });
  }
  if (fields.color) {
    FilterAccessor(
        rt, proto, "color", [](const swf::Filter& f) { return Value(static_cast<double>(f.color)); },
        [](Activation& act, swf::Filter& f, const Value& v) { f.color = FilterColor(act, v); });
    FilterAccessor(
        rt, proto, "alpha", [](const swf::Filter& f) { return Value(f.alpha); },
        [](Activation& act, swf::Filter& f, const Value& v) { f.alpha = FilterAlpha(act, v); });
  }
  if (!fields.offset) return;
  FilterAccessor(
      rt, proto, "distance", [](const swf::Filter& f) { return Value(f.distance); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.distance = FilterNumber(act, v); });
  FilterAccessor(
      rt, proto, "angle", [](const swf::Filter& f) { return Value(f.angle); },
      [](Activation& act, swf::Filter& f, const Value& v) { f.angle = FilterAngle(act, v); });
}

void InstallBitmapFilter(Runtime& rt) {
  Object* baseProto = rt.Make<Object>(rt.objectProto);
  // The base constructor attaches no filter state, so it adds nothing beyond what the language
  // already provides.
  FunctionObject* base = rt.NewNative("BitmapFilter", [](Activation&, Object* self, Args) { return Value(self); },
                                      baseProto);
  FiltersPackage(rt)->DefineValue("BitmapFilter", Value(static_cast<Object*>(base)), kDontEnum);
}

void InstallFilters(Runtime& rt) {
  // BitmapFilter goes first because each later install reads its prototype.
  InstallBitmapFilter(rt);
  InstallBlurFilter(rt);
  InstallDropShadowFilter(rt);
  InstallGlowFilter(rt);
  InstallBevelFilter(rt);
  InstallColorMatrixFilter(rt);
  InstallGradientGlowFilter(rt);
  InstallGradientBevelFilter(rt);
  InstallConvolutionFilter(rt);
  InstallDisplacementMapFilter(rt);
}

}  // namespace quorvane::movie::avm1::builtins
