/*
 * Implements the pure value machinery: StringBuffer's lazily built UTF-16 index, string
 * concatenation and primitive conversions, and number printing and parsing that follow the player.
 * Scan extends the index only as far as a query needs, and Units, OffsetOfUnit and UnitAt then
 * walk at most about a stride from the nearest mark. NumberToString and ParseFloat both scale by
 * powers of ten through DecimalShift. StringToNumber chooses hexadecimal, octal or decimal by SWF
 * version, otherwise handing the text to ParseFloat.
 */
#include "movie/avm1/Value.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "movie/avm1/Object.h"
#include "movie/avm1/Utf16.h"

namespace quorvane::movie::avm1 {

namespace {

// value * 10^exp by repeated squaring, multiplying and dividing separately so
// results match the player's rounding.
double DecimalShift(double value, int exp) {
  double base = 10.0;
  // Multiplies by each power of ten whose bit is set in exp: 10^5 is applied as 10 and then 10^4,
  // two roundings.
  if (exp > 0) {
    while (exp > 0) {
      if (exp & 1) value *= base;
      exp >>= 1;
      base *= base;
    }
  } else {
    // Negating INT_MIN overflows int, so its magnitude is taken as unsigned directly; exp 0 also
    // lands here and leaves value unchanged.
    unsigned e = exp == std::numeric_limits<int>::min() ? 0x80000000u : static_cast<unsigned>(-exp);
    while (e > 0) {
      if (e & 1) value /= base;
      e >>= 1;
      base *= base;
    }
  }
  return value;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

void StringBuffer::Scan(size_t upTo) {
  upTo = std::min(upTo, bytes.size());
  // Equal only while every byte scanned so far was ASCII; once a multibyte sequence is decoded,
  // scanned_ runs ahead and this branch never runs again.
  if (asciiBytes_ == scanned_) {
    // The ASCII run from the start needs no marks: a unit is a byte there.
    while (scanned_ < upTo && static_cast<unsigned char>(bytes[scanned_]) < 0x80) ++scanned_;
    asciiBytes_ = scanned_;
    scannedUnits_ = scanned_;
    if (scanned_ >= upTo) return;
    marks_.clear();
    // On leaving the ASCII run its marks are made at once, offset equal to unit: a 130-byte run
    // gives marks at 0, 64 and 128.
    for (size_t u = 0; u < scanned_; u += kStride) marks_.push_back({u, u});
  }
  std::string_view text(bytes);
  while (scanned_ < upTo) {
    // A mark goes on the first sequence starting at or past the next multiple of kStride: with
    // three marks, the next comes once 192 units are counted; a non-ASCII first byte gets {0, 0}
    // here.
    if (scannedUnits_ >= marks_.size() * kStride) marks_.push_back({scanned_, scannedUnits_});
    uint32_t cp = DecodeUtf8At(text, scanned_);
    scannedUnits_ += cp >= 0x10000 ? 2 : 1;
  }
}

const StringBuffer::Mark& StringBuffer::MarkFor(size_t unit) const {
  // Starts at the mark for the unit's stride and steps back when a pair pushed that mark's unit
  // past it: if a pair covers units 127 and 128, the next mark records 129, so unit 128 uses the
  // mark before. marks_ must not be empty.
  size_t k = std::min(unit / kStride, marks_.size() - 1);
  while (k > 0 && marks_[k].unit > unit) --k;
  return marks_[k];
}

size_t StringBuffer::Units(size_t length) {
  // Bytes in the ASCII run are units one for one; checked again after Scan, which may lengthen the
  // run.
  if (length <= asciiBytes_) return length;
  if (scanned_ < length) Scan(length);
  if (length <= asciiBytes_) return length;
  if (length == scanned_) return scannedUnits_;
  // The last mark at or before length, then at most a stride of sequences.
  auto it = std::upper_bound(marks_.begin(), marks_.end(), length,
                             [](size_t offset, const Mark& m) { return offset < m.offset; });
  // Once the scan has left the ASCII run the first mark is {0, 0}, so upper_bound never returns
  // begin here.
  const Mark& m = *(it - 1);
  std::string_view text(bytes.data(), length);
  size_t at = m.offset, units = m.unit;
  while (at < length) units += DecodeUtf8At(text, at) >= 0x10000 ? 2 : 1;
  return units;
}

size_t StringBuffer::OffsetOfUnit(size_t length, size_t index) {
  if (index >= length) return length;  // a unit takes a byte at least
  if (index < asciiBytes_) return index;
  if (scanned_ < length) Scan(length);
  if (index < asciiBytes_) return index;
  if (marks_.empty()) return length;
  // Walks from the nearest mark at or below index and returns the start of the sequence holding
  // it, so an index inside a pair gives the pair's start.
  const Mark& m = MarkFor(index);
  std::string_view text(bytes.data(), length);
  size_t at = m.offset, unit = m.unit;
  while (at < length) {
    size_t start = at;
    size_t width = DecodeUtf8At(text, at) >= 0x10000 ? 2 : 1;
    if (unit + width > index) return start;
    unit += width;
  }
  return length;
}

int StringBuffer::UnitAt(size_t length, size_t index) {
  if (index < asciiBytes_ && index < length) return static_cast<unsigned char>(bytes[index]);
  size_t at = OffsetOfUnit(length, index);
  if (at >= length) return -1;
  std::string_view text(bytes.data(), length);
  size_t next = at;
  uint32_t cp = DecodeUtf8At(text, next);
  if (cp < 0x10000) return static_cast<int>(cp);
  // A pair: the high half at its start, the low half one unit on.
  cp -= 0x10000;
  // Both halves map to the pair's start: in "a😀", unit 1 starts at byte 1 and Units(1) is 1,
  // giving D83D; unit 2 also maps to byte 1, but Units(1) is not 2, giving DE00.
  bool low = Units(at) != index;
  return low ? static_cast<int>(0xDC00 + (cp & 0x3FF)) : static_cast<int>(0xD800 + (cp >> 10));
}

uint32_t Value::CheckedLength(size_t bytes) {
  // Scripts are held far below this (Runtime::kMaxStringBytes); text from
  // elsewhere that large cannot be a value.
  if (bytes > 0xffffffffu) throw std::length_error("string too long for a value");
  return static_cast<uint32_t>(bytes);
}

Value Value::Concat(const Value& left, std::string_view right) {
  // Two halves of a surrogate pair meeting make one character: a new text,
  // as the left one's bytes change.
  if (left.type_ == Type::String && left.length_ == left.u_.string->bytes.size() &&
      !SplitsSurrogatePair(left.AsString(), right)) {
    // Reached only when left shows all of its buffer; left's own length stays as it was, so a copy
    // of left appended to later no longer covers the whole buffer and takes the copy path, leaving
    // prefixes already handed out unchanged.
    Value out = left;
    std::string& bytes = out.u_.string->bytes;
    // The right side may show the same buffer (s + s): copied before it can move.
    std::string aliased;
    if (right.data() >= bytes.data() && right.data() < bytes.data() + bytes.capacity() + 1)
      right = aliased.assign(right);
    out.length_ = CheckedLength(bytes.size() + right.size());
    // Capacity at least doubles, so many short appends reallocate only a logarithmic number of
    // times.
    if (bytes.capacity() < bytes.size() + right.size())
      bytes.reserve(std::max(bytes.size() * 2, bytes.size() + right.size()));
    bytes.append(right);
    return out;
  }
  return Value(JoinText(left.AsString(), right));
}

bool Value::ToBoolean(int swfVersion) const {
  switch (type_) {
    case Type::Boolean: return u_.boolean;
    case Type::Number: return !std::isnan(u_.number) && u_.number != 0;
    case Type::String:
      // Before SWF 7 a string is true only if it reads as a nonzero number: "1" is true, "abc" and
      // "0" are false.
      if (swfVersion >= 7) return !AsString().empty();
      {
        double n = StringToNumber(AsString(), swfVersion);
        return !std::isnan(n) && n != 0;
      }
    case Type::Object: return true;
    default: return false;
  }
}

const char* Value::TypeOf() const {
  switch (type_) {
    case Type::Undefined: return "undefined";
    case Type::Null: return "null";
    case Type::Boolean: return "boolean";
    case Type::Number: return "number";
    case Type::String: return "string";
    case Type::Object: return u_.object->TypeOf();
  }
  return "undefined";
}

bool Value::StrictEquals(const Value& o) const {
  if (type_ != o.type_) return false;
  switch (type_) {
    case Type::Undefined:
    case Type::Null: return true;
    case Type::Boolean: return u_.boolean == o.u_.boolean;
    case Type::Number: return u_.number == o.u_.number || (std::isnan(u_.number) && std::isnan(o.u_.number));
    case Type::String: return AsString() == o.AsString();
    case Type::Object: return u_.object == o.u_.object;
  }
  return false;
}

std::string NumberToString(double n) {
  if (std::isnan(n)) return "NaN";
  if (n == std::numeric_limits<double>::infinity()) return "Infinity";
  if (n == -std::numeric_limits<double>::infinity()) return "-Infinity";
  if (n == 0) return "0";
  // Integers within int32 print as plain digits; -0 has already printed as 0.
  if (n >= -2147483648.0 && n <= 2147483647.0 && n == std::trunc(n)) return std::to_string(static_cast<int32_t>(n));

  // Digits are extracted by scaling into [1, 10) and repeatedly multiplying by
  // ten, then rounded on the sixteenth digit: this reproduces the player's output,
  // including its rounding quirks.
  std::string buf;
  bool negative = n < 0;
  if (negative) {
    n = -n;
    buf.push_back('-');
  }
  uint64_t bits;
  std::memcpy(&bits, &n, 8);
  int exp2 = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  // A zero exponent field marks a subnormal: it is scaled into the normal range so the field can
  // be read, and the scaling is taken back off exp2.
  if (exp2 == -1023) {
    double scaled = n * 1.801439850948198e16;
    std::memcpy(&bits, &scaled, 8);
    exp2 = static_cast<int>((bits >> 52) & 0x7ff) - 1023 - 54;
  }
  // Estimates the decimal exponent from the binary one; the two checks after it correct an
  // estimate that is off by one, leaving mantissa in [1, 10).
  int exp = static_cast<int>(std::round(exp2 * 0.301029995663981));
  double mantissa = DecimalShift(n, -exp);
  if (static_cast<int>(mantissa) == 0) {
    --exp;
    mantissa = DecimalShift(n, -exp);
  }
  if (static_cast<int>(mantissa) >= 10) {
    ++exp;
    mantissa = DecimalShift(n, -exp);
  }
  // Each call takes the integer part as the next digit and shifts the next place up; the clamp
  // keeps drift from yielding a digit outside 0–9.
  auto digit = [&]() -> char {
    int d = static_cast<int>(mantissa);
    if (d < 0) d = 0;
    if (d > 9) d = 9;
    mantissa = (mantissa - d) * 10.0;
    return static_cast<char>('0' + d);
  };
  constexpr int kPlaces = 15;
  // From 1e15 up: one digit, a point and fourteen more, with the exponent appended below.
  if (exp >= 15) {
    buf.push_back(digit());
    buf.push_back('.');
    for (int i = 0; i < kPlaces - 1; ++i) buf.push_back(digit());
  } else if (exp >= 0) {
    buf.push_back('0');
    for (int i = 0; i <= exp; ++i) buf.push_back(digit());
    buf.push_back('.');
    for (int i = 0; i < kPlaces - exp - 1; ++i) buf.push_back(digit());
    exp = 0;
  } else if (exp >= -5) {
    buf += "00.";
    buf.append(static_cast<size_t>(-exp - 1), '0');
    for (int i = 0; i < kPlaces; ++i) buf.push_back(digit());
    exp = 0;
  } else {
    buf.push_back('0');
    char d = digit();
    if (d != '0') buf.push_back(d);
    buf.push_back('.');
    for (int i = 0; i < kPlaces - 1; ++i) buf.push_back(digit());
  }
  // The carry passes over the point; when every digit is 9 they all become 0 and none is raised.
  if (digit() >= '5') {
    for (size_t i = buf.size(); i-- > 0;) {
      char& c = buf[i];
      if (c == '9') {
        c = '0';
      } else if (c >= '0' && c <= '8') {
        ++c;
        break;
      }
    }
  }
  while (!buf.empty() && buf.back() == '0') buf.pop_back();
  if (!buf.empty() && buf.back() == '.') buf.pop_back();
  size_t start = 0;
  // Leading zeros go. If nothing is left, as when all nines rounded over, the text becomes 1 and
  // exp rises by one; a single nonzero digit followed only by zeros, as when 09.99… becomes 10, is
  // cut to that digit and exp gains the dropped places.
  if (exp != 0) {
    size_t pos = 0;
    while (pos < buf.size() && buf[pos] == '0') ++pos;
    buf.erase(0, pos);
    if (buf.empty()) {
      buf = "1";
      ++exp;
    } else {
      size_t last = buf.find_last_not_of('0');
      if (last == 0 || last == std::string::npos) {
        exp += static_cast<int>(buf.size()) - 1;
        buf.resize(1);
      }
    }
    buf += "e";
    buf += exp >= 0 ? "+" : "-";
    buf += std::to_string(exp >= 0 ? exp : -exp);
  }
  size_t i = negative ? 1 : 0;
  // Drops the spare leading zero unless it is the integer part of 0.x; for a negative number the
  // sign moves into its place, so -0123.4 becomes -123.4.
  if (buf.size() > i && buf[i] == '0' && !(buf.size() > i + 1 && buf[i + 1] == '.')) {
    if (i > 0) buf[i] = buf[i - 1];
    start = 1;
  }
  return buf.substr(start);
}

std::string NumberToStringRadix(double n, int radix) {
  if (radix == 10 || radix < 2 || radix > 36) return NumberToString(n);
  // The player takes the integer part the way the processor truncates: a
  // value outside int32 (NaN and the infinities too) becomes the lowest
  // int32. Negating that gives itself back, so its digits come out of
  // negative remainders, below '0'.
  int32_t v = n > -2147483649.0 && n < 2147483648.0 ? static_cast<int32_t>(n) : std::numeric_limits<int32_t>::min();
  bool neg = v < 0;
  if (neg) v = static_cast<int32_t>(0u - static_cast<uint32_t>(v));
  std::string out;
  do {
    // 255 in radix 16: 255 % 16 is 15, giving f, and 255 / 16 leaves 15, another f, so the result
    // is ff.
    int d = v % radix;
    out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    v /= radix;
  } while (v);
  if (neg) out.insert(out.begin(), '-');
  return out;
}

double ParseFloat(std::string_view s, bool strict) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  size_t afterSign = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // exp is the power of ten of the first integer digit: "12.5" gives 1, so the digits sum as 1×10
  // + 2×1 + 5×0.1; with no integer digits it is -1.
  int exp = static_cast<int>(i - afterSign) - 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  if (i == afterSign) return std::numeric_limits<double>::quiet_NaN();
  if (i == afterSign + 1 && s[afterSign] == '.') return std::numeric_limits<double>::quiet_NaN();
  size_t mantissaEnd = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t save = i;
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
      eneg = s[i] == '-';
      ++i;
    }
    int32_t e = 0;
    size_t digitsStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      e = static_cast<int32_t>(static_cast<uint32_t>(e) * 10u + static_cast<uint32_t>(s[i] - '0'));
      ++i;
    }
    if (i == digitsStart && strict) return std::numeric_limits<double>::quiet_NaN();
    // Without exponent digits the e is left as trailing text, which strict parsing has already
    // refused.
    if (i == digitsStart) i = save;
    exp += eneg ? -e : e;
  }
  if (strict && i < s.size()) return std::numeric_limits<double>::quiet_NaN();
  double result = 0;
  // Each digit is scaled on its own and summed; the point is skipped, so fraction digits continue
  // on the falling exponent.
  for (size_t k = afterSign; k < mantissaEnd; ++k) {
    char c = s[k];
    if (c >= '0' && c <= '9') {
      result += DecimalShift(c - '0', exp);
      --exp;
    }
  }
  return negative ? -result : result;
}

