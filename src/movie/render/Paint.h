#pragma once
// Colour transforms down the display list and the cairo sources of fill styles:
// solid colours, linear/radial/focal gradients (spread and interpolation modes)
// and bitmap fills (repeating or clipped, smoothed or not).

#include <cairo.h>

#include <map>
#include <tuple>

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
};

// A cairo source for a fill in shape space; nullptr when it draws nothing.
// The caller owns the result (cairo_pattern_destroy).
cairo_pattern_t* MakeFillPattern(const swf::FillStyle& fill, const Cxform& cx, PaintContext& ctx);
cairo_pattern_t* MakeSolidPattern(const swf::Rgba& c, const Cxform& cx);

}  // namespace quorvane::movie::render
