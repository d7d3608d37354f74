/*
 * Builds SWF output: BitWriter packs bit fields most significant bit first and integers
 * little-endian into a list of pieces, where a piece is either owned bytes or a shared block
 * attached by reference. Finish pads the last byte and concatenates all pieces in order. TagWriter
 * frames tag bodies with short or long headers, and WriteMovie prepends the file header,
 * optionally compressing everything after the first 8 bytes with zlib.
 */
#include "movie/swf/BitWriter.h"

#include <zlib.h>

#include <cstring>

#include "movie/swf/SwfError.h"

namespace quorvane::movie::swf {

// Starts a new owned piece when the last piece is an attached block. This keeps bytes written
// after Attach in order after that block.
BitWriter::Piece& BitWriter::Current() {
  if (pieces_.empty() || pieces_.back().attached) pieces_.emplace_back();
  return pieces_.back();
}

// Example: UB(3, 5) appends the bits 1, 0, 1. Each completed group of 8 bits is pushed as one
// byte, and leftover bits wait in bitBuffer_ until later writes or Flush fill the byte.
void BitWriter::UB(unsigned bits, uint32_t value) {
  for (unsigned i = bits; i-- > 0;) {
    bitBuffer_ = static_cast<uint8_t>((bitBuffer_ << 1) | ((value >> i) & 1u));
    if (++bitCount_ == 8) {
      Current().bytes.push_back(bitBuffer_);
      bitBuffer_ = 0;
      bitCount_ = 0;
    }
  }
}

void BitWriter::SB(unsigned bits, int32_t value) { UB(bits, static_cast<uint32_t>(value)); }

// Example: with 3 bits pending, 5 zero bits are added, which completes and stores the byte.
void BitWriter::Flush() {
  if (bitCount_ > 0) UB(8 - bitCount_, 0);
}

// Flushes first, so every byte-sized write starts on a byte boundary.
void BitWriter::U8(uint8_t v) {
  Flush();
  Current().bytes.push_back(v);
}
void BitWriter::U16(uint16_t v) {
  U8(v & 0xff);
  U8(v >> 8);
}
void BitWriter::U32(uint32_t v) {
  U16(v & 0xffff);
  U16(v >> 16);
}
// Writes the high 32-bit word first and then the low word, each one little-endian.
void BitWriter::F64Swapped(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  U32(static_cast<uint32_t>(bits >> 32));
  U32(static_cast<uint32_t>(bits));
}
void BitWriter::Bytes(std::span<const uint8_t> bytes) {
  Flush();
  auto& b = Current().bytes;
  b.insert(b.end(), bytes.begin(), bytes.end());
}
void BitWriter::CString(std::string_view s) {
  Bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  U8(0);
}
// Flushes so that no partial bit byte is left pending across the attached block.
void BitWriter::Attach(std::shared_ptr<const std::vector<uint8_t>> block) {
  Flush();
  Piece p;
  p.attached = std::move(block);
  pieces_.push_back(std::move(p));
}

// A negative v maps to -(v+1)+1, which avoids overflow at INT64_MIN. Example: {-100, 50} gives
// maxAbs 100, and UnsignedBits(100) is 7, so the result is 8.
unsigned BitWriter::SignedBits(std::initializer_list<int64_t> values) {
  uint64_t maxAbs = 0;
  for (int64_t v : values) {
    uint64_t a = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    if (a > maxAbs) maxAbs = a;
  }
  if (maxAbs == 0) return 1;
  return UnsignedBits(maxAbs) + 1;
}

unsigned BitWriter::UnsignedBits(uint64_t value) {
  unsigned n = 0;
  while (value) {
    ++n;
    value >>= 1;
  }
  return n;
}

// The bit count goes into a 5-bit field, so values above 31 do not fit there.
void BitWriter::WriteRectFixed(const Rect& r, unsigned bits) {
  UB(5, bits);
  SB(bits, r.xMin);
  SB(bits, r.xMax);
  SB(bits, r.yMin);
  SB(bits, r.yMax);
  Flush();
}

void BitWriter::WriteRect(const Rect& r) {
  WriteRectFixed(r, SignedBits({r.xMin, r.xMax, r.yMin, r.yMax}));
}

size_t BitWriter::Length() const {
  size_t n = 0;
  for (const auto& p : pieces_) n += p.attached ? p.attached->size() : p.bytes.size();
  // Pending bits count as one more byte because Finish will pad them.
  return n + (bitCount_ ? 1 : 0);
}

std::vector<uint8_t> BitWriter::Finish() {
  Flush();
  std::vector<uint8_t> out;
  out.reserve(Length());
  for (const auto& p : pieces_) {
    const auto& src = p.attached ? *p.attached : p.bytes;
    out.insert(out.end(), src.begin(), src.end());
  }
  return out;
}

void TagWriter::WriteTagHeader(BitWriter& out, uint16_t code, size_t length) {
  if (code > 1023) throw SwfError("tag code " + std::to_string(code) + " does not fit 10 bits");
  // Short form: code 9 with length 3 gives (9<<6)|3 = 0x243, written as 43 02. A length of 63 or
  // more writes the marker 63 followed by a 32-bit length.
  if (length < 63) {
    out.U16(static_cast<uint16_t>(code << 6 | length));
  } else {
    if (length > 0xffffffffu) throw SwfError("tag body longer than 4 GiB");
    out.U16(static_cast<uint16_t>(code << 6 | 63));
    out.U32(static_cast<uint32_t>(length));
  }
}

void TagWriter::WriteTag(BitWriter& out, uint16_t code, std::span<const uint8_t> body) {
  WriteTagHeader(out, code, body.size());
  out.Bytes(body);
}

// Finish pads tag.body and copies it out; after that the body still holds its pieces.
void TagWriter::WriteTag(BitWriter& out, TagRecord& tag) {
  auto body = tag.body.Finish();
  WriteTag(out, tag.code, body);
}

std::vector<uint8_t> TagWriter::WriteMovie(uint8_t version, const Rect& frameSize, double frameRate,
                                           uint16_t frameCount, std::span<const uint8_t> tags,
                                           bool compress, unsigned rectBits) {
  BitWriter rest;
  if (rectBits)
    rest.WriteRectFixed(frameSize, rectBits);
  else
    rest.WriteRect(frameSize);
  rest.Fixed8(frameRate);
  rest.U16(frameCount);
  rest.Bytes(tags);
  auto body = rest.Finish();
  // The length field holds 8 plus the uncompressed body size, even when the body is then
  // compressed.
  std::vector<uint8_t> out = {static_cast<uint8_t>(compress ? 'C' : 'F'), 'W', 'S', version};
  uint32_t total = static_cast<uint32_t>(8 + body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(total >> (8 * i)));
  if (!compress) {
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  // compressBound sizes the buffer for the worst case, and destLen is updated to the actual
  // compressed size.
  uLongf destLen = compressBound(body.size());
  std::vector<uint8_t> z(destLen);
  if (compress2(z.data(), &destLen, body.data(), body.size(), Z_BEST_COMPRESSION) != Z_OK)
    throw SwfError("zlib compression failed");
  out.insert(out.end(), z.begin(), z.begin() + destLen);
  return out;
}

}  // namespace quorvane::movie::swf
