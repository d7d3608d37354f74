#pragma once
// The XML tree behind XMLNode and XML objects: every node is an AVM1 object
// carrying an XmlNode. Nodes the player makes itself (parsed, created, cloned)
// are XmlNodeObjects holding it inline, one allocation per node; an object a
// script constructs (new XML, new XMLNode, subclasses) gets it as native data.
// A document is a node without a name that also keeps the declaration,
// doctype, id map and parse status.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "movie/avm1/Activation.h"

namespace quorvane::movie::avm1::builtins {

constexpr uint8_t kXmlElementNode = 1;
constexpr uint8_t kXmlTextNode = 3;

class XmlNode final : public NativeData {
 public:
  void Trace(std::vector<GcCell*>& work) const override;

  uint8_t type = kXmlTextNode;
  // The tag name of an element or the text of other nodes; none for a document.
  std::optional<std::string> value;
  Object* parent = nullptr;
  std::vector<Object*> children;
  // Attribute name -> value, newest first; made when a script or a reader
  // first asks for it (XmlAttributes). Until then a parsed element's
  // attributes wait unread in the document text they came from (a string
  // value shared by the document's elements), from attributeStart to the end
  // of the start tag, which the parser has checked: most are never looked at,
  // and reading them all would cost a document strings and objects by the
  // thousand. An element without attributes keeps no text.
  Object* attributes = nullptr;
  Value attributeSource;
  uint32_t attributeStart = 0;
  ArrayObject* childNodes = nullptr;  // the script's view, refreshed on change

  // What only a document (an XML object) has; none for other nodes, which
  // are the many.
  struct Document {
    std::optional<std::string> xmlDecl;
    std::optional<std::string> docTypeDecl;
    Object* idMap = nullptr;
    int status = 0;
  };
  std::unique_ptr<Document> document;
};

// A node made by the player: the object and its node in one allocation.
class XmlNodeObject final : public Object {
 public:
  explicit XmlNodeObject(Object* proto) : Object(proto) {}
  void Trace(std::vector<GcCell*>& work) const override {
    Object::Trace(work);
    node.Trace(work);
  }
  XmlNode node;
};

// Reads the attributes of a start tag one at a time, from just after the tag
// name to its closing ">" or "/>". Names and values come as written (entities
// not decoded).
class XmlAttributeReader {
 public:
  XmlAttributeReader(std::string_view text, size_t pos) : text_(text), pos_(pos) {}
  // The next attribute; false at the end of the tag (status 0, Pos() just
  // after it, EmptyElement() for "/>") or at an error (status below 0).
  bool Next(std::string_view& name, std::string_view& value);
  int Status() const { return status_; }
  size_t Pos() const { return pos_; }
  bool EmptyElement() const { return empty_; }

 private:
  std::string_view text_;
  size_t pos_;
  int status_ = 0;
  bool empty_ = false;
};

// The node carried by o, or nullptr.
XmlNode* AsXmlNode(Object* o);

// Makes o a node of the given type and value.
XmlNode& AttachXmlNode(Runtime& rt, Object* o, uint8_t type, std::optional<std::string> value);
// The node's attributes object, made now if it has none yet.
Object* XmlAttributes(Runtime& rt, XmlNode& node);
// The same for readers: nullptr when the node has no attributes at all.
Object* XmlAttributesIfAny(Runtime& rt, XmlNode& node);
// A new XMLNode object.
Object* NewXmlNode(Runtime& rt, uint8_t type, std::optional<std::string> value);
// The prototype new nodes get: XMLNode.prototype as a script left it.
Object* XmlNodePrototype(Runtime& rt);
// A new node with that prototype, for makers of many nodes at once.
XmlNodeObject* NewXmlNodeObject(Runtime& rt, Object* proto, uint8_t type, std::optional<std::string> value);

// Tree operations; they keep the cached childNodes arrays up to date.
bool XmlIsAncestor(Object* maybeAncestor, Object* node);  // node itself counts
void XmlInsertChild(Activation& act, Object* parent, size_t position, Object* child);
void XmlRemoveNode(Activation& act, Object* node);
void XmlRefreshChildNodes(Activation& act, Object* node);
ArrayObject* XmlChildNodes(Activation& act, Object* node);
Object* XmlSibling(Object* node, int direction);  // -1 previous, +1 next
Object* XmlClone(Activation& act, Object* node, bool deep, int depth = 0);

// Serialization as the player writes it (attributes double-quoted, empty
// elements as "<a />", text escaped).
std::string XmlToString(Activation& act, Object* node);

// Parses text (a string value) into the document (appending to its
// children). Returns the status code.
int XmlParseInto(Activation& act, Object* document, const Value& text, bool ignoreWhite);

}  // namespace quorvane::movie::avm1::builtins
