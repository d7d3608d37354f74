#pragma once
// Drawing into a bitmap's pixels through the renderer (BitmapData.draw): a
// display object with its children, or another bitmap, under a matrix, a
// colour transform and a blend mode, limited to a clip rectangle; and filters
// run on a part of a bitmap (BitmapData.applyFilter).

#include <optional>

#include "movie/display/BitmapPixels.h"
#include "movie/display/DisplayObject.h"
#include "movie/swf/Filter.h"

namespace quorvane::movie::render {

struct PixelDrawOptions {
  display::Matrix2D matrix;  // source pixels to target pixels
  swf::ColorTransform colorTransform;
  uint8_t blendMode = 0;  // 0 and 1 normal
  std::optional<display::Bounds> clip;  // target pixels
  bool smoothing = false;
};

// The object's own placement is left out: the matrix alone places it.
void DrawObjectInto(display::BitmapPixels& target, display::DisplayObject& source, const PixelDrawOptions& options);
void DrawBitmapInto(display::BitmapPixels& target, const display::BitmapPixels& source,
                    const PixelDrawOptions& options);
// Runs a filter over source's rectangle (x, y, w, h) and writes the result into
// target at (dx, dy). target and source may be the same bitmap.
void FilterInto(display::BitmapPixels& target, const display::BitmapPixels& source, int x, int y, int w, int h,
                int dx, int dy, const swf::Filter& filter);

}  // namespace quorvane::movie::render
