#pragma once
// AMF0, the binary form script values take in local shared object files
// (.sol) and in remoting calls over NetConnection: writing values as the
// player writes them (typed objects by their registered class, arrays,
// dates, XML, references to objects already written) and reading them back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "movie/avm1/Activation.h"

namespace quorvane::movie::avm1::builtins {

class Amf0Writer {
 public:
  // How arrays are written: shared objects keep every array as an ECMA
  // array of its elements; remoting sends an array without other properties
  // as a strict array of its whole length.
  enum class Arrays { Ecma, StrictWhenPlain };

  Amf0Writer(Activation& act, Arrays arrays) : act_(act), arrays_(arrays) {}

  void WriteValue(const Value& v);
  // The u16-length-prefixed UTF-8 text names and short strings use.
  void WriteName(std::string_view text);
  void WriteU8(uint8_t b) { bytes_.push_back(b); }
  void WriteU16(uint16_t n);
  void WriteU32(uint32_t n);
  void WriteDouble(double d);
  // Properties of o written as name/value pairs (no end marker): its own
  // enumerable ones in the order they were made, then its prototypes'.
  void WriteProperties(Object* o);
  void WriteEndMarker();
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  void WriteObject(Object* o);
  void WriteArray(ArrayObject* a);
  // The properties WriteProperties writes, with their values.
  std::vector<std::pair<std::string, Value>> Properties(Object* o);

  Activation& act_;
  Arrays arrays_;
  std::vector<uint8_t> bytes_;
  // Objects already written, by their reference number.
  std::unordered_map<Object*, uint16_t> written_;
  int depth_ = 0;
};

// The alias a value of o is written under: the class its own constructor
// property (or, without one, its __constructor__) was registered as with
// Object.registerClass, the latest name given to it; empty for none.
std::string RegisteredAlias(Activation& act, Object* o);

// Reads AMF0 values back into script values; nullopt past the end or on
// damaged data (the caller keeps what it has read so far).
class Amf0Reader {
 public:
  Amf0Reader(Activation& act, std::span<const uint8_t> bytes) : act_(act), bytes_(bytes) {}
  std::optional<Value> ReadValue();
  std::optional<std::string> ReadName();
  std::optional<uint8_t> ReadU8();
  size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ >= bytes_.size(); }

 private:
  std::optional<uint16_t> ReadU16();
  std::optional<uint32_t> ReadU32();
  std::optional<double> ReadDouble();
  std::optional<std::string> ReadText(size_t length);
  bool ReadPropertiesInto(Object* o);

  Activation& act_;
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  std::vector<Object*> objects_;
  int depth_ = 0;
};

}  // namespace quorvane::movie::avm1::builtins
