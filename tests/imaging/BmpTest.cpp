/*
 * Builds small BMP files byte by byte in many layouts (24, 32 and 16 bits, paletted, RLE and the
 * 12-byte core header) and checks that ReadBmp decodes each to the same 3 x 2 reference picture,
 * and that WriteBmp output reads back. Each builder fills a BmpParts and passes it to BuildBmp
 * from the support header, with pixel rows laid out by Rows. Formats gathers the builders into one
 * table, which both the format test and the truncation test walk. The remaining tests feed
 * damaged, hostile and externally encoded files, and expect either an ImageError or a picture with
 * one pixel per width x height.
 */
#include <gtest/gtest.h>

#include <functional>

#include "commands/imaging/Bitmap.h"
#include "imaging/ImagingTestSupport.h"
#include "support/ConsoleRun.h"
#include "support/MemoryLimit.h"

namespace quorvane::testing {
namespace {

using commands::imaging::Bitmap;
using commands::imaging::ImageError;
using commands::imaging::ReadBmp;
using commands::imaging::WriteBmp;

// The reference picture, 3 x 2: red, green, blue over white, black, grey.
const std::vector<uint32_t> kPicture = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x000000, 0x808080};

// Rows as stored: bottom-up unless topDown, each padded to 4 bytes.
std::vector<uint8_t> Rows(int width, int height, size_t bytesPerRow, bool topDown,
                          const std::function<void(int y, uint8_t* row)>& fill) {
  // Rounds the row length up to a multiple of 4: a 3-pixel 24-bit row of 9 bytes becomes 12, a
  // 6-byte 16-bit row becomes 8, and a 12-byte row stays 12.
  const size_t stride = (bytesPerRow + 3) & ~size_t{3};
  // Zero-filled so padding bytes stay 0; the 4-bit fill depends on this because it ORs nibbles
  // into bytes instead of assigning them.
  std::vector<uint8_t> data(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // fill always receives y counted from the top of the picture, and only the storage row
    // changes: with height 2 bottom-up, y=0 is written to storage row 1.
    fill(y, data.data() + stride * static_cast<size_t>(topDown ? y : height - 1 - y));
  }
  return data;
}

// One row of the format table: build makes the file, bitsPerPixel is the depth the reader must
// report, and an empty expected means kPicture.
struct FormatCase {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  int bitsPerPixel;
  std::vector<uint32_t> expected;  // defaults to kPicture
};

std::vector<uint8_t> Plain24(bool topDown) {
  BmpParts s;
  s.width = 3;
  // A negative height marks top-down row order in the stored file.
  s.height = topDown ? -2 : 2;
  s.data = Rows(3, 2, 9, topDown, [](int y, uint8_t* row) {
    for (int x = 0; x < 3; ++x) {
      const uint32_t c = kPicture[static_cast<size_t>(y * 3 + x)];
      // Each pixel is stored blue, green, red.
      row[3 * x] = c & 0xff, row[3 * x + 1] = c >> 8 & 0xff, row[3 * x + 2] = c >> 16 & 0xff;
    }
  });
  return BuildBmp(s);
}

std::vector<uint8_t> ThirtyTwo(bool bitfields) {
  BmpParts s;
  s.width = 3;
  s.height = 2;
  s.bitCount = 32;
  if (bitfields) {
    s.compression = 3;
    s.masks = {0x0000ff00, 0x00ff0000, 0xff000000};  // stored as 0xBBGGRR00
  }
  s.data = Rows(3, 2, 12, false, [&](int y, uint8_t* row) {
    for (int x = 0; x < 3; ++x) {
      const uint32_t c = kPicture[static_cast<size_t>(y * 3 + x)];
      const uint32_t r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
      // With bit fields, each channel goes into the byte its mask selects. Without them, the top
      // byte is set to 0x7f, and the reading test compares only the low 24 bits, so that byte is
      // never checked.
      const uint32_t v = bitfields ? (r << 8 | g << 16 | b << 24) : (c | 0x7f000000);
      for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<uint8_t>(v >> (8 * i));
    }
  });
  return BuildBmp(s);
}

std::vector<uint8_t> Sixteen(bool rgb565) {
  BmpParts s;
  s.width = 3;
  s.height = 2;
  s.bitCount = 16;
  if (rgb565) {
    s.compression = 3;
    s.masks = {0xf800, 0x07e0, 0x001f};
  }
  s.data = Rows(3, 2, 6, false, [&](int y, uint8_t* row) {
    for (int x = 0; x < 3; ++x) {
      const uint32_t c = kPicture[static_cast<size_t>(y * 3 + x)];
      const uint32_t r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
      // 565 keeps 6 bits of green and 5 of red and blue; 555 keeps 5 of each. The 0xff and 0
      // channels survive both, but grey 0x80 does not, so Formats gives the grey pixel its own
      // expected value.
      const uint32_t v = rgb565 ? ((r >> 3) << 11 | (g >> 2) << 5 | b >> 3) : ((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
      row[2 * x] = static_cast<uint8_t>(v), row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
  });
  return BuildBmp(s);
}

// Indices into kPalette give kPicture.
const std::vector<uint32_t> kPalette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x808080};
// Pixel i of kPicture in top-first order is kPalette[kIndices[i]]; for example pixel 0 is red,
// which is entry 1.
const uint8_t kIndices[6] = {1, 2, 3, 4, 0, 5};

std::vector<uint8_t> Paletted(int bits) {
  BmpParts s;
  s.width = 3;
  s.height = 2;
  s.bitCount = static_cast<uint16_t>(bits);
  s.palette = kPalette;
  // 8-bit rows take one byte per pixel, and 4-bit rows pack the 3 nibbles into 2 bytes.
  s.data = Rows(3, 2, bits == 8 ? 3 : 2, false, [&](int y, uint8_t* row) {
    for (int x = 0; x < 3; ++x) {
      const uint8_t index = kIndices[y * 3 + x];
      // At 4 bits the even pixel takes the high nibble: indices 1 and 2 make byte 0x12, and the
      // lone third pixel makes 0x30.
      if (bits == 8) row[x] = index;
      else row[x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
    }
  });
  return BuildBmp(s);
}

// 1 bit, 10 x 1: a pattern crossing the byte boundary.
std::vector<uint8_t> OneBit() {
  BmpParts s;
  // Width 10 puts the last two pixels in the high bits of a second byte, and those 2 bytes are
  // padded to a 4-byte row.
  s.width = 10;
  s.height = 1;
  s.bitCount = 1;
  s.palette = {0x102030, 0xa0b0c0};
  s.data = {0b10110000, 0b01000000, 0, 0};  // 1 0 1 1 0 0 0 0 | 0 1
  return BuildBmp(s);
}

std::vector<uint8_t> Rle8() {
  BmpParts s;
  s.width = 3;
  s.height = 2;
  s.bitCount = 8;
  // Compression 1 is BI_RLE8; 2 is BI_RLE4 and 3 is BI_BITFIELDS in the other builders.
  s.compression = 1;
  s.palette = kPalette;
  // Bottom row first: an absolute run of 3 (4, 0, 5) padded; then row 2: run of 1 x "1", then 2, 3.
  s.data = {0, 3, 4, 0, 5, 0, 0, 0, 1, 1, 1, 2, 1, 3, 0, 1};
  return BuildBmp(s);
}

std::vector<uint8_t> Rle4() {
  BmpParts s;
  s.width = 3;
  s.height = 2;
  s.bitCount = 4;
  s.compression = 2;
  s.palette = kPalette;
  // Bottom row: absolute 3 nibbles 4 0 5 (2 bytes, already even); EOL; top: run 1 of "1", run 2 of 2/3 alternating.
  s.data = {0, 3, 0x40, 0x50, 0, 0, 1, 0x10, 2, 0x23, 0, 1};
  return BuildBmp(s);
}

// A RLE8 picture that jumps with a delta: 4 x 3, only two pixels set.
std::vector<uint8_t> Rle8Delta() {
  BmpParts s;
  s.width = 4;
  s.height = 3;
  s.bitCount = 8;
  s.compression = 1;
  // Entry 0 is black, so pixels the delta skips read back as 0 in the test below.
  s.palette = {0x000000, 0x112233};
  // At (0,0 bottom) one pixel, delta (+2, +1), one pixel, end of bitmap.
  s.data = {1, 1, 0, 2, 2, 1, 1, 1, 0, 1};
  return BuildBmp(s);
}

std::vector<uint8_t> Core(int bits) {
  // BITMAPCOREHEADER: 16-bit sizes, RGB triples in the palette.
  const int paletteEntries = bits == 8 ? 256 : 0;
  // A 14-byte file header, a 12-byte core header, then 3-byte palette entries; at 8 bits, 256
  // entries put the pixel data at 794.
  const size_t dataAt = 14 + 12 + 3 * static_cast<size_t>(paletteEntries);
  std::vector<uint8_t> out(dataAt, 0);
  out[0] = 'B', out[1] = 'M';
  Put32(out, 10, static_cast<uint32_t>(dataAt));
  // A header size of 12 marks the core format, whose width, height, planes and bit count follow as
  // 16-bit fields at 18, 20, 22 and 24.
  Put32(out, 14, 12);
  Put16(out, 18, 3);
  Put16(out, 20, 2);
  Put16(out, 22, 1);
  Put16(out, 24, static_cast<uint32_t>(bits));
  // Only the first six of the 256 entries are written; the rest stay zero.
  for (size_t i = 0; i < kPalette.size() && bits == 8; ++i) {
    out[26 + 3 * i] = kPalette[i] & 0xff, out[27 + 3 * i] = kPalette[i] >> 8 & 0xff, out[28 + 3 * i] = kPalette[i] >> 16 & 0xff;
  }
  auto rows = Rows(3, 2, bits == 8 ? 3 : 9, false, [&](int y, uint8_t* row) {
    for (int x = 0; x < 3; ++x) {
      if (bits == 8) {
        row[x] = kIndices[y * 3 + x];
      } else {
        const uint32_t c = kPicture[static_cast<size_t>(y * 3 + x)];
        row[3 * x] = c & 0xff, row[3 * x + 1] = c >> 8 & 0xff, row[3 * x + 2] = c >> 16 & 0xff;
      }
    }
  });
  out.insert(out.end(), rows.begin(), rows.end());
  // The file size is written last, once the rows have been appended.
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  return out;
}

// The 16-bit cases lose precision only on the grey pixel, because every other channel of kPicture
// is 0 or 0xff and round-trips exactly.
std::vector<FormatCase> Formats() {
  std::vector<uint32_t> grey16 = kPicture;
  grey16[5] = 0x838383;  // 0x80 kept to 5 bits (16), widened as 16 * 255 / 31
  std::vector<uint32_t> grey565 = kPicture;
  grey565[5] = 0x838183;  // green: 6 bits, 32 * 255 / 63
  return {
      {"24 bottom-up", [] { return Plain24(false); }, 24, {}},
      {"24 top-down", [] { return Plain24(true); }, 24, {}},
      {"32 plain", [] { return ThirtyTwo(false); }, 32, {}},
      {"32 bit fields", [] { return ThirtyTwo(true); }, 32, {}},
      {"16 plain 555", [] { return Sixteen(false); }, 16, grey16},
      {"16 bit fields 565", [] { return Sixteen(true); }, 16, grey565},
      {"8 palette", [] { return Paletted(8); }, 8, {}},
      {"4 palette", [] { return Paletted(4); }, 4, {}},
      {"RLE8", Rle8, 8, {}},
      {"RLE4", Rle4, 4, {}},
      {"core 24", [] { return Core(24); }, 24, {}},
      {"core 8", [] { return Core(8); }, 8, {}},
  };
}

TEST(BmpReader, ReadsEveryFormat) {
  for (const FormatCase& f : Formats()) {
    SCOPED_TRACE(f.name);
    Bitmap b = ReadBmp(f.build());
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(b.bitsPerPixel, f.bitsPerPixel);
    const std::vector<uint32_t>& expected = f.expected.empty() ? kPicture : f.expected;
    std::vector<uint32_t> colours(b.pixels.size());
    // Only the low 24 bits are compared, so whatever the reader puts in the top byte has no
    // effect.
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = b.pixels[i] & 0xffffff;
    EXPECT_EQ(colours, expected);
  }
}

TEST(BmpReader, OneBitAcrossBytes) {
  Bitmap b = ReadBmp(OneBit());
  ASSERT_EQ(b.width, 10);
  const uint32_t o = 0x102030, l = 0xa0b0c0;
  // Byte 0b10110000 gives l o l l o o o o and the high bits of 0b01000000 give o l, so the pattern
  // continues across the byte boundary.
  EXPECT_EQ(b.pixels, (std::vector<uint32_t>{l, o, l, l, o, o, o, o, o, l}));
  EXPECT_TRUE(b.paletted());
}

TEST(BmpReader, RleDeltaLeavesSkippedPixelsAtIndexZero) {
  Bitmap b = ReadBmp(Rle8Delta());
  ASSERT_EQ(b.pixels.size(), 12u);
  // Rows top first: row 2 (top) empty, row 1 has x=3, row 0 (bottom) has x=0.
  std::vector<uint32_t> expected(12, 0);
  // The first stored row is the bottom row, index 8 in top-first order. After writing x=0 the
  // cursor is at x=1, and the delta of +2 across and +1 up moves it to x=3 of the middle row,
  // index 7.
  expected[1 * 4 + 3] = 0x112233;
  expected[2 * 4 + 0] = 0x112233;
  EXPECT_EQ(b.pixels, expected);
}

TEST(BmpWriter, RoundTripsThroughOurReader) {
  // The 8-bit paletted file is the source, so every written depth must give back exactly kPicture.
  Bitmap source = ReadBmp(Paletted(8));
  for (int bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    std::vector<uint8_t> file = WriteBmp(source, bits);
    // Offset 28 holds the bit count in the 40-byte info header, and offset 2 holds the total file
    // size.
    EXPECT_EQ(Get16(file, 28), bits);
    EXPECT_EQ(Get32(file, 2), file.size());
    Bitmap back = ReadBmp(file);
    EXPECT_EQ(back.bitsPerPixel, bits);
    for (auto& p : back.pixels) p &= 0xffffff;
    EXPECT_EQ(back.pixels, kPicture);
  }
}

TEST(BmpWriter, EmptyBitmapIsAHeaderOnly) {
  Bitmap empty;
  std::vector<uint8_t> file = WriteBmp(empty, 32);
  // 54 bytes is the 14-byte file header plus the 40-byte info header, with no palette or data; the
  // width at 18 and the height at 22 are both 0.
  ASSERT_EQ(file.size(), 54u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(Get32(file, 18), 0u);
  EXPECT_EQ(Get32(file, 22), 0u);
  EXPECT_TRUE(ReadBmp(file).empty());
}

// Files written by an independent encoder: djpeg's bitmap output (24-bit,
// colour-mapped 8-bit and the OS/2 core header) against its plain PPM output.
TEST(BmpReader, ReadsWhatDjpegWrites) {
  if (!HaveTool("djpeg") || !HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
  TempDir dir;
  // cjpeg turns a 37 x 23 bitmap into a JPEG; each djpeg run then decodes that same JPEG once as
  // BMP and once as PPM.
  WriteBytes(dir / "in.bmp", Bmp24(37, 23, TestPicture(37, 23)));
  ASSERT_EQ(std::system(("cjpeg -quality 95 " + dir / "in.bmp" + " > " + dir / "in.jpg").c_str()), 0);
  for (const std::string options : {"-bmp", "-os2", "-bmp -colors 16", "-os2 -colors 200"}) {
    SCOPED_TRACE(options);
    // The -colors part, e.g. "-colors 200" from "-os2 -colors 200", is repeated for the PPM run so
    // both outputs are quantised alike.
    const std::string colours = options.find("-colors") != std::string::npos ? options.substr(options.find("-colors")) : "";
    ASSERT_EQ(std::system(("djpeg " + options + " " + dir / "in.jpg" + " > " + dir / "out.bmp").c_str()), 0);
    ASSERT_EQ(std::system(("djpeg -pnm " + colours + " " + dir / "in.jpg" + " > " + dir / "out.ppm").c_str()), 0);
    Bitmap b = ReadBmp(ReadBytes(dir / "out.bmp"));
    std::vector<uint8_t> ppm = ReadBytes(dir / "out.ppm");
    // "P6\n37 23\n255\n" then RGB triples.
    const size_t header = std::string(ppm.begin(), ppm.end()).find("255\n") + 4;
    ASSERT_EQ(b.width, 37);
    ASSERT_EQ(b.height, 23);
    ASSERT_EQ(ppm.size(), header + 37 * 23 * 3);
    for (size_t i = 0; i < b.pixels.size(); ++i) {
      // PPM triples are red, green, blue, top row first, which is the same order as b.pixels.
      const uint32_t expected = uint32_t{ppm[header + 3 * i]} << 16 | uint32_t{ppm[header + 3 * i + 1]} << 8 | ppm[header + 3 * i + 2];
      ASSERT_EQ(b.pixels[i] & 0xffffff, expected) << "pixel " << i;
    }
  }
}

// Hostile and damaged files: every one is refused or read within its bytes.
TEST(BmpReader, AHeaderDeclaringAHugePictureCostsNoMemoryBeforeTheDataIsChecked) {
  // A few bytes that declare 8192 x 16384 pixels (128 M, the cap) and hold none of
  // them: refused before the picture's memory (128 MB of indices, 512 MB of pixels)
  // is asked for.
  for (uint16_t bits : {1, 8, 24}) {
    BmpParts s;
    s.width = 8192;
    s.height = 16384;
    s.bitCount = bits;
    if (bits <= 8) s.palette.assign(size_t{1} << bits, 0);
    // Only 64 data bytes, far fewer than the declared rows need; paletted depths get a full
    // palette so the header is otherwise consistent.
    s.data.assign(64, 0);
    const std::vector<uint8_t> file = BuildBmp(s);
    // The read runs in a child process limited to 64 MB of address space. The case passes only if
    // an ImageError is caught and the child exits 0, so a successful read, a crash or an uncaught
    // allocation failure each fail it.
    EXPECT_EXIT(
        {
          LimitAddressSpace(size_t(64) << 20);
          try {
            commands::imaging::ReadBmp(file);
          } catch (const commands::imaging::ImageError&) {
            std::exit(0);
          }
          std::exit(1);
        },
        ::testing::ExitedWithCode(0), "")
        << bits << " bits";
  }
}

TEST(BmpReader, RefusesBrokenHeaders) {
  auto with = [](std::function<void(std::vector<uint8_t>&)> change) {
    // Each case starts from the valid bottom-up 24-bit file and changes one thing.
    std::vector<uint8_t> f = Plain24(false);
    change(f);
    return f;
  };
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty file", {}},
      {"signature only", {'B', 'M'}},
      {"not BM", with([](auto& f) { f[0] = 'X'; })},
      {"header size 13", with([](auto& f) { Put32(f, 14, 13); })},
      {"header size past the end", with([](auto& f) { Put32(f, 14, 500); })},
      {"negative width", with([](auto& f) { Put32(f, 18, static_cast<uint32_t>(-3)); })},
      {"bit count 7", with([](auto& f) { Put16(f, 28, 7); })},
      {"compression JPEG", with([](auto& f) { Put32(f, 30, 4); })},
      {"RLE8 with 24 bits", with([](auto& f) { Put32(f, 30, 1); })},
      {"data offset past the end", with([](auto& f) { Put32(f, 10, 100000); })},
      {"rows past the end", with([](auto& f) { Put32(f, 22, 3); })},
      {"huge width", with([](auto& f) { Put32(f, 18, 0x40000000); })},
      {"huge both", with([](auto& f) { Put32(f, 18, 0x7fffffff), Put32(f, 22, 0x80000000u); })},
      {"palette past the end", [] {
         auto f = Paletted(8);
         // Offset 46 is the colour count: 255 entries run past the end of a file cut to 60 bytes.
         Put32(f, 46, 255);
         f.resize(60);
         return f;
       }()},
      {"RLE top-down", [] {
         auto f = Rle8();
         // A negative height on an RLE file must be refused.
         Put32(f, 22, static_cast<uint32_t>(-2));
         return f;
       }()},
      {"RLE huge", [] {
         auto f = Rle8();
         Put32(f, 18, 100000), Put32(f, 22, 100000);
         return f;
       }()},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ReadBmp(bytes), ImageError);
  }
}

// Every prefix of every format is refused or decoded; run under the address
// sanitizer this also proves no read passes the end.
TEST(BmpReader, TruncatedFilesNeverReadPastTheEnd) {
  for (const FormatCase& f : Formats()) {
    const std::vector<uint8_t> whole = f.build();
    // Tries every length from 0 up to one byte short of the whole file.
    for (size_t n = 0; n < whole.size(); ++n) {
      std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<long>(n));
      try {
        Bitmap b = ReadBmp(prefix);
        // A prefix that does decode must still yield exactly one pixel per width x height.
        EXPECT_EQ(b.pixels.size(), static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
      } catch (const ImageError& e) {
        // Every refusal of a truncated file carries the same generic message.
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
      }
    }
  }
}

// RLE escapes that point outside the picture are clipped.
TEST(BmpReader, RleRunsOutsideThePictureAreClipped) {
  BmpParts s;
  s.width = 2;
  s.height = 2;
  s.bitCount = 8;
  s.compression = 1;
  s.palette = {0, 0xffffff};
  // A 255-pixel run, a delta of 255 in both directions, an absolute run of 5 pixels with one pad
  // byte, an end of line and a 200-pixel run all overshoot a 2 x 2 picture.
  s.data = {255, 1, 0, 2, 255, 255, 0, 5, 1, 1, 1, 1, 1, 0, 0, 0, 200, 1};
  Bitmap b = ReadBmp(BuildBmp(s));
  ASSERT_EQ(b.pixels.size(), 4u);
  EXPECT_EQ(b.pixels[2], 0xffffffu);  // bottom row, first pixel
  EXPECT_EQ(b.pixels[3], 0xffffffu);
}

}  // namespace
}  // namespace quorvane::testing
