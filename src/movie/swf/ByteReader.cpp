/*
 * Reads little-endian integers, floats, fixed-point numbers, strings and SWF bit fields from a
 * byte span, and throws SwfError with the reader's context name on any overrun. Each byte-level
 * read resets the bit buffer, so a bit field read after it starts on the next whole byte.
 * ReadRect, ReadMatrix and ReadColorTransform build SWF records from those bit fields. They align
 * before and after, so the byte reads around them stay on byte boundaries.
 */
#include "movie/swf/ByteReader.h"

#include <cstring>

namespace quorvane::movie::swf {

// Always throws. The offset in the message is where the failed read began, because every read
// checks before it advances pos_.
void ByteReader::Overrun(size_t wanted) const {
  throw SwfError("truncated " + std::string(what_) + ": needed " + std::to_string(wanted) +
                 " byte(s) at offset " + std::to_string(pos_) + " of " +
                 std::to_string(data_.size()));
}

// Seeking exactly to the end is allowed and leaves Remaining() at zero.
void ByteReader::Seek(size_t pos) {
  if (pos > data_.size()) Overrun(pos - data_.size());
  pos_ = pos;
  bitCount_ = 0;
}

void ByteReader::Skip(size_t count) {
  if (count > Remaining()) Overrun(count);
  pos_ += count;
  bitCount_ = 0;
}

uint8_t ByteReader::U8() {
  bitCount_ = 0;
  if (pos_ >= data_.size()) Overrun(1);
  return data_[pos_++];
}

uint16_t ByteReader::U16() {
  bitCount_ = 0;
  if (Remaining() < 2) Overrun(2);
  uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

uint32_t ByteReader::U32() {
  bitCount_ = 0;
  if (Remaining() < 4) Overrun(4);
  uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
               (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
               (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
  pos_ += 4;
  return v;
}

float ByteReader::F32() {
  uint32_t bits = U32();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

double ByteReader::F64Swapped() {
  uint64_t hi = U32();
  uint64_t lo = U32();
  uint64_t bits = (hi << 32) | lo;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Signed 8.8: 0x0180 gives 384 / 256 = 1.5, and 0xFF80 gives -128 / 256 = -0.5.
double ByteReader::Fixed8() { return static_cast<int16_t>(U16()) / 256.0; }
double ByteReader::Fixed16() { return static_cast<int32_t>(U32()) / 65536.0; }

std::string ByteReader::CString() {
  bitCount_ = 0;
  const uint8_t* start = data_.data() + pos_;
  // Only the remaining bytes are searched, so a string with no terminator before the end throws
  // instead of reading past it; at the end the search length is zero.
  const void* nul = std::memchr(start, 0, Remaining());
  if (!nul) throw SwfError(std::string("unterminated string in ") + what_ + " at offset " +
                           std::to_string(pos_));
  size_t len = static_cast<const uint8_t*>(nul) - start;
  std::string s(reinterpret_cast<const char*>(start), len);
  // Steps past the terminator as well as the text.
  pos_ += len + 1;
  return s;
}

std::span<const uint8_t> ByteReader::Bytes(size_t count) {
  bitCount_ = 0;
  if (count > Remaining()) Overrun(count);
  auto s = data_.subspan(pos_, count);
  pos_ += count;
  return s;
}

uint32_t ByteReader::UB(unsigned bits) {
  if (bits > 32) throw SwfError(std::string("bit field wider than 32 bits in ") + what_);
  uint32_t v = 0;
  for (unsigned i = 0; i < bits; ++i) {
    // Bits come from the high end of each byte: reading 3 and then 5 bits of 0xA5 gives 5 and then
    // 5.
    if (bitCount_ == 0) {
      if (pos_ >= data_.size()) Overrun(1);
      bitBuffer_ = data_[pos_++];
      bitCount_ = 8;
    }
    --bitCount_;
    v = (v << 1) | ((bitBuffer_ >> bitCount_) & 1u);
  }
  return v;
}

int32_t ByteReader::SB(unsigned bits) {
  if (bits == 0) return 0;
  uint32_t v = UB(bits);
  // Sign-extends from the field's top bit: the 3-bit field 0b110 becomes 0xFFFFFFFE, which is -2;
  // a 32-bit field already fills the word.
  if (bits < 32 && (v & (1u << (bits - 1)))) v |= ~((1u << bits) - 1);
  return static_cast<int32_t>(v);
}

Rect ReadRect(ByteReader& r) {
  r.AlignBits();
  // Five bits give one width n that all four coordinates share.
  unsigned n = r.UB(5);
  Rect rect;
  rect.xMin = r.SB(n);
  rect.xMax = r.SB(n);
  rect.yMin = r.SB(n);
  rect.yMax = r.SB(n);
  r.AlignBits();
  return rect;
}

Matrix ReadMatrix(ByteReader& r) {
  r.AlignBits();
  Matrix m;
  // The scale and rotate pairs are optional and each has its own width. Absent pairs keep the
  // identity defaults, while the translate pair is always present.
  if (r.UB(1)) {
    unsigned n = r.UB(5);
    m.a = r.FB(n);
    m.d = r.FB(n);
  }
  if (r.UB(1)) {
    unsigned n = r.UB(5);
    m.b = r.FB(n);
    m.c = r.FB(n);
  }
  unsigned n = r.UB(5);
  m.tx = r.SB(n);
  m.ty = r.SB(n);
  r.AlignBits();
  return m;
}

ColorTransform ReadColorTransform(ByteReader& r, bool withAlpha) {
  r.AlignBits();
  ColorTransform c;
  bool hasAdd = r.UB(1);
  bool hasMul = r.UB(1);
  // One 4-bit width serves every term. Multipliers are 8.8 fixed point, so 256 means 1.0, and the
  // add terms stay integers.
  unsigned n = r.UB(4);
  if (hasMul) {
    c.rMul = r.SB(n) / 256.0;
    c.gMul = r.SB(n) / 256.0;
    c.bMul = r.SB(n) / 256.0;
    if (withAlpha) c.aMul = r.SB(n) / 256.0;
  }
  if (hasAdd) {
    c.rAdd = r.SB(n);
    c.gAdd = r.SB(n);
    c.bAdd = r.SB(n);
    if (withAlpha) c.aAdd = r.SB(n);
  }
  r.AlignBits();
  return c;
}

}  // namespace quorvane::movie::swf
