/*
 * Tests quorvane.setjpgsize, which decodes a JPEG, resizes it with a numbered filter and writes a
 * 32-bit BMP; it also calls the Stretch resampler directly. SetUp encodes a test picture with
 * cjpeg and decodes it again with djpeg, so expected values come from the reference decoder's
 * pixels and JPEG loss stays out of the comparisons. Resize runs the command, keeps the raw output
 * in file for header and buffer checks, and returns the parsed bitmap. The tests treat filter "1"
 * as nearest, "2" as linear and "3" as spline; other words leave the buffer zeroed.
 */
#include <gtest/gtest.h>

#include "commands/imaging/Bitmap.h"
#include "commands/imaging/Resample.h"
#include "imaging/ImagingTestSupport.h"
#include "support/ConsoleRun.h"
#include "support/MemoryLimit.h"

namespace quorvane::testing {
namespace {

using commands::imaging::Bitmap;

class SetJpgSize : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
    WriteBytes(dir / "src.bmp", Bmp24(40, 30, TestPicture(40, 30)));
    ASSERT_EQ(std::system(("cjpeg -quality 95 " + dir / "src.bmp" + " > " + dir / "in.jpg").c_str()), 0);
    // The decoded source, from the reference decoder.
    ASSERT_EQ(std::system(("djpeg -bmp " + dir / "in.jpg" + " > " + dir / "ref.bmp").c_str()), 0);
    source = commands::imaging::ReadBmp(ReadBytes(dir / "ref.bmp"));
  }
  // The default name ends in .jpg, but the command writes a BMP; the later checks rely only on the
  // file's contents.
  Bitmap Resize(const std::string& w, const std::string& h, const std::string& filter, const std::string& out = "out.jpg") {
    ConsoleResult r = RunConsole("quorvane.setjpgsize \"" + dir / "in.jpg" + "\",\"" + w + "\",\"" + h + "\",\"" +
                                 dir / out + "\",\"" + filter + "\"\n");
    EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
    file = ReadBytes(dir / out);
    // 54 bytes is the BMP file header plus the info header, which is all that an empty picture
    // writes.
    EXPECT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Get16(file, 28), 32);  // 32 bits a pixel, whatever the name says
    return commands::imaging::ReadBmp(file);
  }
  // Masks off alpha and indexes row-major with the top row first, as ReadBmp returns pixels.
  uint32_t Source(int x, int y) const { return source.pixels[static_cast<size_t>(y * source.width + x)] & 0xffffff; }
  TempDir dir;
  Bitmap source;
  std::vector<uint8_t> file;
};

// Halving 40x30 to 20x15 maps each target centre x + 0.5 to source 2x + 1. For example, target (3,
// 2) takes source (7, 5).
TEST_F(SetJpgSize, NearestPicksTheCentreSample) {
  Bitmap b = Resize("20", "15", "1");
  ASSERT_EQ(b.width, 20);
  ASSERT_EQ(b.height, 15);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 20; ++x) {
      ASSERT_EQ(b.pixels[static_cast<size_t>(y * 20 + x)] & 0xffffff, Source(2 * x + 1, 2 * y + 1)) << x << "," << y;
    }
  }
  // Stretched pixels are opaque in the 32-bit buffer.
  EXPECT_EQ(file[Get32(file, 10) + 3], 0xff);
}

