// The regions the window's shape is made of: the mask's rectangles and the
// rendered pixels that are not of the key colour.

#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/linux/XWindowShape.h"

namespace quorvane::platform {
namespace {

std::vector<WindowRect> Rectangles(const RegionPtr& region) {
  std::vector<WindowRect> list;
  for (int i = 0; i < cairo_region_num_rectangles(region.get()); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region.get(), i, &r);
    list.push_back({r.x, r.y, r.width, r.height});
  }
  return list;
}

TEST(WindowShape, MaskRectanglesMakeOneRegion) {
  EXPECT_TRUE(Rectangles(RectanglesRegion({})).empty());
  EXPECT_EQ(Rectangles(RectanglesRegion({{0, 0, 4, 2}, {2, 0, 4, 2}})), (std::vector<WindowRect>{{0, 0, 6, 2}}));
  EXPECT_EQ(Rectangles(RectanglesRegion({{0, 0, 2, 2}, {5, 5, 0, 3}})), (std::vector<WindowRect>{{0, 0, 2, 2}}));
}

TEST(WindowShape, ACheckerboardMaskMakesItsRegionInOnePass) {
  // 800 x 800 pixels of 1 x 1 squares: 320,000 rectangles (one at a time this took
  // minutes).
  std::vector<WindowRect> squares;
  for (int y = 0; y < 800; ++y) {
    for (int x = y % 2; x < 800; x += 2) squares.push_back({x, y, 1, 1});
  }
  RegionPtr region = RectanglesRegion(squares);
  EXPECT_EQ(cairo_region_num_rectangles(region.get()), 320000);
  EXPECT_EQ(cairo_region_contains_point(region.get(), 0, 0), 1);
  EXPECT_EQ(cairo_region_contains_point(region.get(), 1, 0), 0);
  EXPECT_EQ(cairo_region_contains_point(region.get(), 1, 1), 1);
}

// A 10 x 4 picture: red, with a blue 3 x 2 block at (2, 1).
void Paint(cairo_t* cr) {
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 2, 1, 3, 2);
  cairo_fill(cr);
}

TEST(WindowShape, KeyColourPixelsAreLeftOut) {
  struct Case {
    const char* what;
    int width, height;
    uint32_t key;
    std::vector<WindowRect> expected;
  } cases[] = {
      {"red is the key: the block stays", 10, 4, 0xff0000, {{2, 1, 3, 2}}},
      {"blue is the key: all but the block",
       10,
       4,
       0x0000ff,
       {{0, 0, 10, 1}, {0, 1, 2, 2}, {5, 1, 5, 2}, {0, 3, 10, 1}}},
      {"a colour not drawn: everything", 10, 4, 0x00ff00, {{0, 0, 10, 4}}},
      {"too large to draw: everything", 40000, 1, 0xff0000, {{0, 0, 40000, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegionPtr region = KeyColourRegion(c.width, c.height, c.key, Paint);
    EXPECT_TRUE(cairo_region_equal(region.get(), RectanglesRegion(c.expected).get()))
        << Rectangles(region).size() << " rectangles";
  }
}

}  // namespace
}  // namespace quorvane::platform
