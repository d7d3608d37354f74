/*
 * Serializes script values to AMF0 bytes and reads them back. Amf0Writer::WriteValue writes
 * primitives directly and hands objects to WriteObject, which writes a back-reference for an
 * object already numbered, dates and XML documents in their own forms, and other objects and
 * arrays as property lists that Properties gathers along the prototype chain.
 * Amf0Reader::ReadValue mirrors this; each fixed-size read returns nullopt on short data and that
 * failure propagates up. Both sides number only objects and arrays, in the order they begin, so
 * reference indexes agree, and both stop at kMaxDepth.
 */
#include "movie/avm1/builtins/Amf0.h"

#include <bit>
#include <cmath>
#include <set>

#include "movie/avm1/Utf16.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/XmlNode.h"
#include "movie/display/DisplayObject.h"

namespace quorvane::movie::avm1::builtins {

namespace {

enum Marker : uint8_t {
  kNumber = 0x00,
  kBoolean = 0x01,
  kString = 0x02,
  kObject = 0x03,
  kNull = 0x05,
  kUndefined = 0x06,
  kReference = 0x07,
  kEcmaArray = 0x08,
  kObjectEnd = 0x09,
  kStrictArray = 0x0a,
  kDate = 0x0b,
  kLongString = 0x0c,
  kXmlDocument = 0x0f,
  kTypedObject = 0x10,
};

// Nesting deeper than this is written as undefined (and read as the end of
// the data), so a hostile structure cannot exhaust the stack.
constexpr int kMaxDepth = 256;
// Arrays longer than this are written in ECMA form even when plain.
constexpr int64_t kMaxStrictLength = 1 << 20;

// A property's stored value without running its getter: the player writes a
// getter-backed property as undefined.
Value RawValue(const Property& p) { return p.IsVirtual() ? Value() : p.value; }

}  // namespace

std::string RegisteredAlias(Activation& act, Object* o) {
  display::Stage* stage = act.rt().stage;
  if (!o || !stage) return {};
  Object* ctor = nullptr;
  // The class is found through a plain data property holding an object, trying constructor before
  // __constructor__; getters are not run.
  for (const char* name : {"constructor", "__constructor__"}) {
    const Property* p = o->Props().Find(name, act.CaseSensitive());
    if (p && !p->IsVirtual() && p->value.IsObject()) {
      ctor = p->value.AsObject();
      break;
    }
  }
  if (!ctor) return {};
  // First the movie's own registry, then the one for version 6 when names are case-sensitive or 7
  // when not; each is searched from its end, so the last matching entry wins.
  for (int swfVersion : {act.SwfVersion(), act.CaseSensitive() ? 6 : 7}) {
    const auto& classes = stage->ClassRegistryFor(swfVersion);
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
      if (it->second == ctor) return it->first;
  }
  return {};
}

// Big-endian, as are WriteU32 and WriteDouble.
void Amf0Writer::WriteU16(uint16_t n) {
  bytes_.push_back(static_cast<uint8_t>(n >> 8));
  bytes_.push_back(static_cast<uint8_t>(n));
}

void Amf0Writer::WriteU32(uint32_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(n >> shift));
}

void Amf0Writer::WriteDouble(double d) {
  const uint64_t bits = std::bit_cast<uint64_t>(d);
  for (int shift = 56; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(bits >> shift));
}

