// XML: a document node with its parser (declaration, doctype, comments,
// CDATA, entities, id map and status codes) and loading.

#include <algorithm>

#include "movie/avm1/Events.h"
#include "movie/avm1/MarkupEntities.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/XmlNode.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// XmlAttributeReader scans the attributes of one start tag. Parser walks the text once with a
// stack of open elements, appending text and element nodes to the top of the stack and recording
// the DOCTYPE and XML declaration on the document. XmlParseInto runs a Parser and then refreshes
// the child lists. The XML constructor attaches a document node and an id map, and parseXML
// detaches the old children before parsing, saving the returned code as status. load and
// sendAndLoad reset the progress properties and queue a request. The data handler parses what
// arrives, sets loaded and calls the load handler.
enum XmlStatus {
  kXmlOk = 0,
  kXmlCdataNotTerminated = -2,
  kXmlDeclNotTerminated = -3,
  kXmlDoctypeNotTerminated = -4,
  kXmlCommentNotTerminated = -5,
  kXmlElementMalformed = -6,
  kXmlAttributeNotTerminated = -8,
  kXmlMismatchedStart = -9,
  kXmlMismatchedEnd = -10,
};

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Each true result yields one raw name and value. False means either the tag ended, with the
// position past '>' or past "/>" and the empty flag set, or an error was recorded. The status is
// sticky, so after an error every later call returns false at once.
bool XmlAttributeReader::Next(std::string_view& name, std::string_view& value) {
  if (status_ != kXmlOk) return false;
  size_t i = pos_;
  auto fail = [&](int status) {
    status_ = status;
    return false;
  };
  while (i < text_.size() && IsXmlSpace(text_[i])) ++i;
  // Text that ends before the tag closes makes the element malformed.
  if (i >= text_.size()) return fail(kXmlElementMalformed);
  if (text_[i] == '>') {
    pos_ = i + 1;
    return false;
  }
  if (text_[i] == '/') {
    if (i + 1 < text_.size() && text_[i + 1] == '>') {
      empty_ = true;
      pos_ = i + 2;
      return false;
    }
    return fail(kXmlElementMalformed);
  }
  size_t nameStart = i;
  while (i < text_.size() && !IsXmlSpace(text_[i]) && text_[i] != '=' && text_[i] != '>' && text_[i] != '/') ++i;
  name = text_.substr(nameStart, i - nameStart);
  while (i < text_.size() && IsXmlSpace(text_[i])) ++i;
  // An attribute with no '=' after its name, as in <a b>, or with an empty name, as in <a ="x">,
  // is malformed.
  if (name.empty() || i >= text_.size() || text_[i] != '=') return fail(kXmlElementMalformed);
  ++i;
  while (i < text_.size() && IsXmlSpace(text_[i])) ++i;
  // Unquoted values, as in <a b=1>, count as unterminated attributes.
  if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\'')) return fail(kXmlAttributeNotTerminated);
  char quote = text_[i++];
  // The value runs to the next quote of the same kind. It may hold the other quote kind, and even
  // '>'.
  size_t close = text_.find(quote, i);
  if (close == std::string_view::npos) return fail(kXmlAttributeNotTerminated);
  // The value stays raw here. Entities are decoded only where they are used, as for id below.
  value = text_.substr(i, close - i);
  pos_ = close + 1;
  return true;
}

namespace {

class Parser {
 public:
  Parser(Activation& act, Object* document, const Value& text, bool ignoreWhite)
      : act_(act),
        doc_(AsXmlNode(document)->document.get()),
        text_(text.AsString()),
        ignoreWhite_(ignoreWhite),
        source_(text),
        nodeProto_(XmlNodePrototype(act.rt())) {
    // The document sits at the bottom of the stack. Closing tags can never pop it, because they
    // need at least two entries.
    open_.push_back(document);
  }

  int Run() {
    while (pos_ < text_.size()) {
      if (text_[pos_] != '<') {
        size_t end = text_.find('<', pos_);
        if (end == std::string_view::npos) end = text_.size();
        // Text between tags is entity-decoded before the whitespace check in AddText.
        AddText(DecodeEntities(text_.substr(pos_, end - pos_), false));
        pos_ = end;
        continue;
      }
      int status = Markup();
      // An error stops the parse at once, and the nodes built so far stay attached.
      if (status != kXmlOk) return status;
    }
    // Elements still open at the end give -9, even though the whole text was read.
    return open_.size() > 1 ? kXmlMismatchedStart : kXmlOk;
  }

