/*
 * Applies one bitmap filter in place to a block of premultiplied ARGB device pixels, and reports
 * how far past the block the filter can reach. Both entry points derive the same Geometry from the
 * filter and the device matrix: box blur widths scaled by the matrix's axis lengths, and a shadow
 * offset carried through the matrix and rounded to whole pixels. Shadow, glow and bevel blur float
 * alpha planes with horizontal-then-vertical box passes and turn them into a premultiplied effect
 * layer. Combine then merges that layer with the original per the knockout and composite flags.
 * ReachOf lets callers leave room for the spread and offsets before ApplyFilter runs.
 */
#include "movie/render/Filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "movie/display/BitmapPixels.h"
#include "movie/render/Paint.h"

namespace quorvane::movie::render {

namespace {

// Caps that keep a filter's work bounded whatever the numbers and the scale.
constexpr int kMaxBlurRadius = 255;
// Quality is clamped to 0..3 passes; quality 0 makes blur, shadow and glow spread nothing.
constexpr int kMaxPasses = 3;
// Limits shadow offsets and displacement reach to 2048 device pixels either way.
constexpr double kMaxOffset = 2048;
constexpr int kMaxKernelSide = 15;

// One pass of a box blur along an axis: a box `width` device pixels wide centred
// on the pixel. Pixels wholly inside it weigh 1, the two it cuts through weigh
// the part inside; the sum is divided by the width.
struct Box {
  int radius = 0;      // pixels either side wholly inside
  double edge = 0;     // weight of the pixels just beyond them
  double width = 1;
  // Pixels touched on each side: radius 1 with a fractional edge reaches 2, radius 1 with no edge
  // reaches 1.
  int Reach() const { return radius + (edge > 0 ? 1 : 0); }
  bool Blurs() const { return Reach() > 0; }
};

struct Geometry {
  Box bx, by;
  int passes = 0;
  int dx = 0, dy = 0;  // shadow offset, device pixels
};

// The box of a blur amount (stage pixels) at a scale: the player's width is the
// amount less one pixel, times the scale, plus one pixel, so a blur of 1 does
// nothing at any scale, 2 weighs 1/4 1/2 1/4, 5 is five equal pixels.
Box BoxOf(double blur, double scale) {
  Box b;
  // Blur 2 at scale 1 gives width 2, half 0.5, radius 0 and edge 0.5, so the weights are 0.5, 1,
  // 0.5 over 2. Blur 5 at scale 2 gives width 9, radius 4 and no edge. Widths of 1 or less, or
  // non-finite ones, leave the empty box.
  double width = (blur - 1) * scale + 1;
  if (!std::isfinite(width) || width <= 1) return b;
  // Capped at 511 so the radius never exceeds kMaxBlurRadius.
  width = std::min(width, 2.0 * kMaxBlurRadius + 1);
  double half = (width - 1) / 2;
  b.radius = static_cast<int>(std::floor(half));
  b.edge = half - b.radius;
  // A negligible fraction is dropped so Reach does not grow by a pixel that would weigh almost
  // nothing.
  if (b.edge < 1e-6) b.edge = 0;
  b.width = width;
  return b;
}

Geometry GeometryOf(const swf::Filter& f, const cairo_matrix_t& m) {
  Geometry g;
  // Scale per axis is the length of each transformed unit vector, so rotation does not change the
  // blur width.
  double sx = std::hypot(m.xx, m.yx), sy = std::hypot(m.xy, m.yy);
  g.bx = BoxOf(f.blurX, sx);
  g.by = BoxOf(f.blurY, sy);
  g.passes = std::clamp(f.quality, 0, kMaxPasses);
  // Only these kinds get an offset; glows keep dx and dy at 0.
  if (f.kind == swf::FilterKind::DropShadow || f.kind == swf::FilterKind::Bevel ||
      f.kind == swf::FilterKind::GradientBevel) {
    double a = f.angle * std::numbers::pi / 180;
    double ox = std::cos(a) * f.distance, oy = std::sin(a) * f.distance;
    // Transforming a distance ignores translation. Angle 45 and distance 4 at scale 1 give (2.83,
    // 2.83), which rounds to (3, 3).
    cairo_matrix_transform_distance(&m, &ox, &oy);
    if (std::isfinite(ox) && std::isfinite(oy)) {
      g.dx = static_cast<int>(std::lround(std::clamp(ox, -kMaxOffset, kMaxOffset)));
      g.dy = static_cast<int>(std::lround(std::clamp(oy, -kMaxOffset, kMaxOffset)));
    }
  }
  return g;
}

uint32_t Pack(double a, double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  uint32_t A = c(a);
  // Colour channels are capped at alpha so the packed pixel stays valid premultiplied ARGB.
  uint32_t R = std::min(c(r), A), G = std::min(c(g), A), B = std::min(c(b), A);
  return (A << 24) | (R << 16) | (G << 8) | B;
}

// One box pass over n values `step` apart; outside is 0.
void BlurLine(float* v, int n, size_t step, const Box& box, std::vector<float>& line) {
  for (int i = 0; i < n; ++i) line[i] = v[i * step];
  auto at = [&](int i) { return i >= 0 && i < n ? double(line[i]) : 0.0; };
  int r = box.radius;
  double sum = 0;  // the pixels wholly inside the box
  // For i = 0 the box covers pixels 0..r, since pixels -r..-1 lie outside and count as 0.
  for (int i = 0; i <= std::min(r, n - 1); ++i) sum += line[i];
  double norm = 1 / box.width;
  for (int i = 0; i < n; ++i) {
    // Edge pixels are weighed from the current position before the sum slides.
    double edges = box.edge > 0 ? box.edge * (at(i - r - 1) + at(i + r + 1)) : 0;
    v[i * step] = static_cast<float>((sum + edges) * norm);
    // Slides the box one pixel: the pixel at i+r+1 enters and the one at i-r leaves.
    sum += at(i + r + 1) - at(i - r);
  }
}

// Box blur of a float plane, each pass horizontal then vertical.
void BlurPlane(std::vector<float>& p, int w, int h, const Box& bx, const Box& by, int passes) {
  // One scratch line sized to the longer side serves both axes. BlurLine copies each line out
  // first, so it reads unblurred values while writing results back.
  std::vector<float> line(std::max(w, h));
  for (int pass = 0; pass < passes; ++pass) {
    if (bx.Blurs())
      for (int y = 0; y < h; ++y) BlurLine(&p[size_t(y) * w], w, 1, bx, line);
    if (by.Blurs())
      for (int x = 0; x < w; ++x) BlurLine(&p[x], h, size_t(w), by, line);
  }
}

// Output (x, y) reads source (x-dx, y-dy), so the shape moves by +dx, +dy. Pixels shifted in from
// outside the block are 0.
std::vector<float> AlphaPlane(const uint32_t* px, int w, int h, int stride, int dx, int dy) {
  std::vector<float> a(size_t(w) * h, 0.0f);
  for (int y = 0; y < h; ++y) {
    int sy = y - dy;
    if (sy < 0 || sy >= h) continue;
    for (int x = 0; x < w; ++x) {
      int sx = x - dx;
      if (sx >= 0 && sx < w) a[size_t(y) * w + x] = (px[size_t(sy) * stride + sx] >> 24) / 255.0f;
    }
  }
  return a;
}

// A 256-entry premultiplied colour table from gradient stops: a, r, g, b.
std::array<std::array<double, 4>, 256> GradientTable(const std::vector<swf::FilterStop>& stops) {
  std::vector<RampStop> ramp;
  ramp.reserve(stops.size());
  auto unit = [](uint32_t c, int shift) { return ((c >> shift) & 0xff) / 255.0; };
  for (const auto& s : stops) ramp.push_back({s.ratio, {unit(s.rgb, 16), unit(s.rgb, 8), unit(s.rgb, 0), s.alpha}});
  auto colours = GradientRamp(ramp, false);
  std::array<std::array<double, 4>, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const RampColour& c = colours[i];
    // Table entries are stored premultiplied, so they can be used as effect pixels directly.
    t[i] = {c.a, c.r * c.a, c.g * c.a, c.b * c.a};
  }
  return t;
}

// Puts an effect layer (premultiplied, 0..1 per channel) together with the object.
// inside: the effect lies within the object (inner); onTop: drawn over it.
void Combine(uint32_t* px, int w, int h, int stride, const std::vector<std::array<float, 4>>& fx,
             const swf::Filter& f, bool inside, bool onTop) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t& p = px[size_t(y) * stride + x];
      const auto& e = fx[size_t(y) * w + x];
      double sa = (p >> 24) / 255.0, sr = ((p >> 16) & 0xff) / 255.0, sg = ((p >> 8) & 0xff) / 255.0,
             sb = (p & 0xff) / 255.0;
      double a, r, g, b;
      if (f.knockout) {
        // Only the effect, and outside effects only where the object is not.
        double k = inside || onTop ? 1 : 1 - sa;
        a = e[0] * k, r = e[1] * k, g = e[2] * k, b = e[3] * k;
      } else if (!f.compositeSource) {
        a = e[0], r = e[1], g = e[2], b = e[3];
      } else if (inside || onTop) {
        // Effect drawn over the object with source-over.
        double k = 1 - e[0];
        a = e[0] + sa * k, r = e[1] + sr * k, g = e[2] + sg * k, b = e[3] + sb * k;
      } else {
        // Object drawn over the effect, so an outer shadow or glow shows only around it.
        double k = 1 - sa;
        a = sa + e[0] * k, r = sr + e[1] * k, g = sg + e[2] * k, b = sb + e[3] * k;
      }
      p = Pack(a * 255, r * 255, g * 255, b * 255);
    }
  }
}

