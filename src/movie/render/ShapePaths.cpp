/*
 * Compiles a decoded shape definition into cairo path data. Within each group, edges are sorted by
 * fill style and by line style. Fill edges are turned so that their fill lies on one consistent
 * side and are then chained into closed contours. Line edges are chained into strokes in the order
 * they are stored. PathData keeps raw cairo_path_data_t entries, which Append hands to cairo in
 * one call.
 */
#include "movie/render/ShapePaths.h"

#include <unordered_map>

namespace quorvane::movie::render {

namespace {

// An edge with its direction fixed for one fill: it runs from (x0,y0) to (x1,y1), and (cx,cy) is
// the control point, read only when curve is set.
struct DirectedEdge {
  int32_t x0, y0, cx, cy, x1, y1;
  bool curve;
};

// x goes in the high 32 bits and y's bit pattern in the low 32; casting y through uint32_t stops a
// negative y from sign-extending into x's half, so (1,-1) gives 0x00000001FFFFFFFF.
uint64_t PointKey(int32_t x, int32_t y) {
  return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
}

// Joins the edges of one fill style into closed contours.
void BuildFillPath(const std::vector<DirectedEdge>& edges, PathData& path) {
  if (edges.empty()) return;
  std::unordered_map<uint64_t, std::vector<uint32_t>> byStart;
  byStart.reserve(edges.size() * 2);
  // Indices are pushed from highest to lowest, so the back of each list holds its lowest index and
  // take picks the earliest unused edge first.
  for (uint32_t i = edges.size(); i-- > 0;) byStart[PointKey(edges[i].x0, edges[i].y0)].push_back(i);
  std::vector<bool> used(edges.size(), false);
  // Returns the edge that starts at (x,y), or -1 if there is none. It prefers the edge right after
  // the current one when that edge continues the chain, and otherwise takes the lowest unused
  // index, popping used entries from the back first.
  auto take = [&](int32_t x, int32_t y, uint32_t preferred) -> int64_t {
    if (preferred < edges.size() && !used[preferred] && edges[preferred].x0 == x && edges[preferred].y0 == y)
      return preferred;
    auto it = byStart.find(PointKey(x, y));
    if (it == byStart.end()) return -1;
    auto& list = it->second;
    while (!list.empty() && used[list.back()]) list.pop_back();
    if (list.empty()) return -1;
    return list.back();
  };
  for (uint32_t first = 0; first < edges.size(); ++first) {
    if (used[first]) continue;
    const auto& e0 = edges[first];
    path.MoveTo(e0.x0, e0.y0);
    int64_t cur = first;
    while (cur >= 0) {
      const auto& e = edges[cur];
      used[cur] = true;
      if (e.curve)
        path.QuadTo(e.x0, e.y0, e.cx, e.cy, e.x1, e.y1);
      else
        path.LineTo(e.x1, e.y1);
      // The contour ends when it gets back to its first point, or when take finds no continuation;
      // either way Close below closes it.
      if (e.x1 == e0.x0 && e.y1 == e0.y0) break;
      cur = take(e.x1, e.y1, static_cast<uint32_t>(cur + 1));
    }
    path.Close();
  }
}

void BuildStrokePath(const std::vector<const swf::ShapeEdge*>& edges, PathData& path, bool& allClosed) {
  allClosed = true;
  size_t i = 0;
  while (i < edges.size()) {
    const auto* s = edges[i];
    path.MoveTo(s->x0, s->y0);
    size_t j = i;
    int32_t lx = s->x0, ly = s->y0;
    for (; j < edges.size(); ++j) {
      const auto* e = edges[j];
      // A run of strokes breaks at an explicit move or wherever an edge does not start where the
      // last one ended.
      if (j > i && (e->afterMove || e->x0 != lx || e->y0 != ly)) break;
      if (e->curve)
        path.QuadTo(e->x0, e->y0, e->cx, e->cy, e->x1, e->y1);
      else
        path.LineTo(e->x1, e->y1);
      lx = e->x1;
      ly = e->y1;
    }
    // A run counts as closed only if it ends at its start point and has more than one edge;
    // otherwise allClosed becomes false.
    if (lx == s->x0 && ly == s->y0 && j - i > 1)
      path.Close();
    else
      allClosed = false;
    i = j;
  }
}

}  // namespace

void PathData::MoveTo(double x, double y) {
  cairo_path_data_t h;
  h.header.type = CAIRO_PATH_MOVE_TO;
  h.header.length = 2;
  cairo_path_data_t p;
  p.point.x = x;
  p.point.y = y;
  data.push_back(h);
  data.push_back(p);
}

void PathData::LineTo(double x, double y) {
  cairo_path_data_t h;
  h.header.type = CAIRO_PATH_LINE_TO;
  h.header.length = 2;
  cairo_path_data_t p;
  p.point.x = x;
  p.point.y = y;
  data.push_back(h);
  data.push_back(p);
}

void PathData::QuadTo(double x0, double y0, double cx, double cy, double x1, double y1) {
  cairo_path_data_t h;
  h.header.type = CAIRO_PATH_CURVE_TO;
  h.header.length = 4;
  cairo_path_data_t p[3];
  // The quadratic is raised to a cubic by placing each cubic control point two thirds of the way
  // from an end point toward the quadratic control point: with x0=0, cx=3 and x1=6 they land at 2
  // and 4.
  p[0].point.x = x0 + 2.0 / 3.0 * (cx - x0);
  p[0].point.y = y0 + 2.0 / 3.0 * (cy - y0);
  p[1].point.x = x1 + 2.0 / 3.0 * (cx - x1);
  p[1].point.y = y1 + 2.0 / 3.0 * (cy - y1);
  p[2].point.x = x1;
  p[2].point.y = y1;
  data.push_back(h);
  data.insert(data.end(), p, p + 3);
}

void PathData::Close() {
  cairo_path_data_t h;
  h.header.type = CAIRO_PATH_CLOSE_PATH;
  h.header.length = 1;
  data.push_back(h);
}

void PathData::Append(cairo_t* cr) const {
  if (data.empty()) return;
  cairo_path_t p;
  p.status = CAIRO_STATUS_SUCCESS;
  // The vector's storage is passed to cairo_append_path without a copy, so data must stay alive
  // for this call.
  p.data = const_cast<cairo_path_data_t*>(data.data());
  p.num_data = static_cast<int>(data.size());
  cairo_append_path(cr, &p);
}

size_t CompiledShape::Bytes() const {
  size_t n = sizeof(*this);
  for (const auto& c : commands) n += sizeof(c) + c.path.data.size() * sizeof(cairo_path_data_t);
  return n;
}

CompiledShape CompileShape(const swf::ShapeDef& shape) {
  CompiledShape out;
  out.bounds = shape.bounds;
  out.nonZero = shape.nonZeroWinding;
  for (const auto& g : shape.groups) {
    // Fills, in style order.
    std::vector<std::vector<DirectedEdge>> perFill(g.fills.size() + 1);
    for (const auto& e : g.edges) {
      if (e.fill0 == e.fill1) continue;  // the same fill on both sides draws nothing
      // On the fill1 side the edge keeps its direction; on the fill0 side it is reversed, so each
      // style's contours wind the same way around their fill.
      if (e.fill1) perFill[e.fill1].push_back({e.x0, e.y0, e.cx, e.cy, e.x1, e.y1, e.curve});
      if (e.fill0) perFill[e.fill0].push_back({e.x1, e.y1, e.cx, e.cy, e.x0, e.y0, e.curve});
    }
    for (size_t i = 1; i < perFill.size(); ++i) {
      if (perFill[i].empty()) continue;
      DrawCommand cmd;
      cmd.fill = g.fills[i - 1];
      BuildFillPath(perFill[i], cmd.path);
      out.commands.push_back(std::move(cmd));
    }
    // Lines, in style order.
    std::vector<std::vector<const swf::ShapeEdge*>> perLine(g.lines.size() + 1);
    for (const auto& e : g.edges)
      if (e.line) perLine[e.line].push_back(&e);
    for (size_t i = 1; i < perLine.size(); ++i) {
      if (perLine[i].empty()) continue;
      DrawCommand cmd;
      cmd.stroke = true;
      cmd.line = g.lines[i - 1];
      BuildStrokePath(perLine[i], cmd.path, cmd.closed);
      out.commands.push_back(std::move(cmd));
    }
  }
  return out;
}

// All fills of every group go into one path with no styles; an edge with different fills on its
// two sides is added twice, once in each direction.
PathData OutlinePath(const swf::ShapeDef& shape) {
  PathData path;
  for (const auto& g : shape.groups) {
    std::vector<DirectedEdge> edges;
    for (const auto& e : g.edges) {
      if (e.fill0 == e.fill1) continue;
      if (e.fill1) edges.push_back({e.x0, e.y0, e.cx, e.cy, e.x1, e.y1, e.curve});
      if (e.fill0) edges.push_back({e.x1, e.y1, e.cx, e.cy, e.x0, e.y0, e.curve});
    }
    BuildFillPath(edges, path);
  }
  return path;
}

}  // namespace quorvane::movie::render