 private:
  bool StartsWith(std::string_view prefix) const { return text_.substr(pos_, prefix.size()) == prefix; }

  void AddText(std::string text) {
    if (text.empty()) return;
    // With ignoreWhite set, text made only of spaces, tabs, CR and LF is dropped. CDATA sections
    // pass through this same check.
    if (ignoreWhite_ && std::all_of(text.begin(), text.end(), IsXmlSpace)) return;
    Append(NewXmlNodeObject(act_.rt(), nodeProto_, kXmlTextNode, std::move(text)));
  }

  void Append(Object* node) {
    Object* parent = open_.back();
    AsXmlNode(node)->parent = parent;
    AsXmlNode(parent)->children.push_back(node);
  }

  int Markup() {
    // Comments leave no node.
    if (StartsWith("<!--")) {
      size_t end = text_.find("-->", pos_ + 4);
      if (end == std::string_view::npos) return kXmlCommentNotTerminated;
      pos_ = end + 3;
      return kXmlOk;
    }
    if (StartsWith("<![CDATA[")) {
      size_t end = text_.find("]]>", pos_ + 9);
      if (end == std::string_view::npos) return kXmlCdataNotTerminated;
      // CDATA content becomes a text node as written, without entity decoding.
      AddText(std::string(text_.substr(pos_ + 9, end - pos_ - 9)));
      pos_ = end + 3;
      return kXmlOk;
    }
    // Any other <! construct runs to its first '>'. Only a DOCTYPE, matched without regard to
    // case, is kept, and it is rebuilt with one space, so <!doctype  html> becomes <!DOCTYPE
    // html>. A later DOCTYPE replaces an earlier one.
    if (StartsWith("<!")) {
      size_t end = text_.find('>', pos_ + 2);
      if (end == std::string_view::npos) return kXmlDoctypeNotTerminated;
      std::string_view inner = text_.substr(pos_ + 2, end - pos_ - 2);
      if (inner.size() >= 7 && EqualsIgnoreCase(inner.substr(0, 7), "DOCTYPE")) {
        std::string_view rest = inner.substr(7);
        while (!rest.empty() && IsXmlSpace(rest.front())) rest.remove_prefix(1);
        doc_->docTypeDecl = "<!DOCTYPE " + std::string(rest) + ">";
      }
      pos_ = end + 1;
      return kXmlOk;
    }
    if (StartsWith("<?")) {
      size_t end = text_.find("?>", pos_ + 2);
      if (end == std::string_view::npos) return kXmlDeclNotTerminated;
      std::string_view inner = text_.substr(pos_ + 2, end - pos_ - 2);
      // Only a processing instruction whose target is exactly xml is kept, verbatim.
      // <?xml-stylesheet ...?> fails the test because '-' follows xml.
      if (inner.size() >= 3 && inner.substr(0, 3) == "xml" && (inner.size() == 3 || IsXmlSpace(inner[3])))
        doc_->xmlDecl = "<?" + std::string(inner) + "?>";
      pos_ = end + 2;
      return kXmlOk;
    }
    if (StartsWith("</")) {
      size_t end = text_.find('>', pos_ + 2);
      if (end == std::string_view::npos) return kXmlElementMalformed;
      std::string_view name = text_.substr(pos_ + 2, end - pos_ - 2);
      while (!name.empty() && IsXmlSpace(name.back())) name.remove_suffix(1);
      // A close tag with no element open gives -10.
      if (open_.size() < 2) return kXmlMismatchedEnd;
      XmlNode* top = AsXmlNode(open_.back());
      // An element node's value holds its tag name, and it must match the closing name exactly,
      // case included.
      if (!top->value || *top->value != name) return kXmlMismatchedEnd;
      open_.pop_back();
      pos_ = end + 1;
      return kXmlOk;
    }
    return StartTag();
  }