TEST_F(SetJpgSize, LinearAtTheSameSizeIsTheSourceAndTwiceAsWideInterpolates) {
  // Linear filtering at the same size must reproduce the source exactly, with no blurring.
  Bitmap same = Resize("40", "30", "2");
  for (int i = 0; i < 40 * 30; ++i) ASSERT_EQ(same.pixels[static_cast<size_t>(i)] & 0xffffff, Source(i % 40, i / 40)) << i;

  Bitmap wide = Resize("80", "30", "2");
  ASSERT_EQ(wide.width, 80);
  // Target x = 2k + 1 sits at source x = k + 0.25: 3/4 of k and 1/4 of k + 1.
  for (int y = 0; y < 30; y += 7) {
    // k stops at 35, so k + 1 stays inside the 40 columns; the 1.0 tolerance covers rounding.
    for (int k = 0; k < 39; k += 5) {
      const uint32_t got = wide.pixels[static_cast<size_t>(y * 80 + 2 * k + 1)];
      for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>(Source(k, y) >> shift & 0xff), b = static_cast<int>(Source(k + 1, y) >> shift & 0xff);
        EXPECT_NEAR(static_cast<int>(got >> shift & 0xff), (3 * a + b) / 4.0, 1.0) << k << "," << y;
      }
    }
  }
}

// A constant picture must stay constant when shrunk, kept at the same size or enlarged, for every
// filter.
TEST_F(SetJpgSize, FlatPicturesStayFlatWithEveryFilter) {
  std::vector<uint32_t> flat(64 * 48, 0x4080c0);
  WriteBytes(dir / "flat.bmp", Bmp24(64, 48, flat));
  // The expected colour is read back through djpeg because even quality 100 may shift it away from
  // 0x4080c0.
  ASSERT_EQ(std::system(("cjpeg -quality 100 " + dir / "flat.bmp" + " > " + dir / "in.jpg").c_str()), 0);
  ASSERT_EQ(std::system(("djpeg -bmp " + dir / "in.jpg" + " > " + dir / "ref.bmp").c_str()), 0);
  const uint32_t colour = commands::imaging::ReadBmp(ReadBytes(dir / "ref.bmp")).pixels[0] & 0xffffff;
  for (const char* filter : {"1", "2", "3"}) {
    for (auto [w, h] : {std::pair{13, 7}, std::pair{64, 48}, std::pair{150, 91}}) {
      SCOPED_TRACE(std::string(filter) + " " + std::to_string(w) + "x" + std::to_string(h));
      Bitmap b = Resize(std::to_string(w), std::to_string(h), filter);
      ASSERT_EQ(b.width, w);
      for (uint32_t p : b.pixels) ASSERT_EQ(p & 0xffffff, colour);
    }
  }
}

// Only the red channel is checked; it must stay inside the source's own minimum and maximum.
TEST_F(SetJpgSize, SplineSmoothsAnEdge) {
  Bitmap b = Resize("80", "60", "3");
  ASSERT_EQ(b.width, 80);
  // Every value lies within the range of the source (the B-spline never overshoots).
  uint32_t low = 255, high = 0;
  for (uint32_t p : source.pixels) low = std::min(low, p >> 16 & 0xff), high = std::max(high, p >> 16 & 0xff);
  for (uint32_t p : b.pixels) {
    ASSERT_GE(p >> 16 & 0xff, low);
    ASSERT_LE(p >> 16 & 0xff, high);
  }
}

// "0", "4" and "x" select no filter. The whole pixel area after the data offset at header byte 10
// must still be zero.
TEST_F(SetJpgSize, OtherFiltersLeaveTheClearedBuffer) {
  for (const char* filter : {"0", "4", "x"}) {
    SCOPED_TRACE(filter);
    Bitmap b = Resize("5", "4", filter, "cleared.bmp");
    ASSERT_EQ(b.width, 5);
    EXPECT_TRUE(std::all_of(file.begin() + Get32(file, 10), file.end(), [](uint8_t v) { return v == 0; }));
  }
}

// "10.9" is read as width 10 and "x5" as height 5. Zero, negative or empty sizes give a
// header-only 54-byte file.
TEST_F(SetJpgSize, SizesAreLenientAndEmptyWhenNotPositive) {
  Bitmap b = Resize("10.9", "x5", "2");
  EXPECT_EQ(b.width, 10);
  EXPECT_EQ(b.height, 5);
  for (auto [w, h] : {std::pair{"0", "5"}, std::pair{"-3", "5"}, std::pair{"5", ""}}) {
    SCOPED_TRACE(std::string(w) + "x" + h);
    Resize(w, h, "2");
    EXPECT_EQ(file.size(), 54u);
  }
}

