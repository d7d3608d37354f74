// flash.external.ExternalInterface as the player answers inside a projector:
// there is no container page to call into, so available is false, call
// answers null and addCallback false. The text helpers the class's own code
// encodes values with are there for movies that call them directly: each
// takes its argument as text and answers null for none or empty text. So are
// the helpers that write values as the XML call would send, and those that
// read values back from such XML.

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

// A value nested in itself stops the script at the call depth limit, as
// the class's own recursive code would.
struct Nested {
  Runtime& rt;
  explicit Nested(Runtime& rt) : rt(rt) {
    if (rt.callDepth >= rt.maxCallDepth)
      throw ScriptAbort{"Reached maximum recursion limit of " + std::to_string(rt.maxCallDepth)};
    ++rt.callDepth;
  }
  ~Nested() { --rt.callDepth; }
};

// each(i, v[i]) for the numbered elements of v from first to its length.
template <typename F>
void Elements(Activation& act, const Value& v, int64_t first, F&& each) {
  Object* o = act.ToObject(v);
  if (!o) return;
  Nested nested(act.rt());
  const double length = act.ToNumber(act.Get(o, "length"));
  for (int64_t i = first; static_cast<double>(i) < length; ++i) {
    act.rt().ChargeWork(1);
    each(i, act.Get(o, std::to_string(i)));
  }
}

// The XML the class's own code describes values with (what call would send
// to a container): each helper reads its argument as that code does, through
// the generic members (length, numbered elements, for..in), so any value is
// taken. Arguments lists leave out their first element, the function's name.
class XmlWriter {
 public:
  explicit XmlWriter(Activation& act) : act_(act) {}

  std::string Any(const Value& v) {
    if (v.IsString()) {
      std::string_view text = v.AsString();
      return "<string>" + (text.empty() ? std::string("null") : EscapeEntities(text)) + "</string>";
    }
    if (v.IsUndefined()) return "<undefined/>";
    if (v.IsNumber()) return "<number>" + act_.ToString(v) + "</number>";
    if (v.IsNull()) return "<null/>";
    if (v.IsBoolean()) return v.AsBoolean() ? "<true/>" : "<false/>";
    Object* o = v.AsObject();
    if (!o || o->IsFunction() || o->IsDisplayObject()) return "<null/>";
    return act_.Get(o, "length").IsUndefined() ? ObjectOf(v) : Array(v);
  }

  std::string Array(const Value& v) {
    std::string out = "<array>";
    Elements(act_, v, 0, [&](int64_t i, const Value& e) {
      out += "<property id=\"" + std::to_string(i) + "\">" + Any(e) + "</property>";
    });
    return out + "</array>";
  }

  std::string Arguments(const Value& v) {
    std::string out = "<arguments>";
    Elements(act_, v, 1, [&](int64_t, const Value& e) { out += Any(e); });
    return out + "</arguments>";
  }

  std::string ObjectOf(const Value& v) {
    std::string out = "<object>";
    if (Object* o = v.IsObject() ? v.AsObject() : nullptr) {
      Nested nested(act_.rt());
      for (const std::string& key : act_.EnumerateKeys(o)) {
        out += "<property id=\"" + key + "\">" + Any(act_.Get(o, key)) + "</property>";
        Runtime::LimitStringSize(out.size());
      }
    }
    return out + "</object>";
  }

 private:
    Activation& act_;
};

// Values back from that XML, as the class's own code reads them: a node's
// nodeName compared with == to the type names ("null", "true", "number",
// ...; anything else is undefined), its firstChild converted to text for
// numbers and strings (whose entities are decoded), and the childNodes of arrays, objects and argument
// lists ("property" nodes name their slot by attributes.id). Any value is
// taken; one that is no node reads as undefined, an empty array or an
// empty object.
class XmlReader {
 public:
  explicit XmlReader(Activation& act) : act_(act) {}

  Value Any(const Value& node) {
    const Value type = act_.GetMember(node, "nodeName");
    auto is = [&](const char* name) { return act_.AbstractEquals(type, Value(name)); };
    if (is("number")) return Value(act_.ToNumber(Value(act_.ToString(act_.GetMember(node, "firstChild")))));
    if (is("string")) return Value(UnescapeXml(act_.ToString(act_.GetMember(node, "firstChild"))));
    if (is("null")) return Value::Null();
    if (is("true")) return Value(true);
    if (is("false")) return Value(false);
    if (is("array")) return Array(node);
    if (is("object")) return ObjectOf(node);
    return Value();
  }

  Value Array(const Value& node) { return Properties(node, act_.rt().NewArray()); }

  Value Arguments(const Value& node) {
    ArrayObject* out = act_.rt().NewArray();
    Elements(act_, act_.GetMember(node, "childNodes"), 0,
             [&](int64_t i, const Value& child) { act_.Set(out, std::to_string(i), Any(child)); });
    return Value(static_cast<Object*>(out));
  }

  Value ObjectOf(const Value& node) { return Properties(node, act_.rt().NewObject()); }

 private:
  Value Properties(const Value& node, Object* out) {
    Elements(act_, act_.GetMember(node, "childNodes"), 0, [&](int64_t, const Value& child) {
      act_.Set(out, act_.ToString(act_.GetMember(act_.GetMember(child, "attributes"), "id")),
               Any(act_.GetMember(child, "firstChild")));
    });
    return Value(out);
  }

  Activation& act_;
};

// Methods of ctor, each converting its one argument through a fresh
// Converter (XmlWriter to XML text, XmlReader back to values).
template <typename Converter, typename Result>
void InstallConversions(Runtime& rt, Object* ctor,
                        std::initializer_list<std::pair<const char*, Result (Converter::*)(const Value&)>> table) {
  for (const auto& entry : table) {
    auto convert = entry.second;
    rt.Method(ctor, entry.first, [convert](Activation& act, Object*, Args args) -> Value {
      Converter converter(act);
      return Value((converter.*convert)(Arg(args, 0)));
    });
  }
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
  InstallConversions<XmlWriter, std::string>(rt, ctor, {{"_toXML", &XmlWriter::Any},
                                                       {"_arrayToXML", &XmlWriter::Array},
                                                       {"_argumentsToXML", &XmlWriter::Arguments},
                                                       {"_objectToXML", &XmlWriter::ObjectOf}});
  InstallConversions<XmlReader, Value>(rt, ctor, {{"_toAS", &XmlReader::Any},
                                                  {"_arrayToAS", &XmlReader::Array},
                                                  {"_argumentsToAS", &XmlReader::Arguments},
                                                  {"_objectToAS", &XmlReader::ObjectOf}});
}

}  // namespace quorvane::movie::avm1::builtins
