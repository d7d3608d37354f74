// TextFormat: character formatting as an object whose attributes may be
// null. The setters round numbers half to even; the constructor truncates.

#include <cmath>

#include "movie/avm1/Utf16.h"
#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

using display::CharFormat;

namespace {

// TextFormatData attaches a CharFormat to a script object as its native data. AsTextFormat reads
// that format back, and NewTextFormat wraps a copy of a given format with the prototype that
// InstallTextFormat stores, so InstallTextFormat must run first. The constructor fills its
// positional arguments in kConstructorOrder through SetAttribute in Constructor mode. Each name in
// kAttributes becomes a non-enumerable, undeletable accessor whose getter and setter call
// GetAttribute and SetAttribute on the same CharFormat. Every field is optional, and an empty
// field reads back as null.
class TextFormatData : public NativeData {
 public:
  CharFormat format;
};

// Out of range (and NaN) ends as the smallest integer, as the player's conversion does.
int32_t ToFormatInt(double v) {
  // The test is written negated so that NaN, which fails every comparison, also falls out. For
  // example, 3e9 and NaN both give INT32_MIN, while -2147483648.0 itself stays in range.
  if (!(v >= -2147483648.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  // The cast truncates toward zero, so -2.7 becomes -2.
  return static_cast<int32_t>(v);
}

// With the default rounding mode, std::nearbyint breaks ties to even: 2.5 gives 2 and 3.5 gives 4.
// The result then goes through the same out-of-range handling as ToFormatInt.
int32_t RoundEven(double v) { return ToFormatInt(std::nearbyint(v)); }

std::string FontName(Activation& act, const Value& v) {
  // Font names keep at most 64 code units.
  std::u16string s = ToUtf16(act.ToString(v));
  // The limit is applied after converting to UTF-16, so it counts UTF-16 units rather than UTF-8
  // bytes.
  if (s.size() > 64) s.resize(64);
  return ToUtf8(s);
}

std::optional<std::string> AlignName(Activation& act, const Value& v) {
  std::string s = AsciiLower(act.ToString(v));
  // The match is made on the lowercased string, so "CENTER" is stored as "center". Any other word
  // yields nullopt.
  if (s == "left" || s == "center" || s == "right" || s == "justify") return s;
  return std::nullopt;
}

enum class Rounding { Setter, Constructor };

// Sets one attribute from a script value; null and undefined unset it (align keeps it).
void SetAttribute(Activation& act, CharFormat& f, std::string_view name, const Value& v, Rounding rounding) {
  bool unset = v.IsNullish();
  // In the constructor a number is only truncated and never clamped, so a leftMargin of -3.7
  // becomes -3. Through a setter the margins clamp first, so -3.7 becomes 0 and NaN becomes 0. An
  // indent of -3.5 set through a setter rounds to -4.
  auto integer = [&](bool clampAtZero) -> std::optional<int32_t> {
    if (unset) return std::nullopt;
    double n = act.ToNumber(v);
    if (rounding == Rounding::Constructor) return ToFormatInt(std::trunc(n));
    if (clampAtZero) n = std::isnan(n) ? 0 : std::max(n, 0.0);
    return RoundEven(n);
  };
  auto flag = [&]() -> std::optional<bool> { return unset ? std::nullopt : std::optional<bool>(act.ToBoolean(v)); };
  auto text = [&]() -> std::optional<std::string> {
    return unset ? std::nullopt : std::optional<std::string>(act.ToString(v));
  };
  if (name == "font") f.font = unset ? std::nullopt : std::optional<std::string>(FontName(act, v));
  else if (name == "size") f.size = integer(false);
  else if (name == "color") f.color = unset ? std::nullopt : std::optional<uint32_t>(ToUint32(act.ToNumber(v)));
  else if (name == "url") f.url = text();
  else if (name == "target") f.target = text();
  else if (name == "bold") f.bold = flag();
  else if (name == "italic") f.italic = flag();
  else if (name == "underline") f.underline = flag();
  else if (name == "bullet") f.bullet = flag();
  else if (name == "kerning") f.kerning = flag();
  else if (name == "align") {
    // In the constructor, a null or unrecognised align clears the field. Through the setter,
    // either one leaves the current value unchanged.
    if (rounding == Rounding::Constructor) f.align = unset ? std::nullopt : AlignName(act, v);
    else if (!unset)
      if (auto a = AlignName(act, v)) f.align = a;
  } else if (name == "leftMargin") f.leftMargin = integer(true);
  else if (name == "rightMargin") f.rightMargin = integer(true);
  else if (name == "indent") f.indent = integer(false);
  else if (name == "leading") f.leading = integer(false);
  else if (name == "blockIndent") f.blockIndent = integer(false);
  else if (name == "letterSpacing") f.letterSpacing = unset ? std::nullopt : std::optional<double>(act.ToNumber(v));
  else if (name == "tabStops") {
    // tabStops does not use the nullish test. Any non-object, whether a number, a string or null,
    // clears the list.
    Object* list = v.AsObject();
    if (!list) {
      f.tabStops.reset();
      return;
    }
    double n = act.ToNumber(act.Get(list, "length"));
    // NaN and negative lengths give an empty list. Larger lengths are capped at 10000, and a
    // fractional length truncates, so 2.9 reads two elements.
    int32_t count = std::isnan(n) || n < 0 ? 0 : static_cast<int32_t>(std::min(n, 10000.0));
    std::vector<int32_t> stops;
    // Each stop rounds half to even, the same as the other setters.
    for (int32_t i = 0; i < count; ++i) stops.push_back(RoundEven(act.ToNumber(act.Get(list, std::to_string(i)))));
    f.tabStops = std::move(stops);
  }
}

Value GetAttribute(Activation& act, const CharFormat& f, std::string_view name) {
  // This is generic so that the int32_t fields and the uint32_t colour share one conversion to a
  // number.
  auto num = [](const auto& o) { return o ? Value(static_cast<double>(*o)) : Value::Null(); };
  auto str = [](const std::optional<std::string>& o) { return o ? Value(*o) : Value::Null(); };
  auto flag = [](const std::optional<bool>& o) { return o ? Value(*o) : Value::Null(); };
  if (name == "font") return str(f.font);
  if (name == "size") return num(f.size);
  if (name == "color") return num(f.color);
  if (name == "url") return str(f.url);
  if (name == "target") return str(f.target);
  if (name == "bold") return flag(f.bold);
  if (name == "italic") return flag(f.italic);
  if (name == "underline") return flag(f.underline);
  if (name == "bullet") return flag(f.bullet);
  if (name == "kerning") return flag(f.kerning);
  if (name == "align") return str(f.align);
  if (name == "leftMargin") return num(f.leftMargin);
  if (name == "rightMargin") return num(f.rightMargin);
  if (name == "indent") return num(f.indent);
  if (name == "leading") return num(f.leading);
  if (name == "blockIndent") return num(f.blockIndent);
  if (name == "letterSpacing") return f.letterSpacing ? Value(*f.letterSpacing) : Value::Null();
  // display has no stored field. Its getter always answers "block", and SetAttribute has no branch
  // for it, so assigning to it does nothing.
  if (name == "display") return Value("block");
  if (name == "tabStops") {
    if (!f.tabStops) return Value::Null();
    // A new array is built on every read, so editing the returned array leaves the format
    // untouched until it is assigned back.
    ArrayObject* a = act.rt().NewArray();
    for (int32_t stop : *f.tabStops) a->Push(act, Value(static_cast<double>(stop)));
    return Value(static_cast<Object*>(a));
  }
  // A name not listed above reads as undefined.
  return Value();
}

// This is the argument order of new TextFormat(font, size, color, bold, italic, underline, url,
// target, align, leftMargin, rightMargin, indent, leading).
constexpr const char* kConstructorOrder[] = {"font",   "size",      "color",      "bold",   "italic",
                                             "underline", "url",    "target",     "align",  "leftMargin",
                                             "rightMargin", "indent", "leading"};
constexpr const char* kAttributes[] = {"font",   "size",    "color",  "url",        "target",      "bold",
                                       "italic", "underline", "align", "leftMargin", "rightMargin", "indent",
                                       "leading", "blockIndent", "tabStops", "bullet", "display", "kerning",
                                       "letterSpacing"};

}  // namespace

CharFormat* AsTextFormat(Object* o) {
  // Objects whose native data is absent or of another kind give nullptr. The accessors then read
  // undefined and ignore writes.
  auto* d = o ? dynamic_cast<TextFormatData*>(o->nativeData.get()) : nullptr;
  return d ? &d->format : nullptr;
}

Object* NewTextFormat(Runtime& rt, const CharFormat& format) {
  Object* o = rt.Make<Object>(rt.textFormatProto);
  auto data = std::make_unique<TextFormatData>();
  data->format = format;
  o->nativeData = std::move(data);
  return o;
}

void InstallTextFormat(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.textFormatProto = proto;
  MakeClass(rt, "TextFormat", proto, [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    auto data = std::make_unique<TextFormatData>();
    // All thirteen positional attributes pass through SetAttribute on every construction, in
    // order.
    for (size_t i = 0; i < std::size(kConstructorOrder); ++i)
      SetAttribute(act, data->format, kConstructorOrder[i], Arg(args, i), Rounding::Constructor);
    // This replaces any native data the object already held.
    self->nativeData = std::move(data);
    return Value(self);
  });
  for (const char* name : kAttributes) {
    // The name is copied into a std::string so that each accessor lambda owns its own attribute
    // name.
    std::string attribute = name;
    rt.Accessor(
        proto, name,
        [attribute](Activation& act, Object* self, Args) -> Value {
          CharFormat* f = AsTextFormat(self);
          return f ? GetAttribute(act, *f, attribute) : Value();
        },
        [attribute](Activation& act, Object* self, Args args) -> Value {
          if (CharFormat* f = AsTextFormat(self)) SetAttribute(act, *f, attribute, Arg(args, 0), Rounding::Setter);
          return Value();
        },
        kDontEnum | kDontDelete);
  }
}

}  // namespace quorvane::movie::avm1::builtins
