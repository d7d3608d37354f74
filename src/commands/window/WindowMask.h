#pragma once
#include <cstdint>
#include <vector>

#include "platform/MainWindow.h"

namespace quorvane::commands {

// A picture for the window shape: width x height pixels, top row first, 0xRRGGBB.
struct MaskPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool empty() const { return width <= 0 || height <= 0; }
  uint32_t at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xffffff;
  }
};

// The shaped window's mask picture (the hidden image the mask commands draw on)
// and whether the shape is on.
class WindowMask {
 public:
  // maskon: the picture becomes the mask.
  void Load(MaskPicture picture) { picture_ = std::move(picture); }
  // maskadd: the piece's pixels from (0,0) to (40,40) are copied onto the mask at
  // (x, y), clipped to both pictures. Without a mask yet the mask starts as a white
  // picture of emptySize.
  void Stamp(int x, int y, const MaskPicture& piece, platform::WindowSize emptySize);
  const MaskPicture& picture() const { return picture_; }

  bool enabled = false;

 private:
  MaskPicture picture_;
};

inline constexpr int kMaskPieceSize = 40;

// The window region of a mask: the colour of its top-left pixel is outside, every
// other pixel inside; rows of runs, with equal neighbouring rows merged.
std::vector<platform::WindowRect> MaskRegion(const MaskPicture& mask);

// The same rule for a colour key: every pixel but those of the key colour.
std::vector<platform::WindowRect> KeyRegion(const MaskPicture& picture, uint32_t key);

}  // namespace quorvane::commands
