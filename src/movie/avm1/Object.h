#pragma once
// AVM1 objects: an ordered property map (case-sensitive from SWF 7, ASCII
// case-insensitive before), prototype link, getter/setter properties, watchers.
// Objects, scopes and display objects are garbage collected by the Runtime's heap:
// they are created with Runtime::Make<T>() and referenced by raw pointers.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "movie/avm1/Value.h"
#include "movie/swf/Actions.h"

namespace quorvane::movie::swf {
class Movie;
}

namespace quorvane::movie::avm1 {

class Activation;
class Runtime;
class Object;
class Scope;

// The collector's view of a managed object.
class GcCell {
 public:
  virtual ~GcCell() = default;
  // Marks every managed pointer this cell holds.
  virtual void Trace(std::vector<GcCell*>& work) const = 0;
  bool marked_ = false;
};

inline void Mark(std::vector<GcCell*>& work, const GcCell* c) {
  if (c && !c->marked_) work.push_back(const_cast<GcCell*>(c));
}
void MarkValue(std::vector<GcCell*>& work, const Value& v);

enum PropertyFlags : uint16_t {
  kDontEnum = 1 << 0,
  kDontDelete = 1 << 1,
  kReadOnly = 1 << 2,
  kVersion6 = 1 << 7,
  kVersion7 = 1 << 10,
  kVersion8 = 1 << 12,
  kVersion9 = 1 << 13,
  kVersion10 = 1 << 14,
};

struct Property {
  Value value;
  Object* getter = nullptr;  // a virtual property has a getter, a setter, or both
  Object* setter = nullptr;
  uint16_t flags = 0;
  uint32_t reentryId = 0;  // names its accessors' nesting count (see Runtime::Reentry)
  bool IsVirtual() const { return getter != nullptr || setter != nullptr; }
  bool VisibleIn(int swfVersion) const;
};

// Properties in insertion order (enumeration runs newest first). Names that
// are array indices ("0", "17") are found through a table indexed by number,
// other names through an open-addressing hash over the entries; maps of a few
// names are scanned instead. Case-insensitive lookups (SWF 6 and earlier) use
// a second table of folded names, built the first time one is asked for.
// Removing a property leaves a gap that later insertions compact away, so
// removing many costs what it removes.
class PropertyMap {
 public:
  Property* Find(std::string_view name, bool caseSensitive);
  const Property* Find(std::string_view name, bool caseSensitive) const {
    return const_cast<PropertyMap*>(this)->Find(name, caseSensitive);
  }
  // The property named by array index i, without formatting the name.
  Property* FindIndex(uint32_t i);
  // Changes whenever a property is added or removed; while it stays the same,
  // every property keeps the position Position gave it (its fields may change).
  uint32_t Layout() const { return layout_; }
  // Where the property named exactly name is (-1: nowhere), for AtPosition.
  int64_t Position(std::string_view name) const { return Locate(name, true); }
  Property* AtPosition(uint32_t pos) {
    return pos < entries_.size() && !entries_[pos].dead ? &entries_[pos].prop : nullptr;
  }
  // The stored spelling of a name found case-insensitively.
  const std::string* FindName(std::string_view name, bool caseSensitive) const;
  // Inserts a new property (the caller checked that none exists).
  Property& Insert(std::string_view name, Property p);
  bool Erase(std::string_view name, bool caseSensitive);
  size_t Size() const { return entries_.size() - dead_; }
  template <typename F>
  void ForEach(F&& f) const {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (!entries_[i].dead) f(entries_[i].name, entries_[i].prop);
  }
  template <typename F>
  void ForEachReverse(F&& f) const {
    for (size_t i = entries_.size(); i-- > 0;)
      if (!entries_[i].dead) f(entries_[i].name, entries_[i].prop);
  }
  template <typename F>
  void ForEachMutable(F&& f) {
    for (auto& e : entries_)
      if (!e.dead) f(e.name, e.prop);
  }

