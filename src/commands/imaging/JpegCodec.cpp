/*
 * Drives libjpeg entirely in memory: ReadJpegSize stops after the header, DecodeJpeg fills a
 * Bitmap, and both EncodeJpeg overloads describe their rows as a RowSource for the one shared
 * Encode. Each call installs an ErrorHandler before creating the library object and then sets a
 * setjmp point. A library error longjmps back to that point, where the object (and any output
 * buffer) is destroyed and the message is rethrown as ImageError. Colour pixels travel as 32-bit
 * words whose byte order matches kPixelSpace, so the library reads and writes Bitmap rows in
 * place.
 */
#include "commands/imaging/JpegCodec.h"

#include "platform/ScreenCapture.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "movie/swf/JpegScanLimit.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace quorvane::commands::imaging {
namespace {

// The library reports a fatal error by calling error_exit, which must not return:
// ours formats the message and jumps back to the call that set the jump buffer.
// Everything with a destructor is made before the jump buffer is set, so the jump
// skips only the library's own frames.
struct ErrorHandler {
  // This must stay the first member: ErrorExit casts info->err, which points here, back to the
  // whole ErrorHandler.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  // Kept in the handler so the error path can free whatever jpeg_mem_dest allocated before the
  // jump.
  unsigned char* output = nullptr;  // jpeg_mem_dest's buffer, freed by us
  unsigned long outputSize = 0;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* handler = reinterpret_cast<ErrorHandler*>(info->err);
  (*info->err->format_message)(info, handler->message);
  // The value 1 makes setjmp return nonzero, which sends control into the caller's cleanup branch.
  std::longjmp(handler->jump, 1);
}

// Warnings (a truncated file decodes with grey at its end) are not printed.
void Silent(j_common_ptr) {}

void Install(ErrorHandler& handler, jpeg_common_struct* info) {
  info->err = jpeg_std_error(&handler.manager);
  handler.manager.error_exit = ErrorExit;
  handler.manager.output_message = Silent;
}

// A 0xAARRGGBB word lies in memory as B,G,R,A on little-endian hosts and as A,R,G,B on big-endian
// ones; the X marks the unused top byte.
constexpr J_COLOR_SPACE kPixelSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// An empty span still yields a non-null pointer, and any complaint the library raises about the
// empty input arrives as an ImageError.
const unsigned char* Source(std::span<const uint8_t> bytes) {
  static const unsigned char kNothing = 0;
  return bytes.empty() ? &kNothing : bytes.data();
}

}  // namespace

