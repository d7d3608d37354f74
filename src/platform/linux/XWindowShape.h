// The shape of a toplevel window through the X shape extension (libXext): the
// bounding shape (what shows) and the input shape (what takes clicks) as one
// region, so that what is not shown is also click-through. GDK leaves a toplevel
// unshaped when its shape is empty (every pixel of the key colour), which must
// hide the whole window instead, hence X itself.
//
//   XWindowShape shape;
//   RegionPtr region = RectanglesRegion(mask);
//   cairo_region_intersect(region.get(), KeyColourRegion(w, h, key, paint).get());
//   shape.Set(gdkWindow, std::move(region));  // nullptr: unshaped again
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/MainWindow.h"

typedef struct _cairo_region cairo_region_t;
typedef struct _GdkWindow GdkWindow;

namespace quorvane::platform {

struct RegionFree {
  void operator()(cairo_region_t* region) const;
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionFree>;

// The shape last set on one window; the window keeps it for as long as it lives.
class XWindowShape {
 public:
  // Makes region (window coordinates; null: the whole window) the window's
  // bounding and input shape, unless it equals the one set last.
  void Set(GdkWindow* window, RegionPtr region);

 private:
  RegionPtr applied_;
};

// The union of the rectangles.
RegionPtr RectanglesRegion(const std::vector<WindowRect>& rectangles);

// Every pixel of a width x height picture drawn by paint but those of the key
// colour (0xRRGGBB); the whole picture when it cannot be drawn.
RegionPtr KeyColourRegion(int width, int height, uint32_t keyColour, const std::function<void(cairo_t*)>& paint);

}  // namespace quorvane::platform
