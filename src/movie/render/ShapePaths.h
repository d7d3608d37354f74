#pragma once
// Turns a shape's edges into drawable cairo paths: per style group, one closed
// fill path per fill style (edges of both fill sides joined into contours) and
// one stroke path per line style, in the order the player draws them.

#include <cairo.h>

#include <vector>

#include "movie/swf/Shape.h"

namespace quorvane::movie::render {

// A path in shape twips, ready for cairo_append_path.
struct PathData {
  std::vector<cairo_path_data_t> data;
  bool Empty() const { return data.empty(); }
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void QuadTo(double x0, double y0, double cx, double cy, double x1, double y1);
  void Close();
  void Append(cairo_t* cr) const;
};

struct DrawCommand {
  bool stroke = false;
  swf::FillStyle fill;  // fills
  swf::LineStyle line;  // strokes
  PathData path;
  bool closed = false;  // strokes: every subpath closes on itself
};

struct CompiledShape {
  swf::Rect bounds;
  bool nonZero = false;
  std::vector<DrawCommand> commands;
  size_t Bytes() const;
};

CompiledShape CompileShape(const swf::ShapeDef& shape);

// The outline of a glyph (or any shape): every fill joined into one path.
PathData OutlinePath(const swf::ShapeDef& shape);

}  // namespace quorvane::movie::render
