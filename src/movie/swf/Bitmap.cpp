/*
 * Decodes SWF bitmap tags and embedded JPEG, PNG and GIF data into BitmapData, which holds
 * premultiplied ARGB pixels packed as a<<24|r<<16|g<<8|b. DecodeBitmap dispatches on the tag code.
 * JPEG-based tags pass their image bytes through DecodeImage, which sniffs the format. JPEG data
 * goes through CleanJpegData and then libjpeg with setjmp-based errors, PNG through libpng's
 * simplified reader, and GIF through GifReader's own LZW decoder. Lossless tags inflate a zlib
 * body capped by InflateLimited and unpack palette, 15-bit or 32-bit pixels. Every decoder checks
 * the image size against kMaxBitmapSide and kMaxBitmapPixels before allocating, and throws
 * SwfError on failure.
 */
#include "movie/swf/Bitmap.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "movie/swf/ByteReader.h"
#include "movie/swf/JpegScanLimit.h"

namespace quorvane::movie::swf {

namespace {

// Sizes are taken as int64_t, so w * h cannot overflow for any 16- or 32-bit dimension passed in.
void CheckSize(int64_t w, int64_t h, const char* what) {
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels)
    throw SwfError(std::string(what) + ": image size " + std::to_string(w) + "x" + std::to_string(h) +
                   " is empty or too large");
}

inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Rounds to nearest. Example: channel 200 with alpha 128 gives (25600+127)/255 = 100.
inline uint32_t Premultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a == 255) return Pack(255, r, g, b);
  if (a == 0) return 0;
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return Pack(a, mul(r), mul(g), mul(b));
}

// Keeps premultiplied values valid (no channel above alpha).
inline uint32_t ClampPremultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return Pack(a, std::min(r, a), std::min(g, a), std::min(b, a));
}

// An empty pixel vector counts as opaque, because all_of is true on an empty range.
void UpdateOpaque(BitmapData& bmp) {
  bmp.opaque = std::all_of(bmp.pixels.begin(), bmp.pixels.end(), [](uint32_t p) { return (p >> 24) == 255; });
}

// ---- JPEG through libjpeg-turbo, errors returned through longjmp ----

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Stores libjpeg's message text and then jumps back to the setjmp in DecodeJpegRaw instead of
// returning to libjpeg.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

struct JpegOutput {
  int width = 0, height = 0;
  bool cmyk = false;
  std::vector<uint8_t>* rows = nullptr;  // 4 bytes per pixel
  char error[JMSG_LENGTH_MAX + 64] = {0};
};