void ShadowOrGlow(uint32_t* px, int w, int h, int stride, const swf::Filter& f, const Geometry& g) {
  std::vector<float> source = AlphaPlane(px, w, h, stride, 0, 0);
  // With no offset the blurred plane starts as a copy of the unshifted alpha.
  std::vector<float> s = (g.dx || g.dy) ? AlphaPlane(px, w, h, stride, g.dx, g.dy) : source;
  BlurPlane(s, w, h, g.bx, g.by, g.passes);
  bool gradient = f.kind == swf::FilterKind::GradientGlow;
  auto table = gradient ? GradientTable(f.stops) : std::array<std::array<double, 4>, 256>{};
  double cr = ((f.color >> 16) & 0xff) / 255.0, cg = ((f.color >> 8) & 0xff) / 255.0, cb = (f.color & 0xff) / 255.0;
  double strength = std::max(0.0, f.strength);
  std::vector<std::array<float, 4>> fx(size_t(w) * h);
  for (size_t i = 0; i < fx.size(); ++i) {
    // Inner effects grow where the blurred shape has faded: a pixel at the edge with blurred alpha
    // 0.6 gets 0.4 before strength. Multiplying by the source alpha then keeps it inside the
    // object.
    double v = f.inner ? 1 - s[i] : s[i];
    v = std::clamp(v * strength, 0.0, 1.0);
    if (f.inner) v *= source[i];
    if (gradient) {
      // The strength-scaled amount 0..1 picks one of the 256 gradient entries.
      const auto& c = table[static_cast<int>(std::lround(v * 255))];
      double k = f.inner ? source[i] : 1;
      fx[i] = {float(c[0] * k), float(c[1] * k), float(c[2] * k), float(c[3] * k)};
    } else {
      // Solid colour: the amount times the filter's alpha, with the colour premultiplied by that
      // alpha.
      double a = v * f.alpha;
      fx[i] = {float(a), float(cr * a), float(cg * a), float(cb * a)};
    }
  }
  Combine(px, w, h, stride, fx, f, f.inner, false);
}

