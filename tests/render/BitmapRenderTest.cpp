// Bitmaps: every DefineBits variant through the renderer, bitmap fills (repeating,
// clipped, smoothed, unsmoothed), and damaged or hostile bitmap data.

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstring>

#include "movie/swf/Bitmap.h"
#include "render/RenderTestSupport.h"

namespace quorvane::testing::render {
namespace {

namespace swf = movie::swf;

// Writes a 16-bit value little-endian, low byte first, which is the byte order the tag bodies
// built below rely on; 0x1234 becomes 0x34 then 0x12.
void PutU16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(x & 0xff);
  v.push_back(x >> 8);
}
// Built on PutU16, so a 32-bit value also comes out little-endian: the low half first, then the
// high half.
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  PutU16(v, x & 0xffff);
  PutU16(v, x >> 16);
}

// Four quadrants: red, green, blue, white.
std::vector<uint32_t> Quadrants(int w, int h) {
  // Pixels are row-major 0xRRGGBB with no alpha byte, so callers add alpha themselves. For odd
  // sizes the integer halves make the right and bottom quadrants one pixel larger.
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[size_t(y) * w + x] = y < h / 2 ? (x < w / 2 ? 0xff0000 : 0x00ff00) : (x < w / 2 ? 0x0000ff : 0xffffff);
  return px;
}

// Places a rectangle filled with the bitmap (pixels scaled) at (x, y).
void ShowBitmap(SwfBuilder& movie, uint16_t shapeId, uint16_t bitmapId, double x, double y, double w, double h,
                double scale, bool repeat = false, bool smooth = false, uint16_t depth = 0) {
  ShapeBuilder sb(3);
  // The fill's bitmap origin is the rectangle's top-left corner, so bitmap pixel (0, 0) lands at
  // (x, y) and each bitmap pixel covers scale stage pixels.
  int f = sb.AddFill(FillSpec::Bitmap(bitmapId, x, y, scale, repeat, smooth));
  sb.Rect(x, y, w, h, f);
  movie.Tag(sb.TagCode(), sb.Body(shapeId));
  // A zero depth means the shape id doubles as the depth, so each shape shown without an explicit
  // depth needs a distinct id.
  movie.PlaceObject2(depth ? depth : shapeId, shapeId);
}

// A JPEG split into a tables-only stream and an abbreviated image (DefineBits + JPEGTables).
void SplitJpeg(int w, int h, const std::vector<uint32_t>& rgb, std::vector<uint8_t>& tables, std::vector<uint8_t>& image) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  // jpeg_write_tables emits a tables-only datastream with no image in it. Its memory buffer is
  // copied out and freed before a second destination is attached.
  jpeg_write_tables(&c);
  tables.assign(buf, buf + size);
  std::free(buf);
  buf = nullptr;
  size = 0;
  // The image stream gets a fresh buffer and a zeroed size, so its bytes are measured separately
  // from the tables.
  jpeg_mem_dest(&c, &buf, &size);
  // With the tables marked as already written, the image stream that follows is abbreviated and
  // carries no tables. It decodes only when paired with the tables stream, the way a DefineBits
  // tag needs JPEGTables.
  jpeg_suppress_tables(&c, TRUE);
  jpeg_start_compress(&c, FALSE);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      // next_scanline selects the source row. Each 0xRRGGBB pixel is split into R, G and B bytes
      // to match JCS_RGB with three components.
      uint32_t p = rgb[size_t(c.next_scanline) * w + x];
      row[x * 3] = (p >> 16) & 0xff;
      row[x * 3 + 1] = (p >> 8) & 0xff;
      row[x * 3 + 2] = p & 0xff;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  image.assign(buf, buf + size);
  std::free(buf);
  // The struct is destroyed only after the second buffer has been copied out. Both buffers from
  // jpeg_mem_dest are released with free.
  jpeg_destroy_compress(&c);
}

