#include "movie/render/PerlinNoise.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane::movie::render {

namespace {

constexpr int kCells = 256;
constexpr int kMaxOctaves = 32;  // finer octaves than this add nothing a byte can show

// One channel's lattice: a shuffled order of the cells and a unit gradient per cell.
struct Lattice {
  std::array<int, kCells> order{};
  std::array<std::array<double, 2>, kCells> gradient{};

  explicit Lattice(const std::function<int32_t()>& random) {
    for (int i = 0; i < kCells; ++i) {
      order[i] = i;
      double gx = 0, gy = 0, length = 0;
      // Components in -1..1; a zero-length draw is drawn again (twice at most in practice).
      for (int tries = 0; tries < 8 && length == 0; ++tries) {
        gx = static_cast<double>(Mod(random(), 2 * kCells) - kCells) / kCells;
        gy = static_cast<double>(Mod(random(), 2 * kCells) - kCells) / kCells;
        length = std::hypot(gx, gy);
      }
      gradient[i] = length == 0 ? std::array<double, 2>{1, 0} : std::array<double, 2>{gx / length, gy / length};
    }
    for (int i = kCells - 1; i > 0; --i) std::swap(order[i], order[Mod(random(), i + 1)]);
  }

  static int Mod(int64_t a, int64_t n) { return static_cast<int>(((a % n) + n) % n); }

  // Signed noise at (x, y); a period above 0 wraps the lattice after that many cells.
  double At(double x, double y, int periodX, int periodY) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    double fx = std::floor(x), fy = std::floor(y);
    double tx = x - fx, ty = y - fy;
    // Cells wrap in doubles first, so far-off coordinates stay in range.
    auto cell = [](double c, int period) {
      double n = period > 0 ? period : kCells;
      double m = std::fmod(c, n);
      return static_cast<int>(m < 0 ? m + n : m) % static_cast<int>(n);
    };
    int x0 = cell(fx, periodX), x1 = cell(fx + 1, periodX);
    int y0 = cell(fy, periodY), y1 = cell(fy + 1, periodY);
    auto corner = [&](int cx, int cy, double dx, double dy) {
      const auto& g = gradient[order[(order[cx % kCells] + cy) % kCells]];
      return g[0] * dx + g[1] * dy;
    };
    auto ease = [](double t) { return t * t * (3 - 2 * t); };
    double sx = ease(tx), sy = ease(ty);
    double top = corner(x0, y0, tx, ty) + sx * (corner(x1, y0, tx - 1, ty) - corner(x0, y0, tx, ty));
    double bottom = corner(x0, y1, tx, ty - 1) + sx * (corner(x1, y1, tx - 1, ty - 1) - corner(x0, y1, tx, ty - 1));
    return top + sy * (bottom - top);
  }
};

// The frequency of an axis (cells per pixel) and, when stitching, the whole
// number of cells the bitmap spans at it.
struct Axis {
  double frequency = 0;
  int period = 0;
};

Axis FirstOctave(double base, int size, bool stitch) {
  Axis a;
  if (!(base > 0) || !std::isfinite(base)) return a;
  a.frequency = 1 / base;
  if (stitch && size > 0) {
    double cells = std::max(1.0, std::round(size * a.frequency));
    a.frequency = cells / size;
    a.period = static_cast<int>(std::min(cells, static_cast<double>(kCells)));
  }
  return a;
}

}  // namespace

std::vector<uint32_t> PerlinNoise(int width, int height, const PerlinOptions& o,
                                  const std::function<int32_t()>& random) {
  std::vector<uint32_t> out(static_cast<size_t>(std::max(0, width)) * std::max(0, height), 0);
  if (out.empty()) return out;
  // Fields in channel order red, green, blue, alpha; gray uses the first for all three colours.
  std::vector<Lattice> fields;
  for (int i = 0; i < 4; ++i) fields.emplace_back(random);
  int octaves = std::clamp(o.octaves, 0, kMaxOctaves);
  Axis ax = FirstOctave(o.baseX, width, o.stitch), ay = FirstOctave(o.baseY, height, o.stitch);
  bool alpha = o.alpha && (o.channels & 8);
  auto value = [&](const Lattice& field, int x, int y) {
    double sum = 0, amplitude = 1, fx = ax.frequency, fy = ay.frequency;
    int px = ax.period, py = ay.period;
    for (int k = 0; k < octaves; ++k) {
      double ox = k < static_cast<int>(o.offsets.size()) ? o.offsets[k].first : 0;
      double oy = k < static_cast<int>(o.offsets.size()) ? o.offsets[k].second : 0;
      double n = field.At((x + ox) * fx, (y + oy) * fy, px, py);
      sum += (o.fractal ? n : std::fabs(n)) * amplitude;
      amplitude /= 2, fx *= 2, fy *= 2;
      if (px > 0) px = std::min(px * 2, kCells);
      if (py > 0) py = std::min(py * 2, kCells);
    }
    double v = o.fractal ? (sum + 1) / 2 : sum;
    if (!std::isfinite(v)) v = 0;
    return static_cast<uint32_t>(std::clamp(std::lround(v * 255), 0L, 255L));
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t argb = alpha ? value(fields[3], x, y) << 24 : 0xff000000u;
      if (o.gray) {
        uint32_t g = value(fields[0], x, y);
        argb |= (g << 16) | (g << 8) | g;
      } else {
        for (int c = 0; c < 3; ++c)
          if (o.channels & (1 << c)) argb |= value(fields[c], x, y) << (16 - 8 * c);
      }
      out[static_cast<size_t>(y) * width + x] = argb;
    }
  return out;
}

}  // namespace quorvane::movie::render