void Bevel(uint32_t* px, int w, int h, int stride, const swf::Filter& f, const Geometry& g) {
  std::vector<float> source = AlphaPlane(px, w, h, stride, 0, 0);
  // The lit plane is the shape moved against the offset and the dark plane moved along it. Their
  // difference is positive on the lit side and negative on the shaded side.
  std::vector<float> lit = AlphaPlane(px, w, h, stride, -g.dx, -g.dy);
  std::vector<float> dark = AlphaPlane(px, w, h, stride, g.dx, g.dy);
  BlurPlane(lit, w, h, g.bx, g.by, g.passes);
  BlurPlane(dark, w, h, g.bx, g.by, g.passes);
  bool gradient = f.kind == swf::FilterKind::GradientBevel;
  auto table = gradient ? GradientTable(f.stops) : std::array<std::array<double, 4>, 256>{};
  auto unit = [](uint32_t c, int shift) { return ((c >> shift) & 0xff) / 255.0; };
  double strength = std::max(0.0, f.strength);
  std::vector<std::array<float, 4>> fx(size_t(w) * h);
  for (size_t i = 0; i < fx.size(); ++i) {
    // Positive values take the highlight colour and negative values the shadow colour, each
    // weighted by its own alpha.
    double v = std::clamp((lit[i] - dark[i]) * strength, -1.0, 1.0);
    // An on-top bevel covers everything, an inner one only the object, and an outer one only
    // outside the object.
    double mask = f.onTop ? 1 : f.inner ? source[i] : 1 - source[i];
    std::array<double, 4> c;
    if (gradient) {
      // Maps -1..1 onto the table: v = 0 gives 127.5, which rounds to entry 128.
      c = table[static_cast<int>(std::lround(127.5 + v * 127.5))];
    } else if (v >= 0) {
      double a = v * f.highlightAlpha;
      c = {a, unit(f.highlightColor, 16) * a, unit(f.highlightColor, 8) * a, unit(f.highlightColor, 0) * a};
    } else {
      double a = -v * f.alpha;
      c = {a, unit(f.color, 16) * a, unit(f.color, 8) * a, unit(f.color, 0) * a};
    }
    fx[i] = {float(c[0] * mask), float(c[1] * mask), float(c[2] * mask), float(c[3] * mask)};
  }
  Combine(px, w, h, stride, fx, f, f.inner, f.onTop);
}

