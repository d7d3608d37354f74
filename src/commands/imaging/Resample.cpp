#include "commands/imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane::commands::imaging {
namespace {

constexpr int kWeightBits = 14;
constexpr int32_t kOne = 1 << kWeightBits;

double Triangle(double x) {
  x = std::fabs(x);
  return x < 1 ? 1 - x : 0;
}

// The cubic B-spline: smooth, never negative.
double BSpline(double x) {
  x = std::fabs(x);
  if (x < 1) return 0.5 * x * x * x - x * x + 2.0 / 3.0;
  if (x < 2) {
    x = 2 - x;
    return x * x * x / 6.0;
  }
  return 0;
}

// For every target position along one axis: the first source position and the
// integer weights (summing to kOne) of the source positions from there on.
struct Taps {
  int size = 0;                // taps per target position
  std::vector<int> first;      // target -> first source position
  std::vector<int32_t> weight; // target * size + k
};

Taps MakeTaps(int source, int target, double (*kernel)(double), double radius) {
  const double scale = static_cast<double>(target) / source;
  const double widen = scale < 1 ? 1 / scale : 1;  // shrinking: every source pixel counts
  const double support = radius * widen;
  Taps taps;
  taps.size = std::min(source, static_cast<int>(std::ceil(support)) * 2 + 1);
  taps.first.resize(static_cast<size_t>(target));
  taps.weight.assign(static_cast<size_t>(target) * static_cast<size_t>(taps.size), 0);
  std::vector<double> w(static_cast<size_t>(taps.size));
  for (int i = 0; i < target; ++i) {
    const double centre = (i + 0.5) / scale - 0.5;
    int left = static_cast<int>(std::floor(centre - support)) + 1;
    left = std::clamp(left, 0, source - taps.size);
    double total = 0;
    for (int k = 0; k < taps.size; ++k) {
      w[static_cast<size_t>(k)] = kernel((left + k - centre) / widen);
      total += w[static_cast<size_t>(k)];
    }
    int32_t* out = taps.weight.data() + static_cast<size_t>(i) * static_cast<size_t>(taps.size);
    if (total <= 0) {
      // No source pixel in reach (cannot happen with these kernels): take the nearest.
      const int nearest = std::clamp(static_cast<int>(std::lround(centre)), left, left + taps.size - 1);
      out[nearest - left] = kOne;
    } else {
      int32_t sum = 0, biggest = 0;
      for (int k = 0; k < taps.size; ++k) {
        out[k] = static_cast<int32_t>(std::lround(w[static_cast<size_t>(k)] / total * kOne));
        sum += out[k];
        if (out[k] > out[biggest]) biggest = k;
      }
      out[biggest] += kOne - sum;  // rounding left-over
    }
    taps.first[static_cast<size_t>(i)] = left;
  }
  return taps;
}

inline uint32_t Pack(const int32_t* channel) {
  uint32_t v = 0;
  for (int c = 3; c >= 0; --c) {
    int32_t x = (channel[c] + (kOne >> 1)) >> kWeightBits;
    v = v << 8 | static_cast<uint32_t>(std::clamp(x, 0, 255));
  }
  return v;
}

// Source rows stretched to the target width, kept for the target rows that use them
// again. Only a few rows are kept (a ring of at most kBytes): the work space follows
// the target width and the filter's reach, never source height times target width.
class WideRows {
 public:
  WideRows(const Bitmap& source, const Taps& across, size_t width, size_t reach)
      : source_(source), across_(across), width_(width),
        slots_(std::clamp<size_t>(kBytes / (4 * width), 1, reach)),
        rows_(slots_ * width), held_(slots_, -1) {}

  // Source row y stretched to the target width.
  const uint32_t* Row(int y) {
    const size_t slot = static_cast<size_t>(y) % slots_;
    uint32_t* to = rows_.data() + slot * width_;
    if (held_[slot] != y) {
      Stretch(y, to);
      held_[slot] = y;
    }
    return to;
  }

 private:
  static constexpr size_t kBytes = size_t(16) << 20;

  void Stretch(int y, uint32_t* to) const {
    const uint8_t* row = reinterpret_cast<const uint8_t*>(source_.row(y));
    for (size_t x = 0; x < width_; ++x) {
      const int32_t* w = across_.weight.data() + x * static_cast<size_t>(across_.size);
      const uint8_t* from = row + 4 * static_cast<size_t>(across_.first[x]);
      int32_t sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < across_.size; ++k, from += 4) {
        sum[0] += w[k] * from[0];
        sum[1] += w[k] * from[1];
        sum[2] += w[k] * from[2];
        sum[3] += w[k] * from[3];
      }
      to[x] = Pack(sum);
    }
  }

  const Bitmap& source_;
  const Taps& across_;
  size_t width_;
  size_t slots_;
  std::vector<uint32_t> rows_;
  std::vector<int> held_;  // slot -> source row held, -1 for none
};

void StretchWithKernel(const Bitmap& s, Bitmap& t, double (*kernel)(double), double radius) {
  const size_t tw = static_cast<size_t>(t.width), th = static_cast<size_t>(t.height);
  const Taps across = MakeTaps(s.width, t.width, kernel, radius);
  const Taps down = MakeTaps(s.height, t.height, kernel, radius);

  // Rows first: each source row stretched to the target width when a target row
  // needs it; then columns, a whole target row at a time.
  WideRows wide(s, across, tw, static_cast<size_t>(down.size));
  std::vector<int32_t> sums(tw * 4);
  for (size_t y = 0; y < th; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const int32_t* w = down.weight.data() + y * static_cast<size_t>(down.size);
    for (int k = 0; k < down.size; ++k) {
      if (!w[k]) continue;
      const uint8_t* from = reinterpret_cast<const uint8_t*>(wide.Row(down.first[y] + k));
      const int32_t weight = w[k];
      for (size_t i = 0; i < tw * 4; ++i) sums[i] += weight * from[i];
    }
    uint32_t* to = t.row(static_cast<int>(y));
    for (size_t x = 0; x < tw; ++x) to[x] = Pack(sums.data() + 4 * x);
  }
}

void StretchNearest(const Bitmap& s, Bitmap& t) {
  std::vector<size_t> columns(static_cast<size_t>(t.width));
  for (int x = 0; x < t.width; ++x) {
    columns[static_cast<size_t>(x)] = static_cast<size_t>(
        std::min<int64_t>(s.width - 1, (int64_t{2} * x + 1) * s.width / (int64_t{2} * t.width)));
  }
  for (int y = 0; y < t.height; ++y) {
    const int sy = static_cast<int>(std::min<int64_t>(s.height - 1, (int64_t{2} * y + 1) * s.height / (int64_t{2} * t.height)));
    const uint32_t* from = s.row(sy);
    uint32_t* to = t.row(y);
    for (int x = 0; x < t.width; ++x) to[x] = from[columns[static_cast<size_t>(x)]];
  }
}

}  // namespace

void Stretch(const Bitmap& source, Bitmap& target, ResampleFilter filter) {
  if (source.empty() || target.empty()) return;
  switch (filter) {
    case ResampleFilter::Nearest:
      StretchNearest(source, target);
      break;
    case ResampleFilter::Linear:
      StretchWithKernel(source, target, Triangle, 1.0);
      break;
    case ResampleFilter::Spline:
      StretchWithKernel(source, target, BSpline, 2.0);
      break;
  }
}

}  // namespace quorvane::commands::imaging
