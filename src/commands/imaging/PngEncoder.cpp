/*
 * Encodes a bitmap to PNG bytes in memory through libpng. Write appends each chunk libpng emits to
 * an Output, and Error records libpng's message there before jumping back to the setjmp in
 * EncodePng. On that jump the structures are destroyed and the message is thrown as ImageError.
 * Paletted pictures go out as indices with a PLTE chunk and possibly a tRNS chunk, others as RGB
 * rows.
 */
#include "commands/imaging/PngEncoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

namespace quorvane::commands::imaging {
namespace {

struct Output {
  std::vector<uint8_t> bytes;
  // It starts zero-filled and the copy into it stops at 255 bytes, so the message always ends in a
  // zero byte.
  char message[256] = {};
};

void Write(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + length);
}

void FlushNothing(png_structp) {}

// libpng's fatal errors: keep the message and jump back to the setjmp in EncodePng.
[[noreturn]] void Error(png_structp png, png_const_charp message) {
  auto* out = static_cast<Output*>(png_get_error_ptr(png));
  std::strncpy(out->message, message ? message : "PNG error", sizeof out->message - 1);
  png_longjmp(png, 1);
}

// Warnings are discarded and do not stop encoding.
void Warning(png_structp, png_const_charp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const Bitmap& b, std::optional<uint32_t> transparent) {
  Output out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, Error, Warning);
  if (!png) throw ImageError("Cannot start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw ImageError("Cannot start the PNG encoder");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw ImageError(out.message);
  }
  png_set_write_fn(png, &out, Write, FlushNothing);
  png_set_compression_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);

  const png_uint_32 width = b.empty() ? 0 : static_cast<png_uint_32>(b.width);
  const png_uint_32 height = b.empty() ? 0 : static_cast<png_uint_32>(b.height);
  const bool paletted = b.paletted();
  const int depth = paletted ? (b.bitsPerPixel == 1 ? 1 : b.bitsPerPixel == 4 ? 4 : 8) : 8;
  png_set_IHDR(png, info, width, height, depth, paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_color palette[256];
  png_byte alpha[256];
  int alphaCount = 0;
  png_color_16 key{};
  if (paletted) {
    // Indices past the end of a short palette show black, as they do in the bitmap.
    const uint8_t highest = *std::max_element(b.indices.begin(), b.indices.end());
    // The palette must cover the highest index used but may not exceed what the bit depth allows.
    // For example, 3 colours with a highest index of 5 at depth 8 give 6 entries, the last three
    // black.
    const int entries = static_cast<int>(
        std::min<size_t>(std::max<size_t>(b.palette.size(), size_t{highest} + 1), size_t{1} << depth));
    for (int i = 0; i < entries; ++i) {
      const uint32_t c = static_cast<size_t>(i) < b.palette.size() ? b.palette[static_cast<size_t>(i)] : 0;
      palette[i] = png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)};
      alpha[i] = 255;
      if (transparent && (c & 0xffffff) == *transparent) {
        alpha[i] = 0;
        // tRNS lists alpha from entry 0 upward, and entries past its length count as opaque, so
        // the list stops at the last transparent entry.
        alphaCount = i + 1;
      }
    }
    png_set_PLTE(png, info, palette, entries);
    if (alphaCount) png_set_tRNS(png, info, alpha, alphaCount, nullptr);
  } else if (transparent) {
    key.red = static_cast<png_uint_16>(*transparent >> 16 & 0xff);
    key.green = static_cast<png_uint_16>(*transparent >> 8 & 0xff);
    key.blue = static_cast<png_uint_16>(*transparent & 0xff);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  if (paletted) {
    // Each index takes a whole byte in b.indices; packing squeezes the indices into 1 or 4 bits at
    // those depths.
    png_set_packing(png);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_write_row(png, b.indices.data() + static_cast<size_t>(y) * width);
    }
  } else {
    // The pixels are B, G, R, X in memory: swap to RGB and drop the fourth byte.
    png_set_bgr(png);
    // On a write struct, the filler setting makes libpng strip the fourth byte from each input
    // pixel.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_write_row(png, reinterpret_cast<png_const_bytep>(b.row(static_cast<int>(y))));
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::move(out.bytes);
}

}  // namespace quorvane::commands::imaging
