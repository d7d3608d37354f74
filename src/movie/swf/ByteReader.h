#pragma once
// Bounds-checked little-endian reader over a byte span, with SWF bit fields.
// Every read past the end throws SwfError naming the field context.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "movie/swf/SwfError.h"

namespace quorvane::movie::swf {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> data, const char* what = "data")
      : data_(data), what_(what) {}

  size_t Position() const { return pos_; }
  size_t Size() const { return data_.size(); }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  void Seek(size_t pos);
  void Skip(size_t count);
  std::span<const uint8_t> Data() const { return data_; }

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int8_t S8() { return static_cast<int8_t>(U8()); }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  float F32();
  // AVM1 doubles: two little-endian 32-bit halves, high half first.
  double F64Swapped();
  double Fixed8();   // 8.8
  double Fixed16();  // 16.16
  // Zero-terminated string; a missing terminator is an error.
  std::string CString();
  std::span<const uint8_t> Bytes(size_t count);

  // Bit fields, most significant bit first; any byte read aligns first.
  uint32_t UB(unsigned bits);
  int32_t SB(unsigned bits);
  double FB(unsigned bits) { return SB(bits) / 65536.0; }
  void AlignBits() { bitCount_ = 0; }

 private:
  [[noreturn]] void Overrun(size_t wanted) const;
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  uint32_t bitBuffer_ = 0;
  unsigned bitCount_ = 0;
  const char* what_ = "data";
};

struct Rect {
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  bool operator==(const Rect&) const = default;
};

Rect ReadRect(ByteReader& r);

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1;
  int32_t tx = 0, ty = 0;
};
Matrix ReadMatrix(ByteReader& r);

struct ColorTransform {
  double rMul = 1, gMul = 1, bMul = 1, aMul = 1;
  int32_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
};
ColorTransform ReadColorTransform(ByteReader& r, bool withAlpha);

}  // namespace quorvane::movie::swf