 private:
  struct Entry {
    std::string name;
    Property prop;
    uint32_t hash = 0;          // of name (not kept for index names)
    mutable uint32_t foldHash = 0;
    int32_t index = -1;         // the array index name is, or -1
    bool dead = false;          // removed; skipped until the entries are compacted
    mutable bool folded = false;
  };
  static constexpr uint32_t kScanLimit = 8;  // maps this small have no hash table
  static uint32_t HashOf(std::string_view name);
  int64_t Locate(std::string_view name, bool caseSensitive) const;
  int64_t LocateExact(std::string_view name, int64_t index, uint32_t hash) const;
  int64_t LocateFolded(std::string_view name) const;
  void AddToTable(uint32_t pos);
  void RebuildTable();
  void Compact();
  std::vector<Entry> entries_;
  uint32_t dead_ = 0;
  uint32_t hashedIndices_ = 0;  // see elements_
  // Entry position + 1 by array index (0: none); indices far past the
  // elements so far go to the hash table instead (counted in hashedIndices_).
  std::vector<uint32_t> elements_;
  uint32_t layout_ = 0;
  // The hash tables, made once the map outgrows a scan: most objects never
  // need them and stay small without them.
  struct Tables {
    // Entry position + 1 per slot (0: empty); power-of-two size.
    std::vector<uint32_t> names;
    uint32_t used = 0;
    std::vector<uint32_t> folded;
    uint32_t foldCovered = 0;  // entries entered in folded
  };
  mutable std::unique_ptr<Tables> tables_;
  Tables& TablesMade() const {
    if (!tables_) tables_ = std::make_unique<Tables>();
    return *tables_;
  }
  bool HasNameTable() const { return tables_ && !tables_->names.empty(); }
};

// Host data a built-in class attaches to an object (an XML node, a text
// format...): owned by the object, traced with it.
class NativeData {
 public:
  virtual ~NativeData() = default;
  virtual void Trace(std::vector<GcCell*>& work) const {}
};

class Object : public GcCell {
 public:
  explicit Object(Object* proto = nullptr) : proto_(proto) {}

  virtual const char* TypeOf() const { return "object"; }
  virtual bool IsFunction() const { return false; }
  virtual bool IsDisplayObject() const { return false; }
  virtual bool IsArray() const { return false; }
  // The super object of a method call (see Activation).
  virtual bool IsSuper() const { return false; }
  // The class name used in messages and by instanceof shortcuts.
  virtual const char* ClassName() const { return "Object"; }
  void Trace(std::vector<GcCell*>& work) const override;

  Object* Proto() const { return proto_; }
  // An object prototype (the chain goes on through it) or, for any other
  // value, nothing to look through: the value is only what __proto__ reads.
  void SetProto(Object* p) {
    proto_ = p;
    if (extras_) extras_->protoValue = Value();
  }
  void SetProtoValue(const Value& v);
  // __proto__ as scripts read it; undefined when there is none.
  Value ProtoValue() const;
  PropertyMap& Props() { return props_; }

  // Own property, visible in the version, with getter support (this = receiver).
  // Returns false when absent. Display objects add children and properties.
  virtual bool GetLocal(Activation& act, std::string_view name, Value& out, Object* receiver);
  // Handles names with special meaning on this object (array length and indices,
  // display properties); false when the name is an ordinary property.
  virtual bool SetSpecial(Activation& act, std::string_view name, const Value& value) { return false; }
  virtual bool HasOwn(Activation& act, std::string_view name);
  virtual bool Delete(Activation& act, std::string_view name);
  // Enumerable own property names, in enumeration order (newest first).
  virtual void OwnKeys(Activation& act, std::vector<std::string>& out);

  // Plain data properties for building built-ins.
  void DefineValue(std::string_view name, Value v, uint16_t flags = kDontEnum);
  void DefineAccessor(std::string_view name, Object* getter, Object* setter, uint16_t flags = kDontEnum);

  struct Watcher {
    std::string name;
    Object* callback;
    Value userData;
    uint32_t reentryId = 0;
  };
  std::vector<Watcher>& Watchers() { return watchers_; }

  // Primitive carried by boxed Number/String/Boolean objects and Date's time value.
  enum class Native : uint8_t { None, Boolean, Number, String, Date, Error, XmlNode, Xml, LoadVars, Sound, Color, TextFormat, Stage };
  Native native = Native::None;

 protected:
  // An array's state (see ArrayObject), kept in bytes the layout leaves free
  // beside native: every object has room for it, so a plain object can
  // become an array in place (BecomeKind) at no cost to the others.
  bool arrayLengthIsProperty_ = false;
  int32_t arrayLength_ = 0;

 public:
  Value primitive;
  std::unique_ptr<NativeData> nativeData;

  // ImplementsOp: the prototypes of the interfaces this prototype's class
  // implements, as they were when it was declared (nullptr for one that had
  // no object prototype). Declared once: a later declaration changes nothing.
  bool ImplementsDeclared() const { return extras_ && extras_->implementsDeclared; }
  const std::vector<Object*>& Interfaces() const;
  void DeclareInterfaces(std::vector<Object*> prototypes);

 protected:
  // What few objects carry, kept out of the others.
  struct Extras {
    std::vector<Object*> interfaces;
    bool implementsDeclared = false;
    Value protoValue;  // a __proto__ that is not an object (proto_ is nullptr)
  };
  Extras& MadeExtras() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
  }
  std::unique_ptr<Extras> extras_;
  Object* proto_;
  PropertyMap props_;
  std::vector<Watcher> watchers_;
};

