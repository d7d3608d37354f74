/*
 * Records a clip's scripted drawing as flattened geometry. The fill being drawn lives in fill_
 * until CloseFill moves it into fills_, keeping only contours of three or more points. Line
 * segments extend the last stroke while strokeOpen_ is set, and any style change or moveTo clears
 * that flag so the next segment starts a new stroke. Every lineTo and each step of a curveTo goes
 * through Segment, which also counts points against a cap. Hit checks the closed fills, then the
 * open fill, then the strokes.
 */
#include "movie/display/Drawing.h"

#include <algorithm>
#include <cmath>

namespace quorvane::movie::display {

namespace {

// CurveTo replaces each quadratic curve with this many straight segments, so one curveTo adds 32
// to the point count.
constexpr int kCurveSteps = 16;
// Segment counts two per segment, so 2^20 = 1048576 allows 524288 segments before drawing stops
// being stored.
constexpr size_t kMaxPoints = size_t{1} << 20;  // per clip, so endless drawing cannot eat memory

// Even-odd: a point is inside when a ray from it crosses the contours an odd number of times.
bool InsideFill(const DrawingFill& fill, double x, double y) {
  bool inside = false;
  for (const auto& contour : fill.contours) {
    size_t n = contour.size();
    // Fewer than three points enclose no area.
    if (n < 3) continue;
    // j trails i and starts at the last point, so the edge from the last point back to the first
    // closes the contour without storing it twice. Only edges with one end above y and one not are
    // tested, which also skips horizontal edges before the division by b.y - a.y. One flag is
    // shared by all contours, so a contour inside another cuts a hole. Example: square
    // (0,0)-(10,10), point (5,5): only the edge at x=10 lies to the right, one crossing, inside.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const DrawingPoint& a = contour[i];
      const DrawingPoint& b = contour[j];
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
  }
  return inside;
}

double DistanceToSegment(const DrawingPoint& a, const DrawingPoint& b, double x, double y) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  // t is the point's projection onto the segment, clamped to its ends; a zero-length segment
  // measures from its start. Example: a=(0,0), b=(10,0), point (15,3): t=1.5 clamps to 1, distance
  // to (10,0) is sqrt(25+9) ≈ 5.83.
  double t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  double px = a.x + t * dx - x, py = a.y + t * dy - y;
  return std::sqrt(px * px + py * py);
}

}  // namespace

swf::Rgba RgbaFromArgb(uint32_t argb) {
  // Red comes from bits 16-23, green from 8-15, blue from 0-7 and alpha from the top byte; the
  // casts keep only the low byte of each shift. Example: 0x80FF0000 gives red 255, alpha 128.
  return swf::Rgba{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                   static_cast<uint8_t>(argb >> 24)};
}

// Ending a fill closes each of its contours with a line back to where the
// contour began, drawn in the current line style, as the player closes them.
void Drawing::CloseFill() {
  if (!fill_) return;
  auto& contours = fill_->contours;
  // Contours with fewer than three points are dropped first, so a fill that only had a moveTo
  // leaves nothing.
  contours.erase(std::remove_if(contours.begin(), contours.end(), [](const auto& c) { return c.size() < 3; }),
                 contours.end());
  if (line_) {
    for (const auto& c : contours) {
      const DrawingPoint& last = c.back();
      const DrawingPoint& first = c.front();
      // Each closing line is its own two-point stroke, its width converted from twips to pixels.
      if (last.x != first.x || last.y != first.y) strokes_.push_back({line_->width / 20.0, *line_, {last, first}});
    }
    // The next segment must start a new stroke instead of extending the last closing line.
    strokeOpen_ = false;
  }
  // A fill with no contours left is discarded.
  if (!contours.empty()) fills_.push_back(std::move(*fill_));
  fill_.reset();
}

void Drawing::BeginFill(std::optional<uint32_t> argb) {
  if (!argb) {
    CloseFill();
    return;
  }
  swf::FillStyle style;
  style.color = RgbaFromArgb(*argb);
  BeginFill(style);
}