double StringToNumber(std::string_view s, int swfVersion) {
  if (swfVersion >= 6) {
    std::string_view t = s;
    bool sign = !t.empty() && (t[0] == '+' || t[0] == '-');
    std::string_view body = sign ? t.substr(1) : t;
    int radix = 10;
    // A leading 0 selects hexadecimal for 0x, or octal when every later character is 0–7: "017" is
    // 15, while "09" stays decimal.
    if (body.size() >= 1 && body[0] == '0') {
      if (body.size() >= 2 && (body[1] == 'x' || body[1] == 'X')) {
        radix = 16;
      } else {
        bool octal = true;
        for (char c : body.substr(1))
          if (c < '0' || c > '7') octal = false;
        if (octal) radix = 8;
      }
    }
    if (radix != 10) {
      std::string_view digits = t;
      if (radix == 16) digits = t.substr(2);  // a sign before "0x" makes it unparsable
      bool neg = false;
      if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        neg = digits[0] == '-';
        digits.remove_prefix(1);
      }
      if (digits.empty()) return std::numeric_limits<double>::quiet_NaN();
      uint32_t acc = 0;
      for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
          d = c - '0';
        else if (c >= 'a' && c <= 'z')
          d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
          d = c - 'A' + 10;
        else
          return std::numeric_limits<double>::quiet_NaN();
        if (d >= radix) return std::numeric_limits<double>::quiet_NaN();
        acc = acc * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
      }
      // The result wraps to int32, so "0xFFFFFFFF" gives -1.
      int32_t v = static_cast<int32_t>(neg ? 0u - acc : acc);
      return v;
    }
  }
  bool strict = swfVersion >= 5;
  double r = ParseFloat(s, strict);
  if (!strict && std::isnan(r)) return 0;
  return r;
}

