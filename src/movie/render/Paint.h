#pragma once
// Colour transforms down the display list and the cairo sources of fill styles:
// solid colours, linear/radial/focal gradients (spread and interpolation modes)
// and bitmap fills (repeating or clipped, smoothed or not).

#include <cairo.h>

#include <array>
#include <map>
#include <tuple>
#include <vector>

#include "movie/render/MovieAssets.h"
#include "movie/swf/ByteReader.h"
#include "movie/swf/Shape.h"

namespace quorvane::movie::render {

struct Cxform {
  double rm = 1, gm = 1, bm = 1, am = 1;
  double ra = 0, ga = 0, ba = 0, aa = 0;  // 0..255 units

  static Cxform From(const swf::ColorTransform& c, double alphaPercent);
  // This transform applied first, then outer.
  Cxform Then(const Cxform& outer) const;
  bool IsIdentity() const;
  bool OnlyAlpha() const;  // colour unchanged, alpha only multiplied
  swf::Rgba Apply(const swf::Rgba& c) const;
  void ApplyPremultiplied(uint32_t* pixels, size_t count) const;
  bool operator<(const Cxform& o) const {
    return std::tie(rm, gm, bm, am, ra, ga, ba, aa) < std::tie(o.rm, o.gm, o.bm, o.am, o.ra, o.ga, o.ba, o.aa);
  }
};

cairo_matrix_t ToCairo(const swf::Matrix& m);

// Bitmaps with a colour transform applied, kept for a few frames.
class TintCache {
 public:
  SurfacePtr Get(const SurfacePtr& source, const Cxform& cx);
  void EndFrame();

 private:
  struct Entry {
    SurfacePtr surface;
    std::weak_ptr<cairo_surface_t> source;
    int age = 0;
  };
  std::map<std::pair<cairo_surface_t*, Cxform>, Entry> entries_;
};

struct PaintContext {
  MovieAssets* assets = nullptr;
  TintCache* tints = nullptr;
  bool smoothing = true;  // quality high
  SurfacePtr bitmap;       // bitmap fills: these pixels instead of the movie's bitmap by id
  // Fill space to device pixels. Given, gradients are looked up near each pixel's
  // top left corner (as the player samples them) instead of its centre.
  const cairo_matrix_t* device = nullptr;
};

// A colour of a gradient's table: channels 0..1, not premultiplied.
struct RampColour {
  double r = 0, g = 0, b = 0, a = 0;
};
struct RampStop {
  int ratio = 0;  // 0..255
  RampColour colour;
};

// The 256-entry colour table a gradient is drawn from, stops in list order:
// up to the first stop's ratio its colour; then each entry moves on by at most
// one stop and blends the stop behind with the stop ahead. Stops out of order
// or sharing a ratio thus make hard edges, one entry for each stop, never a
// reordering; past the last stop its colour holds. linearRgb blends the
// colours in linear light.
std::array<RampColour, 256> GradientRamp(const std::vector<RampStop>& stops, bool linearRgb);

// A cairo source for a fill in shape space; nullptr when it draws nothing.
// The caller owns the result (cairo_pattern_destroy).
cairo_pattern_t* MakeFillPattern(const swf::FillStyle& fill, const Cxform& cx, PaintContext& ctx);
cairo_pattern_t* MakeSolidPattern(const swf::Rgba& c, const Cxform& cx);

}  // namespace quorvane::movie::render
