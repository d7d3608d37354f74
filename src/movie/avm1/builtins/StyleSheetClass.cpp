// TextField.StyleSheet: parseCSS (and parse, which load uses), setStyle,
// getStyle, getStyleNames, clear, transform and load. A sheet keeps the style
// objects scripts see in "_css" and what transform made of them in "_styles";
// text fields read "_styles" for the tags and classes of their HTML.

#include "movie/avm1/builtins/StyleSheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "movie/avm1/Events.h"
#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

bool CssBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "font-size" becomes "fontSize": a dash goes and the character after it is
// upper-cased ("a--b" keeps one dash).
std::string CssPropertyName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '-' && i + 1 < name.size()) {
      out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(name[++i]))));
    } else if (name[i] != '-') {
      out.push_back(name[i]);
    }
  }
  return out;
}

std::string_view Trimmed(std::string_view v) {
  while (!v.empty() && CssBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && CssBlank(v.back())) v.remove_suffix(1);
  return v;
}

// The number a CSS value starts with ("12px" is 12); nothing without one.
std::optional<double> CssNumber(std::string_view v) {
  std::string s(Trimmed(v));
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// The TextFormat form of a CSS style object, as the default transform makes it.
display::CharFormat FormatFromCss(Activation& act, Object* style) {
  display::CharFormat f;
  auto text = [&](const char* name) -> std::optional<std::string> {
    Value v = act.Get(style, name);
    if (v.IsUndefined()) return std::nullopt;
    return std::string(Trimmed(act.ToString(v)));
  };
  auto integer = [](const std::optional<std::string>& v) -> std::optional<int32_t> {
    if (!v) return std::nullopt;
    auto d = CssNumber(*v);
    if (!d) return std::nullopt;
    return static_cast<int32_t>(std::clamp(*d, -1e9, 1e9));
  };
  if (auto v = text("color"); v && v->size() > 1 && (*v)[0] == '#') {
    char* end = nullptr;
    unsigned long c = std::strtoul(v->c_str() + 1, &end, 16);
    if (end != v->c_str() + 1) f.color = static_cast<uint32_t>(c) & 0xffffff;
  }
  if (auto v = text("fontFamily")) {
    // The generic family names stand for the player's device fonts.
    if (*v == "mono") f.font = "_typewriter";
    else if (*v == "sans-serif") f.font = "_sans";
    else if (*v == "serif") f.font = "_serif";
    else f.font = *v;
  }
  if (auto v = integer(text("fontSize"))) f.size = *v;
  // Settings named by a word each way ("fontWeight: bold" or "normal").
  struct Switch {
    const char* property;
    const char* on;
    const char* off;
    std::optional<bool> display::CharFormat::*field;
  };
  static const Switch kSwitches[] = {{"fontStyle", "italic", "normal", &display::CharFormat::italic},
                                     {"fontWeight", "bold", "normal", &display::CharFormat::bold},
                                     {"textDecoration", "underline", "none", &display::CharFormat::underline},
                                     {"kerning", "true", "false", &display::CharFormat::kerning}};
  for (const Switch& w : kSwitches) {
    if (auto v = text(w.property)) {
      if (*v == w.on) f.*w.field = true;
      else if (*v == w.off) f.*w.field = false;
    }
  }
  if (auto v = text("textAlign")) {
    if (*v == "left" || *v == "right" || *v == "center" || *v == "justify") f.align = *v;
  }
  if (auto v = text("letterSpacing"); v && CssNumber(*v)) f.letterSpacing = *CssNumber(*v);
  if (auto v = integer(text("leading"))) f.leading = *v;
  if (auto v = integer(text("marginLeft"))) f.leftMargin = *v;
  if (auto v = integer(text("marginRight"))) f.rightMargin = *v;
  if (auto v = integer(text("textIndent"))) f.indent = *v;
  return f;
}

// The sheet's "_css" or "_styles" object, made (hidden from for-in) when asked to.
Object* SheetTable(Activation& act, Object* sheet, const char* name, bool make) {
  if (Object* o = act.Get(sheet, name).AsObject(); o || !make) return o;
  Object* o = act.rt().NewObject();
  sheet->DefineValue(name, Value(o), kDontEnum);
  return o;
}

// A new plain object with the enumerable properties of style (their values as they are).
Object* ShallowCopy(Activation& act, Object* style) {
  Object* copy = act.rt().NewObject();
  for (const std::string& key : act.EnumerateKeys(style)) act.Set(copy, key, act.Get(style, key));
  return copy;
}

// Keeps a copy of the style (null for anything but an object) and what the
// sheet's transform makes of it.
void SetStyle(Activation& act, Object* sheet, const std::string& name, const Value& style) {
  Object* css = SheetTable(act, sheet, "_css", true);
  Object* styles = SheetTable(act, sheet, "_styles", true);
  Value copy = style.IsObject() ? Value(ShallowCopy(act, style.AsObject())) : Value::Null();
  act.Set(css, name, copy);
  Value transformed = act.CallMethod(sheet, "transform", std::span<const Value>(&copy, 1));
  act.Set(styles, name, transformed);
}

// parseCSS and parse: every rule of well-formed text becomes a style; malformed
// text changes nothing.
Value ParseInto(Activation& act, Object* sheet, Args args) {
  if (!sheet) return Value(false);
  auto rules = ParseCss(act.ToString(Arg(args, 0)));
  if (!rules) return Value(false);
  for (const CssRule& rule : *rules) {
    act.rt().ChargeWork(rule.properties.size() + 1);
    Object* style = act.rt().NewObject();
    for (const auto& [name, value] : rule.properties) act.Set(style, name, Value(value));
    SetStyle(act, sheet, rule.selector, Value(style));
  }
  return Value(true);
}

}  // namespace

