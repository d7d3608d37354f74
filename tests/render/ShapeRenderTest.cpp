// Shapes through the renderer: fills on both edge sides, holes, curves, gradients
// and lines, compared pixel by pixel and with the expected images.

#include <gtest/gtest.h>

#include "render/RenderTestSupport.h"

namespace quorvane::testing::render {
namespace {

// `PixelAt` returns premultiplied values. For an opaque pixel these equal the straight colour, so
// a full alpha byte over the RGB is the exact expectation.
uint32_t Opaque(uint32_t rgb) { return 0xff000000u | rgb; }

TEST(ShapeRender, SolidFillsWithAlphaOverBackground) {
  SwfBuilder movie(8, 12, 200, 100);
  movie.SetBackgroundColor(0x20, 0x40, 0x60);
  ShapeBuilder red(3);
  int f = red.AddFill(FillSpec::Solid(0xff0000ff));
  red.Rect(10, 10, 80, 80, f);
  ShapeBuilder blue(3);
  int g = blue.AddFill(FillSpec::Solid(0x0000ff80));
  blue.Rect(50, 30, 100, 40, g);
  movie.Tag(red.TagCode(), red.Body(1));
  movie.Tag(blue.TagCode(), blue.Body(2));
  movie.PlaceObject2(1, 1).PlaceObject2(2, 2).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 200, 100));
  EXPECT_EQ(PixelAt(s, 5, 5), Opaque(0x204060));
  EXPECT_EQ(PixelAt(s, 20, 20), Opaque(0xff0000));
  // Blue at alpha 0x80 (about 0.502) over opaque red: red becomes 255 × 0.498 ≈ 0x7f, and blue
  // becomes 255 × 0.502 ≈ 0x80.
  uint32_t mixed = PixelAt(s, 70, 50);  // half blue over red
  EXPECT_NEAR((mixed >> 16) & 0xff, 0x7f, 2);
  EXPECT_NEAR(mixed & 0xff, 0x80, 2);
  // Over background 0x204060: red is 0x20 × 0.498 ≈ 0x10, and blue is 0x60 × 0.498 + 255 × 0.502 ≈
  // 176 = 0xb0.
  uint32_t overBg = PixelAt(s, 120, 50);  // half blue over the background
  EXPECT_NEAR((overBg >> 16) & 0xff, 0x10, 2);
  EXPECT_NEAR(overBg & 0xff, 0xb0, 2);
  EXPECT_EQ(CompareWithExpected(s, "solid_fills"), "");
}

TEST(ShapeRender, EdgesWithFillsOnBothSidesAndHoles) {
  SwfBuilder movie(8, 12, 200, 100);
  ShapeBuilder sb(3);
  int a = sb.AddFill(FillSpec::Solid(0x00a000ff));
  int b = sb.AddFill(FillSpec::Solid(0xe0a000ff));
  // Two squares sharing an edge: the shared edge carries fill a on one side, b on the other.
  sb.MoveTo(10, 10).Styles(0, a, 0).LineTo(60, 10).Styles(b, a, -1).LineTo(60, 60).Styles(0, a, -1).LineTo(10, 60).LineTo(10, 10);
  // This path stops at (60, 60) and never returns to (60, 10). The second square's left side comes
  // only from the shared edge drawn above.
  sb.MoveTo(60, 10).Styles(0, b, -1).LineTo(110, 10).LineTo(110, 60).LineTo(60, 60);
  // A donut: outer circle filled, inner circle drawn the other way round as a hole.
  sb.Circle(150, 50, 40, a);
  // Starts the inner circle at angle 0 with the fill on fill0, the side opposite the outer
  // circle's fill. The area inside radius 20 is therefore left unfilled.
  sb.MoveTo(150 + 20, 50).Styles(a, 0, -1);
  for (int i = 1; i <= 8; ++i) {
    // Each control point lies on the mid-angle of its 45-degree step at distance r / cos(π/8) ≈
    // 21.65. There the tangents at both ends of the step meet.
    double a0 = (i - 0.5) * M_PI / 4, a1 = i * M_PI / 4, k = 20 / std::cos(M_PI / 8);
    sb.CurveTo(150 + k * std::cos(a0), 50 + k * std::sin(a0), 150 + 20 * std::cos(a1), 50 + 20 * std::sin(a1));
  }
  movie.Tag(sb.TagCode(), sb.Body(1));
  movie.PlaceObject2(1, 1).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 200, 100));
  EXPECT_EQ(PixelAt(s, 30, 30), Opaque(0x00a000));
  EXPECT_EQ(PixelAt(s, 80, 30), Opaque(0xe0a000));
  // (150, 20) lies 30 pixels from the centre, inside the ring. (150, 95) lies 45 pixels away,
  // beyond the outer radius of 40, so the white background shows.
  EXPECT_EQ(PixelAt(s, 150, 50), Opaque(0xffffff));  // the hole
  EXPECT_EQ(PixelAt(s, 150, 20), Opaque(0x00a000));
  EXPECT_EQ(PixelAt(s, 150, 95), Opaque(0xffffff));
  EXPECT_EQ(CompareWithExpected(s, "fill_sides_holes"), "");
}