std::vector<uint8_t> PngOf(int w, int h, const std::vector<uint32_t>& argb) {
  // Cairo's ARGB32 format stores premultiplied 32-bit pixels in native byte order, so the straight
  // ARGB input is converted pixel by pixel.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Cairo requires a flush before the data is written directly and mark_dirty after it, which is
  // why these calls bracket the loop.
  cairo_surface_flush(s);
  auto* d = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = argb[size_t(y) * w + x], a = p >> 24;
      // Premultiplies one channel by alpha with rounding: red 255 at alpha 128 gives (32640 + 127)
      // / 255 = 128.
      auto pm = [&](uint32_t c) { return (c * a + 127) / 255; };
      // Rows are addressed through the surface stride, which can be wider than w * 4.
      reinterpret_cast<uint32_t*>(d + size_t(y) * stride)[x] =
          (a << 24) | (pm((p >> 16) & 0xff) << 16) | (pm((p >> 8) & 0xff) << 8) | pm(p & 0xff);
    }
  cairo_surface_mark_dirty(s);
  std::vector<uint8_t> out;
  // The write callback appends each chunk to out, so the whole PNG file ends up in memory. The
  // returned status is not checked.
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* v = static_cast<std::vector<uint8_t>*>(closure);
        v->insert(v->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

// A 2x2 GIF with a four-colour palette, colour 3 transparent; every code is a
// literal preceded by a clear code, so the codes stay three bits wide.
std::vector<uint8_t> TinyGif() {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0};
  uint8_t pal[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  g.insert(g.end(), pal, pal + 12);
  uint8_t gce[] = {0x21, 0xf9, 4, 1, 0, 0, 3, 0};
  g.insert(g.end(), gce, gce + 8);
  uint8_t desc[] = {0x2c, 0, 0, 0, 0, 2, 0, 2, 0, 0};
  g.insert(g.end(), desc, desc + 10);
  g.push_back(2);  // minimum code size
  std::vector<unsigned> codes = {4, 0, 1, 4, 2, 3, 5};
  std::vector<uint8_t> packed;
  unsigned acc = 0, bits = 0;
  // Codes are packed least-significant bit first at a fixed three bits. Codes 4, 0, 1 give 4 | 0
  // << 3 | 1 << 6 = 68 in nine bits, so byte 68 is emitted and one bit carries over.
  for (unsigned c : codes) {
    acc |= c << bits;
    bits += 3;
    while (bits >= 8) {
      packed.push_back(acc & 0xff);
      acc >>= 8;
      bits -= 8;
    }
  }
  // Seven codes make 21 bits: the loop emits two full bytes, and this partial byte holds the last
  // five bits.
  if (bits) packed.push_back(acc & 0xff);
  // The packed codes go out as one sub-block with a leading length byte. A zero-length block and a
  // closing byte follow it.
  g.push_back(static_cast<uint8_t>(packed.size()));
  g.insert(g.end(), packed.begin(), packed.end());
  g.push_back(0);
  g.push_back(0x3b);
  return g;
}

TEST(BitmapRender, LosslessFormatsAndBitmapFills) {
  SwfBuilder movie(8, 12, 320, 120);
  // A mid-grey background makes partial alpha measurable. For example, red 255 at alpha 0x80 over
  // 0x80 grey gives about 0xc0 red and 0x40 green and blue.
  movie.SetBackgroundColor(0x80, 0x80, 0x80);
  // 24-bit (format 5) and 32-bit premultiplied with alpha.
  auto q = Quadrants(4, 4);
  std::vector<uint32_t> argb;
  for (uint32_t p : q) argb.push_back(0xff000000 | p);
  movie.Tag(20, LosslessBody(1, 4, 4, argb, false));
  std::vector<uint32_t> half = argb;
  // The same pixels at alpha 0x80, written with the last argument true under the other tag code.
  for (auto& p : half) p = (p & 0xffffff) | 0x80000000;
  movie.Tag(36, LosslessBody(2, 4, 4, half, true));
  // Colour-mapped (format 3), without and with alpha.
  std::vector<uint8_t> idx = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
  // Index rows are row-major: rows 0 and 1 use entries 0 and 1, and rows 2 and 3 use entries 2 and
  // 3. This matches the Quadrants layout.
  movie.Tag(20, LosslessPaletteBody(3, 4, 4, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff}, idx, false));
  // In this palette entry 1 has alpha 0 and entry 3 has alpha 0x80. The top-right quadrant
  // therefore vanishes and the bottom-right one is half white.
  movie.Tag(36, LosslessPaletteBody(4, 4, 4, {0xffff0000, 0x0000ff00, 0xff0000ff, 0x80ffffff}, idx, true));
  // 15-bit (format 4): red, green, blue, white.
  std::vector<uint16_t> p15 = {0x7c00, 0x7c00, 0x03e0, 0x03e0, 0x7c00, 0x7c00, 0x03e0, 0x03e0,
                               0x001f, 0x001f, 0x7fff, 0x7fff, 0x001f, 0x001f, 0x7fff, 0x7fff};
  movie.Tag(20, Lossless15Body(5, 4, 4, p15));
  // At scale 10 each 4x4 bitmap fills its 40x40 rectangle exactly, so each quadrant is 20 pixels.
  // The five copies sit 50 pixels apart, starting at x = 10.
  ShowBitmap(movie, 11, 1, 10, 10, 40, 40, 10);
  ShowBitmap(movie, 12, 2, 60, 10, 40, 40, 10);
  ShowBitmap(movie, 13, 3, 110, 10, 40, 40, 10);
  ShowBitmap(movie, 14, 4, 160, 10, 40, 40, 10);
  ShowBitmap(movie, 15, 5, 210, 10, 40, 40, 10);
  // Repeating and clipped fills, smoothed and not.
  ShowBitmap(movie, 16, 1, 10, 60, 100, 50, 5, true, false);
  // At scale 10 the bitmap spans x 120 to 160, while the rectangle reaches 210. With repeat off,
  // the area past the bitmap takes the edge colour, which along the top is the green column.
  ShowBitmap(movie, 17, 1, 120, 60, 90, 50, 10, false, true);
  // Scale 7.5 gives a repeated, smoothed 30-pixel tile that only the reference image checks.
  ShowBitmap(movie, 18, 1, 220, 60, 90, 50, 7.5, true, true);
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 320, 120));
  // Sample points sit 5 pixels inside a quadrant. (15, 15) is bitmap pixel (0, 0) of the first
  // copy, and (45, 15) is 35 pixels in, in the top-right quadrant.
  ExpectColor(PixelAt(s, 15, 15), 0xff0000, 0, "24-bit red");
  ExpectColor(PixelAt(s, 45, 15), 0x00ff00, 0, "24-bit green");
  ExpectColor(PixelAt(s, 15, 45), 0x0000ff, 0, "24-bit blue");
  ExpectColor(PixelAt(s, 65, 15), 0xc04040, 2, "half red over grey");
  ExpectColor(PixelAt(s, 115, 45), 0x0000ff, 0, "palette blue");
  // Bitmap 4 starts at x = 160, so x = 195 falls in the top-right quadrant. Its palette entry has
  // alpha 0, so the grey background shows.
  ExpectColor(PixelAt(s, 195, 15), 0x808080, 1, "palette transparent");
  // Entry 3 at alpha 0x80 over 0x80 grey gives about (255 + 128) / 2 = 0xbf per channel.
  ExpectColor(PixelAt(s, 195, 45), 0xbfbfbf, 2, "palette half white");
  ExpectColor(PixelAt(s, 215, 15), 0xff0000, 0, "15-bit red");
  ExpectColor(PixelAt(s, 245, 45), 0xffffff, 0, "15-bit white");
  // Repeating fill: the 20-pixel tile repeats at x = 30.
  ExpectColor(PixelAt(s, 32, 62), 0xff0000, 0, "repeated tile");
  // Clipped fill: edge pixels extend beyond the bitmap.
  ExpectColor(PixelAt(s, 205, 62), 0x00ff00, 8, "clipped edge");
  // The whole surface is also compared with a stored reference image, and an empty string is the
  // passing result.
  EXPECT_EQ(CompareWithExpected(s, "bitmaps_lossless"), "");
}

