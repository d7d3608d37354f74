/*
 * Applies one region as both the X bounding shape and the input shape of a GDK window. It also
 * builds such regions from rectangle lists or from the non-key pixels of a painted picture. Set
 * remembers the last region and sends nothing when the new one equals it; a null region removes
 * the shape. An empty region hides the window and makes it click-through entirely.
 */
#include "platform/linux/XWindowShape.h"

#include <X11/extensions/shape.h>
#include <cairo.h>
#include <gdk/gdkx.h>

namespace quorvane::platform {

void RegionFree::operator()(cairo_region_t* region) const { cairo_region_destroy(region); }

void XWindowShape::Set(GdkWindow* window, RegionPtr region) {
  // Two nulls or two equal regions count as the same. A null against an empty region does not,
  // because the null one unshapes the window and the empty one hides it.
  const bool same = (!region && !applied_) || (region && applied_ && cairo_region_equal(region.get(), applied_.get()));
  if (same) return;
  applied_ = std::move(region);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Window id = GDK_WINDOW_XID(window);
  if (!applied_) {
    // A mask of None resets each shape to the window's default, its full rectangle.
    XShapeCombineMask(display, id, ShapeBounding, 0, 0, 0L, ShapeSet);
    XShapeCombineMask(display, id, ShapeInput, 0, 0, 0L, ShapeSet);
  } else {
    // An empty region gives zero rectangles, which sets an empty shape. Coordinates are narrowed
    // to X's 16-bit rectangle fields.
    std::vector<XRectangle> rects(static_cast<size_t>(cairo_region_num_rectangles(applied_.get())));
    for (size_t i = 0; i < rects.size(); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(applied_.get(), static_cast<int>(i), &r);
      rects[i] = {static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
                  static_cast<unsigned short>(r.height)};
    }
    for (int kind : {ShapeBounding, ShapeInput}) {
      XShapeCombineRectangles(display, id, kind, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                              Unsorted);
    }
  }
  // XFlush sends the requests without waiting for the server.
  XFlush(display);
}

namespace {

// One region from a list of rectangles, built in one pass: adding them one at a time
// costs time in proportion to the region's size for every rectangle.
RegionPtr RegionOf(const std::vector<cairo_rectangle_int_t>& rects) {
  return RegionPtr(cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size())));
}

}  // namespace

RegionPtr RectanglesRegion(const std::vector<WindowRect>& rectangles) {
  std::vector<cairo_rectangle_int_t> rects;
  rects.reserve(rectangles.size());
  for (const WindowRect& r : rectangles) {
    // Rectangles with a non-positive width or height are dropped; an empty list gives an empty
    // region.
    if (r.width > 0 && r.height > 0) rects.push_back({r.left, r.top, r.width, r.height});
  }
  return RegionOf(rects);
}

RegionPtr KeyColourRegion(int width, int height, uint32_t keyColour, const std::function<void(cairo_t*)>& paint) {
  // RGB24 pixels are 32-bit words whose top byte is unused, hence the 0xffffff mask. The surface
  // starts all zero, so pixels that paint leaves untouched count as key colour only when the key
  // is 0x000000.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    cairo_rectangle_int_t all{0, 0, width, height};
    return RegionPtr(cairo_region_create_rectangle(&all));
  }
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<cairo_rectangle_int_t> rects;
  for (int y = 0; y < height; ++y) {
    // Rows are addressed through the stride, which may exceed width * 4.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    // Each run of non-key pixels in a row becomes a one-pixel-high rectangle. Row y = 3 reading
    // key, other, other, key, other gives {1, 3, 2, 1} and {4, 3, 1, 1}.
    for (int x = 0; x < width;) {
      if ((row[x] & 0xffffff) == keyColour) {
        ++x;
        continue;
      }
      int start = x;
      while (x < width && (row[x] & 0xffffff) != keyColour) ++x;
      rects.push_back({start, y, x - start, 1});
    }
  }
  cairo_surface_destroy(surface);
  return RegionOf(rects);
}

}  // namespace quorvane::platform