void BlurColour(uint32_t* px, int w, int h, int stride, const Geometry& g) {
  // Nothing to do with zero passes or a width of 1 or less on both axes.
  if (g.passes == 0 || (!g.bx.Blurs() && !g.by.Blurs())) return;
  std::array<std::vector<float>, 4> planes;
  for (int c = 0; c < 4; ++c) {
    planes[c].resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) planes[c][size_t(y) * w + x] = (px[size_t(y) * stride + x] >> (24 - 8 * c)) & 0xff;
    BlurPlane(planes[c], w, h, g.bx, g.by, g.passes);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = size_t(y) * w + x;
      // Blurring premultiplied channels together keeps colour within alpha, and Pack rounds and
      // clamps the results.
      px[size_t(y) * stride + x] = Pack(planes[0][i], planes[1][i], planes[2][i], planes[3][i]);
    }
}

// Straight (unpremultiplied) channels 0..255 of a pixel: r, g, b, a.
std::array<double, 4> Straight(uint32_t p) {
  double a = p >> 24;
  // A fully transparent pixel has no colour to recover, so every channel is 0.
  if (a == 0) return {0, 0, 0, 0};
  double k = 255.0 / a;
  return {((p >> 16) & 0xff) * k, ((p >> 8) & 0xff) * k, (p & 0xff) * k, a};
}

// Channels out of range are clamped; NaN (a matrix entry a script left empty) is 0.
double Channel(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 255.0); }

uint32_t FromStraight(double r, double g, double b, double a) {
  a = Channel(a);
  double k = a / 255.0;
  return Pack(a, Channel(r) * k, Channel(g) * k, Channel(b) * k);
}

void ColourMatrix(uint32_t* px, int w, int h, int stride, const std::array<double, 20>& m) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = px[size_t(y) * stride + x];
      auto c = Straight(p);
      double out[4];
      for (int row = 0; row < 4; ++row) {
        const double* k = &m[row * 5];
        // Row-major 4x5 matrix: each output row weighs straight r, g, b and a, then adds the fifth
        // entry as an offset in 0..255 units.
        out[row] = k[0] * c[0] + k[1] * c[1] + k[2] * c[2] + k[3] * c[3] + k[4];
      }
      p = FromStraight(out[0], out[1], out[2], out[3]);
    }
}

