/*
 * Checks the JPEG image commands against the libjpeg-turbo command-line tools: bmptojpg output
 * must equal cjpeg's byte for byte, and jpgtobmp's pixel rows must equal djpeg's. The JpegCommands
 * fixture writes a 61 x 43 test bitmap into a temporary folder before each test, and skips the
 * test when the tools are absent; Cjpeg makes the reference file for a given quality. Other tests
 * cover quality arguments, output names, error-dialog text, damaged and oversized data, and a
 * limit on progressive scans that both the command decoder and the movie decoder must enforce.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "commands/imaging/Bitmap.h"
#include "commands/imaging/JpegCodec.h"
#include "imaging/ImagingTestSupport.h"
#include "movie/swf/Bitmap.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

using commands::imaging::ImageError;

class JpegCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp stops the test body from running.
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
    WriteBytes(dir / "picture.bmp", Bmp24(61, 43, TestPicture(61, 43)));
  }
  // cjpeg's output for the same bitmap (no pixel density in our bitmaps, so the
  // JFIF headers agree too).
  std::vector<uint8_t> Cjpeg(int quality) {
    const std::string out = dir / ("ref" + std::to_string(quality) + ".jpg");
    // Each reference is named after its quality, so several can exist side by side.
    EXPECT_EQ(std::system(("cjpeg -baseline -quality " + std::to_string(quality) + " " + dir / "picture.bmp" + " > " + out).c_str()), 0);
    return ReadBytes(out);
  }
  TempDir dir;
};

TEST_F(JpegCommands, BmpToJpgMatchesTheReferenceEncoderAtQuality90) {
  ConsoleResult r = RunConsole("quorvane.bmptojpg \"" + dir / "picture.bmp" + "\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
  const std::vector<uint8_t> ours = ReadBytes(dir / "picture.jpg");
  ASSERT_FALSE(ours.empty());
  // Whole-file equality with the quality-90 reference, so the default quality must be 90.
  EXPECT_EQ(ours, Cjpeg(90));
  // Baseline: a SOF0 frame header, no progressive SOF2.
  const std::string text(ours.begin(), ours.end());
  EXPECT_NE(text.find("\xFF\xC0"), std::string::npos);
  EXPECT_EQ(text.find("\xFF\xC2"), std::string::npos);
}

// Plain 24- and 32-bit bitmaps are encoded from the file's own rows, the others
// through the decoded picture; both give what cjpeg gives for the same file.
TEST_F(JpegCommands, EveryBitmapFormatEncodesLikeCjpeg) {
  const std::vector<uint32_t> picture = TestPicture(61, 43);
  auto rows = [&](int bytesPerPixel, bool topDown) {
    // Row stride padded to 4 bytes: 183 becomes 184 at 3 bytes per pixel, and 244 stays 244 at 4.
    const size_t stride = (61 * static_cast<size_t>(bytesPerPixel) + 3) & ~size_t{3};
    std::vector<uint8_t> data(stride * 43, 0);
    for (int y = 0; y < 43; ++y) {
      // Storage row y for top-down, 42-y for bottom-up.
      uint8_t* row = data.data() + stride * static_cast<size_t>(topDown ? y : 42 - y);
      for (int x = 0; x < 61; ++x) {
        const uint32_t c = picture[static_cast<size_t>(y * 61 + x)];
        // Blue, green, red; in 32-bit rows the fourth byte stays 0.
        row[bytesPerPixel * x] = c & 0xff, row[bytesPerPixel * x + 1] = c >> 8 & 0xff, row[bytesPerPixel * x + 2] = c >> 16 & 0xff;
      }
    }
    return data;
  };
  BmpParts top;
  top.width = 61, top.height = -43, top.data = rows(3, true);
  BmpParts wide;
  wide.width = 61, wide.height = 43, wide.bitCount = 32, wide.data = rows(4, false);
  BmpParts indexed;
  indexed.width = 61, indexed.height = 43, indexed.bitCount = 8;
  // Not a grey palette: cjpeg would write a one-component JPEG for that.
  for (uint32_t i = 0; i < 256; ++i) indexed.palette.push_back(i << 16 | (255 - i) << 8 | i / 2);
  // Rows of 61 indices padded to 64. Every byte, padding included, takes i*3 wrapped to 8 bits, so
  // the picture uses many palette entries.
  indexed.data.assign(64 * 43, 0);
  for (size_t i = 0; i < indexed.data.size(); ++i) indexed.data[i] = static_cast<uint8_t>(i * 3);
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"24 top-down", BuildBmp(top)}, {"32", BuildBmp(wide)}, {"8 palette", BuildBmp(indexed)}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    WriteBytes(dir / "format.bmp", bytes);
    int status = 0;
    Shell("cjpeg -quality 90 " + dir / "format.bmp" + " > " + dir / "expected.jpg 2>/dev/null", &status);
    // Cases cjpeg refuses are skipped rather than failed.
    if (status != 0) continue;  // a format this cjpeg does not read
    ConsoleResult r = RunConsole("quorvane.bmptojpg \"" + dir / "format.bmp" + "\"\n");
    EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(dir / "format.jpg"), ReadBytes(dir / "expected.jpg"));
  }
}

TEST_F(JpegCommands, QualityIsTakenAsOneByte) {
  struct Case {
    const char* argument;
    int quality;
  } cases[] = {{"\"300\"", 44}, {"\"75\"", 75}, {"\"256\"", 1}, {"\"200\"", 100}, {"\"-156\"", 100}, {"q", 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    ConsoleResult r = RunConsole(":set q 33\nquorvane.bmptojpg_adv \"" + dir / "picture.bmp" + "\"," + c.argument + "\n");
    EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
    // The reference is encoded again for each case at that case's quality.
    EXPECT_EQ(ReadBytes(dir / "picture.jpg"), Cjpeg(c.quality));
  }
}

TEST_F(JpegCommands, QualityMustBeAnInteger) {
  const std::string args = "\"" + dir / "picture.bmp" + "\",\"high\"";
  ConsoleResult r = RunConsole("quorvane.bmptojpg_adv " + args + "\n");
  EXPECT_TRUE(r.Has(ErrorLine("quorvane.bmptojpg_adv", args, "'high' is not a valid integer value"))) << r.out;
  // A rejected argument must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "picture.jpg"));
}

TEST_F(JpegCommands, OutputNamesReplaceTheLastExtension) {
  // A dot in the folder name must not be taken for the file's extension.
  std::filesystem::create_directory(dir / "a.folder");
  const std::vector<uint8_t> bmp = ReadBytes(dir / "picture.bmp");
  struct Case {
    std::string input, output;
  } cases[] = {
      {"a.folder/picture.bmp", "a.folder/picture.jpg"},
      {"a.folder/picture", "a.folder/picture.jpg"},
      {"a.folder/picture.tar.bmp", "a.folder/picture.tar.jpg"},
      {"a.folder/PICTURE.BMP", "a.folder/PICTURE.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    WriteBytes(dir / c.input, bmp);
    ConsoleResult r = RunConsole("quorvane.bmptojpg \"" + dir / c.input + "\"\n");
    EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / c.output));
  }
  // Backslashes separate folders too; the jpgtobmp name follows the same rule.
  ConsoleResult r = RunConsole("quorvane.jpgtobmp \"" + dir.path() + "\\a.folder\\picture.jpg\"\n");
  EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "a.folder/picture.bmp"));
}

TEST_F(JpegCommands, JpgToBmpDecodesLikeDjpeg) {
  // Called only for the ref85.jpg file it leaves in the folder.
  Cjpeg(85);
  std::filesystem::copy_file(dir / "ref85.jpg", dir / "photo.jpg");
  ConsoleResult r = RunConsole("quorvane.jpgtobmp \"" + dir / "photo.jpg" + "\"\n");
  ASSERT_EQ(r.out.find("!error"), std::string::npos) << r.out;
  const std::vector<uint8_t> ours = ReadBytes(dir / "photo.bmp");
  ASSERT_EQ(std::system(("djpeg -bmp " + dir / "photo.jpg" + " > " + dir / "djpeg.bmp").c_str()), 0);
  const std::vector<uint8_t> theirs = ReadBytes(dir / "djpeg.bmp");
  ASSERT_GE(ours.size(), 54u);
  EXPECT_EQ(Get16(ours, 28), 24);
  EXPECT_EQ(Get32(ours, 18), 61u);
  EXPECT_EQ(Get32(ours, 22), 43u);
  // The same pixel rows, byte for byte (both bottom-up, 24 bits, padded rows).
  ASSERT_EQ(ours.size() - Get32(ours, 10), theirs.size() - Get32(theirs, 10));
  EXPECT_TRUE(std::equal(ours.begin() + Get32(ours, 10), ours.end(), theirs.begin() + Get32(theirs, 10)));
}

TEST_F(JpegCommands, GreyscalePicturesBecomeEightBitBitmaps) {
  ASSERT_EQ(std::system(("cjpeg -grayscale " + dir / "picture.bmp" + " > " + dir / "grey.jpg").c_str()), 0);
  ConsoleResult r = RunConsole("quorvane.jpgtobmp \"" + dir / "grey.jpg" + "\"\n");
  ASSERT_EQ(r.out.find("!error"), std::string::npos) << r.out;
  const std::vector<uint8_t> ours = ReadBytes(dir / "grey.bmp");
  EXPECT_EQ(Get16(ours, 28), 8);
  // A greyscale JPEG becomes a bitmap with a 256-entry palette.
  EXPECT_EQ(Get32(ours, 46), 256u);
  // Palette entry 200 is grey 200.
  EXPECT_EQ(Get32(ours, 54 + 4 * 200), 0xc8c8c8u);
}

TEST_F(JpegCommands, GetJpgSize) {
  Cjpeg(90);
  // Both the bare w and the quoted "h" receive a value: w the width and h the height.
  ConsoleResult r = RunConsole("quorvane.getjpgsize \"" + dir / "ref90.jpg" + "\",w,\"h\"\n");
  EXPECT_EQ(r.variables["w"], "61");
  EXPECT_EQ(r.variables["h"], "43");
}

TEST_F(JpegCommands, LibraryErrorsReachTheErrorDialog) {
  WriteBytes(dir / "empty.jpg", {});
  std::vector<uint8_t> truncated = Cjpeg(90);
  // Keeps only the first 12 bytes of a valid file.
  truncated.resize(12);
  WriteBytes(dir / "short.jpg", truncated);
  struct Case {
    std::string command, args, message;
  } cases[] = {
      {"quorvane.getjpgsize", "\"" + dir / "picture.bmp" + "\",w,h", "Not a JPEG file: starts with 0x42 0x4d"},
      {"quorvane.jpgtobmp", "\"" + dir / "picture.bmp" + "\"", "Not a JPEG file: starts with 0x42 0x4d"},
      {"quorvane.getjpgsize", "\"" + dir / "empty.jpg" + "\",w,h", "Empty input file"},
      {"quorvane.jpgtobmp", "\"" + dir / "short.jpg" + "\"", "JPEG datastream contains no image"},
      {"quorvane.getjpgsize", "\"" + dir / "missing.jpg" + "\",w,h", "Cannot open file " + dir / "missing.jpg"},
      {"quorvane.getjpgsize", "\"" + dir.path() + "\",w,h", "Cannot open file " + dir.path()},
      {"quorvane.bmptojpg", "\"" + dir / "missing.bmp" + "\"", "Cannot open file " + dir / "missing.bmp"},
      {"quorvane.bmptojpg", "\"" + dir / "ref90.jpg" + "\"", "Bitmap image is not valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    ConsoleResult r = RunConsole(c.command + " " + c.args + "\n");
    EXPECT_TRUE(r.Has(ErrorLine(c.command, c.args, c.message))) << r.out;
    // No failing case may set w.
    EXPECT_EQ(r.variables.count("w"), 0u);
  }
}

TEST_F(JpegCommands, UnwritableTargetIsReported) {
  std::filesystem::create_directory(dir / "picture.jpg");  // a folder where the file should go
  const std::string args = "\"" + dir / "picture.bmp" + "\"";
  ConsoleResult r = RunConsole("quorvane.bmptojpg " + args + "\n");
  EXPECT_TRUE(r.Has(ErrorLine("quorvane.bmptojpg", args, "Cannot create file " + dir / "picture.jpg"))) << r.out;
}

// Damaged JPEG data never crashes the decoder: each prefix and a run of
// byte flips either decode or raise the library's error.
TEST_F(JpegCommands, DamagedDataDecodesOrFails) {
  const std::vector<uint8_t> good = Cjpeg(90);
  uint32_t seed = 7;
  // Every seventh prefix length, starting from empty.
  for (size_t n = 0; n < good.size(); n += 7) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(n));
    try {
      commands::imaging::DecodeJpeg(bytes);
    } catch (const ImageError&) {
    }
  }
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes = good;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Four bytes flipped per round; the | 1 makes the XOR mask nonzero, so each chosen byte
      // really changes.
      bytes[(seed >> 8) % bytes.size()] ^= static_cast<uint8_t>(seed >> 24 | 1);
    }
    try {
      commands::imaging::Bitmap b = commands::imaging::DecodeJpeg(bytes);
      // Damaged data that decodes must still give one pixel per width x height.
      EXPECT_EQ(b.pixels.size(), static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
    } catch (const ImageError&) {
    }
  }
}

TEST_F(JpegCommands, HugeDeclaredSizeIsRefusedBeforeDecoding) {
  // A real file whose frame header is changed to claim 65000 x 65000 pixels.
  std::vector<uint8_t> bytes = Cjpeg(90);
  const std::string text(bytes.begin(), bytes.end());
  const size_t sof = text.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // SOF0 stores the height at marker+5 and the width at marker+7 as big-endian 16-bit values;
  // bytes FD E8 are 65000.
  for (size_t at : {sof + 5, sof + 7}) bytes[at] = 0xFD, bytes[at + 1] = 0xE8;
  // The size reader still reports the claimed size; only decoding is refused.
  EXPECT_EQ(commands::imaging::ReadJpegSize(bytes).width, 65000);
  try {
    commands::imaging::DecodeJpeg(bytes);
    ADD_FAILURE() << "decoded";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "Picture size 65000 x 65000 is too large");
  }
}

// A flat grey progressive picture from cjpeg whose last scan is repeated until the
// file holds `scans` scans. A repeat costs a few bytes, yet makes a decoder walk
// every block of the picture once more.
std::vector<uint8_t> ManyScanJpeg(const TempDir& dir, int side, int scans) {
  // Binary PGM header for a side x side greyscale picture with maxval 255.
  const std::string pgm = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  std::vector<uint8_t> picture(pgm.begin(), pgm.end());
  picture.resize(picture.size() + static_cast<size_t>(side) * static_cast<size_t>(side), 0x80);
  WriteBytes(dir / "flat.pgm", picture);
  EXPECT_EQ(std::system(("cjpeg -progressive -grayscale " + dir / "flat.pgm" + " > " + dir / "flat.jpg").c_str()), 0);
  const std::vector<uint8_t> bytes = ReadBytes(dir / "flat.jpg");
  // Each scan starts with an SOS marker (FF DA), which coded data never holds; the
  // file ends with EOI (FF D9).
  std::vector<size_t> starts;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) starts.push_back(i);
  EXPECT_FALSE(starts.empty());
  // cjpeg's own scan count must not already exceed the requested number.
  EXPECT_LE(starts.size(), static_cast<size_t>(scans));
  // The last scan is copied without the final EOI, and out also drops the EOI before the repeats
  // are appended.
  const std::vector<uint8_t> last(bytes.begin() + static_cast<long>(starts.back()), bytes.end() - 2);
  std::vector<uint8_t> out(bytes.begin(), bytes.end() - 2);
  for (size_t n = starts.size(); n < static_cast<size_t>(scans); ++n) out.insert(out.end(), last.begin(), last.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

TEST(JpegScans, BothDecodersRefuseMoreThanAThousandScansQuickly) {
  if (!HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
  TempDir dir;
  // The image commands' decoder and the movie runtime's (DefineBits pictures);
  // each gives the error text, or "" when the picture decoded.
  struct Decoder {
    const char* name;
    std::function<std::string(const std::vector<uint8_t>&)> decode;
  } decoders[] = {
      {"commands", [](const std::vector<uint8_t>& bytes) -> std::string {
         try {
           commands::imaging::Bitmap b = commands::imaging::DecodeJpeg(bytes);
           return b.width > 0 ? "" : "empty";
         } catch (const ImageError& e) {
           return e.what();
         }
       }},
      {"movie", [](const std::vector<uint8_t>& bytes) -> std::string {
         try {
           movie::swf::BitmapData b = movie::swf::DecodeJpeg(bytes);
           return b.width > 0 ? "" : "empty";
         } catch (const movie::swf::SwfError& e) {
           return e.what();
         }
       }},
  };
  struct Case {
    int side, scans;
    bool refused;
  } cases[] = {
      {64, 6, false},       // as cjpeg wrote it
      {64, 1000, false},    // the most accepted
      {64, 1001, true},
      {512, 50000, true},   // many seconds of decoding without the limit
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = ManyScanJpeg(dir, c.side, c.scans);
    for (const Decoder& d : decoders) {
      // Each decode is timed, so a refusal must also come quickly.
      const auto start = std::chrono::steady_clock::now();
      const std::string error = d.decode(bytes);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (c.refused) {
        EXPECT_NE(error.find("JPEG image has too many scans"), std::string::npos) << d.name << " " << c.scans << ": " << error;
        // A refusal has to arrive within 5 seconds, not after decoding every scan.
        EXPECT_LT(seconds, 5.0) << d.name << " " << c.scans;
      } else {
        EXPECT_EQ(error, "") << d.name << " " << c.scans;
      }
    }
  }
}

}  // namespace
}  // namespace quorvane::testing