  int StartTag() {
    size_t i = pos_ + 1;
    size_t nameStart = i;
    while (i < text_.size() && !IsXmlSpace(text_[i]) && text_[i] != '/' && text_[i] != '>') ++i;
    // A tag name that is empty, as in "< a" or "<>", or that runs to the end of the text, is
    // malformed.
    if (i == nameStart || i >= text_.size()) return kXmlElementMalformed;
    XmlNodeObject* element = NewXmlNodeObject(act_.rt(), nodeProto_, kXmlElementNode,
                                               std::string(text_.substr(nameStart, i - nameStart)));
    // The attributes are checked now and read when asked for (XmlAttributes);
    // only an id is needed at once, for the id map.
    XmlAttributeReader reader(text_, i);
    names_.clear();
    std::string_view name, value;
    while (reader.Next(name, value)) {
      // A repeated attribute name in one tag makes the element malformed.
      for (std::string_view seen : names_)
        if (seen == name) return kXmlElementMalformed;
      names_.push_back(name);
      // Each id attribute, entity-decoded, maps to this element in the document's id map.
      if (name == "id" && doc_->idMap) doc_->idMap->DefineValue(DecodeEntities(value, false), Value(element), 0);
    }
    // A reader error is returned as the parse status. The element is then never appended.
    if (reader.Status() != kXmlOk) return reader.Status();
    if (!names_.empty()) {
      // The element keeps the shared source text and the offset where its attributes begin, so
      // that it can read them again later.
      element->node.attributeSource = source_;
      element->node.attributeStart = static_cast<uint32_t>(i);
    }
    Append(element);
    // Self-closing elements are appended but never opened, so they get no children.
    if (!reader.EmptyElement()) open_.push_back(element);
    pos_ = reader.Pos();
    return kXmlOk;
  }

  Activation& act_;
  XmlNode::Document* doc_;  // of the document being parsed into
  std::string_view text_;
  bool ignoreWhite_;
  size_t pos_ = 0;
  std::vector<Object*> open_;
  Value source_;           // the text, shared with the elements for their attributes
  Object* nodeProto_;      // the prototype new nodes get
  // The names are views into text_, and the list is cleared for every tag.
  std::vector<std::string_view> names_;  // attribute names of the tag being read
};

XmlNode::Document* Document(Object* o) {
  XmlNode* node = AsXmlNode(o);
  return node ? node->document.get() : nullptr;
}

void ParseXml(Activation& act, Object* self, const Value& text) {
  XmlNode::Document* doc = Document(self);
  if (!doc) return;
  // ignoreWhite is read through an ordinary property lookup, so an instance value overrides the
  // prototype's default of false.
  bool ignoreWhite = act.ToBoolean(act.Get(self, "ignoreWhite"));
  // Non-string input is converted to a string first, because the parser reads the value as a
  // string.
  doc->status = XmlParseInto(act, self, text.IsString() ? text : Value(act.ToString(text)), ignoreWhite);
}

}  // namespace

int XmlParseInto(Activation& act, Object* document, const Value& text, bool ignoreWhite) {
  // A target without a document is not parsed and reports 0.
  if (!Document(document)) return kXmlOk;
  Parser parser(act, document, text, ignoreWhite);
  int status = parser.Run();
  // Child lists are refreshed even after an error, so partial trees show up as well.
  XmlRefreshChildNodes(act, document);
  return status;
}

void StartLoad(Activation& act, Object* self, const std::string& url) {
  // loaded becomes false, _bytesLoaded becomes 0 and _bytesTotal becomes undefined. Existing own
  // properties are assigned. Otherwise the property is defined as non-enumerable and undeletable.
  for (const char* name : {"_bytesLoaded", "_bytesTotal", "loaded"}) {
    Value initial = std::string_view(name) == "loaded" ? Value(false)
                    : std::string_view(name) == "_bytesLoaded" ? Value(0.0)
                                                               : Value();
    if (self->HasOwn(act, name))
      act.Set(self, name, initial);
    else
      self->DefineValue(name, initial, kDontEnum | kDontDelete);
  }
  // The request is queued on the runtime together with the object that receives the data.
  act.rt().pendingLoads.push_back({self, url});
}

