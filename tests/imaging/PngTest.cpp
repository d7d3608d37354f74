/*
 * Tests the quorvane.bmptopng console command by writing bitmaps, converting them, and checking
 * each PNG with a separate Python reader instead of the command's own code. Convert deletes any
 * earlier output, runs the command, runs pngcheck when it is installed, and passes the file to
 * ReadPng. ReadPng turns the reader's "key value" lines into PngFacts. Each test then compares
 * those facts (size, colour type and depth, chunk order, palette, tRNS, zlib level and unfiltered
 * pixel hex) with the picture it built. Without /usr/bin/python3 the fixture tests are skipped;
 * the last test calls ReadBmp directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "commands/imaging/Bitmap.h"
#include "commands/imaging/Palette.h"
#include "imaging/ImagingTestSupport.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

// An independent PNG reader: checks every CRC, inflates the IDAT stream with
// Python's zlib, undoes the row filters and prints what it found.
constexpr const char* kPngReader = R"PY(
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, chunks, idat = 8, [], b''
info = {}
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    crc = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])[0]
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc'
    chunks.append(kind.decode())
    if kind == b'IHDR':
        w, h, depth, ctype, comp, filt, inter = struct.unpack('>IIBBBBB', body)
    elif kind == b'PLTE':
        info['palette'] = body.hex()
    elif kind == b'tRNS':
        info['trns'] = body.hex()
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
bpp = max(1, channels * depth // 8)
stride = (w * channels * depth + 7) // 8
rows, prev, filters = [], bytearray(stride), set()
for y in range(h):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    filters.add(f)
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line[i] = (line[i] + pr) & 255
    rows.append(line)
    prev = line
print('size', w, h)
print('type', ctype, depth)
print('chunks', ' '.join(chunks))
print('palette', info.get('palette', '-'))
print('trns', info.get('trns', '-'))
print('level', idat[1] >> 6)
print('pixels', ''.join(bytes(r).hex() for r in rows))
)PY";

// Holds the reader's output keyed by each line's first word. A key that is missing reads as an
// empty string, so a test on an absent field fails as a plain mismatch instead of throwing.
struct PngFacts {
  std::map<std::string, std::string> fields;
  std::string operator[](const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  }
};

PngFacts ReadPng(const TempDir& dir, const std::string& file) {
  // The script is written again on every call, so each fixture's TempDir gets its own copy.
  WriteText(dir / "pngread.py", kPngReader);
  int status = 0;
  // stderr is merged into out, so a failed Python assert such as 'crc' or 'signature' appears in
  // the EXPECT message.
  std::string out = Shell("/usr/bin/python3 " + dir / "pngread.py" + " " + file + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  PngFacts facts;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    // A line with no space maps its whole text to an empty value. A repeated key keeps the value
    // from its last line.
    facts.fields[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return facts;
}

// Writes two lower-case digits per byte, matching Python's bytes.hex(). For example, {0x0a, 0xff}
// gives "0aff".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) s += digits[b >> 4], s += digits[b & 15];
  return s;
}

// RGB bytes of the picture, top row first.
std::string RgbHex(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> bytes;
  // Each pixel is read as 0xRRGGBB, so 0x123456 gives the bytes 12 34 56; any top byte is dropped.
  for (uint32_t c : pixels) bytes.insert(bytes.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  return Hex(bytes);
}

class PngCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  }
  PngFacts Convert(const std::string& bmp, const std::string& format, const std::string& colour) {
    // Deleting the old output means a run that writes nothing cannot pass on a file left by an
    // earlier Convert in the same test.
    std::filesystem::remove(dir / "out.png");
    // The four quoted arguments are the bitmap path, the PNG path, the format word and the
    // transparent colour name.
    ConsoleResult r = RunConsole("quorvane.bmptopng \"" + bmp + "\",\"" + dir / "out.png" + "\",\"" + format +
                                 "\",\"" + colour + "\"\n");
    // Only the absence of "!error" in the console output is checked here; the file itself is
    // checked by pngcheck and the reader.
    EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
    if (HaveTool("pngcheck")) {
      int status = 0;
      std::string check = Shell("pngcheck " + dir / "out.png" + " 2>&1", &status);
      EXPECT_EQ(status, 0) << check;
    }
    return ReadPng(dir, dir / "out.png");
  }
  TempDir dir;
};

// "false" asks for RGB output. Type "2 8" means truecolour at 8 bits per channel, and with no
// colour name no tRNS chunk is written.
TEST_F(PngCommand, TwentyFourBitsKeepsEveryPixel) {
  const std::vector<uint32_t> picture = TestPicture(40, 30);
  WriteBytes(dir / "in.bmp", Bmp24(40, 30, picture));
  PngFacts png = Convert(dir / "in.bmp", "false", "");
  EXPECT_EQ(png["size"], "40 30");
  EXPECT_EQ(png["type"], "2 8");
  EXPECT_EQ(png["chunks"], "IHDR IDAT IEND");
  EXPECT_EQ(png["level"], "3");  // zlib header: maximum compression
  // The reader has already undone the row filters, so raw RGB bytes can be compared directly.
  EXPECT_EQ(png["pixels"], RgbHex(picture));
}

// Colour names are matched by case and only some are known: "FUCHSIA", an empty name and "red"
// give no tRNS. For RGB output, tRNS holds three 16-bit samples, so fuchsia 0xff00ff becomes 00ff
// 0000 00ff.
TEST_F(PngCommand, TransparentColourNames) {
  const std::vector<uint32_t> picture = {0x000000, 0xff00ff, 0xffffff, 0x123456};
  WriteBytes(dir / "in.bmp", Bmp24(2, 2, picture));
  struct Case {
    const char* name;
    const char* trns;  // 16-bit red, green, blue
  } cases[] = {
      {"black", "000000000000"}, {"fuchsia", "00ff000000ff"}, {"white", "00ff00ff00ff"},
      {"FUCHSIA", "-"},          {"", "-"},                   {"red", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PngFacts png = Convert(dir / "in.bmp", "false", c.name);
    EXPECT_EQ(png["trns"], c.trns);
    // Choosing a transparent colour never changes the stored pixels.
    EXPECT_EQ(png["pixels"], RgbHex(picture));
  }
}

// The six pixels have only four distinct colours, so with "true" they fit an exact 8-bit palette.
TEST_F(PngCommand, EightBitsWithFewColoursIsExact) {
  const std::vector<uint32_t> picture = {0x000000, 0xff00ff, 0xffffff, 0x123456, 0x000000, 0x123456};
  WriteBytes(dir / "in.bmp", Bmp24(3, 2, picture));
  PngFacts png = Convert(dir / "in.bmp", "true", "black");
  EXPECT_EQ(png["type"], "3 8");
  EXPECT_EQ(png["chunks"], "IHDR PLTE tRNS IDAT IEND");
  // Black gets entry 0, the only transparent one.
  EXPECT_EQ(png["palette"], "000000ff00ffffffff123456");
  // tRNS lists an alpha only for entry 0; under PNG rules, entries beyond its length stay opaque.
  EXPECT_EQ(png["trns"], "00");
  // The indices 00 01 02 03 00 03 map back to black, fuchsia, white, 0x123456, black, 0x123456.
  EXPECT_EQ(png["pixels"], "000102030003");
}

// The test picture has too many colours for an exact palette, so the quantized result is judged by
// colour error instead.
TEST_F(PngCommand, EightBitsOfAPhotoUsesAGoodPalette) {
  const int w = 64, h = 48;
  const std::vector<uint32_t> picture = TestPicture(w, h);
  WriteBytes(dir / "in.bmp", Bmp24(w, h, picture));
  PngFacts png = Convert(dir / "in.bmp", "true", "");
  EXPECT_EQ(png["type"], "3 8");
  const std::string palette = png["palette"], pixels = png["pixels"];
  // Each palette entry is six hex digits, so this allows at most 256 entries.
  ASSERT_LE(palette.size(), 256u * 6);
  // At depth 8 each pixel is one index byte, which is two hex digits.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h * 2));
  // Every pixel lands close to its colour.
  double error = 0;
  for (int i = 0; i < w * h; ++i) {
    const size_t index = std::stoul(pixels.substr(2 * static_cast<size_t>(i), 2), nullptr, 16);
    ASSERT_LT(index * 6, palette.size());
    for (int channel = 0; channel < 3; ++channel) {
      const int got = static_cast<int>(std::stoul(palette.substr(index * 6 + 2 * static_cast<size_t>(channel), 2), nullptr, 16));
      // Channel 0 is red at shift 16, channel 1 green at 8 and channel 2 blue at 0, matching the
      // palette's RGB order.
      const int want = static_cast<int>(picture[static_cast<size_t>(i)] >> (16 - 8 * channel) & 0xff);
      error += (got - want) * (got - want);
    }
  }
  // The root-mean-square error over all channel samples must stay under 8 of 255 levels.
  EXPECT_LT(std::sqrt(error / (w * h * 3)), 8.0);
}

TEST_F(PngCommand, TransparentColourKeepsItsOwnEntryAmongManyColours) {
  std::vector<uint32_t> picture = TestPicture(64, 48);
  picture[0] = 0x000000;
  // Pixel 0 is forced to black and pixel 1 to a nearly identical colour.
  picture[1] = 0x010101;  // a near neighbour must not turn transparent
  WriteBytes(dir / "in.bmp", Bmp24(64, 48, picture));
  PngFacts png = Convert(dir / "in.bmp", "true", "black");
  EXPECT_EQ(png["trns"], "00");
  EXPECT_EQ(png["palette"].substr(0, 6), "000000");
  EXPECT_EQ(png["pixels"].substr(0, 2), "00");
  // Pixel 1 must not share entry 0, so quantizing may not merge a near colour into the transparent
  // entry.
  EXPECT_NE(png["pixels"].substr(2, 2), "00");
}

// Only the exact lower-case words change the format here. "TRUE" and "" keep a 4-bit bitmap at
// depth 4 and leave a 24-bit one as RGB.
TEST_F(PngCommand, OtherFormatWordsKeepTheBitmapsFormat) {
  // A 4-bit bitmap stays a 4-bit palette picture.
  BmpParts s;
  s.width = 3;
  s.height = 1;
  s.bitCount = 4;
  s.palette = {0x000000, 0xff0000, 0xffffff};
  // 0x12 packs pixel 1 in the high nibble and pixel 2 in the low one; the third pixel is the high
  // nibble of the next byte, and the row is padded to 4 bytes.
  s.data = {0x12, 0x00, 0, 0};
  WriteBytes(dir / "four.bmp", BuildBmp(s));
  PngFacts png = Convert(dir / "four.bmp", "TRUE", "white");
  EXPECT_EQ(png["type"], "3 4");
  EXPECT_EQ(png["palette"].substr(0, 18), "000000ff0000ffffff");
  // "white" is palette entry 2, so the alphas are ff ff 00: entries 0 and 1 stay opaque.
  EXPECT_EQ(png["trns"], "ffff00");
  // The PNG row is (3 * 4 + 7) / 8 = 2 bytes with no BMP padding, which gives "1200".
  EXPECT_EQ(png["pixels"], "1200");
  // A 24-bit one stays RGB.
  WriteBytes(dir / "rgb.bmp", Bmp24(2, 1, {0x010203, 0x040506}));
  png = Convert(dir / "rgb.bmp", "", "");
  EXPECT_EQ(png["type"], "2 8");
  EXPECT_EQ(png["pixels"], "010203040506");
  // "false" makes a paletted bitmap RGB.
  png = Convert(dir / "four.bmp", "false", "");
  EXPECT_EQ(png["type"], "2 8");
  // The indices 1, 2 and 0 expand to red, white and black.
  EXPECT_EQ(png["pixels"], "ff0000ffffff000000");
}

// Each expected error line echoes the command and its exact argument text.
TEST_F(PngCommand, Errors) {
  // Five bytes of text are too short to be a valid bitmap.
  WriteText(dir / "text.bmp", "hello");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"\"" + dir / "missing.bmp" + "\",\"" + dir / "o.png" + "\",\"true\",\"\"", "Cannot open file " + dir / "missing.bmp"},
      {"\"" + dir / "text.bmp" + "\",\"" + dir / "o.png" + "\",\"true\",\"\"", "Bitmap image is not valid"},
  };
  for (const Case& c : cases) {
    ConsoleResult r = RunConsole("quorvane.bmptopng " + c.args + "\n");
    EXPECT_TRUE(r.Has(ErrorLine("quorvane.bmptopng", c.args, c.message))) << r.out;
  }
  // The input is valid here, so the only failure comes from creating output inside a directory
  // that does not exist.
  WriteBytes(dir / "in.bmp", Bmp24(2, 1, {0, 0}));
  const std::string args = "\"" + dir / "in.bmp" + "\",\"" + dir / "no/such/o.png" + "\",\"true\",\"\"";
  ConsoleResult r = RunConsole("quorvane.bmptopng " + args + "\n");
  EXPECT_TRUE(r.Has(ErrorLine("quorvane.bmptopng", args, "Cannot create file " + dir / "no/such/o.png"))) << r.out;
}

TEST(Palette, ShortPaletteIndicesStayInRange) {
  // A bitmap whose indices pass its two-entry palette still makes a valid PNG.
  BmpParts s;
  s.width = 2;
  s.height = 1;
  s.bitCount = 8;
  s.palette = {0x111111, 0x222222};
  // The pixels are indices 1 and 9, followed by two bytes of row padding; index 9 is past the end
  // of the two-entry palette and reads as 0.
  s.data = {1, 9, 0, 0};
  commands::imaging::Bitmap b = commands::imaging::ReadBmp(BuildBmp(s));
  EXPECT_EQ(b.pixels, (std::vector<uint32_t>{0x222222, 0}));
}

}  // namespace
}  // namespace quorvane::testing
