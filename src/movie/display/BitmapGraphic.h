#pragma once
// A display object showing a bitmap's pixels at its origin, one pixel a unit:
// a BitmapData attached to a clip (attachBitmap) or a loaded JPEG, PNG or GIF
// picture. Not visible to scripts, like shapes.

#include <memory>

#include "movie/display/BitmapPixels.h"
#include "movie/display/DisplayObject.h"

namespace quorvane::movie::display {

class BitmapGraphic final : public Graphic {
 public:
  using Graphic::Graphic;
  Bounds LocalBounds() const override {
    if (!pixels || !pixels->Valid()) return {};
    return {0, 0, static_cast<double>(pixels->width), static_cast<double>(pixels->height), true};
  }

  std::shared_ptr<BitmapPixels> pixels;
  bool smoothing = false;
};

}  // namespace quorvane::movie::display
