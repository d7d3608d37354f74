// flash.external.ExternalInterface as the player answers inside a projector:
// there is no container page to call into, so available is false, call
// answers null and addCallback false. The text helpers the class's own code
// encodes values with are there for movies that call them directly: each
// takes its argument as text and answers null for none or empty text.

#include "movie/avm1/MarkupEntities.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

namespace {

using TextHelper = std::string (*)(std::string_view);

// Only the five entities EscapeEntities writes, spelled exactly so, in one pass.
std::string UnescapeXml(std::string_view text) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Double quotes get a backslash; nothing else changes (backslashes included).
std::string JsQuoteString(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void InstallExternalInterface(Runtime& rt) {
  Object* package = PackageObject(rt, FlashPackage(rt), "external", kDontEnum | kVersion8);
  Object* proto = rt.NewObject();
  FunctionObject* ctor = rt.NewNative("ExternalInterface", [](Activation&, Object*, Args) { return Value(); }, proto);
  package->DefineValue("ExternalInterface", Value(static_cast<Object*>(ctor)), kDontEnum);
  ctor->DefineValue("available", Value(false), kDontEnum | kDontDelete | kReadOnly);
  rt.Method(ctor, "addCallback", [](Activation&, Object*, Args) { return Value(false); });
  rt.Method(ctor, "call", [](Activation&, Object*, Args) { return Value::Null(); });
  const std::pair<const char*, TextHelper> helpers[] = {
      {"_escapeXML", EscapeEntities}, {"_unescapeXML", UnescapeXml}, {"_jsQuoteString", JsQuoteString}};
  for (const auto& entry : helpers) {
    TextHelper helper = entry.second;
    rt.Method(ctor, entry.first, [helper](Activation& act, Object*, Args args) -> Value {
      if (args.empty()) return Value::Null();
      const std::string text = act.ToString(args[0]);
      if (text.empty()) return Value::Null();
      return Value(helper(text));
    });
  }
}

}  // namespace quorvane::movie::avm1::builtins
