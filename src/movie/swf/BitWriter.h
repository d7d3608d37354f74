#pragma once
// Bit-level output stream for writing SWF files: bit fields most significant bit
// first, little-endian integers, and blocks attached by reference that are only
// copied when the stream is finished.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "movie/swf/ByteReader.h"

namespace quorvane::movie::swf {

class BitWriter {
 public:
  void UB(unsigned bits, uint32_t value);
  void SB(unsigned bits, int32_t value);
  void FB(unsigned bits, double value) { SB(bits, static_cast<int32_t>(value * 65536.0)); }
  // Pads the current byte with zero bits.
  void Flush();

  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void Fixed8(double v) { U16(static_cast<uint16_t>(static_cast<int16_t>(v * 256.0))); }
  void F64Swapped(double v);
  void Bytes(std::span<const uint8_t> bytes);
  void CString(std::string_view s);
  // Keeps a reference to the bytes; they are inserted at this position by Finish().
  void Attach(std::shared_ptr<const std::vector<uint8_t>> block);

  void WriteRect(const Rect& rect);  // smallest bit count
  void WriteRectFixed(const Rect& rect, unsigned bits);

  // Length in bytes once finished (attached blocks counted; a partial byte counts).
  size_t Length() const;
  std::vector<uint8_t> Finish();

  // Smallest signed bit count that holds every value plus a sign bit (1 for all zero).
  static unsigned SignedBits(std::initializer_list<int64_t> values);
  // Smallest unsigned bit count that holds the value (0 for 0).
  static unsigned UnsignedBits(uint64_t value);

 private:
  struct Piece {
    std::vector<uint8_t> bytes;
    std::shared_ptr<const std::vector<uint8_t>> attached;
  };
  Piece& Current();
  std::vector<Piece> pieces_;
  uint8_t bitBuffer_ = 0;
  unsigned bitCount_ = 0;
};

// One tag: code and body; serialises with the short header when the body is
// shorter than 63 bytes, otherwise with the long header.
struct TagRecord {
  uint16_t code = 0;
  BitWriter body;
};

class TagWriter {
 public:
  static void WriteTagHeader(BitWriter& out, uint16_t code, size_t length);
  static void WriteTag(BitWriter& out, uint16_t code, std::span<const uint8_t> body);
  static void WriteTag(BitWriter& out, TagRecord& tag);

  // A whole SWF file: header ("FWS", or "CWS" when compress) and the tags.
  // frameRate is frames per second (8.8 fixed), the frame size in twips.
  static std::vector<uint8_t> WriteMovie(uint8_t version, const Rect& frameSize, double frameRate,
                                         uint16_t frameCount, std::span<const uint8_t> tags,
                                         bool compress = false, unsigned rectBits = 0);
};

}  // namespace quorvane::movie::swf