// Plain C-style decoder: no object with a destructor lives in this frame across setjmp.
bool DecodeJpegRaw(const uint8_t* data, size_t size, JpegOutput* out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  JpegScanLimit scanLimit;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilence;
  err.message[0] = 0;
  // Any libjpeg error raised after this point resumes here with a nonzero return. The decoder is
  // destroyed and the message is copied into out->error.
  if (setjmp(err.jump)) {
    std::snprintf(out->error, sizeof out->error, "JPEG data: %s", err.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  scanLimit.Attach(cinfo);
  // Caps libjpeg's memory use at 512 MiB.
  cinfo.mem->max_memory_to_use = size_t(512) << 20;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  int rc = jpeg_read_header(&cinfo, TRUE);
  if (rc != JPEG_HEADER_OK) {
    std::snprintf(out->error, sizeof out->error, "JPEG data: no image");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  int64_t w = cinfo.image_width, h = cinfo.image_height;
  // This check repeats CheckSize inline, because throwing a C++ exception is avoided while the
  // jump buffer is live.
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels) {
    std::snprintf(out->error, sizeof out->error, "JPEG data: image size %ldx%ld is empty or too large",
                  static_cast<long>(w), static_cast<long>(h));
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // Non-CMYK images are decoded to B,G,R,A byte order. CMYK and YCCK images are decoded as four
  // CMYK bytes. Both layouts use 4 bytes per pixel.
  cinfo.out_color_space = out->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  out->rows->resize(size_t(out->width) * out->height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->rows->data() + size_t(cinfo.output_scanline) * out->width * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// ---- PNG through libpng's simplified API ----

BitmapData DecodePngImpl(std::span<const uint8_t> data) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
    throw SwfError(std::string("PNG data: ") + image.message);
  // The image is freed before CheckSize throws, because libpng holds state after begin_read.
  if (image.width == 0 || image.height == 0 || image.width > uint32_t(kMaxBitmapSide) ||
      image.height > uint32_t(kMaxBitmapSide) || int64_t(image.width) * image.height > kMaxBitmapPixels) {
    png_image_free(&image);
    CheckSize(image.width, image.height, "PNG data");
  }
  // PNG_FORMAT_BGRA makes libpng convert every input type to 4 bytes per pixel in B,G,R,A order.
  // The loop below reorders these bytes into Premultiply's arguments.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> raw(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, raw.data(), 0, nullptr)) {
    std::string msg = image.message;
    png_image_free(&image);
    throw SwfError("PNG data: " + msg);
  }
  BitmapData bmp;
  bmp.width = static_cast<int>(image.width);
  bmp.height = static_cast<int>(image.height);
  bmp.pixels.resize(size_t(bmp.width) * bmp.height);
  for (size_t i = 0; i < bmp.pixels.size(); ++i) {
    const uint8_t* p = &raw[i * 4];
    bmp.pixels[i] = Premultiply(p[3], p[2], p[1], p[0]);
  }
  UpdateOpaque(bmp);
  return bmp;
}

// ---- GIF: the first image, LZW decoded with bounds checks ----

class GifReader {
 public:
  explicit GifReader(std::span<const uint8_t> d) : r_(d, "GIF data") {}

  // Of the 6 signature bytes, only the first 4 are compared. The loop skips extension blocks until
  // the first image descriptor (0x2c). Any other block byte, including the trailer, throws.
  BitmapData Decode() {
    auto sig = r_.Bytes(6);
    if (std::memcmp(sig.data(), "GIF8", 4) != 0) throw SwfError("GIF data: bad signature");
    int screenW = r_.U16(), screenH = r_.U16();
    uint8_t flags = r_.U8();
    r_.U8();  // background index
    r_.U8();  // aspect
    std::vector<uint32_t> global;
    // The low 3 flag bits choose the palette size: 0 gives 2 entries and 7 gives 256.
    if (flags & 0x80) global = ReadPalette(2 << (flags & 7));
    int transparent = -1;
    for (;;) {
      uint8_t block = r_.U8();
      if (block == 0x21) {  // extension
        uint8_t label = r_.U8();
        if (label == 0xf9) {
          uint8_t size = r_.U8();
          auto body = r_.Bytes(size);
          // A body of at least 4 bytes with bit 0 of its first byte set supplies the transparent
          // palette index from byte 3. The last such block before the image wins.
          if (size >= 4 && (body[0] & 1)) transparent = body[3];
          SkipSubBlocks();
        } else {
          SkipSubBlocks();
        }
      } else if (block == 0x2c) {
        return ReadImage(screenW, screenH, global, transparent);
      } else {
        throw SwfError("GIF data: no image");
      }
    }
  }

 private:
  std::vector<uint32_t> ReadPalette(int n) {
    std::vector<uint32_t> p(n);
    for (int i = 0; i < n; ++i) {
      uint8_t r = r_.U8(), g = r_.U8(), b = r_.U8();
      p[i] = Pack(255, r, g, b);
    }
    return p;
  }
  void SkipSubBlocks() {
    for (;;) {
      uint8_t n = r_.U8();
      if (!n) break;
      r_.Skip(n);
    }
  }
  // A local palette replaces the global one. With neither, 256 opaque black entries are used. The
  // transparent entry becomes 0, which is fully transparent in premultiplied form.
  BitmapData ReadImage(int screenW, int screenH, std::vector<uint32_t> palette, int transparent) {
    int left = r_.U16(), top = r_.U16(), w = r_.U16(), h = r_.U16();
    uint8_t flags = r_.U8();
    if (flags & 0x80) palette = ReadPalette(2 << (flags & 7));
    bool interlaced = flags & 0x40;
    if (palette.empty()) palette.assign(256, Pack(255, 0, 0, 0));
    if (transparent >= 0 && transparent < static_cast<int>(palette.size())) palette[transparent] = 0;
    // The canvas covers both the logical screen and the image's own extent. Example: screen width
    // 100 with left 90 and w 20 gives outW 110.
    int outW = std::max(screenW, left + w), outH = std::max(screenH, top + h);
    if (outW == 0 || outH == 0) outW = w, outH = h;
    CheckSize(outW, outH, "GIF data");
    CheckSize(w, h, "GIF data");
    unsigned minCode = r_.U8();
    if (minCode < 2 || minCode > 11) throw SwfError("GIF data: bad LZW code size");
    std::vector<uint8_t> lzw;
    for (;;) {
      uint8_t n = r_.U8();
      if (!n) break;
      auto b = r_.Bytes(n);
      lzw.insert(lzw.end(), b.begin(), b.end());
    }
    // maxOut stops decoding once w*h indices exist. A short stream leaves later pixels at index 0.
    std::vector<uint8_t> indices = Lzw(lzw, minCode, size_t(w) * h);
    BitmapData bmp;
    bmp.width = outW;
    bmp.height = outH;
    bmp.pixels.assign(size_t(outW) * outH, 0);
    // Rows of an interlaced image come in four passes.
    std::vector<int> rowOrder;
    rowOrder.reserve(h);
    // Example for h = 10: rows come in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Input row i is
    // written to rowOrder[i].
    if (interlaced) {
      for (int y = 0; y < h; y += 8) rowOrder.push_back(y);
      for (int y = 4; y < h; y += 8) rowOrder.push_back(y);
      for (int y = 2; y < h; y += 4) rowOrder.push_back(y);
      for (int y = 1; y < h; y += 2) rowOrder.push_back(y);
    } else {
      for (int y = 0; y < h; ++y) rowOrder.push_back(y);
    }
    for (int i = 0; i < h; ++i) {
      int y = rowOrder[i] + top;
      for (int x = 0; x < w; ++x) {
        size_t src = size_t(i) * w + x;
        uint8_t idx = src < indices.size() ? indices[src] : 0;
        if (y < outH && x + left < outW)
          bmp.pixels[size_t(y) * outW + x + left] = idx < palette.size() ? palette[idx] : 0;
      }
    }
    UpdateOpaque(bmp);
    return bmp;
  }
  // Codes are read least significant bit first. Example: minCode 8 gives clear 256, end 257, the
  // first free entry 258 and a starting width of 9 bits. The width grows by one each time next
  // reaches 1<<codeSize, up to 12 bits, and the table stops growing at 4096 entries.
  static std::vector<uint8_t> Lzw(const std::vector<uint8_t>& in, unsigned minCode, size_t maxOut) {
    std::vector<uint8_t> out;
    out.reserve(maxOut);
    const unsigned clear = 1u << minCode, end = clear + 1;
    std::vector<uint16_t> prefix(4096);
    std::vector<uint8_t> suffix(4096), stack;
    stack.reserve(4097);
    unsigned codeSize = minCode + 1, next = clear + 2;
    int prev = -1;
    uint8_t first = 0;
    for (unsigned i = 0; i < clear; ++i) suffix[i] = static_cast<uint8_t>(i);
    size_t bitPos = 0, totalBits = in.size() * 8;
    while (out.size() < maxOut && bitPos + codeSize <= totalBits) {
      unsigned code = 0;
      for (unsigned b = 0; b < codeSize; ++b, ++bitPos)
        code |= ((in[bitPos >> 3] >> (bitPos & 7)) & 1u) << b;
      if (code == clear) {
        codeSize = minCode + 1;
        next = clear + 2;
        prev = -1;
        continue;
      }
      if (code == end) break;
      if (prev < 0) {
        if (code >= clear) break;
        out.push_back(static_cast<uint8_t>(code));
        prev = static_cast<int>(code);
        first = static_cast<uint8_t>(code);
        continue;
      }
      unsigned c = code;
      stack.clear();
      // A code above next, or a clear or end code that was not handled above, stops decoding and
      // keeps what has been produced so far.
      if (code > next || (code >= clear && code < clear + 2)) break;  // corrupt stream
      // If code equals next, its entry does not exist yet. Its string is prev's string followed by
      // the first byte of that same string, so first is pushed and then prev's chain is walked.
      if (code == next) {
        stack.push_back(first);
        c = static_cast<unsigned>(prev);
      }
      // Follows prefix links back to a root code, collecting suffixes in reverse. The size checks
      // stop a cyclic or out-of-range chain.
      while (c >= clear) {
        if (stack.size() > 4096 || c >= 4096) return out;
        stack.push_back(suffix[c]);
        c = prefix[c];
      }
      stack.push_back(static_cast<uint8_t>(c));
      first = static_cast<uint8_t>(c);
      for (auto it = stack.rbegin(); it != stack.rend() && out.size() < maxOut; ++it) out.push_back(*it);
      if (next < 4096) {
        prefix[next] = static_cast<uint16_t>(prev);
        suffix[next] = first;
        ++next;
        if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
      }
      prev = static_cast<int>(code);
    }
    return out;
  }

  ByteReader r_;
};

bool IsPng(std::span<const uint8_t> d) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  return d.size() >= 8 && std::memcmp(d.data(), sig, 8) == 0;
}
bool IsGif(std::span<const uint8_t> d) { return d.size() >= 6 && std::memcmp(d.data(), "GIF8", 4) == 0; }

// The zlib plane holds one alpha byte per pixel. If inflating yields nothing, the bitmap is left
// unchanged. Each RGB is premultiplied by its alpha; the channels read here are the JPEG's opaque
// values.
void ApplyAlphaPlane(BitmapData& bmp, std::span<const uint8_t> zlibAlpha) {
  if (zlibAlpha.empty()) return;
  size_t n = size_t(bmp.width) * bmp.height;
  std::vector<uint8_t> alpha = InflateLimited(zlibAlpha, n);
  if (alpha.empty()) return;
  alpha.resize(n, 255);  // a short plane leaves the rest opaque
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = bmp.pixels[i];
    bmp.pixels[i] = Premultiply(alpha[i], (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
  }
  UpdateOpaque(bmp);
}

// Format 3 is a colour table of U8+1 entries (1 to 256) followed by 8-bit indices. Format 4 is
// 15-bit colour and format 5 is 32-bit pixels. Pixels that the inflated data does not reach stay
// 0.
BitmapData DecodeLossless(std::span<const uint8_t> body, bool withAlpha) {
  ByteReader r(body, withAlpha ? "DefineBitsLossless2" : "DefineBitsLossless");
  r.U16();  // id
  uint8_t format = r.U8();
  int w = r.U16(), h = r.U16();
  CheckSize(w, h, "DefineBitsLossless");
  BitmapData bmp;
  bmp.width = w;
  bmp.height = h;
  bmp.pixels.assign(size_t(w) * h, 0);
  if (format == 3) {
    size_t colors = size_t(r.U8()) + 1;
    size_t entry = withAlpha ? 4 : 3;
    // Rows are padded to 4 bytes. Example: w = 5 gives stride 8.
    size_t stride = (size_t(w) + 3) & ~size_t(3);
    std::vector<uint8_t> data = InflateLimited(body.subspan(r.Position()), colors * entry + stride * h);
    if (data.size() < colors * entry) throw SwfError("DefineBitsLossless: colour table cut short");
    std::vector<uint32_t> palette(256, 0);
    for (size_t i = 0; i < colors; ++i) {
      const uint8_t* c = &data[i * entry];
      // Table entries are R,G,B, with a fourth alpha byte only when withAlpha is set. The palette
      // has 256 entries, so any index byte stays in range.
      palette[i] = withAlpha ? ClampPremultiplied(c[3], c[0], c[1], c[2]) : Pack(255, c[0], c[1], c[2]);
    }
    const uint8_t* px = data.data() + colors * entry;
    size_t avail = data.size() - colors * entry;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t at = size_t(y) * stride + x;
        if (at < avail) bmp.pixels[size_t(y) * w + x] = palette[px[at]];
      }
  } else if (format == 4) {
    // Two bytes per pixel, padded to 4. Example: w = 3 gives 6 bytes, rounded up to 8.
    size_t stride = (size_t(w) * 2 + 3) & ~size_t(3);
    std::vector<uint8_t> data = InflateLimited(body.subspan(r.Position()), stride * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t at = size_t(y) * stride + size_t(x) * 2;
        if (at + 1 >= data.size()) continue;
        uint32_t v = (uint32_t(data[at]) << 8) | data[at + 1];
        uint32_t r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
        // Each pixel is a big-endian 16-bit value holding three 5-bit channels. Each channel is
        // widened to 8 bits by repeating its high bits, so 31 becomes 255 and 16 becomes 132.
        bmp.pixels[size_t(y) * w + x] = Pack(255, (r5 << 3) | (r5 >> 2), (g5 << 3) | (g5 >> 2), (b5 << 3) | (b5 >> 2));
      }
  } else if (format == 5) {
    std::vector<uint8_t> data = InflateLimited(body.subspan(r.Position()), size_t(w) * h * 4);
    size_t n = std::min(bmp.pixels.size(), data.size() / 4);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = &data[i * 4];
      // The bytes are A,R,G,B. Without alpha, the first byte is ignored and the pixel is opaque.
      bmp.pixels[i] = withAlpha ? ClampPremultiplied(p[0], p[1], p[2], p[3]) : Pack(255, p[1], p[2], p[3]);
    }
  } else {
    throw SwfError("DefineBitsLossless: unknown bitmap format " + std::to_string(format));
  }
  UpdateOpaque(bmp);
  return bmp;
}

}  // namespace

