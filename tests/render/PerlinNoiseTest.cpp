// Perlin noise as BitmapData.perlinNoise draws it: the same seed draws the
// same picture, channels drawn only where asked, grey fields, fractal noise
// around the middle and turbulence from zero up, and stitched pictures that
// continue across the edge.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "movie/render/PerlinNoise.h"

using quorvane::movie::render::PerlinNoise;
using quorvane::movie::render::PerlinOptions;

namespace {

std::vector<uint32_t> Draw(const PerlinOptions& o, int32_t seed, int width = 64, int height = 64) {
  int64_t state = seed;
  return PerlinNoise(width, height, o, [&state] {
    state = state * 16807 % 2147483647;
    return static_cast<int32_t>(state);
  });
}

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xff); }

double Mean(const std::vector<uint32_t>& px, int shift) {
  double sum = 0;
  for (uint32_t p : px) sum += Channel(p, shift);
  return sum / px.size();
}

PerlinOptions Options(int channels, bool fractal = true) {
  PerlinOptions o;
  o.baseX = o.baseY = 16;
  o.octaves = 2;
  o.fractal = fractal;
  o.channels = channels;
  return o;
}

}  // namespace

TEST(PerlinNoise, SeedDecidesThePicture) {
  PerlinOptions o = Options(7);
  EXPECT_EQ(Draw(o, 42), Draw(o, 42));
  EXPECT_NE(Draw(o, 42), Draw(o, 43));
}

TEST(PerlinNoise, ChannelsAreDrawnOnlyWhereAsked) {
  struct Case {
    int channels;
    bool alpha, gray;
    bool red, green, blue, alphaVaries;
  } cases[] = {
      {2, true, false, false, true, false, false},
      {1 | 4, true, false, true, false, true, false},
      {8, true, false, false, false, false, true},
      {15, false, false, true, true, true, false},  // an opaque bitmap keeps alpha 255
      {0, true, true, true, true, true, false},     // grey fills the colours whatever the channels
  };
  for (const Case& c : cases) {
    PerlinOptions o = Options(c.channels);
    o.alpha = c.alpha;
    o.gray = c.gray;
    auto px = Draw(o, 7);
    EXPECT_EQ(Mean(px, 16) > 0, c.red) << c.channels;
    EXPECT_EQ(Mean(px, 8) > 0, c.green) << c.channels;
    EXPECT_EQ(Mean(px, 0) > 0, c.blue) << c.channels;
    EXPECT_EQ(Mean(px, 24) != 255, c.alphaVaries) << c.channels;
    if (c.gray) {
      for (uint32_t p : px) ASSERT_TRUE(Channel(p, 16) == Channel(p, 8) && Channel(p, 8) == Channel(p, 0));
    }
  }
}

TEST(PerlinNoise, FractalNoiseCentresOnGreyAndTurbulenceStartsAtZero) {
  double fractal = Mean(Draw(Options(1, true), 3), 16);
  double turbulence = Mean(Draw(Options(1, false), 3), 16);
  EXPECT_NEAR(fractal, 128, 24);
  EXPECT_LT(turbulence, 100);
  EXPECT_GT(turbulence, 5);
}

TEST(PerlinNoise, StitchedPicturesContinueAcrossTheEdge) {
  // 100 pixels at 30 a cell is 3.3 cells; stitched it is 3, and column 99 runs on into column 0.
  PerlinOptions o = Options(1);
  o.baseX = o.baseY = 30;
  o.stitch = true;
  auto px = Draw(o, 11, 100, 100);
  double wrap = 0, inside = 0;
  for (int y = 0; y < 100; ++y) {
    wrap += std::abs(Channel(px[y * 100 + 99], 16) - Channel(px[y * 100], 16));
    inside += std::abs(Channel(px[y * 100 + 1], 16) - Channel(px[y * 100], 16));
  }
  EXPECT_LT(wrap, 3 * inside + 100);
}

TEST(PerlinNoise, OddArgumentsDrawWithoutFailing) {
  PerlinOptions o = Options(15);
  o.baseX = 0;  // holds the x axis still
  o.octaves = 1000;
  o.offsets = {{1e300, -1e300}};
  auto px = Draw(o, -5, 8, 8);
  ASSERT_EQ(px.size(), 64u);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(px[y * 8], px[y * 8 + 7]);
  EXPECT_TRUE(Draw(o, 1, 0, 5).empty());
}
