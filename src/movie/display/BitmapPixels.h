#pragma once
// The pixels of a BitmapData: width x height premultiplied ARGB words, row by
// row (the layout cairo's ARGB32 image surfaces use, so the renderer draws
// them in place). Shared by the script object, the clips that show it
// (attachBitmap) and the fills that paint with it (beginBitmapFill); a disposed
// bitmap keeps no pixels and draws nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane::movie::display {

struct BitmapPixels {
  int width = 0, height = 0;
  bool transparent = true;
  std::vector<uint32_t> data;  // premultiplied 0xAARRGGBB
  uint64_t generation = 0;     // bumped by every change, so caches know when to redraw

  bool Valid() const { return width > 0 && height > 0 && data.size() == static_cast<size_t>(width) * height; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint32_t& At(int x, int y) { return data[static_cast<size_t>(y) * width + x]; }
  uint32_t At(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
  void Changed() { ++generation; }
};

// Straight ARGB to premultiplied (rounded) and back (through the player's
// fixed-point reciprocal), as the player stores and reads pixels.
uint32_t Premultiply(uint32_t argb);
uint32_t Unpremultiply(uint32_t premultiplied);

}  // namespace quorvane::movie::display