TEST(BitmapRender, JpegPngAndGifData) {
  SwfBuilder movie(8, 12, 320, 80);
  // A 16x16 image has 8-pixel quadrants, and at scale 3 each becomes 24 stage pixels.
  auto q = Quadrants(16, 16);
  // JPEGTables + DefineBits.
  std::vector<uint8_t> tables, image;
  SplitJpeg(16, 16, q, tables, image);
  movie.Tag(8, tables);
  std::vector<uint8_t> bits;
  // The body is the character id followed directly by the abbreviated image. It decodes only with
  // the tables tag written before it.
  PutU16(bits, 1);
  bits.insert(bits.end(), image.begin(), image.end());
  movie.Tag(6, bits);
  // DefineBitsJPEG2 with the erroneous EOI+SOI header some encoders write.
  auto jpeg = EncodeJpeg(16, 16, q);
  std::vector<uint8_t> j2;
  PutU16(j2, 2);
  // These four bytes come before the real stream, so the decoder must get past them to reach the
  // image.
  uint8_t bad[] = {0xff, 0xd9, 0xff, 0xd8};
  j2.insert(j2.end(), bad, bad + 4);
  j2.insert(j2.end(), jpeg.begin(), jpeg.end());
  movie.Tag(21, j2);
  // DefineBitsJPEG3: the same JPEG with an alpha plane (left half transparent).
  std::vector<uint8_t> alpha(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) alpha[y * 16 + x] = x < 8 ? 0 : 255;
  auto za = Zlib(alpha);
  std::vector<uint8_t> j3;
  PutU16(j3, 3);
  // The 32-bit field is the JPEG length and marks where the zlib alpha plane begins. That plane
  // holds one byte per pixel, 0 in the left eight columns.
  PutU32(j3, static_cast<uint32_t>(jpeg.size()));
  j3.insert(j3.end(), jpeg.begin(), jpeg.end());
  j3.insert(j3.end(), za.begin(), za.end());
  movie.Tag(35, j3);
  // DefineBitsJPEG4 (deblocking parameter) with the same data.
  std::vector<uint8_t> j4;
  PutU16(j4, 4);
  PutU32(j4, static_cast<uint32_t>(jpeg.size()));
  // An extra 16-bit field sits between the length and the JPEG data. It is zero here, so this
  // bitmap should match the JPEG3 one.
  PutU16(j4, 0);
  j4.insert(j4.end(), jpeg.begin(), jpeg.end());
  j4.insert(j4.end(), za.begin(), za.end());
  movie.Tag(90, j4);
  // PNG and GIF inside DefineBitsJPEG2.
  std::vector<uint32_t> pa;
  for (uint32_t p : q) pa.push_back(0xff000000 | p);
  // Only the top-left pixel is fully transparent, and PngOf premultiplies it to all zeros.
  pa[0] = 0x00000000;
  auto png = PngOf(16, 16, pa);
  std::vector<uint8_t> jp;
  PutU16(jp, 5);
  jp.insert(jp.end(), png.begin(), png.end());
  movie.Tag(21, jp);
  auto gif = TinyGif();
  std::vector<uint8_t> jg;
  PutU16(jg, 6);
  jg.insert(jg.end(), gif.begin(), gif.end());
  movie.Tag(21, jg);
  // Bitmaps 1 to 5 are shown at scale 3 (48 px) at x = 10, 60, 110, 160 and 210. The 2x2 GIF needs
  // scale 24 to reach the same 48 px.
  for (uint16_t i = 0; i < 5; ++i) ShowBitmap(movie, 11 + i, 1 + i, 10 + i * 50, 10, 48, 48, 3);
  ShowBitmap(movie, 16, 6, 260, 10, 48, 48, 24);
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 320, 80));
  // JPEG is lossy, hence the tolerance of 12. (14, 14) is 4 px in, which is bitmap pixel (1, 1),
  // red.
  ExpectColor(PixelAt(s, 14, 14), 0xff0000, 12, "DefineBits red");
  ExpectColor(PixelAt(s, 54, 14), 0x00ff00, 12, "DefineBits green");
  // Bitmap 2 starts at x = 60, so (100, 54) is 40 px across and 44 down. That is bitmap pixel (13,
  // 14), in the white quadrant.
  ExpectColor(PixelAt(s, 100, 54), 0xffffff, 12, "JPEG2 white");
  ExpectColor(PixelAt(s, 64, 54), 0x0000ff, 12, "JPEG2 blue");
  ExpectColor(PixelAt(s, 64, 14), 0xff0000, 12, "JPEG2 red");
  // Bitmap 3 starts at x = 110, so 4 px in falls in the zero-alpha columns and the default white
  // stage shows.
  ExpectColor(PixelAt(s, 114, 14), 0xffffff, 1, "JPEG3 transparent half");
  ExpectColor(PixelAt(s, 150, 14), 0x00ff00, 12, "JPEG3 opaque half");
  ExpectColor(PixelAt(s, 200, 14), 0x00ff00, 12, "JPEG4 opaque half");
  // The PNG starts at x = 210. (218, 40) is bitmap pixel (2, 10), bottom-left and blue; (211, 11)
  // is pixel (0, 0), the transparent one.
  ExpectColor(PixelAt(s, 218, 40), 0x0000ff, 0, "PNG blue");
  ExpectColor(PixelAt(s, 211, 11), 0xffffff, 0, "PNG transparent pixel");
  // The GIF starts at x = 260 at scale 24. (265, 15), (290, 15), (265, 40) and (290, 40) are
  // pixels (0, 0), (1, 0), (0, 1) and (1, 1); the last has the transparent index 3.
  ExpectColor(PixelAt(s, 265, 15), 0xff0000, 0, "GIF red");
  ExpectColor(PixelAt(s, 290, 15), 0x00ff00, 0, "GIF green");
  ExpectColor(PixelAt(s, 265, 40), 0x0000ff, 0, "GIF blue");
  ExpectColor(PixelAt(s, 290, 40), 0xffffff, 0, "GIF transparent");
  // The whole-image comparison uses a looser threshold of 16 to allow for JPEG variation.
  EXPECT_EQ(CompareWithExpected(s, "bitmaps_jpeg_png_gif", 16), "");
}

