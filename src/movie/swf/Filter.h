#pragma once
// Bitmap filters of SWF 8 movies, as plain values: the records of a
// PlaceObject3 filter list and the filter objects scripts assign to a clip's
// filters both become these before the renderer draws them.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "movie/swf/ByteReader.h"

namespace quorvane::movie::swf {

enum class FilterKind : uint8_t {
  DropShadow = 0,
  Blur = 1,
  Glow = 2,
  Bevel = 3,
  GradientGlow = 4,
  Convolution = 5,
  ColorMatrix = 6,
  GradientBevel = 7,
  DisplacementMap = 8,  // made by scripts only: no filter record has this id
};

struct FilterStop {
  uint32_t rgb = 0;  // 0xRRGGBB
  double alpha = 1;  // 0..1
  uint8_t ratio = 0;
};

struct Filter {
  FilterKind kind = FilterKind::Blur;
  // Drop shadow and glow colour; the bevel's shadow colour.
  uint32_t color = 0;
  double alpha = 1;
  // The bevel's highlight.
  uint32_t highlightColor = 0xffffff;
  double highlightAlpha = 1;
  double blurX = 4, blurY = 4;  // pixels
  double angle = 0;             // degrees (the file holds radians)
  double distance = 0;          // pixels
  double strength = 1;
  int quality = 1;              // blur passes
  bool inner = false, knockout = false;
  bool compositeSource = true;  // false: the object itself is hidden (hideObject)
  bool onTop = false;           // bevels: drawn over the object ("full")
  std::vector<FilterStop> stops;  // gradient glow and bevel
  std::vector<FilterStop> spareStops;  // stops past the end a script cut off, kept in case it grows again
  // Convolution: matrixX columns by matrixY rows.
  int matrixX = 0, matrixY = 0;
  double divisor = 1, bias = 0;
  std::vector<double> kernel;
  uint32_t defaultColor = 0;
  double defaultAlpha = 0;
  bool clamp = true, preserveAlpha = true;
  // Colour matrix: four rows of five (red, green, blue, alpha, offset).
  std::array<double, 20> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  // Displacement map: the map's pixels (a BitmapData's, shared), where its
  // corner lies, the channel bits read for x and y, the scales and the edge
  // mode (0 wrap, 1 clamp, 2 ignore, 3 color).
  std::shared_ptr<void> map;
  int mapX = 0, mapY = 0;
  int componentX = 0, componentY = 0;
  double scaleX = 0, scaleY = 0;
  uint8_t mode = 0;
};

// A FILTERLIST record. Every read is bounds-checked; a damaged list throws SwfError.
std::vector<Filter> ReadFilterList(ByteReader& r);

}  // namespace quorvane::movie::swf