PictureSize ReadJpegSize(std::span<const uint8_t> bytes) {
  jpeg_decompress_struct info;
  ErrorHandler handler;
  Install(handler, reinterpret_cast<jpeg_common_struct*>(&info));
  jpeg_create_decompress(&info);
  // Set only after the create call, so the destroy in this branch always acts on a created object.
  if (setjmp(handler.jump)) {
    jpeg_destroy_decompress(&info);
    throw ImageError(handler.message);
  }
  jpeg_mem_src(&info, Source(bytes), static_cast<unsigned long>(bytes.size()));
  // TRUE requires an image, so a tables-only stream ends in an error.
  jpeg_read_header(&info, TRUE);
  PictureSize size{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  jpeg_destroy_decompress(&info);
  return size;
}

Bitmap DecodeJpeg(std::span<const uint8_t> bytes) {
  Bitmap bitmap;
  std::vector<uint8_t> line;  // CMYK and greyscale rows
  jpeg_decompress_struct info;
  ErrorHandler handler;
  movie::swf::JpegScanLimit scanLimit;
  Install(handler, reinterpret_cast<jpeg_common_struct*>(&info));
  jpeg_create_decompress(&info);
  scanLimit.Attach(info);
  if (setjmp(handler.jump)) {
    jpeg_destroy_decompress(&info);
    throw ImageError(handler.message);
  }
  jpeg_mem_src(&info, Source(bytes), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Best quality: accurate DCT, smooth upsampling and block smoothing.
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  info.do_block_smoothing = TRUE;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // Greyscale output goes into the indices, CMYK into a 4-byte scratch line, and everything else
  // straight into pixels.
  info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : kPixelSpace;

  const int64_t width = info.image_width, height = info.image_height;
  // The product is taken in 64 bits so that, for example, 70000 by 70000 cannot overflow. The
  // object is destroyed first because this throw does not pass through the setjmp branch.
  if (width * height > platform::kMaxImagePixels) {
    jpeg_destroy_decompress(&info);
    CheckedPixelCount(width, height);  // throws the message
  }
  jpeg_start_decompress(&info);
  bitmap.width = static_cast<int>(info.output_width);
  bitmap.height = static_cast<int>(info.output_height);
  bitmap.bitsPerPixel = grey ? 8 : 24;
  const size_t w = info.output_width;
  bitmap.pixels.resize(w * info.output_height);
  if (grey) {
    bitmap.indices.resize(w * info.output_height);
    bitmap.palette.resize(256);
    // An identity grey ramp: index 128 maps to 0x808080.
    for (uint32_t i = 0; i < 256; ++i) bitmap.palette[i] = i << 16 | i << 8 | i;
  } else if (cmyk) {
    line.resize(w * 4);
  }

  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    if (grey) {
      JSAMPROW row = bitmap.indices.data() + y * w;
      jpeg_read_scanlines(&info, &row, 1);
      uint32_t* to = bitmap.pixels.data() + y * w;
      // Both indices and pixels end up filled, the pixel being the palette entry of its index.
      for (size_t x = 0; x < w; ++x) to[x] = bitmap.palette[row[x]];
    } else if (cmyk) {
      JSAMPROW row = line.data();
      jpeg_read_scanlines(&info, &row, 1);
      // Adobe writes CMYK inverted: each byte is 255 - ink.
      const bool inverted = info.saw_Adobe_marker;
      uint32_t* to = bitmap.pixels.data() + y * w;
      for (size_t x = 0; x < w; ++x) {
        uint32_t c = row[4 * x], m = row[4 * x + 1], ye = row[4 * x + 2], k = row[4 * x + 3];
        if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
        // Without an Adobe marker the bytes hold ink, so they are flipped first. No ink (0,0,0,0)
        // becomes 255 each, giving 255*255/255 = 255 per channel, which is white 0xFFFFFF.
        to[x] = (c * k / 255) << 16 | (m * k / 255) << 8 | (ye * k / 255);
      }
    } else {
      // Up to 16 rows are requested per call; if fewer come back, the loop resumes from
      // output_scanline.
      JSAMPROW rows[16];
      const size_t count = std::min<size_t>(16, info.output_height - y);
      for (size_t i = 0; i < count; ++i) {
        rows[i] = reinterpret_cast<JSAMPROW>(bitmap.pixels.data() + (y + i) * w);
      }
      jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count));
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (!grey && !cmyk) {
    // Clears the filler byte so colour pixels read 0x00RRGGBB like the greyscale and CMYK ones.
    for (uint32_t& p : bitmap.pixels) p &= 0xffffff;
  }
  return bitmap;
}

namespace {

// Rows of width pixels in one of the library's extended RGB layouts.
struct RowSource {
  int width = 0, height = 0;
  J_COLOR_SPACE space = kPixelSpace;
  // Bytes per pixel, which must match space: 4 for the X layouts, 3 for BGR.
  int components = 4;
  const uint8_t* top = nullptr;
  ptrdiff_t step = 0;
};

std::vector<uint8_t> Encode(const RowSource& source, int quality) {
  std::vector<uint8_t> out;
  jpeg_compress_struct info;
  ErrorHandler handler;
  Install(handler, reinterpret_cast<jpeg_common_struct*>(&info));
  jpeg_create_compress(&info);
  if (setjmp(handler.jump)) {
    jpeg_destroy_compress(&info);
    // handler.output is still null if the error came before jpeg_mem_dest, so freeing it is
    // harmless then.
    std::free(handler.output);
    throw ImageError(handler.message);
  }
  jpeg_mem_dest(&info, &handler.output, &handler.outputSize);
  info.image_width = static_cast<JDIMENSION>(source.width);
  info.image_height = static_cast<JDIMENSION>(source.height);
  info.input_components = source.components;
  info.in_color_space = source.space;
  // in_color_space has to be set before this call, because the defaults are chosen from it.
  jpeg_set_defaults(&info);
  // TRUE clamps the quantisation values to baseline's 8-bit range.
  jpeg_set_quality(&info, quality, TRUE);  // baseline tables
  info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[16];
    const size_t count = std::min<size_t>(16, info.image_height - info.next_scanline);
    for (size_t i = 0; i < count; ++i) {
      // The library only reads the rows.
      rows[i] = const_cast<JSAMPROW>(source.top + source.step * static_cast<ptrdiff_t>(info.next_scanline + i));
    }
    jpeg_write_scanlines(&info, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_compress(&info);
  // The buffer and its size are final only after jpeg_finish_compress; they are copied out before
  // the buffer is freed.
  out.assign(handler.output, handler.output + handler.outputSize);
  jpeg_destroy_compress(&info);
  std::free(handler.output);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality) {
  RowSource source;
  // An empty bitmap leaves the size at 0 by 0, and the library's error about that comes back as
  // ImageError.
  if (!bitmap.empty()) {
    source.width = bitmap.width;
    source.height = bitmap.height;
    source.top = reinterpret_cast<const uint8_t*>(bitmap.pixels.data());
    source.step = static_cast<ptrdiff_t>(bitmap.width) * 4;
  }
  return Encode(source, quality);
}

std::vector<uint8_t> EncodeJpeg(const BmpRows& rows, int quality) {
  RowSource source;
  source.width = rows.width;
  source.height = rows.height;
  // File rows are fixed byte sequences (B,G,R, plus an unused byte at 32 bits), so the layout here
  // does not depend on the host's byte order.
  source.space = rows.bitsPerPixel == 24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
  source.components = rows.bitsPerPixel == 24 ? 3 : 4;
  source.top = rows.top;
  source.step = rows.step;
  return Encode(source, quality);
}

}  // namespace quorvane::commands::imaging