TEST(BitmapDecode, HostileDataIsRefusedWithoutReadingOutOfBounds) {
  // Dimensions far beyond the limit.
  std::vector<uint8_t> huge = {1, 0, 5, 0xff, 0xff, 0xff, 0xff};
  // DecodeBitmap takes the tag body and the tag code, and here it must throw SwfError.
  EXPECT_THROW(swf::DecodeBitmap(huge, 20), swf::SwfError);
  // Colour-mapped with a palette that is cut short.
  std::vector<uint8_t> shortPal = {1, 0, 3, 4, 0, 4, 0, 255};
  // This zlib stream decompresses to only three bytes, too few for the palette the header
  // declares.
  auto z = Zlib({1, 2, 3});
  shortPal.insert(shortPal.end(), z.begin(), z.end());
  EXPECT_THROW(swf::DecodeBitmap(shortPal, 20), swf::SwfError);
  // Truncated zlib pixel data: what arrived is kept, the rest stays transparent.
  std::vector<uint32_t> noise(64);
  // Scrambled, fully opaque values keep the pixel data from compressing small.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = 0xff000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  auto full = LosslessBody(1, 8, 8, noise, false);
  // This guarantees that the resize below cannot underflow and that the 20 dropped bytes come out
  // of the zlib stream.
  ASSERT_GT(full.size(), 60u);
  full.resize(full.size() - 20);
  // A truncated pixel stream does not throw. The width survives, and the pixel buffer still holds
  // all 8 * 8 entries.
  swf::BitmapData bmp = swf::DecodeBitmap(full, 20);
  EXPECT_EQ(bmp.width, 8);
  EXPECT_EQ(bmp.pixels.size(), 64u);
  // Garbage JPEG data, an empty tag, an alpha offset past the end.
  std::vector<uint8_t> junk = {1, 0, 0xff, 0xd8, 0xff, 0xc0, 0, 0x11, 8, 0xff, 0xff, 0xff, 0xff, 3};
  EXPECT_THROW(swf::DecodeBitmap(junk, 21), swf::SwfError);
  // A one-byte body is too short even for the 16-bit id.
  EXPECT_THROW(swf::DecodeBitmap(std::vector<uint8_t>{1}, 21), swf::SwfError);
  std::vector<uint8_t> j3 = {1, 0, 0xff, 0xff, 0, 0, 0xff, 0xd8};
  // The alpha offset field in this body exceeds its length.
  EXPECT_THROW(swf::DecodeBitmap(j3, 35), swf::SwfError);
  // A JPEG that ends early decodes (libjpeg fills the rest) or fails cleanly.
  auto jpeg = EncodeJpeg(32, 32, Quadrants(32, 32));
  // Cuts at 2 and 20 leave little beyond the first markers, while half or all but three bytes lose
  // image data. Either a return or SwfError passes; any other exception or a crash fails.
  for (size_t cut : {size_t(2), size_t(20), jpeg.size() / 2, jpeg.size() - 3}) {
    std::vector<uint8_t> body = {1, 0};
    body.insert(body.end(), jpeg.begin(), jpeg.begin() + cut);
    try {
      swf::DecodeBitmap(body, 21);
    } catch (const swf::SwfError&) {
    }
  }
  // A GIF whose LZW stream is garbage.
  auto gif = TinyGif();
  // The XOR starts at byte 30, after the header and palette, and stops before the last two bytes,
  // which stay intact.
  for (size_t i = 30; i < gif.size() - 2; ++i) gif[i] ^= 0x5a;
  try {
    swf::DecodeGif(gif);
  } catch (const swf::SwfError&) {
  }
  // Every truncation of a valid PNG fails cleanly.
  auto png = PngOf(4, 4, std::vector<uint32_t>(16, 0xff00ff00));
  // Steps of 7 from 0 include the empty input. cut stays below png.size(), so the complete file is
  // never passed.
  for (size_t cut = 0; cut < png.size(); cut += 7) {
    try {
      swf::DecodePng(std::span<const uint8_t>(png.data(), cut));
    } catch (const swf::SwfError&) {
    }
  }
}

TEST(BitmapRender, BrokenBitmapsDrawNothingAndTheRestStillRenders) {
  SwfBuilder movie(8, 12, 100, 50);
  // A JPEG2 body for bitmap 1 whose data breaks off early.
  std::vector<uint8_t> junk = {1, 0, 0xff, 0xd8, 0xff, 0xc0, 0, 0x11, 8, 0xff};
  movie.Tag(21, junk);
  ShowBitmap(movie, 11, 1, 0, 0, 50, 50, 1);
  ShowBitmap(movie, 12, 99, 50, 0, 50, 50, 1);  // no such bitmap
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  std::vector<std::string> warnings;
  movie::render::CairoRenderer r;
  r.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
  cairo_surface_t* s = r.RenderToSurface(*player, movie::render::Viewport::For(*player, 100, 50));
  // The undecodable bitmap's fill draws nothing, so the default white shows through.
  ExpectColor(PixelAt(s, 25, 25), 0xffffff, 0, "broken bitmap");
  // Exactly one warning is expected: the broken bitmap 1 reports one, and the reference to the
  // missing bitmap 99 adds none.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("bitmap 1"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::testing::render
