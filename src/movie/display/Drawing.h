#pragma once
// What a clip's drawing methods (beginFill, beginGradientFill,
// beginBitmapFill, lineStyle, lineGradientStyle, moveTo, lineTo, curveTo,
// endFill, clear) drew: fills as closed contours and strokes as polylines,
// curves flattened, in the clip's own pixels, each with its style. The
// renderer paints the fills in order and then the strokes, into the clip's
// own layer below its children; hit tests use the same outlines.

#include <cstdint>
#include <optional>
#include <memory>
#include <vector>

#include "movie/display/BitmapPixels.h"
#include "movie/swf/Shape.h"

namespace quorvane::movie::display {

struct DrawingPoint {
  double x = 0, y = 0;
};

struct DrawingFill {
  // Solid colour, gradient or bitmap; the matrix maps the gradient square or
  // the bitmap's pixels to the clip's twips.
  swf::FillStyle style;
  std::shared_ptr<BitmapPixels> bitmap;  // bitmap fills (a BitmapData's pixels)
  std::vector<std::vector<DrawingPoint>> contours;  // each closed (last point joins the first)
};

struct DrawingStroke {
  double width = 0;  // pixels; 0 is a hairline
  swf::LineStyle style;  // width in twips, caps, joins, scaling, hinting; fill for gradient lines
  std::vector<DrawingPoint> points;
};

// ARGB as a fill or line colour.
swf::Rgba RgbaFromArgb(uint32_t argb);

class Drawing {
 public:
  // A new fill (nullopt: no fill); an open one is closed first.
  void BeginFill(std::optional<uint32_t> argb);
  void BeginFill(const swf::FillStyle& style, std::shared_ptr<BitmapPixels> bitmap = nullptr);
  void EndFill();
  // The pen for the following segments (nullopt: no stroke).
  void LineStyle(std::optional<double> width, uint32_t argb);
  void LineStyle(const swf::LineStyle& style);
  // A gradient for the current pen's lines (lineGradientStyle); ignored without a pen.
  void LineFill(const swf::FillStyle& fill);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double cx, double cy, double x, double y);
  void Clear();

  // Whether a point (the clip's pixels) is inside a fill (even-odd) or on a stroke.
  bool Hit(double x, double y) const;
  bool Empty() const { return fills_.empty() && strokes_.empty() && !fill_; }

  const std::vector<DrawingFill>& Fills() const { return fills_; }
  const std::vector<DrawingStroke>& Strokes() const { return strokes_; }
  // The fill being drawn (not closed yet), if any; it shows closed, with the
  // closing lines in the current line style (none without one).
  const std::optional<DrawingFill>& OpenFill() const { return fill_; }
  const std::optional<swf::LineStyle>& CurrentLine() const { return line_; }

 private:
  void Segment(const DrawingPoint& to);
  void CloseFill();

  std::vector<DrawingFill> fills_;
  std::vector<DrawingStroke> strokes_;
  std::optional<DrawingFill> fill_;
  std::optional<swf::LineStyle> line_;
  bool strokeOpen_ = false;  // the last stroke continues at the pen
  DrawingPoint pen_;
  size_t points_ = 0;  // stored so far; past a limit further segments are dropped
};

}  // namespace quorvane::movie::display
