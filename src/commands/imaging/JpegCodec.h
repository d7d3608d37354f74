#pragma once
// JPEG through libjpeg(-turbo): size, decoding to a bitmap, encoding a bitmap.
// Errors come back as ImageError with the library's own message.

#include <cstdint>
#include <span>
#include <vector>

#include "commands/imaging/Bitmap.h"

namespace quorvane::commands::imaging {

struct PictureSize {
  int width = 0, height = 0;
};

// The picture size from the frame header (the rest of the file is not decoded).
PictureSize ReadJpegSize(std::span<const uint8_t> bytes);

// Decodes with the best-quality settings: accurate integer DCT, smooth upsampling,
// block smoothing. Colour pictures give 24 bits, greyscale ones 8 bits with a grey
// palette; CMYK and YCCK pictures are converted to RGB.
Bitmap DecodeJpeg(std::span<const uint8_t> bytes);

// Encodes as baseline JFIF, 3 components, accurate integer DCT. quality is passed to
// the library, which takes 1 to 100 (values outside are held to that range).
std::vector<uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality = 90);
// The same from a bitmap file's own rows.
std::vector<uint8_t> EncodeJpeg(const BmpRows& rows, int quality = 90);

}  // namespace quorvane::commands::imaging
