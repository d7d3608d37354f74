#pragma once
// What a clip's drawing methods (beginFill, lineStyle, moveTo, lineTo,
// curveTo, endFill, clear) drew: fills as closed contours and strokes as
// polylines, curves flattened, in the clip's own pixels. Kept for hit tests
// and for anyone drawing it.

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvane::movie::display {

struct DrawingPoint {
  double x = 0, y = 0;
};

struct DrawingFill {
  uint32_t color = 0;  // ARGB
  std::vector<std::vector<DrawingPoint>> contours;  // each closed (last point joins the first)
};

struct DrawingStroke {
  double width = 0;    // pixels; 0 is a hairline
  uint32_t color = 0;  // ARGB
  std::vector<DrawingPoint> points;
};

class Drawing {
 public:
  // A new fill (nullopt: no fill); an open one is closed first.
  void BeginFill(std::optional<uint32_t> argb);
  void EndFill();
  // The pen for the following segments (nullopt: no stroke).
  void LineStyle(std::optional<double> width, uint32_t argb);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double cx, double cy, double x, double y);
  void Clear();

  // Whether a point (the clip's pixels) is inside a fill (even-odd) or on a stroke.
  bool Hit(double x, double y) const;
  bool Empty() const { return fills_.empty() && strokes_.empty() && !fill_; }

  const std::vector<DrawingFill>& Fills() const { return fills_; }
  const std::vector<DrawingStroke>& Strokes() const { return strokes_; }
  // The fill being drawn (not closed yet), if any.
  const std::optional<DrawingFill>& OpenFill() const { return fill_; }

 private:
  void Segment(const DrawingPoint& to);
  void CloseFill();

  std::vector<DrawingFill> fills_;
  std::vector<DrawingStroke> strokes_;
  std::optional<DrawingFill> fill_;
  std::optional<double> lineWidth_;
  uint32_t lineColor_ = 0;
  bool strokeOpen_ = false;  // the last stroke continues at the pen
  DrawingPoint pen_;
  size_t points_ = 0;  // stored so far; past a limit further segments are dropped
};

}  // namespace quorvane::movie::display
