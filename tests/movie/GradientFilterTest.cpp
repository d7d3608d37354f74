// Gradient colour tables and clips cached as bitmaps, read back from the
// rendered stage: stops out of order or sharing a ratio, linear-light
// blending, cached clips at whole pixels. Each movie is built here.

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <tuple>
#include <vector>

#include "movie/player.h"
#include "movie/render/Renderer.h"
#include "support/SwfBuilder.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::PushArg;
using quorvane::testing::SwfBuilder;

namespace {

// A 100 x 100 stage after one frame of the script, drawn once.
class Stage {
 public:
  explicit Stage(const ActionBuilder& script) {
    SwfBuilder m(8, 12, 100, 100);
    m.DoAction(script).ShowFrame();
    std::string error;
    EXPECT_TRUE(player_.LoadBytes(m.Build(), &error)) << error;
    player_.AdvanceFrame();
    frame_ = renderer_.RenderToSurface(player_, quorvane::movie::render::Viewport::For(player_, 100, 100));
    cairo_surface_flush(frame_);
  }
  // One channel of a stage pixel: 16 red, 8 green, 0 blue.
  int Channel(int x, int y, int shift) const {
    auto* row = cairo_image_surface_get_data(frame_) + size_t(y) * cairo_image_surface_get_stride(frame_);
    return (reinterpret_cast<const uint32_t*>(row)[x] >> shift) & 0xff;
  }

 private:
  quorvane::movie::Player player_;
  quorvane::movie::render::CairoRenderer renderer_;
  cairo_surface_t* frame_ = nullptr;
};

// An array literal of the values in order.
ActionBuilder& PushArray(ActionBuilder& a, const std::vector<PushArg>& values) {
  for (auto it = values.rbegin(); it != values.rend(); ++it) a.Push(*it);
  return a.Push(static_cast<int>(values.size())).Op(0x42);
}

// A width x height rectangle at the clip's origin in its current fill.
void Rectangle(ActionBuilder& a, const std::string& clip, int width, int height) {
  for (auto [x, y, method] :
       {std::tuple{0, 0, "moveTo"}, {width, 0, "lineTo"}, {width, height, "lineTo"}, {0, height, "lineTo"}})
    a.Push({y, x, 2, clip}).GetVariable().Push(method).Op(0x52).Pop();
  a.Push({0, clip}).GetVariable().Push("endFill").Op(0x52).Pop();
}

// _root.beginGradientFill("linear", colors, alphas, ratios, box 0..100 wide,
// "pad", interpolation), then a rectangle over the stage's top 50 pixels.
ActionBuilder GradientStrip(const std::vector<PushArg>& colors, const std::vector<PushArg>& ratios,
                            const std::string& interpolation) {
  ActionBuilder a;
  std::vector<PushArg> alphas(colors.size(), PushArg(100));
  a.Push(interpolation).Push("pad");
  a.Push({"matrixType", "box", "x", 0, "y", 0, "w", 100, "h", 50, "r", 0, 6}).Op(0x43);
  PushArray(a, ratios);
  PushArray(a, alphas);
  PushArray(a, colors);
  a.Push({"linear", 7, "_root"}).GetVariable().Push("beginGradientFill").Op(0x52).Pop();
  Rectangle(a, "_root", 100, 50);
  return a;
}

}  // namespace

TEST(GradientFilter, GradientTableFollowsTheStopsInListOrder) {
  // Ratios 0, 200, 100, 255: past 200 the colours run from the stop at 100
  // (blue) to the one at 255 (white), the ratio below its predecessor kept.
  Stage s(GradientStrip({0xff0000, 0x00ff00, 0x0000ff, 0xffffff}, {0, 200, 100, 255}, "RGB"));
  // x 76 is about ratio 194: almost green.
  EXPECT_GT(s.Channel(76, 25, 8), 0xe0);
  EXPECT_LT(s.Channel(76, 25, 0), 0x20);
  // x 86 is about ratio 219: blue three quarters of the way to white.
  EXPECT_NEAR(s.Channel(86, 25, 16), 0xc0, 0x18);
  EXPECT_EQ(s.Channel(86, 25, 0), 0xff);
}

TEST(GradientFilter, LinearRgbBlendsInLinearLight) {
  // Red to blue: half way each channel carries half the light, not half the value.
  struct Case {
    const char* interpolation;
    int middle;
  } cases[] = {{"RGB", 0x80}, {"linearRGB", 0xbc}};
  for (const Case& c : cases) {
    Stage s(GradientStrip({0xff0000, 0x0000ff}, {0, 255}, c.interpolation));
    EXPECT_NEAR(s.Channel(50, 25, 16), c.middle, 6) << c.interpolation;
    EXPECT_NEAR(s.Channel(50, 25, 0), c.middle, 6) << c.interpolation;
  }
}

TEST(GradientFilter, CachedClipSitsAtWholePixels) {
  // A black square at x 10.6: cached as a bitmap it lies at pixel 11, else
  // pixel 10 is partly covered.
  for (bool cached : {false, true}) {
    ActionBuilder a;
    a.Push({1, "c", 2, "_root"}).GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
    a.Push({0, 1, "c"}).GetVariable().Push("beginFill").Op(0x52).Pop();
    Rectangle(a, "c", 20, 20);
    a.Push("c").GetVariable().Push("_x").Push(10.6).SetMember();
    a.Push("c").GetVariable().Push("_y").Push(10).SetMember();
    a.Push("c").GetVariable().Push("cacheAsBitmap").Push(cached).SetMember();
    Stage s(a);
    if (cached) {
      EXPECT_EQ(s.Channel(10, 20, 8), 0xff);
      EXPECT_EQ(s.Channel(11, 20, 8), 0x00);
      EXPECT_EQ(s.Channel(30, 20, 8), 0x00);
      EXPECT_EQ(s.Channel(31, 20, 8), 0xff);
    } else {
      EXPECT_GT(s.Channel(10, 20, 8), 0x30);
      EXPECT_LT(s.Channel(10, 20, 8), 0xc0);
    }
  }
}
