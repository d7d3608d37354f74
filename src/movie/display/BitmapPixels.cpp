/*
 * Converts one 0xAARRGGBB word between straight and premultiplied alpha, each colour byte on its
 * own; alpha 255 passes unchanged and alpha 0 becomes 0.
 */
#include "movie/display/BitmapPixels.h"

#include <algorithm>
#include <cmath>

namespace quorvane::movie::display {

uint32_t Premultiply(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  uint32_t out = a << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    double c = static_cast<double>((argb >> shift) & 0xff) * a / 255.0;
    out |= static_cast<uint32_t>(std::lround(c)) << shift;
  }
  return out;
}

uint32_t Unpremultiply(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 255 || a == 0) return a == 0 ? 0 : p;
  uint32_t out = a << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    // Through a reciprocal of 8 fractional bits, rounded, as the player reads pixels back.
    uint32_t c = (((p >> shift) & 0xff) * (65280 / a) + 127) >> 8;
    // For a = 128 the reciprocal is 510: c = 128 gives (65280 + 127) >> 8 = 255; min caps colours
    // above their alpha.
    out |= std::min(255u, c) << shift;
  }
  return out;
}

}  // namespace quorvane::movie::display