void Amf0Writer::WriteName(std::string_view text) {
  // Names longer than 65535 bytes are cut to fit the 16-bit length.
  text = text.substr(0, 0xffff);
  WriteU16(static_cast<uint16_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void Amf0Writer::WriteEndMarker() {
  WriteU16(0);
  WriteU8(kObjectEnd);
}

void Amf0Writer::WriteValue(const Value& v) {
  act_.rt().ChargeWork(1);
  if (v.IsUndefined()) return WriteU8(kUndefined);
  if (v.IsNull()) return WriteU8(kNull);
  if (v.IsBoolean()) {
    WriteU8(kBoolean);
    return WriteU8(v.AsBoolean() ? 1 : 0);
  }
  if (v.IsNumber()) {
    WriteU8(kNumber);
    return WriteDouble(v.AsNumber());
  }
  if (v.IsString()) {
    std::string_view s = v.AsString();
    act_.rt().ChargeBytes(s.size());
    // Up to 65535 bytes the short form with a 16-bit length is used; longer strings take a 32-bit
    // length.
    if (s.size() <= 0xffff) {
      WriteU8(kString);
      return WriteName(s);
    }
    WriteU8(kLongString);
    WriteU32(static_cast<uint32_t>(std::min<size_t>(s.size(), 0xffffffffu)));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return;
  }
  WriteObject(v.AsObject());
}

void Amf0Writer::WriteObject(Object* o) {
  // Display objects have no AMF form; a function goes as a plain object of
  // its properties (a property holding one is left out, see Properties).
  if (!o || o->IsDisplayObject() || depth_ >= kMaxDepth) return WriteU8(kUndefined);
  // An object already numbered becomes a two-byte index; dates and XML documents are never
  // numbered, so each occurrence is written out again.
  if (auto it = written_.find(o); it != written_.end()) {
    WriteU8(kReference);
    return WriteU16(it->second);
  }
  if (o->native == Object::Native::Date) {
    WriteU8(kDate);
    WriteDouble(o->primitive.AsNumber());
    return WriteU16(0);  // the time zone, unused
  }
  // An XML node that belongs to a document goes out as its serialized text.
  if (XmlNode* node = AsXmlNode(o); node && node->document) {
    const std::string text = XmlToString(act_, o);
    WriteU8(kXmlDocument);
    WriteU32(static_cast<uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return;
  }
  // Numbered before its properties, so a property pointing back at it writes a reference; past
  // 65535 objects no more are numbered and repeats are written in full.
  if (written_.size() < 0xffff) written_.emplace(o, static_cast<uint16_t>(written_.size()));
  ++depth_;
  if (o->IsArray()) {
    WriteArray(static_cast<ArrayObject*>(o));
  } else if (std::string alias = RegisteredAlias(act_, o); !alias.empty()) {
    WriteU8(kTypedObject);
    WriteName(alias);
    WriteProperties(o);
    WriteEndMarker();
  } else {
    WriteU8(kObject);
    WriteProperties(o);
    WriteEndMarker();
  }
  --depth_;
}

void Amf0Writer::WriteArray(ArrayObject* a) {
  auto props = Properties(a);
  // Elements made as properties (addProperty) count towards the length too;
  // a length property of the array's own is not one of its other properties.
  int64_t length = std::max(a->Length(), 0);
  // plain stays true only when every name is an index or length; length becomes the larger of the
  // array's own and one past its highest index, capped at int32 max.
  bool plain = true;
  for (const auto& [name, value] : props) {
    const int64_t index = ArrayIndexOf(name);
    if (index >= 0)
      length = std::max(length, std::min<int64_t>(index + 1, 0x7fffffff));
    else if (name != "length")
      plain = false;
  }
  // A huge sparse array goes as its elements alone rather than as millions
  // of undefined values.
  if (arrays_ == Arrays::StrictWhenPlain && plain && length <= kMaxStrictLength) {
    WriteU8(kStrictArray);
    WriteU32(static_cast<uint32_t>(length));
    for (int64_t i = 0; i < length; ++i) {
      // Each index from 0 up is looked up directly, and a hole or getter writes undefined: [a, ,
      // c] with no other names writes three values.
      const Property* p = a->Props().Find(std::to_string(i), true);
      WriteValue(p ? RawValue(*p) : Value());
    }
    return;
  }
  // Otherwise the count is followed by every listed name, indexes included: [a, b] with foo set
  // writes 0, 1 and foo.
  WriteU8(kEcmaArray);
  WriteU32(static_cast<uint32_t>(length));
  for (const auto& [name, value] : props) {
    WriteName(name);
    WriteValue(value);
  }
  WriteEndMarker();
}

std::vector<std::pair<std::string, Value>> Amf0Writer::Properties(Object* o) {
  std::vector<std::pair<std::string, Value>> out;
  std::set<std::string> seen;
  const bool caseSensitive = act_.CaseSensitive();
  int chain = 0;
  for (Object* p = o; p && chain < Runtime::kMaxPrototypeChain; p = p->Proto(), ++chain) {
    p->Props().ForEach([&](const std::string& name, const Property& prop) {
      std::string key = caseSensitive ? name : CaseFold(name);
      // A name is claimed by its first holder up the chain before visibility is checked, so a
      // hidden own property also hides an enumerable inherited one of that name; without case
      // sensitivity names compare folded.
      if (!seen.insert(key).second) return;
      if ((prop.flags & kDontEnum) || !prop.VisibleIn(act_.SwfVersion())) return;
      // Functions are left out, as the player leaves them out.
      if (!prop.IsVirtual() && prop.value.IsObject() && prop.value.AsObject()->IsFunction()) return;
      out.emplace_back(name, RawValue(prop));
    });
  }
  return out;
}

void Amf0Writer::WriteProperties(Object* o) {
  for (const auto& [name, value] : Properties(o)) {
    WriteName(name);
    WriteValue(value);
  }
}

std::optional<uint8_t> Amf0Reader::ReadU8() {
  if (pos_ >= bytes_.size()) return std::nullopt;
  return bytes_[pos_++];
}

std::optional<uint16_t> Amf0Reader::ReadU16() {
  // Each fixed-size read returns nullopt, leaving pos_ unchanged, when fewer bytes remain than it
  // needs.
  if (bytes_.size() - pos_ < 2 || pos_ > bytes_.size()) return std::nullopt;
  uint16_t n = static_cast<uint16_t>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
  pos_ += 2;
  return n;
}

std::optional<uint32_t> Amf0Reader::ReadU32() {
  if (pos_ > bytes_.size() || bytes_.size() - pos_ < 4) return std::nullopt;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n = n << 8 | bytes_[pos_ + i];
  pos_ += 4;
  return n;
}

std::optional<double> Amf0Reader::ReadDouble() {
  if (pos_ > bytes_.size() || bytes_.size() - pos_ < 8) return std::nullopt;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | bytes_[pos_ + i];
  pos_ += 8;
  return std::bit_cast<double>(bits);
}

std::optional<std::string> Amf0Reader::ReadText(size_t length) {
  if (pos_ > bytes_.size() || bytes_.size() - pos_ < length) return std::nullopt;
  std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
  pos_ += length;
  return s;
}

std::optional<std::string> Amf0Reader::ReadName() {
  auto length = ReadU16();
  if (!length) return std::nullopt;
  return ReadText(*length);
}

bool Amf0Reader::ReadPropertiesInto(Object* o) {
  while (true) {
    auto name = ReadName();
    if (!name) return false;
    // An empty name followed by the end marker closes the object; an empty name followed by
    // anything else is read as a property named by the empty string.
    if (name->empty() && pos_ < bytes_.size() && bytes_[pos_] == kObjectEnd) {
      ++pos_;
      return true;
    }
    auto value = ReadValue();
    if (!value) return false;
    act_.Set(o, *name, *value);
  }
}

std::optional<Value> Amf0Reader::ReadValue() {
  auto marker = ReadU8();
  // At the depth limit the read fails, ending the whole read as truncated data does.
  if (!marker || depth_ >= kMaxDepth) return std::nullopt;
  act_.rt().ChargeWork(1);
  Runtime& rt = act_.rt();
  switch (*marker) {
    case kNumber:
      if (auto d = ReadDouble()) return Value(*d);
      return std::nullopt;
    case kBoolean:
      if (auto b = ReadU8()) return Value(*b != 0);
      return std::nullopt;
    case kString:
      if (auto s = ReadName()) return Value(std::move(*s));
      return std::nullopt;
    case kLongString:
    case kXmlDocument: {
      auto length = ReadU32();
      if (!length) return std::nullopt;
      auto s = ReadText(*length);
      if (!s) return std::nullopt;
      if (*marker == kLongString) return Value(std::move(*s));
      // An XML document is rebuilt by passing its text to the global XML constructor.
      Value ctor = act_.Get(rt.global, "XML");
      Value text(std::move(*s));
      Value doc = act_.Construct(ctor, std::span<const Value>(&text, 1));
      return doc;
    }
    case kNull:
      return Value::Null();
    case kUndefined:
      return Value();
    case kReference: {
      auto index = ReadU16();
      // Indexes count objects and arrays in the order their markers were read; one not yet seen
      // fails the read.
      if (!index || *index >= objects_.size()) return std::nullopt;
      return Value(objects_[*index]);
    }
    case kDate: {
      auto time = ReadDouble();
      // The time-zone field is read and ignored.
      if (!time || !ReadU16()) return std::nullopt;
      Value ctor = act_.Get(rt.global, "Date");
      Value t(*time);
      return act_.Construct(ctor, std::span<const Value>(&t, 1));
    }
    case kObject:
    case kTypedObject:
    case kEcmaArray: {
      Object* o = nullptr;
      if (*marker == kEcmaArray) {
        // The ECMA count is read but not used; properties run until the end marker.
        if (!ReadU32()) return std::nullopt;
        o = rt.NewArray();
      } else if (*marker == kTypedObject) {
        auto alias = ReadName();
        if (!alias) return std::nullopt;
        // With no matching alias the typed object stays plain; a match takes the class's prototype
        // and a hidden __constructor__, which RegisteredAlias finds when the object is written
        // again.
        o = rt.NewObject();
        // An object of a class registered under its alias takes the class's prototype.
        if (rt.stage) {
          const auto& classes = rt.stage->ClassRegistryFor(act_.SwfVersion());
          for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
            if (it->first != *alias) continue;
            Value proto = act_.Get(it->second, "prototype");
            if (proto.IsObject()) o->SetProto(proto.AsObject());
            o->DefineValue("__constructor__", Value(it->second), kDontEnum);
            break;
          }
        }
      } else {
        o = rt.NewObject();
      }
      // Numbered before its properties are read, so a reference to itself from inside resolves.
      objects_.push_back(o);
      ++depth_;
      const bool ok = ReadPropertiesInto(o);
      --depth_;
      if (!ok) return std::nullopt;
      return Value(o);
    }
    case kStrictArray: {
      auto length = ReadU32();
      if (!length) return std::nullopt;
      ArrayObject* a = rt.NewArray();
      objects_.push_back(a);
      ++depth_;
      // Elements are added one at a time, so a length longer than the data fails once the bytes
      // run out.
      for (uint32_t i = 0; i < *length; ++i) {
        auto v = ReadValue();
        if (!v) {
          --depth_;
          return std::nullopt;
        }
        // Indexes past int32 max all land on that last index.
        a->Put(act_, static_cast<int32_t>(std::min<uint32_t>(i, 0x7fffffff)), *v);
      }
      --depth_;
      return Value(static_cast<Object*>(a));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace quorvane::movie::avm1::builtins
