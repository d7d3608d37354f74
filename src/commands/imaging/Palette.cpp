/*
 * Turns a true-colour bitmap into 8-bit indices plus a palette in one of two ways. ExactPalette
 * collects the distinct colours with ColourSet and gives up at the 257th. Otherwise
 * QuantisedPalette buckets the pixels into 32 × 32 × 32 cells, has MedianCut split the occupied
 * cells into boxes and average each box into an entry, and maps each cell to its nearest entry.
 * Both ways reserve entry 0 for the exact colour when it is given and present. ReduceToPalette
 * then rewrites the pixels to their palette colours.
 */
#include "commands/imaging/Palette.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quorvane::commands::imaging {
namespace {

constexpr size_t kMaxColours = 256;

// Exact colours of a picture while there are at most 256 of them.
class ColourSet {
 public:
  // The colour's entry, added when new; -1 once a 257th colour turns up.
  int Find(uint32_t colour) {
    // The 32-bit product wraps and its top 10 bits pick the slot. With at most 256 of the 1024
    // slots in use, linear probing always reaches a free slot.
    size_t slot = (colour * 2654435761u) >> 22;  // 10 bits: 1024 slots
    while (used_[slot]) {
      if (keys_[slot] == colour) return values_[slot];
      slot = (slot + 1) & 1023;
    }
    // This is reached only for a colour not yet stored, so known colours are still found once the
    // set is full.
    if (colours.size() == kMaxColours) return -1;
    used_[slot] = true;
    keys_[slot] = colour;
    values_[slot] = static_cast<int>(colours.size());
    colours.push_back(colour);
    return values_[slot];
  }
  std::vector<uint32_t> colours;

 private:
  std::array<bool, 1024> used_{};
  std::array<uint32_t, 1024> keys_{};
  std::array<int, 1024> values_{};
};

// Exact palette when the picture has few enough colours; false otherwise.
bool ExactPalette(Bitmap& b, std::optional<uint32_t> exact) {
  ColourSet set;
  // The reserved colour counts toward the 256, so a picture with 256 other colours and no pixel of
  // this one goes on to quantising.
  if (exact) set.Find(*exact);  // entry 0, dropped again below when unused
  bool exactUsed = false;
  std::vector<uint8_t> indices(b.pixels.size());
  uint32_t last = 0;
  int lastIndex = -1;
  for (size_t i = 0; i < b.pixels.size(); ++i) {
    const uint32_t c = b.pixels[i] & 0xffffff;
    // Consecutive pixels of one colour reuse the previous entry without a lookup.
    if (lastIndex < 0 || c != last) {
      lastIndex = set.Find(c);
      if (lastIndex < 0) return false;
      last = c;
    }
    if (exact && lastIndex == 0) exactUsed = true;
    indices[i] = static_cast<uint8_t>(lastIndex);
  }
  if (exact && !exactUsed) {
    set.colours.erase(set.colours.begin());
    // No pixel used entry 0 in this case, so each index is at least 1 and decrementing cannot
    // wrap.
    for (uint8_t& index : indices) --index;
  }
  b.palette = std::move(set.colours);
  b.indices = std::move(indices);
  return true;
}

constexpr int kCellBits = 5;
constexpr int kCells = 1 << (3 * kCellBits);

int CellOf(uint32_t c) {
  // Takes the top five bits of each channel, with red highest. For example, 0xFF8040 gives 31 <<
  // 10 | 16 << 5 | 8 = 32264.
  return static_cast<int>((c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31));
}

struct Cell {
  uint64_t count = 0, r = 0, g = 0, b = 0;
};

struct Box {
  int lo[3], hi[3];  // inclusive cell coordinates: r, g, b
  uint64_t count = 0;
};

// Axis 0 reads the red bits at shift 10, axis 1 the green bits at 5 and axis 2 the blue bits at 0.
int Coordinate(int cell, int axis) { return (cell >> (10 - 5 * axis)) & 31; }
int CellAt(int r, int g, int b) { return r << 10 | g << 5 | b; }

template <typename F>
void ForEachCell(const Box& box, F f) {
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) f(CellAt(r, g, b));
}

// Shrinks a box to the cells in use and counts its pixels.
void Fit(Box& box, const std::vector<Cell>& cells) {
  // If the box holds no pixels, count stays 0 and the bounds are left as they were.
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  uint64_t count = 0;
  ForEachCell(box, [&](int cell) {
    if (!cells[cell].count) return;
    count += cells[cell].count;
    for (int axis = 0; axis < 3; ++axis) {
      lo[axis] = std::min(lo[axis], Coordinate(cell, axis));
      hi[axis] = std::max(hi[axis], Coordinate(cell, axis));
    }
  });
  box.count = count;
  if (count) std::copy(lo, lo + 3, box.lo), std::copy(hi, hi + 3, box.hi);
}