// Output is capped at maxSize bytes. Empty input or a zero cap returns empty without touching
// zlib. Only a failing inflateInit throws; any result from inflate keeps the total_out bytes it
// produced.
std::vector<uint8_t> InflateLimited(std::span<const uint8_t> data, size_t maxSize) {
  std::vector<uint8_t> out;
  if (data.empty() || maxSize == 0) return out;
  out.resize(maxSize);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw SwfError("zlib: cannot start inflating");
  zs.next_in = const_cast<Bytef*>(data.data());
  // zlib takes uInt sizes, so lengths are clamped to UINT32_MAX.
  zs.avail_in = static_cast<uInt>(std::min<size_t>(data.size(), UINT32_MAX));
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(std::min<size_t>(maxSize, UINT32_MAX));
  int rc = inflate(&zs, Z_FINISH);
  size_t produced = zs.total_out;
  inflateEnd(&zs);
  (void)rc;  // a damaged or short stream keeps what it produced
  out.resize(produced);
  return out;
}

// Every FF D9 FF D8 sequence is removed wherever it occurs. Then a doubled FF D8 at the start is
// collapsed, and FF D8 is prepended when the data lacks it. Example: tables ending FF D9 joined to
// an image starting FF D8 become one stream with a single SOI.
std::vector<uint8_t> CleanJpegData(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size());
  size_t i = 0;
  // Drop EOI+SOI pairs (an erroneous header, or the seam between tables and image).
  while (i < data.size()) {
    if (i + 3 < data.size() && data[i] == 0xff && data[i + 1] == 0xd9 && data[i + 2] == 0xff && data[i + 3] == 0xd8) {
      i += 4;
      // At the very start, an EOI+SOI pair is followed by the real SOI.
      continue;
    }
    out.push_back(data[i]);
    ++i;
  }
  // The stream must start with exactly one SOI.
  if (out.size() >= 4 && out[0] == 0xff && out[1] == 0xd8 && out[2] == 0xff && out[3] == 0xd8)
    out.erase(out.begin(), out.begin() + 2);
  if (out.size() >= 2 && !(out[0] == 0xff && out[1] == 0xd8)) {
    static const uint8_t soi[2] = {0xff, 0xd8};
    out.insert(out.begin(), soi, soi + 2);
  }
  return out;
}

