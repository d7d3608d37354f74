// XMLNode: the tree operations shared with XML, and the node class itself
// (its accessors live on the prototype).

#include <algorithm>
#include <typeinfo>

#include "movie/avm1/MarkupEntities.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/XmlNode.h"

namespace quorvane::movie::avm1::builtins {

// Marks the parent, each child, the attributes object, the cached childNodes array and, for a
// document, its id map, so the collector keeps them alive as long as the node is.
void XmlNode::Trace(std::vector<GcCell*>& work) const {
  Mark(work, parent);
  for (Object* c : children) Mark(work, c);
  Mark(work, attributes);
  Mark(work, childNodes);
  if (document) Mark(work, document->idMap);
}

XmlNode* AsXmlNode(Object* o) {
  // Asked for on every step through a tree: exact type tests are enough
  // (both classes are final) and much cheaper than a cast search. Native data
  // attached later takes the place of an inline node, as it replaces any
  // other native data.
  if (!o) return nullptr;
  if (NativeData* data = o->nativeData.get())
    return typeid(*data) == typeid(XmlNode) ? static_cast<XmlNode*>(data) : nullptr;
  // With no native data, only a player-made XmlNodeObject has a node, held inline.
  return typeid(*o) == typeid(XmlNodeObject) ? &static_cast<XmlNodeObject*>(o)->node : nullptr;
}

XmlNode& AttachXmlNode(Runtime& rt, Object* o, uint8_t type, std::optional<std::string> value) {
  XmlNode* node;
  // An object that already carries native data, including an XmlNode from an earlier construction,
  // gets a new heap node that replaces it; only a bare XmlNodeObject is reused.
  if (!o->nativeData && typeid(*o) == typeid(XmlNodeObject)) {
    // Constructing over a node the player made starts it afresh in place.
    node = &static_cast<XmlNodeObject*>(o)->node;
    *node = XmlNode();
  } else {
    auto made = std::make_unique<XmlNode>();
    node = made.get();
    o->nativeData = std::move(made);
  }
  node->type = type;
  node->value = std::move(value);
  return *node;
}

Object* XmlAttributes(Runtime& rt, XmlNode& node) {
  // Once made, the same attributes object is returned each time, so a script's changes to it
  // persist.
  if (node.attributes) return node.attributes;
  node.attributes = rt.Make<Object>(nullptr);
  if (node.attributeSource.IsString()) {
    // The parser has checked the tag and that the names differ; stored
    // last-first so that they list in document order.
    std::vector<std::pair<std::string_view, std::string_view>> read;
    // The reader walks the shared document text from attributeStart. The names and raw values are
    // gathered first so that they can be inserted in reverse.
    XmlAttributeReader reader(node.attributeSource.AsString(), node.attributeStart);
    std::string_view name, value;
    while (reader.Next(name, value)) read.emplace_back(name, value);
    for (auto it = read.rbegin(); it != read.rend(); ++it) {
      Property attribute;
      // Only values have entities decoded; names are kept exactly as written in the tag.
      attribute.value = Value(DecodeEntities(it->second, false));
      node.attributes->Props().Insert(it->first, std::move(attribute));
    }
    // Dropping the text marks the attributes as read, so later calls take the early return above.
    node.attributeSource = Value();
  }
  return node.attributes;
}

Object* XmlAttributesIfAny(Runtime& rt, XmlNode& node) {
  // A node counts as having attributes if an object already exists or unread text remains.
  // Otherwise nothing is made, so walks over many nodes do not allocate an empty object for each
  // one.
  return node.attributes || node.attributeSource.IsString() ? XmlAttributes(rt, node) : nullptr;
}

Object* XmlNodePrototype(Runtime& rt) {
  // A script may have replaced XMLNode.prototype: new nodes follow it.
  if (rt.xmlNodeCtor)
    if (const Property* p = rt.xmlNodeCtor->Props().Find("prototype", true); p && !p->IsVirtual() && p->value.IsObject())
      return p->value.AsObject();
  // A missing constructor, an accessor, or a non-object "prototype" falls back to the prototype
  // made at install time.
  return rt.xmlNodeProto;
}

XmlNodeObject* NewXmlNodeObject(Runtime& rt, Object* proto, uint8_t type, std::optional<std::string> value) {
  // Each node charges 16 units of work before it is allocated, so large trees built in one go
  // count against the runtime's budget.
  rt.ChargeWork(16);
  XmlNodeObject* o = rt.Make<XmlNodeObject>(proto);
  o->node.type = type;
  o->node.value = std::move(value);
  return o;
}

Object* NewXmlNode(Runtime& rt, uint8_t type, std::optional<std::string> value) {
  return NewXmlNodeObject(rt, XmlNodePrototype(rt), type, std::move(value));
}

bool XmlIsAncestor(Object* maybeAncestor, Object* node) {
  int guard = 0;
  // At most 100000 steps up the parent chain, so a parent loop cannot hang the check; past that
  // limit the answer is false.
  for (Object* n = node; n && ++guard < 100000; n = AsXmlNode(n) ? AsXmlNode(n)->parent : nullptr)
    if (n == maybeAncestor) return true;
  return false;
}

void XmlRefreshChildNodes(Activation& act, Object* o) {
  XmlNode* node = AsXmlNode(o);
  // The script's array exists only after childNodes has been asked for once. Until then there is
  // nothing to keep in step.
  if (!node || !node->childNodes) return;
  // The array is rebuilt in place rather than replaced, so a script holding an earlier childNodes
  // reference sees the new order.
  node->childNodes->SetLength(act, 0);
  for (size_t i = 0; i < node->children.size(); ++i)
    node->childNodes->Put(act, static_cast<int32_t>(i), Value(node->children[i]));
}

ArrayObject* XmlChildNodes(Activation& act, Object* o) {
  XmlNode* node = AsXmlNode(o);
  if (!node) return nullptr;
  // Made on first request and filled from children; later tree changes update it through
  // XmlRefreshChildNodes.
  if (!node->childNodes) {
    node->childNodes = act.rt().NewArray();
    XmlRefreshChildNodes(act, o);
  }
  return node->childNodes;
}

void XmlRemoveNode(Activation& act, Object* o) {
  XmlNode* node = AsXmlNode(o);
  if (!node || !node->parent) return;
  Object* parent = node->parent;
  if (XmlNode* p = AsXmlNode(parent)) {
    auto it = std::find(p->children.begin(), p->children.end(), o);
    if (it != p->children.end()) p->children.erase(it);
  }
  node->parent = nullptr;
  // The refresh runs even when the parent is not a node; XmlRefreshChildNodes then does nothing.
  XmlRefreshChildNodes(act, parent);
}

void XmlInsertChild(Activation& act, Object* parentObj, size_t position, Object* childObj) {
  XmlNode* parent = AsXmlNode(parentObj);
  XmlNode* child = AsXmlNode(childObj);
  if (!parent || !child) return;
  // A node cannot become its own descendant.
  if (XmlIsAncestor(childObj, parentObj)) return;
  // A child moved from another parent leaves it first, so it is never listed under two parents.
  if (child->parent && child->parent != parentObj) XmlRemoveNode(act, childObj);
  auto existing = std::find(parent->children.begin(), parent->children.end(), childObj);
  if (existing != parent->children.end()) {
    size_t old = static_cast<size_t>(existing - parent->children.begin());
    parent->children.erase(existing);
    // Removing an earlier copy shifts later slots down by one. For example, with children [A,B,C],
    // moving A to position 2 removes it to give [B,C], position becomes 1, and the result is
    // [B,A,C], which is just before C as asked.
    if (old < position) --position;
  }
  // Positions past the end append the child.
  position = std::min(position, parent->children.size());
  parent->children.insert(parent->children.begin() + static_cast<long>(position), childObj);
  child->parent = parentObj;
  XmlRefreshChildNodes(act, parentObj);
}

Object* XmlSibling(Object* o, int direction) {
  XmlNode* node = AsXmlNode(o);
  if (!node || !node->parent) return nullptr;
  XmlNode* p = AsXmlNode(node->parent);
  if (!p) return nullptr;
  auto it = std::find(p->children.begin(), p->children.end(), o);
  if (it == p->children.end()) return nullptr;
  // The sibling is found by a linear search of the parent's children, then stepping by direction.
  // Stepping past either end gives nullptr.
  long index = (it - p->children.begin()) + direction;
  if (index < 0 || index >= static_cast<long>(p->children.size())) return nullptr;
  return p->children[static_cast<size_t>(index)];
}

Object* XmlClone(Activation& act, Object* o, bool deep, int depth) {
  XmlNode* node = AsXmlNode(o);
  if (!node) return nullptr;
  act.rt().ChargeWork(16);
  // The copy uses the current XMLNode prototype, not the source's. A document's declarations and
  // id map are not copied.
  Object* copy = NewXmlNode(act.rt(), node->type, node->value);
  XmlNode* c = AsXmlNode(copy);
  if (!node->attributes && node->attributeSource.IsString()) {
    // Attributes not read yet are copied unread.
    c->attributeSource = node->attributeSource;
    c->attributeStart = node->attributeStart;
  } else if (Object* from = XmlAttributesIfAny(act.rt(), *node)) {
    Object* attributes = XmlAttributes(act.rt(), *c);
    from->Props().ForEach([&](const std::string& name, const Property& p) {
      Property np;
      np.value = p.value;
      attributes->Props().Insert(name, np);
    });
  }
  // Copies go as deep as serialization does.
  if (deep && depth < 10000) {
    int guard = 0;
    for (Object* child : node->children) {
      if (++guard > 100000) break;
      Object* cc = XmlClone(act, child, true, depth + 1);
      // The copy is new and has no childNodes array yet, so linking children directly needs no
      // refresh.
      AsXmlNode(cc)->parent = copy;
      c->children.push_back(cc);
    }
  }
  return copy;
}

namespace {

void WriteNode(Activation& act, Object* o, std::string& out, int depth) {
  XmlNode* node = AsXmlNode(o);
  // Nodes deeper than 10000 levels are left out of the text.
  if (!node || depth > 10000) return;
  Runtime::LimitStringSize(out.size());
  // Any type other than element is written as its escaped text; a missing value writes nothing.
  if (node->type != kXmlElementNode) {
    out += EscapeEntities(node->value ? *node->value : std::string());
    Runtime::LimitStringSize(out.size());
    return;
  }
  // An element with no name is a document: its declarations come first, then its children, with no
  // tag around them.
  if (!node->value) {
    if (node->document) {
      if (node->document->xmlDecl) out += *node->document->xmlDecl;
      if (node->document->docTypeDecl) out += *node->document->docTypeDecl;
    }
    for (Object* c : node->children) WriteNode(act, c, out, depth + 1);
    return;
  }
  out += '<';
  out += *node->value;
  std::vector<std::string> names;
  // Reading attributes here makes them for a parsed element that had unread text.
  Object* attributes = XmlAttributesIfAny(act.rt(), *node);
  if (attributes)
    attributes->Props().ForEachReverse([&](const std::string& name, const Property&) { names.push_back(name); });
  for (const auto& name : names) {
    out += ' ';
    out += name;
    out += "=\"";
    out += EscapeEntities(act.ToString(act.Get(attributes, name)));
    out += '"';
  }
  // A childless element is closed inside the start tag, giving "<a />" for an empty a.
  if (node->children.empty()) {
    out += " />";
    return;
  }
  out += '>';
  for (Object* c : node->children) WriteNode(act, c, out, depth + 1);
  out += "</";
  out += *node->value;
  out += '>';
}

// The namespace URI bound to prefix by xmlns attributes of the node or its ancestors.
Value LookupNamespace(Activation& act, Object* o, std::string_view prefix) {
  int guard = 0;
  // Walks from the node up through its ancestors, at most 100000 of them. The nearest xmlns
  // attribute that matches wins. Making attributes objects on the way reads any attribute text
  // still unread.
  for (Object* n = o; n && ++guard < 100000; n = AsXmlNode(n)->parent) {
    XmlNode* node = AsXmlNode(n);
    if (!node) break;
    Object* attributes = XmlAttributesIfAny(act.rt(), *node);
    if (!attributes) continue;
    std::vector<std::string> names;
    attributes->Props().ForEachReverse([&](const std::string& name, const Property&) { names.push_back(name); });
    for (const auto& name : names) {
      if (name.compare(0, 5, "xmlns") != 0) continue;
      std::string_view rest = std::string_view(name).substr(5);
      // For prefix "p" only "xmlns:p" matches; the returned value is undefined when nothing
      // matches anywhere.
      if (prefix.empty() || (!rest.empty() && rest[0] == ':' && rest.substr(1) == prefix))
        return act.Get(attributes, name);
    }
  }
  return Value();
}

std::optional<std::string> NodeName(XmlNode* node) {
  // Only elements have names. Text nodes, and documents, which have no value, give none, which the
  // getters report as null.
  if (node->type != kXmlElementNode) return std::nullopt;
  return node->value;
}

// Getters give null for a node that is missing, and undefined when self is not a node at all.
Value NodeObject(Object* o) { return o ? Value(o) : Value::Null(); }

}  // namespace

std::string XmlToString(Activation& act, Object* node) {
  std::string out;
  WriteNode(act, node, out, 0);
  return out;
}

void InstallXmlNode(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.xmlNodeProto = proto;
  rt.xmlNodeCtor = MakeClass(rt, "XMLNode", proto, [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    if (args.size() >= 2) {
      // The type is cut to 8 bits, so for example 257 becomes 1, an element.
      uint8_t type = static_cast<uint8_t>(ToUint32(act.ToNumber(args[0])));
      AttachXmlNode(act.rt(), self, type, act.ToString(args[1]));
    } else {
      // With fewer than two arguments the node becomes an empty text node.
      AttachXmlNode(act.rt(), self, kXmlTextNode, std::string());
    }
    return Value(self);
  });

  auto getter = [&rt, proto](const char* name, NativeFunction get, NativeFunction set = nullptr) {
    // The accessors live on the prototype and cannot be enumerated or deleted, so every node
    // shares them.
    rt.Accessor(proto, name, std::move(get), std::move(set), kDontEnum | kDontDelete);
  };
  // nodeName and nodeValue share this setter. Both replace value, so setting nodeName on a text
  // node changes its text. An undefined argument changes nothing.
  NativeFunction setValue = [](Activation& act, Object* self, Args args) -> Value {
    XmlNode* node = AsXmlNode(self);
    if (!node || args.empty() || args[0].IsUndefined()) return Value();
    node->value = act.ToString(args[0]);
    return Value();
  };
  getter("localName", [](Activation&, Object* self, Args) -> Value {
    XmlNode* node = AsXmlNode(self);
    auto name = node ? NodeName(node) : std::nullopt;
    if (!name) return Value::Null();
    size_t colon = name->find(':');
    // "a:b" gives "b"; a name ending in its colon, like "a:", is returned whole.
    if (colon != std::string::npos && colon + 1 < name->size()) return Value(name->substr(colon + 1));
    return Value(*name);
  });
  getter(
      "nodeName",
      [](Activation&, Object* self, Args) -> Value {
        XmlNode* node = AsXmlNode(self);
        auto name = node ? NodeName(node) : std::nullopt;
        return name ? Value(*name) : Value::Null();
      },
      setValue);
  getter("nodeType", [](Activation&, Object* self, Args) -> Value {
    XmlNode* node = AsXmlNode(self);
    return node ? Value(static_cast<double>(node->type)) : Value();
  });
  getter(
      "nodeValue",
      [](Activation&, Object* self, Args) -> Value {
        XmlNode* node = AsXmlNode(self);
        // Elements keep their tag name in value, so their nodeValue reads as null.
        if (!node || node->type == kXmlElementNode || !node->value) return Value::Null();
        return Value(*node->value);
      },
      setValue);
  getter("prefix", [](Activation&, Object* self, Args) -> Value {
    XmlNode* node = AsXmlNode(self);
    auto name = node ? NodeName(node) : std::nullopt;
    if (!name) return Value::Null();
    size_t colon = name->find(':');
    // "a:b" gives "a"; names without a usable colon give "".
    if (colon != std::string::npos && colon + 1 < name->size()) return Value(name->substr(0, colon));
    return Value("");
  });
  getter("childNodes", [](Activation& act, Object* self, Args) -> Value {
    ArrayObject* a = XmlChildNodes(act, self);
    return a ? Value(static_cast<Object*>(a)) : Value();
  });
  getter("firstChild", [](Activation&, Object* self, Args) -> Value {
    XmlNode* node = AsXmlNode(self);
    if (!node) return Value();
    return NodeObject(node->children.empty() ? nullptr : node->children.front());
  });
  getter("lastChild", [](Activation&, Object* self, Args) -> Value {
    XmlNode* node = AsXmlNode(self);
    if (!node) return Value();
    return NodeObject(node->children.empty() ? nullptr : node->children.back());
  });
  getter("parentNode", [](Activation&, Object* self, Args) -> Value {
    XmlNode* node = AsXmlNode(self);
    return node ? NodeObject(node->parent) : Value();
  });
  getter("previousSibling", [](Activation&, Object* self, Args) -> Value {
    return AsXmlNode(self) ? NodeObject(XmlSibling(self, -1)) : Value();
  });
  getter("nextSibling", [](Activation&, Object* self, Args) -> Value {
    return AsXmlNode(self) ? NodeObject(XmlSibling(self, 1)) : Value();
  });
  getter("attributes", [](Activation& act, Object* self, Args) -> Value {
    XmlNode* node = AsXmlNode(self);
    // Unlike the readers above, this always makes an attributes object, even for text nodes.
    return node ? Value(XmlAttributes(act.rt(), *node)) : Value();
  });
  getter("namespaceURI", [](Activation& act, Object* self, Args) -> Value {
    XmlNode* node = AsXmlNode(self);
    if (!node) return Value();
    auto name = NodeName(node);
    if (!name) return Value::Null();
    size_t colon = name->find(':');
    std::string prefix = colon != std::string::npos && colon + 1 < name->size() ? name->substr(0, colon) : "";
    // "x:y" looks up "xmlns:x"; an unprefixed name uses an empty prefix. No match gives "".
    Value uri = LookupNamespace(act, self, prefix);
    return uri.IsUndefined() ? Value("") : uri;
  });

  rt.Method(proto, "appendChild", [](Activation& act, Object* self, Args args) -> Value {
    XmlNode* node = AsXmlNode(self);
    Object* child = act.ToObject(Arg(args, 0));
    XmlNode* c = AsXmlNode(child);
    // A child already under this node stays where it is rather than moving to the end.
    if (node && c && c->parent != self) XmlInsertChild(act, self, node->children.size(), child);
    return Value();
  });
  rt.Method(proto, "insertBefore", [](Activation& act, Object* self, Args args) -> Value {
    XmlNode* node = AsXmlNode(self);
    Object* child = act.ToObject(Arg(args, 0));
    Object* before = act.ToObject(Arg(args, 1));
    XmlNode* c = AsXmlNode(child);
    if (!node || !c || !AsXmlNode(before) || c->parent == self) return Value();
    auto it = std::find(node->children.begin(), node->children.end(), before);
    // The reference node must already be a child of this node; otherwise nothing is inserted.
    if (it == node->children.end()) return Value();
    XmlInsertChild(act, self, static_cast<size_t>(it - node->children.begin()), child);
    return Value();
  });
  rt.Method(proto, "cloneNode", [](Activation& act, Object* self, Args args) -> Value {
    if (!AsXmlNode(self)) return Value();
    // Without an argument the clone is shallow.
    bool deep = !args.empty() && act.ToBoolean(args[0]);
    return Value(XmlClone(act, self, deep));
  });
  rt.Method(proto, "getNamespaceForPrefix", [](Activation& act, Object* self, Args args) -> Value {
    if (!AsXmlNode(self) || args.empty()) return Value();
    Value uri = LookupNamespace(act, self, act.ToString(args[0]));
    return uri.IsUndefined() ? Value::Null() : uri;
  });
  rt.Method(proto, "getPrefixForNamespace", [](Activation& act, Object* self, Args args) -> Value {
    if (!AsXmlNode(self) || args.empty()) return Value();
    std::string uri = act.ToString(args[0]);
    int guard = 0;
    for (Object* n = self; n && ++guard < 100000; n = AsXmlNode(n)->parent) {
      XmlNode* node = AsXmlNode(n);
      if (!node) break;
      Object* attributes = XmlAttributesIfAny(act.rt(), *node);
      if (!attributes) continue;
      std::vector<std::string> names;
      attributes->Props().ForEachReverse([&](const std::string& name, const Property&) { names.push_back(name); });
      for (const auto& name : names) {
        // A match needs both an xmlns name and a value equal to uri, compared as strings.
        // "xmlns:p" gives "p" and a bare "xmlns" gives "".
        if (act.ToString(act.Get(attributes, name)) != uri || name.compare(0, 5, "xmlns") != 0) continue;
        if (name.size() > 5 && name[5] == ':') return Value(name.substr(6));
        return Value("");
      }
    }
    return Value::Null();
  });
  rt.Method(proto, "hasChildNodes", [](Activation&, Object* self, Args) -> Value {
    XmlNode* node = AsXmlNode(self);
    return node ? Value(!node->children.empty()) : Value();
  });
  rt.Method(proto, "removeNode", [](Activation& act, Object* self, Args) -> Value {
    XmlRemoveNode(act, self);
    return Value();
  });
  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    // A non-node turns into an empty string rather than its serialized text.
    if (!AsXmlNode(self)) return Value("");
    return Value(XmlToString(act, self));
  });
}

}  // namespace quorvane::movie::avm1::builtins