std::vector<uint32_t> MedianCut(const std::vector<Cell>& cells, size_t wanted) {
  std::vector<Box> boxes(1);
  boxes[0] = Box{{0, 0, 0}, {31, 31, 31}, 0};
  Fit(boxes[0], cells);
  while (boxes.size() < wanted) {
    // The box with the most pixels times its longest side is split next.
    int best = -1;
    uint64_t bestScore = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Box& box = boxes[i];
      const int side = std::max({box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]});
      const uint64_t score = box.count * static_cast<uint64_t>(side);
      // A box one cell wide on every axis has side 0 and is never split. When no box can be split,
      // the loop ends with fewer than `wanted` boxes.
      if (side > 0 && score > bestScore) best = static_cast<int>(i), bestScore = score;
    }
    if (best < 0) break;
    Box box = boxes[static_cast<size_t>(best)];
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
      if (box.hi[a] - box.lo[a] > box.hi[axis] - box.lo[axis]) axis = a;
    }
    // Pixels per plane along the axis, and the plane where half of them are passed.
    uint64_t planes[32] = {};
    ForEachCell(box, [&](int cell) { planes[Coordinate(cell, axis)] += cells[cell].count; });
    uint64_t seen = 0;
    int split = box.lo[axis];
    // Stopping before hi keeps plane hi in the upper box. For example, plane counts 5, 1, 4 with a
    // box count of 10 stop at the first plane (5 × 2 ≥ 10), so the halves are lo and lo+1..hi.
    for (int p = box.lo[axis]; p < box.hi[axis]; ++p) {
      seen += planes[p];
      split = p;
      if (seen * 2 >= box.count) break;
    }
    Box low = box, high = box;
    low.hi[axis] = split;
    high.lo[axis] = split + 1;
    Fit(low, cells);
    Fit(high, cells);
    boxes[static_cast<size_t>(best)] = low;
    if (high.count) boxes.push_back(high);
  }
  std::vector<uint32_t> palette;
  for (const Box& box : boxes) {
    Cell sum;
    ForEachCell(box, [&](int cell) {
      sum.count += cells[cell].count;
      sum.r += cells[cell].r, sum.g += cells[cell].g, sum.b += cells[cell].b;
    });
    if (!sum.count) continue;
    // Adding half the count rounds the mean to nearest: a red sum of 5 over 2 pixels gives (5 + 1)
    // / 2 = 3.
    const uint64_t half = sum.count / 2;
    palette.push_back(static_cast<uint32_t>((sum.r + half) / sum.count << 16 | (sum.g + half) / sum.count << 8 |
                                            (sum.b + half) / sum.count));
  }
  return palette;
}

void QuantisedPalette(Bitmap& b, std::optional<uint32_t> exact) {
  bool exactUsed = false;
  std::vector<Cell> cells(kCells);
  for (uint32_t pixel : b.pixels) {
    const uint32_t c = pixel & 0xffffff;
    // Pixels of the exact colour stay out of the cells, so no box averages them with other
    // colours.
    if (exact && c == *exact) {
      exactUsed = true;
      continue;
    }
    Cell& cell = cells[static_cast<size_t>(CellOf(c))];
    ++cell.count;
    cell.r += c >> 16 & 0xff, cell.g += c >> 8 & 0xff, cell.b += c & 0xff;
  }
  const size_t first = exactUsed ? 1 : 0;
  std::vector<uint32_t> palette;
  if (exactUsed) palette.push_back(*exact);
  for (uint32_t c : MedianCut(cells, kMaxColours - first)) palette.push_back(c);

  // Each cell in use maps to the entry nearest its mean colour.
  std::vector<uint8_t> map(kCells, 0);
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    if (!cell.count) continue;
    // The cell's mean, truncated to whole values, stands in for all of its pixels.
    const int64_t r = static_cast<int64_t>(cell.r / cell.count), g = static_cast<int64_t>(cell.g / cell.count),
                  bl = static_cast<int64_t>(cell.b / cell.count);
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    // Starting at `first` keeps entry 0 for exact-colour pixels only. The distance weights green
    // by 4, red by 3 and blue by 2.
    for (size_t e = first; e < palette.size(); ++e) {
      const int64_t dr = r - (palette[e] >> 16 & 0xff), dg = g - (palette[e] >> 8 & 0xff),
                    db = bl - (palette[e] & 0xff);
      const int64_t distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (distance < bestDistance) bestDistance = distance, map[i] = static_cast<uint8_t>(e);
    }
  }
  b.indices.resize(b.pixels.size());
  for (size_t i = 0; i < b.pixels.size(); ++i) {
    const uint32_t c = b.pixels[i] & 0xffffff;
    b.indices[i] = exactUsed && c == *exact ? 0 : map[static_cast<size_t>(CellOf(c))];
  }
  b.palette = std::move(palette);
}

}  // namespace

void ReduceToPalette(Bitmap& b, std::optional<uint32_t> exact) {
  // A paletted or empty picture keeps its indices and palette; only the bits per pixel change.
  if (b.paletted()) {
    b.bitsPerPixel = 8;
    return;
  }
  if (b.empty()) {
    b.bitsPerPixel = 8;
    return;
  }
  if (!ExactPalette(b, exact)) QuantisedPalette(b, exact);
  // The pixels now show the reduced colours.
  for (size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = b.palette[b.indices[i]];
  b.bitsPerPixel = 8;
}

}  // namespace quorvane::commands::imaging