std::optional<std::vector<CssRule>> ParseCss(std::string_view css) {
  std::vector<CssRule> rules;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < css.size() && CssBlank(css[i])) ++i;
  };
  while (true) {
    skipBlanks();
    if (i >= css.size()) break;
    // Selectors: names without blanks, separated by commas, up to '{'.
    std::vector<std::string> selectors;
    while (true) {
      skipBlanks();
      size_t start = i;
      while (i < css.size() && !CssBlank(css[i]) && css[i] != ',' && css[i] != '{') ++i;
      if (i == start) return std::nullopt;
      selectors.emplace_back(css.substr(start, i - start));
      skipBlanks();
      if (i >= css.size()) return std::nullopt;
      if (css[i] == ',') {
        ++i;
        continue;
      }
      if (css[i] != '{') return std::nullopt;  // a blank inside a selector
      ++i;
      break;
    }
    // Declarations "name: value" separated by ';' up to '}' (or the end of the
    // text, between declarations). A name runs to its colon and may end in
    // blanks but hold none; a value runs from its first non-blank to ';' or '}'.
    std::vector<std::pair<std::string, std::string>> properties;
    while (true) {
      skipBlanks();
      if (i >= css.size()) break;
      if (css[i] == '}') {
        ++i;
        break;
      }
      size_t start = i;
      bool blankSeen = false;
      while (i < css.size() && css[i] != ':') {
        if (CssBlank(css[i])) blankSeen = true;
        else if (blankSeen) return std::nullopt;
        ++i;
      }
      if (i >= css.size()) return std::nullopt;
      std::string name = CssPropertyName(css.substr(start, i - start));
      ++i;
      skipBlanks();
      start = i;
      while (i < css.size() && css[i] != ';' && css[i] != '}') ++i;
      if (i >= css.size()) return std::nullopt;
      if (!name.empty()) properties.emplace_back(std::move(name), std::string(css.substr(start, i - start)));
      if (css[i++] == '}') break;
    }
    for (std::string& selector : selectors) rules.push_back({std::move(selector), properties});
  }
  return rules;
}

const display::CharFormat* StyleSheetFormat(Object* sheet, std::string_view selector) {
  if (!sheet) return nullptr;
  const Property* styles = sheet->Props().Find("_styles", true);
  Object* table = styles ? styles->value.AsObject() : nullptr;
  // Class names match in any case.
  const Property* style = table ? table->Props().Find(selector, false) : nullptr;
  return style ? AsTextFormat(style->value.AsObject()) : nullptr;
}

void InstallStyleSheet(Runtime& rt, Object* textFieldClass) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  FunctionObject* ctor = rt.NewNative("StyleSheet", [](Activation&, Object*, Args) -> Value { return Value(); }, proto);
  AnswerThisThroughSuper(ctor);
  textFieldClass->DefineValue("StyleSheet", Value(static_cast<Object*>(ctor)), kDontEnum | kVersion7);
  constexpr uint16_t kFixed = kDontEnum | kDontDelete | kReadOnly;
  rt.Method(proto, "clear", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    self->DefineValue("_css", Value(act.rt().NewObject()), kDontEnum);
    self->DefineValue("_styles", Value(act.rt().NewObject()), kDontEnum);
    return Value();
  }, kFixed);
  rt.Method(proto, "getStyle", [](Activation& act, Object* self, Args args) -> Value {
    Object* css = self ? SheetTable(act, self, "_css", false) : nullptr;
    Object* style = css ? act.Get(css, act.ToString(Arg(args, 0))).AsObject() : nullptr;
    return style ? Value(ShallowCopy(act, style)) : Value::Null();
  }, kFixed);
  rt.Method(proto, "getStyleNames", [](Activation& act, Object* self, Args) -> Value {
    ArrayObject* names = act.rt().NewArray();
    if (Object* css = self ? SheetTable(act, self, "_css", false) : nullptr)
      for (const std::string& key : act.EnumerateKeys(css)) names->Push(act, Value(key));
    return Value(static_cast<Object*>(names));
  }, kFixed);
  rt.Method(proto, "load", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || args.empty() || args[0].IsNullish()) return Value(false);
    StartLoad(act, self, act.ToString(args[0]));
    return Value(true);
  }, kFixed);
  rt.Method(proto, "parseCSS", ParseInto, kFixed);
  rt.Method(proto, "parse", ParseInto, kFixed);
  rt.Method(proto, "setStyle", [](Activation& act, Object* self, Args args) -> Value {
    if (self) SetStyle(act, self, act.ToString(Arg(args, 0)), Arg(args, 1));
    return Value();
  }, kFixed);
  rt.Method(proto, "transform", [](Activation& act, Object*, Args args) -> Value {
    Object* style = Arg(args, 0).AsObject();
    if (!style) return Value::Null();
    return Value(NewTextFormat(act.rt(), FormatFromCss(act, style)));
  }, kFixed);
  // What load hands over: the text goes through parse, and onLoad hears
  // whether it was read and well-formed.
  rt.Method(proto, std::string(HandlerName(EventHandler::Data)), [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Value ok(false);
    if (Value src = Arg(args, 0); !src.IsUndefined())
      ok = Value(act.ToBoolean(act.CallMethod(self, "parse", std::span<const Value>(&src, 1))));
    act.Set(self, "loaded", ok);
    act.CallMethod(self, HandlerName(EventHandler::Load), std::span<const Value>(&ok, 1));
    return Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