void Convolve(uint32_t* px, int w, int h, int stride, const swf::Filter& f) {
  int mx = f.matrixX, my = f.matrixY;
  // Kernels larger than 15 on a side, or whose size does not match the declared dimensions, leave
  // the pixels unchanged.
  if (mx <= 0 || my <= 0 || mx > kMaxKernelSide || my > kMaxKernelSide || f.kernel.size() != size_t(mx) * my) return;
  // A zero divisor is treated as 1 to avoid dividing by zero.
  double divisor = f.divisor == 0 ? 1 : f.divisor;
  std::vector<std::array<double, 4>> in(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) in[size_t(y) * w + x] = Straight(px[size_t(y) * stride + x]);
  std::array<double, 4> outside = {double((f.defaultColor >> 16) & 0xff), double((f.defaultColor >> 8) & 0xff),
                                   double(f.defaultColor & 0xff), f.defaultAlpha * 255};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < my; ++j)
        for (int i = 0; i < mx; ++i) {
          // The kernel is centred at mx/2: a width of 3 covers offsets -1..1, and a width of 4
          // covers -2..1.
          int sx = x + i - mx / 2, sy = y + j - my / 2;
          const std::array<double, 4>* c;
          if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
            c = &in[size_t(sy) * w + sx];
          } else if (f.clamp) {
            c = &in[size_t(std::clamp(sy, 0, h - 1)) * w + std::clamp(sx, 0, w - 1)];
          } else {
            c = &outside;
          }
          double k = f.kernel[size_t(j) * mx + i];
          for (int ch = 0; ch < 4; ++ch) sum[ch] += k * (*c)[ch];
        }
      const auto& self = in[size_t(y) * w + x];
      // With preserveAlpha the pixel keeps its own straight alpha, and only colour is convolved.
      double a = f.preserveAlpha ? self[3] : sum[3] / divisor + f.bias;
      px[size_t(y) * stride + x] = FromStraight(sum[0] / divisor + f.bias, sum[1] / divisor + f.bias,
                                                sum[2] / divisor + f.bias, a);
    }
}

}  // namespace

namespace {

// Each pixel takes the colour of the pixel the map points it to: the map's
// channel (componentX/Y: 1 red, 2 green, 4 blue, 8 alpha) at the pixel, less
// 128, times the scale over 256. The map's corner sits at (mapX, mapY); where
// it has no pixel nothing moves. Off the image the mode decides: wrap around,
// clamp to the edge, keep the pixel (ignore) or use the filter's colour.
void Displace(uint32_t* pixels, int w, int h, int stride, const swf::Filter& f) {
  auto map = std::static_pointer_cast<const display::BitmapPixels>(f.map);
  if (!map || !map->Valid()) return;
  // Reads come from this copy, so pixels already displaced are never read again.
  std::vector<uint32_t> src(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) std::copy(pixels + size_t(y) * stride, pixels + size_t(y) * stride + w, &src[size_t(y) * w]);
  auto channel = [](uint32_t argb, int bit) -> int {
    switch (bit) {
      case 1: return (argb >> 16) & 0xff;
      case 2: return (argb >> 8) & 0xff;
      case 4: return argb & 0xff;
      case 8: return argb >> 24;
      // Any other component selects 128, which means no shift on that axis.
      default: return 128;
    }
  };
  // The filter colour at its own alpha, premultiplied like the pixels it replaces.
  uint32_t fill = display::Premultiply((static_cast<uint32_t>(std::lround(f.alpha * 255)) << 24) | f.color);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int mx = x - f.mapX, my = y - f.mapY;
      if (!map->Inside(mx, my)) continue;
      uint32_t m = display::Unpremultiply(map->At(mx, my));
      // A channel of 255 with scaleX 20 gives floor(127 * 20 / 256) = 9, and a channel of 0 gives
      // -10.
      int sx = x + static_cast<int>(std::floor((channel(m, f.componentX) - 128) * f.scaleX / 256));
      int sy = y + static_cast<int>(std::floor((channel(m, f.componentY) - 128) * f.scaleY / 256));
      uint32_t out;
      if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
        out = src[size_t(sy) * w + sx];
      } else if (f.mode == 0) {
        // Mode 0 wraps with a non-negative modulo: sx = -1 with w = 10 reads column 9.
        out = src[size_t(((sy % h) + h) % h) * w + ((sx % w) + w) % w];
      } else if (f.mode == 1) {
        out = src[size_t(std::clamp(sy, 0, h - 1)) * w + std::clamp(sx, 0, w - 1)];
      } else if (f.mode == 2) {
        // Mode 2 leaves the pixel as it was.
        out = src[size_t(y) * w + x];
      } else {
        out = fill;
      }
      pixels[size_t(y) * stride + x] = out;
    }
}

}  // namespace

