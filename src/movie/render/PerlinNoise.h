#pragma once
// Perlin noise for BitmapData.perlinNoise: gradient noise on a lattice summed
// over octaves, one independent field per colour channel, as straight ARGB
// words. Fractal noise maps the signed sum to 0..255 around the middle grey;
// turbulence sums the absolute values from 0 up. Stitching bends each
// octave's frequency so a whole number of lattice cells spans the bitmap and
// wraps the lattice there, so the picture tiles seamlessly.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quorvane::movie::render {

struct PerlinOptions {
  double baseX = 0, baseY = 0;  // pixels per lattice cell of the first octave; 0 holds that axis still
  int octaves = 0;
  bool stitch = false;
  bool fractal = false;
  int channels = 7;  // 1 red, 2 green, 4 blue, 8 alpha
  bool gray = false;  // one field for red, green and blue
  bool alpha = true;  // false for opaque bitmaps: alpha stays 255
  std::vector<std::pair<double, double>> offsets;  // per octave, in pixels
};

// width x height straight ARGB words, row by row. random gives the numbers
// the lattice gradients and their order are drawn from.
std::vector<uint32_t> PerlinNoise(int width, int height, const PerlinOptions& options,
                                  const std::function<int32_t()>& random);

}  // namespace quorvane::movie::render