int32_t ToInt32(double n) { return static_cast<int32_t>(ToUint32(n)); }

uint32_t ToUint32(double n) {
  if (std::isnan(n) || std::isinf(n)) return 0;
  // Other finite values are truncated and reduced modulo 2^32: -1 gives 4294967295, which ToInt32
  // turns back into -1.
  if (n >= 0 && n < 4294967296.0) return static_cast<uint32_t>(n);
  double t = std::trunc(n);
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

uint16_t ToUint16(double n) { return static_cast<uint16_t>(ToUint32(n)); }

// NaN becomes 0 and infinities are returned unchanged; everything else is cut toward zero.
double ToIntegerValue(double n) {
  if (std::isnan(n)) return 0;
  if (std::isinf(n)) return n;
  return std::trunc(n);
}

int ClampToInt(double n) {
  if (std::isnan(n)) return 0;
  // Kept well inside int so that depth and scene offsets can be added safely.
  if (n >= 1073741824.0) return 1073741824;
  if (n <= -1073741824.0) return -1073741824;
  return static_cast<int>(n);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Non-ASCII text compares through the player's case table; ASCII text lowers A–Z only.
  if (!IsAscii(a) || !IsAscii(b)) return CaseFold(a) == CaseFold(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace quorvane::movie::avm1
