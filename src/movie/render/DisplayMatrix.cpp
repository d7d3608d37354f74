/*
 * Builds cairo matrices from a display object's position, scale, rotation and skew, and chains
 * them through each parent up to stage pixels. Non-finite fields fall back to identity values.
 */
#include "movie/render/DisplayMatrix.h"

#include <cmath>

namespace quorvane::movie::render {

cairo_matrix_t LocalMatrix(const display::DisplayObject& o) {
  auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
  double rad = finite(o.rotation, 0) * M_PI / 180.0;
  double skew = finite(o.skew, 0);
  double sx = finite(o.xscale, 100) / 100.0, sy = finite(o.yscale, 100) / 100.0;
  cairo_matrix_t m;
  // Columns are the images of the x and y axes. Rotation is converted from degrees, while skew is
  // added as stored. Rotation 90 with xscale 200 sends the x axis to (0, 2).
  cairo_matrix_init(&m, sx * std::cos(rad), sx * std::sin(rad), -sy * std::sin(rad + skew), sy * std::cos(rad + skew),
                    finite(o.x, 0), finite(o.y, 0));
  return m;
}

cairo_matrix_t StageMatrix(const display::DisplayObject& o) {
  cairo_matrix_t m = LocalMatrix(o);
  for (const display::DisplayObject* p = o.parent; p; p = p->parent) {
    cairo_matrix_t pm = LocalMatrix(*p);
    // Multiplying m then pm applies the child's transform first and then each ancestor's, outward
    // to the root.
    cairo_matrix_multiply(&m, &m, &pm);
  }
  return m;
}

Cxform LocalCxform(const display::DisplayObject& o) { return Cxform::From(o.colorTransform, o.alpha); }

cairo_matrix_t Multiply(const cairo_matrix_t& first, const cairo_matrix_t& then) {
  cairo_matrix_t r;
  cairo_matrix_multiply(&r, &first, &then);
  return r;
}

bool Degenerate(const cairo_matrix_t& m) {
  double det = m.xx * m.yy - m.yx * m.xy;
  // A determinant below 1e-12 counts as no area, as does any infinite or NaN entry.
  return !std::isfinite(det) || std::fabs(det) < 1e-12 || !std::isfinite(m.x0) || !std::isfinite(m.y0);
}

}  // namespace quorvane::movie::render
