#pragma once
// The XML tree behind XMLNode and XML objects: every node is an AVM1 object
// carrying an XmlNode as its native data. A document is a node without a name
// that also keeps the declaration, doctype, id map and parse status.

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
  // first asks for it (XmlAttributes). Until then the parser's attributes wait
  // in parsedAttributes, in document order: most are never looked at, and a
  // large document would otherwise cost an object per element.
  Object* attributes = nullptr;
  std::vector<std::pair<std::string, Value>> parsedAttributes;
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

// Parses text into the document (appending to its children). Returns the status code.
int XmlParseInto(Activation& act, Object* document, std::string_view text, bool ignoreWhite);

}  // namespace quorvane::movie::avm1::builtins