FilterReach ReachOf(const swf::Filter& f, const cairo_matrix_t& m) {
  Geometry g = GeometryOf(f, m);
  FilterReach r;
  switch (f.kind) {
    case swf::FilterKind::ColorMatrix: return r;
    case swf::FilterKind::DisplacementMap: {
      // The largest map shift is about half the scale, rounded up here: scaleX 20 reaches 10
      // pixels each side.
      int x = static_cast<int>(std::ceil(std::min(std::fabs(f.scaleX), 65535.0) / 2));
      int y = static_cast<int>(std::ceil(std::min(std::fabs(f.scaleY), 65535.0) / 2));
      x = std::min(x, static_cast<int>(kMaxOffset));
      y = std::min(y, static_cast<int>(kMaxOffset));
      return {x, y, x, y};
    }
    case swf::FilterKind::Convolution: {
      int x = std::clamp(f.matrixX, 0, kMaxKernelSide), y = std::clamp(f.matrixY, 0, kMaxKernelSide);
      // A convolution reaches half its kernel on each side, using the same 15-pixel cap as
      // Convolve.
      return {x / 2, y / 2, x / 2, y / 2};
    }
    default: break;
  }
  // Each pass spreads by one box reach: radius 2 with an edge over 3 passes reaches 9 pixels.
  int bx = g.bx.Reach() * g.passes, by = g.by.Reach() * g.passes;
  r = {bx, by, bx, by};
  // Bevels use planes moved both ways, so the offset widens both sides; a drop shadow reaches only
  // toward its offset.
  bool both = f.kind == swf::FilterKind::Bevel || f.kind == swf::FilterKind::GradientBevel;
  if (g.dx > 0 || both) r.right += std::abs(g.dx);
  if (g.dx < 0 || both) r.left += std::abs(g.dx);
  if (g.dy > 0 || both) r.bottom += std::abs(g.dy);
  if (g.dy < 0 || both) r.top += std::abs(g.dy);
  return r;
}

void ApplyFilter(uint32_t* pixels, int w, int h, int stride, const swf::Filter& f, const cairo_matrix_t& m) {
  // A null or empty block is left alone.
  if (!pixels || w <= 0 || h <= 0) return;
  Geometry g = GeometryOf(f, m);
  switch (f.kind) {
    case swf::FilterKind::Blur: BlurColour(pixels, w, h, stride, g); break;
    case swf::FilterKind::DropShadow:
    case swf::FilterKind::Glow:
    case swf::FilterKind::GradientGlow: ShadowOrGlow(pixels, w, h, stride, f, g); break;
    case swf::FilterKind::Bevel:
    case swf::FilterKind::GradientBevel: Bevel(pixels, w, h, stride, f, g); break;
    case swf::FilterKind::ColorMatrix: ColourMatrix(pixels, w, h, stride, f.matrix); break;
    case swf::FilterKind::Convolution: Convolve(pixels, w, h, stride, f); break;
    case swf::FilterKind::DisplacementMap: Displace(pixels, w, h, stride, f); break;
  }
}

}  // namespace quorvane::movie::render
