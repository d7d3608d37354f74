#pragma once
// The picture the image commands pass around, and the Windows bitmap (BMP) file
// format: reading every common variant, writing the ones the commands make.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::commands::imaging {

// A file that is not a valid picture of the expected kind, with the codec's message.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Width x height pixels, top row first, each 0xAARRGGBB (in memory B, G, R, A: the
// layout of a 32-bit bitmap row). The top byte is only kept by 32-bit output.
// A paletted picture (1, 4 or 8 bits) also keeps its palette and one index a pixel.
struct Bitmap {
  int width = 0, height = 0;
  int bitsPerPixel = 24;            // the format as loaded or made: 1, 4, 8, 16, 24 or 32
  std::vector<uint32_t> pixels;     // width * height
  std::vector<uint32_t> palette;    // paletted pictures: 0x00RRGGBB entries
  std::vector<uint8_t> indices;     // paletted pictures: width * height

  bool empty() const { return width <= 0 || height <= 0; }
  bool paletted() const { return bitsPerPixel <= 8 && !indices.empty(); }
  uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const uint32_t* row(int y) const {
    return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
  }
};

// Throws ImageError("Picture size ... is too large") beyond kMaxImagePixels, and for
// negative sizes; returns the pixel count.
size_t CheckedPixelCount(int64_t width, int64_t height);

// Reads a BMP file: BITMAPCOREHEADER and BITMAPINFOHEADER up to version 5; 1, 4 and
// 8 bits with a palette, 16 and 32 bits plain or with bit fields, 24 bits; bottom-up
// and top-down rows; RLE4 and RLE8. A picture of 0 x 0 pixels reads as empty.
// Anything else, or a file too short for what its header says, throws ImageError
// "Bitmap image is not valid" without reading past the end of bytes.
Bitmap ReadBmp(std::span<const uint8_t> bytes);

// The pixel rows of an uncompressed 24-bit or plain 32-bit bitmap as they lie in
// the file (B, G, R[, unused] per pixel), so an encoder can take them without a
// copy. row(0) is the top row.
struct BmpRows {
  int width = 0, height = 0;
  int bitsPerPixel = 24;  // 24 or 32
  const uint8_t* top = nullptr;
  ptrdiff_t step = 0;     // bytes from one row to the next one down
  const uint8_t* row(int y) const { return top + step * y; }
};

// The rows of a bitmap in one of those two formats, checked as ReadBmp checks
// them (and refused with the same error); nothing for every other format.
std::optional<BmpRows> PlainBmpRows(std::span<const uint8_t> bytes);

// Writes a BMP file with a BITMAPINFOHEADER, bottom-up rows: 32 bits (the pixels as
// they are), 24 bits, or 8 bits (the picture's palette and indices; a picture
// without them is written with 24 bits).
std::vector<uint8_t> WriteBmp(const Bitmap& bitmap, int bitsPerPixel);

}  // namespace quorvane::commands::imaging