void Drawing::BeginFill(const swf::FillStyle& style, std::shared_ptr<BitmapPixels> bitmap) {
  CloseFill();
  // The first contour starts at the pen, so lines drawn right after beginFill continue from where
  // the pen already was.
  fill_ = DrawingFill{style, std::move(bitmap), {{pen_}}};
}

void Drawing::EndFill() { CloseFill(); }

void Drawing::LineStyle(std::optional<double> width, uint32_t argb) {
  if (!width) {
    line_.reset();
    strokeOpen_ = false;
    return;
  }
  swf::LineStyle style;
  // Pixels are clamped to 0..255 and stored in twips: 2.5 becomes 50.
  style.width = static_cast<uint16_t>(std::lround(std::clamp(*width, 0.0, 255.0) * 20));
  style.color = RgbaFromArgb(argb);
  LineStyle(style);
}

void Drawing::LineStyle(const swf::LineStyle& style) {
  line_ = style;
  strokeOpen_ = false;
}

void Drawing::LineFill(const swf::FillStyle& fill) {
  if (!line_) return;
  line_->fill = fill;
  strokeOpen_ = false;
}

void Drawing::MoveTo(double x, double y) {
  pen_ = {x, y};
  strokeOpen_ = false;
  if (fill_) {
    // fill_ always holds at least one contour, since BeginFill creates one. A contour holding only
    // its start point is replaced, so repeated moveTo calls do not pile up empty contours.
    // Otherwise a new contour begins and the earlier one stays, to be closed by CloseFill.
    if (fill_->contours.back().size() <= 1)
      fill_->contours.back() = {pen_};
    else
      fill_->contours.push_back({pen_});
  }
}

void Drawing::Segment(const DrawingPoint& to) {
  // Past the cap the pen still moves, so drawing resumes from the right place, but nothing is
  // stored.
  if (points_ >= kMaxPoints) {
    pen_ = to;
    return;
  }
  points_ += 2;
  if (fill_) fill_->contours.back().push_back(to);
  if (line_) {
    // After a style change or moveTo, a new stroke starts at the pen; later segments extend it.
    if (!strokeOpen_) {
      strokes_.push_back({line_->width / 20.0, *line_, {pen_}});
      strokeOpen_ = true;
    }
    strokes_.back().points.push_back(to);
  }
  pen_ = to;
}

void Drawing::LineTo(double x, double y) { Segment({x, y}); }

void Drawing::CurveTo(double cx, double cy, double x, double y) {
  DrawingPoint from = pen_;
  for (int i = 1; i <= kCurveSteps; ++i) {
    // Quadratic Bézier: u² · start + 2ut · control + t² · end. i starts at 1 because the start is
    // the pen, and at i = 16, t = 1 lands exactly on (x, y).
    double t = static_cast<double>(i) / kCurveSteps, u = 1 - t;
    Segment({u * u * from.x + 2 * u * t * cx + t * t * x, u * u * from.y + 2 * u * t * cy + t * t * y});
  }
}

// Also resets the pen to (0,0), the line style and the point count.
void Drawing::Clear() { *this = Drawing(); }

bool Drawing::Hit(double x, double y) const {
  // Non-finite coordinates never hit.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  for (const auto& f : fills_)
    if (InsideFill(f, x, y)) return true;
  if (fill_ && InsideFill(*fill_, x, y)) return true;  // an open fill shows closed
  for (const auto& s : strokes_) {
    // Half the width on either side, but at least half a pixel so hairlines (width 0) can still be
    // hit.
    double reach = std::max(s.width, 1.0) / 2;
    for (size_t i = 1; i < s.points.size(); ++i)
      if (DistanceToSegment(s.points[i - 1], s.points[i], x, y) <= reach) return true;
  }
  return false;
}

}  // namespace quorvane::movie::display
