#pragma once
// An AVM1 value: undefined, null, boolean, number, string or object reference.
// Conversions that may run script (valueOf/toString) live on Activation; the pure
// ones (number formatting and parsing) are here.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::movie::avm1 {

class Object;

// The bytes behind string values (UTF-8, unpaired surrogates as three-byte
// sequences). A value shows a prefix of a buffer, so appending to the value that
// shows all of it grows the buffer in place (amortised constant time) while the
// shorter values made before keep showing their prefix. The buffer keeps an index
// of its UTF-16 code units, built once as far as it is asked for, so a prefix's
// unit count and the unit at an index are found without scanning the text.
class StringBuffer {
 public:
  explicit StringBuffer(std::string text) : bytes(std::move(text)) {}
  std::string bytes;
  // The values showing this buffer (they live on the script thread only, so the
  // count needs no atomics).
  size_t refs = 0;
  // UTF-16 code units in bytes[0, length).
  size_t Units(size_t length);
  // The code unit at index within bytes[0, length); -1 past the end.
  int UnitAt(size_t length, size_t index);
  // The byte offset where unit index starts within bytes[0, length) (length past the end).
  size_t OffsetOfUnit(size_t length, size_t index);

 private:
  struct Mark {
    size_t offset;  // a sequence start
    size_t unit;    // its first unit: the first sequence at or after a multiple of kStride
  };
  static constexpr size_t kStride = 64;
  void Scan(size_t upTo);
  const Mark& MarkFor(size_t unit) const;
  size_t scanned_ = 0;     // bytes indexed so far (whole sequences)
  size_t scannedUnits_ = 0;
  size_t asciiBytes_ = 0;  // the bytes from 0 that are all ASCII
  std::vector<Mark> marks_;
};

// Sixteen bytes: the type, a string's byte length and one word (boolean,
// number, object or string buffer), so values copy cheaply on the stack and in
// registers; only a string copy touches memory elsewhere (its buffer's count).
class Value {
 public:
  enum class Type : uint8_t { Undefined, Null, Boolean, Number, String, Object };

  Value() { u_.number = 0; }
  Value(bool b) : type_(Type::Boolean) { u_.boolean = b; }
  Value(double n) : type_(Type::Number) { u_.number = n; }
  Value(int n) : type_(Type::Number) { u_.number = n; }
  // Text is shared between copies: copying a value never copies its characters.
  Value(std::string s) : type_(Type::String), length_(CheckedLength(s.size())) {
    u_.string = new StringBuffer(std::move(s));
    u_.string->refs = 1;
  }
  Value(const char* s) : Value(std::string(s)) {}
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(Object* o) : type_(o ? Type::Object : Type::Null) { u_.object = o; }
  Value(const Value& o) : type_(o.type_), length_(o.length_), u_(o.u_) {
    if (type_ == Type::String) ++u_.string->refs;
  }
  Value(Value&& o) noexcept : type_(o.type_), length_(o.length_), u_(o.u_) { o.type_ = Type::Undefined; }
  Value& operator=(const Value& o) {
    if (o.type_ == Type::String) ++o.u_.string->refs;
    Release();
    type_ = o.type_;
    length_ = o.length_;
    u_ = o.u_;
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      Release();
      type_ = o.type_;
      length_ = o.length_;
      u_ = o.u_;
      o.type_ = Type::Undefined;
    }
    return *this;
  }
  ~Value() { Release(); }
  static Value Null() {
    Value v;
    v.type_ = Type::Null;
    return v;
  }
  static Value Undefined() { return Value(); }

  Type type() const { return type_; }
  bool IsUndefined() const { return type_ == Type::Undefined; }
  bool IsNull() const { return type_ == Type::Null; }
  bool IsNullish() const { return type_ == Type::Undefined || type_ == Type::Null; }
  bool IsBoolean() const { return type_ == Type::Boolean; }
  bool IsNumber() const { return type_ == Type::Number; }
  bool IsString() const { return type_ == Type::String; }
  bool IsObject() const { return type_ == Type::Object; }
  bool IsPrimitive() const { return type_ != Type::Object; }

  bool AsBoolean() const { return type_ == Type::Boolean && u_.boolean; }
  double AsNumber() const { return type_ == Type::Number ? u_.number : 0.0; }
  std::string_view AsString() const {
    return type_ == Type::String ? std::string_view(u_.string->bytes.data(), length_) : std::string_view();
  }
  // A string's length and code units, by UTF-16 code unit (constant time once indexed).
  size_t Utf16Size() const { return type_ == Type::String ? u_.string->Units(length_) : 0; }
  int CodeUnitAt(size_t index) const { return type_ == Type::String ? u_.string->UnitAt(length_, index) : -1; }
  size_t OffsetOfUnit(size_t index) const {
    return type_ == Type::String ? u_.string->OffsetOfUnit(length_, index) : 0;
  }
  // The string left followed by right. When left shows the whole of its buffer the
  // buffer grows in place, so a loop appending to one string costs what it appends.
  static Value Concat(const Value& left, std::string_view right);
  Object* AsObject() const { return type_ == Type::Object ? u_.object : nullptr; }

  // Truth value by the movie's rules (strings differ before SWF 7).
  bool ToBoolean(int swfVersion) const;
  // "undefined", "null", "boolean", "number", "string", "object", "function", "movieclip".
  const char* TypeOf() const;
  // Same type and same value (NaN equals NaN), objects by identity.
  bool StrictEquals(const Value& other) const;

 private:
  static uint32_t CheckedLength(size_t bytes);
  void Release() {
    if (type_ == Type::String && --u_.string->refs == 0) delete u_.string;
  }
  Type type_ = Type::Undefined;
  uint32_t length_ = 0;  // bytes of the string buffer this value shows
  union Word {
    bool boolean;
    double number;
    Object* object;
    StringBuffer* string;
  } u_;
};

// Number to text the way the player prints numbers (15 significant digits,
// exponent form below 1e-5 and from 1e15).
std::string NumberToString(double n);
// Number in another radix (2..36), as Number.prototype.toString(radix) prints it.
std::string NumberToStringRadix(double n, int radix);
// Text to number by the movie's version rules: hexadecimal and octal from SWF 6,
// trailing text is an error from SWF 5, SWF 4 gives 0 for anything unparsable.
double StringToNumber(std::string_view s, int swfVersion);
// parseFloat-like: strict fails on trailing garbage.
double ParseFloat(std::string_view s, bool strict);

int32_t ToInt32(double n);
uint32_t ToUint32(double n);
uint16_t ToUint16(double n);
// Truncation toward zero for NaN-safe integer use (NaN and infinities give 0).
double ToIntegerValue(double n);

// Saturating conversion to int (NaN gives 0): safe for frame numbers, depths, counts.
int ClampToInt(double n);

// Case-insensitive comparison (SWF 6 and earlier compare names this way, with the
// player's case table) and plain ASCII lowering.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string AsciiLower(std::string_view s);

}  // namespace quorvane::movie::avm1
