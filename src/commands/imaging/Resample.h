#pragma once
// Stretching a 32-bit picture into another size.

#include <cstdint>

#include "commands/imaging/Bitmap.h"

namespace quorvane::commands::imaging {

enum class ResampleFilter {
  Nearest = 1,  // nearest neighbour
  Linear = 2,   // bilinear (a triangle filter widened when shrinking)
  Spline = 3,   // cubic B-spline, radius 2 (widened when shrinking)
};

// Stretches the whole of source into the whole of target (both 32-bit, target
// already sized), each of the four bytes of a pixel on its own.
void Stretch(const Bitmap& source, Bitmap& target, ResampleFilter filter);

}  // namespace quorvane::commands::imaging