TEST(ShapeRender, Gradients) {
  SwfBuilder movie(8, 12, 320, 160);
  ShapeBuilder sb(4);
  GradientSpec g{{{0, 0xff0000ff}, {255, 0x0000ffff}}, 0, 0, 0};
  int lin = sb.AddFill(FillSpec::Linear(10, 10, 140, 60, g));
  int rad = sb.AddFill(FillSpec::Radial(170, 10, 140, 60, g));
  GradientSpec reflect = g;
  reflect.spread = 1;
  int refl = sb.AddFill(FillSpec::Linear(30, 90, 40, 60, reflect));
  GradientSpec repeat = g;
  repeat.spread = 2;
  repeat.interpolation = 1;
  int rep = sb.AddFill(FillSpec::Linear(200, 90, 40, 60, repeat));
  GradientSpec focal{{{0, 0xffffffff}, {255, 0x008000ff}}, 0, 0, 0.75};
  int foc = sb.AddFill(FillSpec::Radial(120, 80, 80, 80, focal));
  // The reflect and repeat rectangles are wider than their 40-pixel gradient boxes, so the spread
  // modes show past each box only in the expected image.
  sb.Rect(10, 10, 140, 60, lin).Rect(170, 10, 140, 60, rad).Rect(10, 90, 100, 60, refl).Rect(200, 90, 110, 60, rep);
  sb.Rect(120, 80, 80, 80, foc);
  movie.Tag(sb.TagCode(), sb.Body(1));
  movie.PlaceObject2(1, 1).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 320, 160));
  // The linear box spans x 10 to 150: x = 11 is near the red stop, x = 148 near the blue one, and
  // x = 80 lies halfway, giving about 128 of red.
  uint32_t left = PixelAt(s, 11, 40), right = PixelAt(s, 148, 40), mid = PixelAt(s, 80, 40);
  EXPECT_GT((left >> 16) & 0xff, 240u);
  EXPECT_GT(right & 0xff, 240u);
  EXPECT_NEAR((mid >> 16) & 0xff, 128, 12);
  // The radial gradient is centred at (240, 40); x = 309 lies at the box's right edge, near the
  // outer blue stop.
  uint32_t centre = PixelAt(s, 240, 40), edge = PixelAt(s, 309, 40);
  EXPECT_GT((centre >> 16) & 0xff, 200u);
  EXPECT_GT(edge & 0xff, 200u);
  EXPECT_EQ(CompareWithExpected(s, "gradients"), "");
}

TEST(ShapeRender, LinesWidthsCapsJoins) {
  SwfBuilder movie(8, 12, 240, 120);
  ShapeBuilder sb(4);
  LineSpec thick;
  thick.width = 10;
  thick.rgba = 0x202080ff;
  thick.join = 1;     // bevel
  thick.startCap = 1;  // none
  int l1 = sb.AddLine(thick);
  LineSpec round;
  round.width = 8;
  round.rgba = 0xc04000ff;
  int l2 = sb.AddLine(round);
  LineSpec hair;
  hair.width = 0;
  hair.rgba = 0x000000ff;
  int l3 = sb.AddLine(hair);
  LineSpec miter;
  miter.width = 6;
  miter.rgba = 0x008000ff;
  miter.join = 2;
  miter.miterLimit = 10;
  miter.startCap = 2;
  int l4 = sb.AddLine(miter);
  // A -1 keeps both fill indices and sets only the line style.
  sb.MoveTo(20, 20).Styles(-1, -1, l1).LineTo(100, 20).LineTo(100, 100);
  sb.MoveTo(130, 20).Styles(-1, -1, l2).CurveTo(180, 120, 220, 20);
  sb.MoveTo(10, 110).Styles(-1, -1, l3).LineTo(230, 110);
  sb.MoveTo(30, 50).Styles(-1, -1, l4).LineTo(70, 90).LineTo(70, 50);
  movie.Tag(sb.TagCode(), sb.Body(1));
  movie.PlaceObject2(1, 1).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 240, 120));
  // The 10-pixel line along y = 20 covers y 15 to 25, so y = 16 lies inside it and y = 12 outside.
  EXPECT_EQ(PixelAt(s, 60, 20), Opaque(0x202080));
  EXPECT_EQ(PixelAt(s, 60, 16), Opaque(0x202080));
  EXPECT_EQ(PixelAt(s, 60, 12), Opaque(0xffffff));
  // The line starts at x = 20 with no start cap, so nothing reaches x = 17, three pixels before
  // the start.
  EXPECT_EQ(PixelAt(s, 17, 20), Opaque(0xffffff));  // no cap
  // A zero-width line still darkens the pixels it crosses, which the red channel below 0x90
  // checks.
  uint32_t hairline = PixelAt(s, 120, 110);
  EXPECT_LT((hairline >> 16) & 0xff, 0x90u);
  EXPECT_EQ(CompareWithExpected(s, "lines"), "");
}

}  // namespace
}  // namespace quorvane::testing::render
