/*
 * Maps between window pixels and stage pixels. ScaleModeFor picks a scale mode from the display
 * properties, and For reads the main movie's frame rectangle, given in twips and so divided by 20,
 * into the stage size and origin. StageToDevice builds a scale-and-translate matrix from those
 * fields; DeviceToStage inverts it and StageToDevicePoint applies it. Each call rebuilds the
 * matrix, so changing a field takes effect at once.
 */
#include "movie/render/Viewport.h"

#include <algorithm>
#include <cmath>

#include "movie/player.h"

namespace quorvane::movie::render {

ScaleMode ScaleModeFor(const bridge::MovieProperties& p) {
  if (p.scale == bridge::StageScale::NoScale) return ScaleMode::NoScale;
  // NoScale is checked first and wins over any scaleMode; a scaleMode other than 1 or 2 means show
  // all.
  if (p.scaleMode == 2) return ScaleMode::ExactFit;
  if (p.scaleMode == 1) return ScaleMode::NoBorder;
  return ScaleMode::ShowAll;
}

Viewport Viewport::For(const Player& player, int width, int height) {
  return For(player, width, height, ScaleModeFor(player.Properties()));
}

Viewport Viewport::For(const Player& player, int width, int height, ScaleMode mode) {
  Viewport v;
  v.width = width;
  v.height = height;
  v.mode = mode;
  if (const swf::Movie* m = player.MainMovie()) {
    v.stageWidth = (m->header.frameSize.xMax - m->header.frameSize.xMin) / 20.0;
    v.stageHeight = (m->header.frameSize.yMax - m->header.frameSize.yMin) / 20.0;
    v.originX = m->header.frameSize.xMin / 20.0;
    v.originY = m->header.frameSize.yMin / 20.0;
  }
  return v;
}

cairo_matrix_t Viewport::StageToDevice() const {
  cairo_matrix_t m;
  // With no stage size (no main movie, or an empty frame) the window size stands in, so show all
  // scales by 1.
  double sw = stageWidth > 0 ? stageWidth : std::max(width, 1);
  double sh = stageHeight > 0 ? stageHeight : std::max(height, 1);
  double sx = 1, sy = 1;
  switch (mode) {
    // Example: a 550x400 stage in a 1100x600 window scales by min(2, 1.5) = 1.5 and sits at tx =
    // (1100 - 825) / 2 = 137.5. No border scales by 2 and gives ty = (600 - 800) / 2 = -100.
    case ScaleMode::ShowAll: sx = sy = std::min(width / sw, height / sh); break;
    case ScaleMode::NoBorder: sx = sy = std::max(width / sw, height / sh); break;
    case ScaleMode::ExactFit:
      sx = width / sw;
      sy = height / sh;
      break;
    case ScaleMode::NoScale: break;
  }
  // A zero window size or a NaN ratio would give a matrix that cannot be inverted.
  if (!(sx > 0) || !std::isfinite(sx)) sx = 1;
  if (!(sy > 0) || !std::isfinite(sy)) sy = 1;
  double tx = (width - sw * sx) / 2.0, ty = (height - sh * sy) / 2.0;
  if (mode == ScaleMode::NoScale) {
    // Whole pixels, truncated toward zero, as the window places an unscaled movie.
    tx = static_cast<int>((width - static_cast<int>(sw)) / 2);
    // Example: a 550 pixel stage in an 801 pixel window gives (801 - 550) / 2 = 125 under integer
    // division.
    ty = static_cast<int>((height - static_cast<int>(sh)) / 2);
  }
  // A frame rectangle that does not start at (0, 0) moves its corner to the window's.
  cairo_matrix_init(&m, sx, 0, 0, sy, tx - originX * sx, ty - originY * sy);
  return m;
}

void Viewport::DeviceToStage(double x, double y, double& stageX, double& stageY) const {
  cairo_matrix_t m = StageToDevice();
  // The inverse fails only for a singular matrix; the point then passes through unchanged.
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) {
    stageX = x;
    stageY = y;
    return;
  }
  stageX = x;
  stageY = y;
  cairo_matrix_transform_point(&m, &stageX, &stageY);
}

void Viewport::StageToDevicePoint(double x, double y, double& deviceX, double& deviceY) const {
  cairo_matrix_t m = StageToDevice();
  deviceX = x;
  deviceY = y;
  cairo_matrix_transform_point(&m, &deviceX, &deviceY);
}

}  // namespace quorvane::movie::render