void InstallXml(Runtime& rt) {
  // XMLNode is installed first because the XML prototype inherits from xmlNodeProto.
  InstallXmlNode(rt);
  Object* proto = rt.Make<Object>(rt.xmlNodeProto);
  rt.xmlProto = proto;
  MakeClass(rt, "XML", proto, [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    XmlNode& doc = AttachXmlNode(act.rt(), self, kXmlElementNode, std::nullopt);
    doc.document = std::make_unique<XmlNode::Document>();
    // The id map is an object with no prototype, which the parser fills from id attributes.
    doc.document->idMap = act.rt().Make<Object>(nullptr);
    if (!args.empty()) ParseXml(act, self, args[0]);
    return Value(self);
  });
  rt.Accessor(
      proto, "docTypeDecl",
      [](Activation&, Object* self, Args) -> Value {
        XmlNode::Document* doc = Document(self);
        return doc && doc->docTypeDecl ? Value(*doc->docTypeDecl) : Value();
      },
      nullptr, kDontEnum | kDontDelete | kReadOnly);
  rt.Accessor(
      proto, "xmlDecl",
      [](Activation&, Object* self, Args) -> Value {
        XmlNode::Document* doc = Document(self);
        return doc && doc->xmlDecl ? Value(*doc->xmlDecl) : Value();
      },
      nullptr, kDontEnum | kDontDelete);
  rt.Accessor(
      proto, "idMap",
      [](Activation&, Object* self, Args) -> Value {
        XmlNode::Document* doc = Document(self);
        return doc ? Value(doc->idMap) : Value();
      },
      nullptr, kDontEnum | kDontDelete);
  rt.Accessor(
      proto, "status",
      [](Activation&, Object* self, Args) -> Value {
        XmlNode::Document* doc = Document(self);
        return doc ? Value(static_cast<double>(doc->status)) : Value();
      },
      nullptr, kDontEnum | kDontDelete);
  proto->DefineValue("ignoreWhite", Value(false), kDontEnum | kDontDelete);
  proto->DefineValue("contentType", Value("application/x-www-form-urlencoded"), kDontEnum | kDontDelete | kReadOnly);
  // The new node belongs to no tree until a script appends it.
  rt.Method(proto, "createElement", [](Activation& act, Object* self, Args args) -> Value {
    if (!Document(self) || args.empty()) return Value();
    return Value(NewXmlNode(act.rt(), kXmlElementNode, act.ToString(args[0])));
  });
  rt.Method(proto, "createTextNode", [](Activation& act, Object* self, Args args) -> Value {
    if (!Document(self) || args.empty()) return Value();
    return Value(NewXmlNode(act.rt(), kXmlTextNode, act.ToString(args[0])));
  });
  rt.Method(proto, "parseXML", [](Activation& act, Object* self, Args args) -> Value {
    if (!Document(self)) return Value();
    // The children are copied because removal changes the live list, and they are removed from the
    // last one back.
    std::vector<Object*> old = AsXmlNode(self)->children;
    for (auto it = old.rbegin(); it != old.rend(); ++it) XmlRemoveNode(act, *it);
    if (!args.empty()) ParseXml(act, self, args[0]);
    return Value();
  });
  rt.Method(proto, "getBytesLoaded", [](Activation& act, Object* self, Args) -> Value {
    return self ? act.Get(self, "_bytesLoaded") : Value();
  });
  rt.Method(proto, "getBytesTotal", [](Activation& act, Object* self, Args) -> Value {
    return self ? act.Get(self, "_bytesTotal") : Value();
  });
  rt.Method(proto, "load", [](Activation& act, Object* self, Args args) -> Value {
    // Only a null URL is refused. Undefined is converted to a string like any other value.
    if (!Document(self) || args.empty() || args[0].IsNull()) return Value(false);
    StartLoad(act, self, act.ToString(args[0]));
    return Value(true);
  });
  rt.Method(proto, "sendAndLoad", [](Activation& act, Object* self, Args args) -> Value {
    Object* target = Arg(args, 1).AsObject();
    // Progress properties are reset on the target object, which then receives the loaded data.
    if (!Document(self) || args.empty() || args[0].IsNull() || !target) return Value();
    StartLoad(act, target, act.ToString(args[0]));
    return Value();
  });
  // send always reports false, and addRequestHeader has no effect.
  rt.Method(proto, "send", [](Activation&, Object*, Args) -> Value { return Value(false); });
  rt.Method(proto, "addRequestHeader", [](Activation&, Object*, Args) -> Value { return Value(); });
  rt.Method(proto, std::string(HandlerName(EventHandler::Data)), [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Value src = Arg(args, 0);
    // An undefined source means the load failed. The load handler is called with false, and
    // nothing is parsed.
    if (src.IsUndefined()) {
      Value ok(false);
      act.CallMethod(self, HandlerName(EventHandler::Load), std::span<const Value>(&ok, 1));
      return Value();
    }
    // parseXML is called by name, so a script override of it takes effect. After it, loaded is set
    // and the load handler is called with true.
    act.CallMethod(self, "parseXML", std::span<const Value>(&src, 1));
    act.Set(self, "loaded", Value(true));
    Value ok(true);
    act.CallMethod(self, HandlerName(EventHandler::Load), std::span<const Value>(&ok, 1));
    return Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