BitmapData DecodeJpeg(std::span<const uint8_t> data) {
  std::vector<uint8_t> clean = CleanJpegData(data);
  std::vector<uint8_t> rows;
  JpegOutput out;
  out.rows = &rows;
  // Input shorter than 4 bytes is rejected before libjpeg sees it. It gets the fixed message,
  // because out.error is still empty.
  if (clean.size() < 4 || !DecodeJpegRaw(clean.data(), clean.size(), &out))
    throw SwfError(out.error[0] ? out.error : "JPEG data: too short");
  BitmapData bmp;
  bmp.width = out.width;
  bmp.height = out.height;
  bmp.pixels.resize(size_t(out.width) * out.height);
  for (size_t i = 0; i < bmp.pixels.size(); ++i) {
    const uint8_t* p = &rows[i * 4];
    if (out.cmyk) {
      // Adobe CMYK JPEGs store inverted values.
      uint32_t k = p[3];
      bmp.pixels[i] = Pack(255, p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
    } else {
      bmp.pixels[i] = Pack(255, p[2], p[1], p[0]);
    }
  }
  // JPEG output has no alpha, so opaque is set directly rather than scanned.
  bmp.opaque = true;
  return bmp;
}

BitmapData DecodePng(std::span<const uint8_t> data) { return DecodePngImpl(data); }

BitmapData DecodeGif(std::span<const uint8_t> data) { return GifReader(data).Decode(); }

// Detection uses only the leading signature bytes. Anything that is neither PNG nor GIF is handed
// to the JPEG decoder.
BitmapData DecodeImage(std::span<const uint8_t> data) {
  if (IsPng(data)) return DecodePng(data);
  if (IsGif(data)) return DecodeGif(data);
  return DecodeJpeg(data);
}

BitmapData DecodeBitmap(std::span<const uint8_t> body, uint16_t tagCode, std::span<const uint8_t> jpegTables) {
  switch (tagCode) {
    case 6: {  // DefineBits: image data abbreviated; tables come from JPEGTables
      if (body.size() < 2) throw SwfError("DefineBits: tag too short");
      // The first 2 bytes are skipped before the image data.
      auto image = body.subspan(2);
      if (jpegTables.empty()) return DecodeJpeg(image);
      std::vector<uint8_t> joined(jpegTables.begin(), jpegTables.end());
      // Tables end with EOI and the image starts with SOI: CleanJpegData joins them.
      joined.insert(joined.end(), image.begin(), image.end());
      return DecodeJpeg(joined);
    }
    case 21: {
      if (body.size() < 2) throw SwfError("DefineBitsJPEG2: tag too short");
      return DecodeImage(body.subspan(2));
    }
    case 35:
    case 90: {
      ByteReader r(body, tagCode == 35 ? "DefineBitsJPEG3" : "DefineBitsJPEG4");
      r.U16();
      // alphaOffset is the byte length of the image data that follows the header fields. The zlib
      // alpha plane occupies the rest of the tag.
      uint32_t alphaOffset = r.U32();
      if (tagCode == 90) r.U16();  // deblocking filter parameter
      size_t start = r.Position();
      // Written as a subtraction so that start + alphaOffset cannot overflow. start cannot exceed
      // body.size(), because the reader has already consumed those bytes.
      if (alphaOffset > body.size() - start) throw SwfError("DefineBitsJPEG3: alpha offset past the tag end");
      auto image = body.subspan(start, alphaOffset);
      BitmapData bmp = DecodeImage(image);
      // The alpha plane is applied only when the image data is JPEG.
      if (!IsPng(image) && !IsGif(image)) ApplyAlphaPlane(bmp, body.subspan(start + alphaOffset));
      return bmp;
    }
    case 20: return DecodeLossless(body, false);
    case 36: return DecodeLossless(body, true);
    default: throw SwfError("not a bitmap tag: " + std::to_string(tagCode));
  }
}

}  // namespace quorvane::movie::swf