TEST_F(SetJpgSize, Errors) {
  WriteText(dir / "text.jpg", "GIF89a");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"\"" + dir / "in.jpg" + "\",\"99999\",\"99999\",\"" + dir / "o.bmp" + "\",\"2\"", "Picture size 99999 x 99999 is too large"},
      {"\"" + dir / "text.jpg" + "\",\"9\",\"9\",\"" + dir / "o.bmp" + "\",\"2\"", "Not a JPEG file: starts with 0x47 0x49"},
      {"\"" + dir / "in.jpg" + "\",\"9\",\"9\",\"" + dir / "none/o.bmp" + "\",\"2\"", "Cannot create file " + dir / "none/o.bmp"},
  };
  for (const Case& c : cases) {
    ConsoleResult r = RunConsole("quorvane.setjpgsize " + c.args + "\n");
    EXPECT_TRUE(r.Has(ErrorLine("quorvane.setjpgsize", c.args, c.message))) << r.out;
  }
  // Neither failing case that names o.bmp may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "o.bmp"));
}

TEST(Resample, ShrinkingAveragesEverySourcePixel) {
  // A 1-pixel checkerboard shrunk 4 times gives the mean grey with both kernels.
  Bitmap source;
  source.width = 64;
  source.height = 64;
  source.bitsPerPixel = 32;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) source.pixels.push_back((x + y) % 2 ? 0xffffffffu : 0xff000000u);
  for (auto filter : {commands::imaging::ResampleFilter::Linear, commands::imaging::ResampleFilter::Spline}) {
    Bitmap target;
    target.width = target.height = 16;
    target.pixels.assign(256, 0);
    commands::imaging::Stretch(source, target, filter);
    for (int y = 2; y < 14; ++y) {
      for (int x = 2; x < 14; ++x) {
        const uint32_t p = target.pixels[static_cast<size_t>(y * 16 + x)];
        EXPECT_NEAR(static_cast<int>(p & 0xff), 128, 8) << x << "," << y;
        EXPECT_EQ(p >> 24, 0xffu);
      }
    }
  }
}

TEST(Resample, WorkSpaceFollowsTheTargetNotTheSourceHeight) {
  // A 1 x 65500 picture stretched to 1024 x 48: the work space is some target
  // rows, never 65500 rows of the target width (256 MB). The address space is capped
  // well below that; a failing allocation ends the child with an exception.
  Bitmap source;
  source.width = 1;
  source.height = 65500;
  source.bitsPerPixel = 32;
  // Alternating black and white rows make any span of rows average to about 128.
  for (int y = 0; y < source.height; ++y) source.pixels.push_back(y % 2 ? 0xffffffffu : 0xff000000u);
  for (auto filter : {commands::imaging::ResampleFilter::Linear, commands::imaging::ResampleFilter::Spline}) {
    // The body runs in a forked child, so the address-space cap does not affect later tests. Exit
    // code 2 marks wrong pixels, a failed allocation ends the child another way, and only exit 0
    // passes.
    EXPECT_EXIT(
        {
          LimitAddressSpace(size_t(128) << 20);
          Bitmap target;
          target.width = 1024;
          target.height = 48;
          target.bitsPerPixel = 32;
          target.pixels.assign(1024 * 48, 0);
          commands::imaging::Stretch(source, target, filter);
          // Every target pixel averages as many black rows as white ones.
          for (uint32_t p : target.pixels)
            if (p >> 24 != 0xff || std::abs(static_cast<int>(p & 0xff) - 128) > 2) std::exit(2);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << static_cast<int>(filter);
  }
}

}  // namespace
}  // namespace quorvane::testing
