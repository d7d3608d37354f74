#pragma once
// Bitmap definitions: DefineBits (with the movie's JPEGTables), DefineBitsJPEG2/3/4
// (JPEG, PNG or GIF data, with the zlib alpha plane of versions 3 and 4) and
// DefineBitsLossless 1 and 2 (colour-mapped, 15-bit and 24/32-bit).
//
// Decoding yields premultiplied 32-bit pixels in native byte order (0xAARRGGBB per
// word), the layout of a cairo ARGB32 image. Sizes are limited and every read is
// bounded: a damaged or hostile bitmap throws SwfError and never reads out of bounds.

#include <cstdint>
#include <span>
#include <vector>

#include "movie/swf/SwfError.h"

namespace quorvane::movie::swf {

struct BitmapData {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // width * height, premultiplied ARGB
  bool opaque = true;            // no pixel has alpha below 255
};

constexpr int kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapPixels = int64_t(32) << 20;

// body: the whole tag body, character id included. jpegTables: the body of the
// movie's JPEGTables tag (used by DefineBits only; may be empty).
BitmapData DecodeBitmap(std::span<const uint8_t> body, uint16_t tagCode, std::span<const uint8_t> jpegTables = {});

// Image decoders used above (exposed for tests).
BitmapData DecodeJpeg(std::span<const uint8_t> data);
BitmapData DecodePng(std::span<const uint8_t> data);
BitmapData DecodeGif(std::span<const uint8_t> data);
// JPEG, PNG or GIF, by signature.
BitmapData DecodeImage(std::span<const uint8_t> data);
// Removes the EOI+SOI marker pairs old encoders put at the start or between tables and image.
std::vector<uint8_t> CleanJpegData(std::span<const uint8_t> data);
// Inflates a zlib stream into at most maxSize bytes; returns what the stream held.
std::vector<uint8_t> InflateLimited(std::span<const uint8_t> data, size_t maxSize);

}  // namespace quorvane::movie::swf
