/*
 * Builds the window mask picture and turns pictures into window regions. Stamp copies a clipped
 * piece onto the mask, first creating a white canvas of the window's size when the mask is empty.
 * KeyRegion scans each row for runs of pixels that differ from a key colour. It grows rectangles
 * downward while consecutive rows have identical runs, starting new ones when they differ.
 * MaskRegion uses the mask's top-left pixel as that key.
 */
#include "commands/window/WindowMask.h"

#include <algorithm>

namespace quorvane::commands {

void WindowMask::Stamp(int x, int y, const MaskPicture& piece, platform::WindowSize emptySize) {
  if (picture_.empty()) {
    // Negative sizes are clamped to 0; each new pixel is white (0xffffff).
    picture_.width = std::max(emptySize.width, 0);
    picture_.height = std::max(emptySize.height, 0);
    picture_.pixels.assign(static_cast<size_t>(picture_.width) * static_cast<size_t>(picture_.height),
                           0xffffff);
  }
  // Pieces are cut to at most kMaskPieceSize on each side.
  const int w = std::min(kMaskPieceSize, piece.width);
  const int h = std::min(kMaskPieceSize, piece.height);
  for (int py = 0; py < h; ++py) {
    const long long ty = static_cast<long long>(y) + py;
    // Rows and columns that fall outside the mask are skipped one by one, so a piece partly off
    // the edge is clipped; 64-bit sums keep large offsets from overflowing.
    if (ty < 0 || ty >= picture_.height) continue;
    for (int px = 0; px < w; ++px) {
      const long long tx = static_cast<long long>(x) + px;
      if (tx < 0 || tx >= picture_.width) continue;
      picture_.pixels[static_cast<size_t>(ty) * static_cast<size_t>(picture_.width) + static_cast<size_t>(tx)] =
          piece.at(px, py);
    }
  }
}

std::vector<platform::WindowRect> KeyRegion(const MaskPicture& p, uint32_t key) {
  std::vector<platform::WindowRect> rects;
  if (p.empty()) return rects;
  key &= 0xffffff;
  std::vector<platform::WindowRect> previous;  // runs of the row above, still growing
  for (int y = 0; y < p.height; ++y) {
    std::vector<platform::WindowRect> runs;
    for (int x = 0; x < p.width;) {
      // Key-coloured pixels are the holes; only the runs between them become rectangles.
      if (p.at(x, y) == key) {
        ++x;
        continue;
      }
      int start = x;
      while (x < p.width && p.at(x, y) != key) ++x;
      runs.push_back({start, y, x - start, 1});
    }
    // Rows merge only when they have the same number of runs with equal lefts and widths: rows
    // 0–2, each with one run from x 2 to 5, make a single rectangle of height 3.
    bool same = runs.size() == previous.size();
    for (size_t i = 0; same && i < runs.size(); ++i) {
      same = runs[i].left == previous[i].left && runs[i].width == previous[i].width;
    }
    if (same) {
      for (auto& r : previous) ++r.height;
    } else {
      rects.insert(rects.end(), previous.begin(), previous.end());
      previous = std::move(runs);
    }
  }
  rects.insert(rects.end(), previous.begin(), previous.end());
  return rects;
}

std::vector<platform::WindowRect> MaskRegion(const MaskPicture& mask) {
  if (mask.empty()) return {};
  // The top-left pixel's colour is taken as the transparent key.
  return KeyRegion(mask, mask.at(0, 0));
}

}  // namespace quorvane::commands