using NativeFunction = std::function<Value(Activation&, Object* thisObj, std::span<const Value> args)>;

struct ScriptCode {
  std::shared_ptr<const swf::Movie> movie;  // keeps the bytes alive
  std::span<const uint8_t> code;
  swf::DefineFunctionArgs def;
  int swfVersion = 0;
  std::shared_ptr<const std::vector<Value>> constantPool;
};

class FunctionObject : public Object {
 public:
  FunctionObject(Object* proto) : Object(proto) {}
  const char* TypeOf() const override { return "function"; }
  bool IsFunction() const override { return true; }
  const char* ClassName() const override { return "Function"; }
  void Trace(std::vector<GcCell*>& work) const override;

  NativeFunction native;
  // Called for "new" instead of native when set; this is the fresh object.
  NativeFunction nativeConstruct;
  // Called when super() reaches this built-in constructor: sets up this, an
  // object made elsewhere (a subclass instance), as one of the class's kind.
  NativeFunction superInit;
  std::shared_ptr<const ScriptCode> script;
  Scope* scope = nullptr;        // captured scope chain
  Object* baseClip = nullptr;    // the clip the function was defined on
  std::string name;
};

class ArrayObject : public Object {
 public:
  explicit ArrayObject(Object* proto) : Object(proto) {}
  bool IsArray() const override { return true; }
  const char* ClassName() const override { return "Array"; }
  bool GetLocal(Activation& act, std::string_view name, Value& out, Object* receiver) override;
  bool SetSpecial(Activation& act, std::string_view name, const Value& value) override;
  bool HasOwn(Activation& act, std::string_view name) override;
  bool Delete(Activation& act, std::string_view name) override;

  int32_t Length() const { return arrayLength_; }
  void SetLength(Activation& act, int32_t n);  // truncates elements past n
  Value At(Activation& act, int32_t i);
  void Put(Activation& act, int32_t i, Value v);
  void Push(Activation& act, Value v) { Put(act, arrayLength_, std::move(v)); }
  // Set when addProperty made "length" a getter/setter property: scripts
  // then read and write that property, while the array's own methods keep
  // using the real length.
  bool LengthIsProperty() const { return arrayLengthIsProperty_; }
  void SetLengthIsProperty(bool on) { arrayLengthIsProperty_ = on; }
  // Takes the elements a plain object already has as this array's: the
  // length reaches past the highest index, and a "length" property of its
  // own gives way to the array's (an accessor one stays, as addProperty's).
  void AdoptElements();
};

// A String object boxing a primitive: its length is the text's in UTF-16
// units, read-only and hidden from enumeration, answered without a stored
// property (unless the object has a "length" property of its own).
class StringObject : public Object {
 public:
  explicit StringObject(Object* proto) : Object(proto) {}
  bool GetLocal(Activation& act, std::string_view name, Value& out, Object* receiver) override;
  bool HasOwn(Activation& act, std::string_view name) override;
  bool SetSpecial(Activation& act, std::string_view name, const Value& value) override;
  bool Delete(Activation& act, std::string_view name) override;
};

// Gives a plain object (made by new Object() or by a script constructor, of
// no built-in kind) the kind T in place, as a built-in constructor reached
// through super() does: the same object, so every reference to it sees the
// change, with its properties, prototype and host data, now behaving as a T.
// T adds behaviour only, no fields beyond Object's. Returns nullptr and
// changes nothing for an object of another kind.
template <typename T>
T* BecomeKind(Object* o) {
  static_assert(std::is_base_of_v<Object, T> && sizeof(T) == sizeof(Object) && alignof(T) == alignof(Object));
  if (!o || typeid(*o) != typeid(Object)) return nullptr;
  Object kept = std::move(*o);
  o->~Object();
  T* made = ::new (static_cast<void*>(o)) T(nullptr);
  static_cast<Object&>(*made) = std::move(kept);
  return made;
}

// One link of the scope chain: global, the target clip, a function's locals, or a with object.
class Scope : public GcCell {
 public:
  enum class Kind { Global, Target, Local, With };
  Scope(Scope* parent, Kind kind, Object* values) : parent(parent), kind(kind), values(values) {}
  void Trace(std::vector<GcCell*>& work) const override {
    Mark(work, parent);
    Mark(work, values);
  }
  Scope* parent;
  Kind kind;
  Object* values;
};

// Makes o the box of the primitive v (a boolean, number or string; a plain
// object becomes a String object in place) and returns it, perhaps moved.
Object* HoldPrimitive(Object* o, const Value& v);

// Parses an array index ("0", "12"); -1 when the name is not one.
int64_t ArrayIndexOf(std::string_view name);

}  // namespace quorvane::movie::avm1
