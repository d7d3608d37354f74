/*
 * Decodes shape, glyph and morph-shape tag bodies into style groups of absolute edges.
 * ReadFillStyles, ReadLineStyles and ReadShapeRecords read the raw structures through a
 * ByteReader. BuildEdges then walks the records, tracking the pen position and the current fill
 * and line indices, and emits ShapeEdge values. ParseShape and ParseGlyphShape chain these steps
 * for static shapes. ParseMorphShape keeps the start and end records apart, and MorphShapeDef::At
 * interpolates styles and records at a ratio before running the same BuildEdges.
 */
#include "movie/swf/Shape.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvane::movie::swf {

namespace {

// 2^30 twips: every stored coordinate is clamped to plus or minus this, so deltas added to it
// cannot wrap the int32 edge fields.
constexpr int64_t kCoordLimit = int64_t(1) << 30;

int32_t ClampCoord(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit)); }

Rgba ReadRgb(ByteReader& r) {
  Rgba c;
  c.r = r.U8();
  c.g = r.U8();
  c.b = r.U8();
  c.a = 255;
  return c;
}

Rgba ReadRgba(ByteReader& r) {
  Rgba c;
  c.r = r.U8();
  c.g = r.U8();
  c.b = r.U8();
  c.a = r.U8();
  return c;
}

Rgba ReadColor(ByteReader& r, int shapeVersion) { return shapeVersion >= 3 ? ReadRgba(r) : ReadRgb(r); }

// A count byte of 0xff means a U16 count follows, but only from shape version 2 on. In DefineShape
// (version 1), 0xff is a plain count of 255.
size_t ReadStyleCount(ByteReader& r, int shapeVersion) {
  size_t n = r.U8();
  if (n == 0xff && shapeVersion >= 2) n = r.U16();
  return n;
}

// Flag byte layout: spread in bits 6-7, with the value 3 clamped to Repeat; interpolation in bits
// 4-5, where 1 is linear RGB and anything else is RGB; stop count in the low 4 bits, so at most 15
// stops.
void ReadGradientHeader(ByteReader& r, Gradient& g, size_t& count) {
  uint8_t flags = r.U8();
  g.spread = static_cast<SpreadMode>(std::min<int>((flags >> 6) & 3, 2));
  g.interpolation = ((flags >> 4) & 3) == 1 ? InterpolationMode::LinearRgb : InterpolationMode::Rgb;
  count = flags & 0x0f;
}

// Bit 0 set means clipped and bit 1 set means unsmoothed. So 0x40 repeats and smooths, 0x41 clips
// and smooths, 0x42 repeats without smoothing, and 0x43 clips without smoothing.
void SetBitmapFlags(FillStyle& f, uint8_t type) {
  f.kind = FillKind::Bitmap;
  f.repeat = (type & 1) == 0;
  f.smooth = (type & 2) == 0;
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }
// Rounds half away from zero. For example, a=0, b=5, t=0.5 gives 2.5, which becomes 3, and the
// result is then clamped like any coordinate.
int32_t LerpI(int32_t a, int32_t b, double t) { return ClampCoord(std::llround(Lerp(a, b, t))); }
uint8_t LerpU8(uint8_t a, uint8_t b, double t) {
  return static_cast<uint8_t>(std::clamp<long>(std::lround(Lerp(a, b, t)), 0, 255));
}
Rgba LerpColor(const Rgba& a, const Rgba& b, double t) {
  return {LerpU8(a.r, b.r, t), LerpU8(a.g, b.g, t), LerpU8(a.b, b.b, t), LerpU8(a.a, b.a, t)};
}
Matrix LerpMatrix(const Matrix& a, const Matrix& b, double t) {
  Matrix m;
  m.a = Lerp(a.a, b.a, t);
  m.b = Lerp(a.b, b.b, t);
  m.c = Lerp(a.c, b.c, t);
  m.d = Lerp(a.d, b.d, t);
  m.tx = LerpI(a.tx, b.tx, t);
  m.ty = LerpI(a.ty, b.ty, t);
  return m;
}
// Kind, bitmap id and the flags come from the start style. Gradient stops are paired by index, and
// the list is cut to the shorter of the two.
FillStyle LerpFill(const FillStyle& a, const FillStyle& b, double t) {
  FillStyle f = a;
  f.color = LerpColor(a.color, b.color, t);
  f.matrix = LerpMatrix(a.matrix, b.matrix, t);
  f.gradient.focalPoint = Lerp(a.gradient.focalPoint, b.gradient.focalPoint, t);
  size_t n = std::min(a.gradient.stops.size(), b.gradient.stops.size());
  f.gradient.stops.resize(n);
  for (size_t i = 0; i < n; ++i) {
    f.gradient.stops[i].ratio = LerpU8(a.gradient.stops[i].ratio, b.gradient.stops[i].ratio, t);
    f.gradient.stops[i].color = LerpColor(a.gradient.stops[i].color, b.gradient.stops[i].color, t);
  }
  return f;
}

Rect LerpRect(const Rect& a, const Rect& b, double t) {
  return {LerpI(a.xMin, b.xMin, t), LerpI(a.xMax, b.xMax, t), LerpI(a.yMin, b.yMin, t), LerpI(a.yMax, b.yMax, t)};
}

// LineStyle2 flags and the fill or colour that follows (shared by shapes and morphs).
void ReadLineStyle2Flags(ByteReader& r, LineStyle& l, bool& hasFill) {
  // Cap and join values above 2 are clamped to 2. The 5-bit skip between pixelHinting and noClose
  // keeps the following fields aligned. A U16 miter limit (8.8 fixed point, so 768 gives 3.0) is
  // present only when the join is Miter.
  l.startCap = static_cast<CapStyle>(std::min<uint32_t>(r.UB(2), 2));
  l.join = static_cast<JoinStyle>(std::min<uint32_t>(r.UB(2), 2));
  hasFill = r.UB(1);
  l.noHScale = r.UB(1);
  l.noVScale = r.UB(1);
  l.pixelHinting = r.UB(1);
  r.UB(5);
  l.noClose = r.UB(1);
  l.endCap = static_cast<CapStyle>(std::min<uint32_t>(r.UB(2), 2));
  if (l.join == JoinStyle::Miter) l.miterLimit = r.U16() / 256.0;
}

}  // namespace

FillStyle ReadFillStyle(ByteReader& r, int shapeVersion) {
  FillStyle f;
  uint8_t type = r.U8();
  switch (type) {
    case 0x00:
      f.kind = FillKind::Solid;
      f.color = ReadColor(r, shapeVersion);
      break;
    case 0x10:
    case 0x12:
    case 0x13: {
      f.kind = type == 0x10 ? FillKind::Linear : type == 0x12 ? FillKind::Radial : FillKind::Focal;
      f.matrix = ReadMatrix(r);
      size_t count = 0;
      ReadGradientHeader(r, f.gradient, count);
      f.gradient.stops.reserve(count);
      for (size_t i = 0; i < count; ++i) {
        GradientStop s;
        s.ratio = r.U8();
        s.color = ReadColor(r, shapeVersion);
        f.gradient.stops.push_back(s);
      }
      // Focal point is 8.8 fixed point clamped to -1..1. For example, 0x0080 gives 0.5.
      if (type == 0x13) f.gradient.focalPoint = std::clamp(r.S16() / 256.0, -1.0, 1.0);
      break;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      SetBitmapFlags(f, type);
      f.bitmapId = r.U16();
      f.matrix = ReadMatrix(r);
      break;
    // Any other type byte leaves the rest of the body unreadable, so parsing stops here.
    default: throw SwfError("unknown fill style type " + std::to_string(type) + " in shape");
  }
  return f;
}

std::vector<FillStyle> ReadFillStyles(ByteReader& r, int shapeVersion) {
  size_t n = ReadStyleCount(r, shapeVersion);
  std::vector<FillStyle> out;
  // Each style takes at least one byte, so the reservation is capped by the bytes left rather than
  // trusting a large declared count.
  out.reserve(std::min<size_t>(n, r.Remaining()));
  for (size_t i = 0; i < n; ++i) out.push_back(ReadFillStyle(r, shapeVersion));
  return out;
}

std::vector<LineStyle> ReadLineStyles(ByteReader& r, int shapeVersion) {
  size_t n = ReadStyleCount(r, shapeVersion);
  std::vector<LineStyle> out;
  out.reserve(std::min<size_t>(n, r.Remaining()));
  for (size_t i = 0; i < n; ++i) {
    LineStyle l;
    l.width = r.U16();
    if (shapeVersion >= 4) {
      bool hasFill = false;
      ReadLineStyle2Flags(r, l, hasFill);
      // A solid line fill is folded back into color, leaving fill set only for gradient or bitmap
      // strokes.
      if (hasFill) {
        l.fill = ReadFillStyle(r, shapeVersion);
        if (l.fill->kind == FillKind::Solid) l.color = l.fill->color, l.fill.reset();
      } else {
        // DefineShape4 line colours are always RGBA, whatever ReadColor would choose.
        l.color = ReadRgba(r);
      }
    } else {
      l.color = ReadColor(r, shapeVersion);
    }
    out.push_back(std::move(l));
  }
  return out;
}

std::vector<ShapeRecord> ReadShapeRecords(ByteReader& r, int shapeVersion, unsigned fillBits, unsigned lineBits) {
  std::vector<ShapeRecord> out;
  for (;;) {
    // Bounds the vector's growth: a corrupt bit stream could otherwise keep producing records
    // until the reader runs out.
    if (out.size() >= kMaxShapeRecords) throw SwfError("too many shape records");
    ShapeRecord rec;
    if (r.UB(1) == 0) {
      uint32_t flags = r.UB(5);
      // A non-edge record with all five flags clear marks the end of the shape, and the loop exits
      // without storing it.
      if (flags == 0) break;  // end of shape
      rec.kind = ShapeRecord::Kind::StyleChange;
      if (flags & 0x01) {
        unsigned n = r.UB(5);
        rec.hasMove = true;
        rec.moveX = r.SB(n);
        rec.moveY = r.SB(n);
      }
      if (flags & 0x02) rec.fill0 = r.UB(fillBits);
      if (flags & 0x04) rec.fill1 = r.UB(fillBits);
      if (flags & 0x08) rec.line = r.UB(lineBits);
      if (flags & 0x10) {
        // Glyph shapes (version 0) carry no style arrays, so a new-styles record there cannot be
        // honoured.
        if (shapeVersion < 1) throw SwfError("new styles inside a glyph shape");
        rec.newStyles = true;
        rec.fills = ReadFillStyles(r, shapeVersion);
        rec.lines = ReadLineStyles(r, shapeVersion);
        // The new bit widths replace the old ones for every record read after this one.
        fillBits = r.UB(4);
        lineBits = r.UB(4);
      }
    } else if (r.UB(1) == 1) {
      rec.kind = ShapeRecord::Kind::Straight;
      // The stored field is the bit count minus 2. A general line has both deltas; otherwise a
      // second flag chooses a vertical line (dy only) or a horizontal one (dx only).
      unsigned n = r.UB(4) + 2;
      if (r.UB(1)) {
        rec.dx = r.SB(n);
        rec.dy = r.SB(n);
      } else if (r.UB(1)) {
        rec.dy = r.SB(n);
      } else {
        rec.dx = r.SB(n);
      }
    } else {
      rec.kind = ShapeRecord::Kind::Curve;
      unsigned n = r.UB(4) + 2;
      // A curve's first delta pair moves to the control point and the second pair moves from the
      // control point to the anchor.
      rec.dx = r.SB(n);
      rec.dy = r.SB(n);
      rec.adx = r.SB(n);
      rec.ady = r.SB(n);
    }
    out.push_back(std::move(rec));
  }
  return out;
}

void BuildEdges(const std::vector<ShapeRecord>& records, std::vector<FillStyle> fills, std::vector<LineStyle> lines,
                ShapeDef& out) {
  out.groups.clear();
  out.groups.emplace_back();
  out.groups.back().fills = std::move(fills);
  out.groups.back().lines = std::move(lines);
  // x and y are int64 while deltas are added, then clamped. Fill and line indices reset to 0,
  // meaning none.
  int64_t x = 0, y = 0;
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  bool afterMove = true;
  for (const auto& rec : records) {
    StyleGroup* g = &out.groups.back();
    if (rec.kind == ShapeRecord::Kind::StyleChange) {
      if (rec.newStyles) {
        out.groups.emplace_back();
        g = &out.groups.back();
        g->fills = rec.fills;
        g->lines = rec.lines;
        // Indices of a new group refer to its own style lists, so those held from the previous
        // group are dropped.
        fill0 = fill1 = line = 0;
      }
      // An index beyond the group's list becomes 0 (no style). For example, fill 5 with 3 fills
      // gives 0.
      auto valid = [](uint32_t idx, size_t count) { return idx <= count ? idx : 0u; };
      if (rec.fill0) fill0 = valid(*rec.fill0, g->fills.size());
      if (rec.fill1) fill1 = valid(*rec.fill1, g->fills.size());
      if (rec.line) line = valid(*rec.line, g->lines.size());
      if (rec.hasMove) {
        x = rec.moveX;
        y = rec.moveY;
        afterMove = true;
      } else if (rec.line) {
        // Changing only the line style still breaks the stroke path, even without a move.
        afterMove = true;  // a new line style starts a new stroke
      }
      continue;
    }
    ShapeEdge e;
    e.x0 = ClampCoord(x);
    e.y0 = ClampCoord(y);
    if (rec.kind == ShapeRecord::Kind::Straight) {
      x = ClampCoord(x + rec.dx);
      y = ClampCoord(y + rec.dy);
      e.curve = false;
      // The control point is the midpoint, computed in int64 so the sum cannot overflow.
      e.cx = static_cast<int32_t>((int64_t(e.x0) + x) / 2);
      e.cy = static_cast<int32_t>((int64_t(e.y0) + y) / 2);
    } else {
      e.curve = true;
      e.cx = ClampCoord(x + rec.dx);
      e.cy = ClampCoord(y + rec.dy);
      // The anchor is control plus anchor delta, clamped separately so both points stay within
      // limits.
      x = ClampCoord(int64_t(e.cx) + rec.adx);
      y = ClampCoord(int64_t(e.cy) + rec.ady);
    }
    e.x1 = static_cast<int32_t>(x);
    e.y1 = static_cast<int32_t>(y);
    e.fill0 = fill0;
    e.fill1 = fill1;
    e.line = line;
    e.afterMove = afterMove;
    afterMove = false;
    // Edges with no fill and no line are dropped, and afterMove is set so the next drawn edge
    // starts a new stroke path.
    if (fill0 || fill1 || line) g->edges.push_back(e);
    else afterMove = true;
  }
}

ShapeDef ParseShape(std::span<const uint8_t> body, uint16_t tagCode) {
  ByteReader r(body, "DefineShape");
  ShapeDef s;
  // Tag 2 maps to version 1, 22 to 2 and 32 to 3. Any other code is read as DefineShape4.
  s.version = tagCode == 2 ? 1 : tagCode == 22 ? 2 : tagCode == 32 ? 3 : 4;
  s.id = r.U16();
  s.bounds = ReadRect(r);
  // Only DefineShape4 stores separate edge bounds; earlier versions reuse the shape bounds.
  s.edgeBounds = s.bounds;
  if (s.version == 4) {
    s.edgeBounds = ReadRect(r);
    uint8_t flags = r.U8();
    // Of the DefineShape4 flag byte, only bit 0x04 is kept: the non-zero winding fill rule.
    s.nonZeroWinding = flags & 0x04;
  }
  auto fills = ReadFillStyles(r, s.version);
  auto lines = ReadLineStyles(r, s.version);
  unsigned fillBits = r.UB(4);
  unsigned lineBits = r.UB(4);
  auto records = ReadShapeRecords(r, s.version, fillBits, lineBits);
  BuildEdges(records, std::move(fills), std::move(lines), s);
  return s;
}

ShapeDef ParseGlyphShape(std::span<const uint8_t> data) {
  ByteReader r(data, "glyph shape");
  ShapeDef s;
  s.version = 0;
  unsigned fillBits = r.UB(4);
  unsigned lineBits = r.UB(4);
  auto records = ReadShapeRecords(r, 0, fillBits, lineBits);
  // Glyphs use fill style 1: the text colour.
  FillStyle fill;
  // The glyph's single default fill (opaque black solid) becomes style 1 of the only group, so
  // records selecting fill 1 resolve to it.
  BuildEdges(records, {fill}, {}, s);
  return s;
}

MorphFillStyle ReadMorphFillStyle(ByteReader& r, const char* where) {
  MorphFillStyle f;
  uint8_t type = r.U8();
  switch (type) {
    case 0x00:
      f.start.color = ReadRgba(r);
      f.end.color = ReadRgba(r);
      break;
    case 0x10:
    case 0x12:
    case 0x13: {
      // Morph solid fills are always RGBA, as are gradient stop colours and line colours.
      f.start.kind = f.end.kind = type == 0x10 ? FillKind::Linear : type == 0x12 ? FillKind::Radial : FillKind::Focal;
      f.start.matrix = ReadMatrix(r);
      f.end.matrix = ReadMatrix(r);
      size_t count = 0;
      ReadGradientHeader(r, f.start.gradient, count);
      f.end.gradient.spread = f.start.gradient.spread;
      f.end.gradient.interpolation = f.start.gradient.interpolation;
      // Each stop holds its start and end ratio and colour, one after the other.
      for (size_t k = 0; k < count; ++k) {
        GradientStop a, b;
        a.ratio = r.U8();
        a.color = ReadRgba(r);
        b.ratio = r.U8();
        b.color = ReadRgba(r);
        f.start.gradient.stops.push_back(a);
        f.end.gradient.stops.push_back(b);
      }
      if (type == 0x13) {
        f.start.gradient.focalPoint = std::clamp(r.S16() / 256.0, -1.0, 1.0);
        f.end.gradient.focalPoint = std::clamp(r.S16() / 256.0, -1.0, 1.0);
      }
      break;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      SetBitmapFlags(f.start, type);
      f.start.bitmapId = r.U16();
      f.start.matrix = ReadMatrix(r);
      // A bitmap morph keeps the same bitmap and flags at both ends; only the matrix differs.
      f.end = f.start;
      f.end.matrix = ReadMatrix(r);
      break;
    default: throw SwfError("unknown fill style type " + std::to_string(type) + " in " + where);
  }
  return f;
}

MorphShapeDef ParseMorphShape(std::span<const uint8_t> body, uint16_t tagCode) {
  ByteReader r(body, "DefineMorphShape");
  MorphShapeDef m;
  m.version = tagCode == 84 ? 2 : 1;
  m.id = r.U16();
  m.startBounds = ReadRect(r);
  m.endBounds = ReadRect(r);
  if (m.version == 2) {
    // DefineMorphShape2's start and end edge bounds and its flag byte are read to advance the
    // reader and then discarded.
    ReadRect(r);
    ReadRect(r);
    r.U8();
  }
  uint32_t offset = r.U32();
  // The offset counts from just after the U32 itself to where the end records begin.
  size_t endEdgesAt = r.Position() + offset;
  // Fill styles: start and end of each.
  size_t fillCount = ReadStyleCount(r, 3);
  for (size_t i = 0; i < fillCount; ++i) m.fills.push_back(ReadMorphFillStyle(r, "morph shape"));
  size_t lineCount = ReadStyleCount(r, 3);
  for (size_t i = 0; i < lineCount; ++i) {
    MorphLineStyle l;
    l.start.width = r.U16();
    l.end.width = r.U16();
    bool hasFill = false;
    if (m.version == 2) {
      ReadLineStyle2Flags(r, l.start, hasFill);
      uint16_t endWidth = l.end.width;
      // DefineMorphShape2 line flags are stored once; the end style copies them and keeps only its
      // own width.
      l.end = l.start;
      l.end.width = endWidth;
    }
    if (hasFill) {
      // A solid fill is the line's colour; any other paints the stroke.
      MorphFillStyle f = ReadMorphFillStyle(r, "morph line style");
      if (f.start.kind == FillKind::Solid) {
        l.start.color = f.start.color;
        l.end.color = f.end.color;
      } else {
        l.start.fill = std::move(f.start);
        l.end.fill = std::move(f.end);
      }
    } else {
      l.start.color = ReadRgba(r);
      l.end.color = ReadRgba(r);
    }
    m.lines.push_back(std::move(l));
  }
  unsigned fillBits = r.UB(4);
  unsigned lineBits = r.UB(4);
  m.startRecords = ReadShapeRecords(r, 3, fillBits, lineBits);
  // A zero offset, or one pointing at or past the body's end, leaves the reader where the start
  // records ended.
  if (offset != 0 && endEdgesAt < body.size()) r.Seek(endEdgesAt);
  // End records start on a byte boundary. Without end records, endRecords stays empty and At pairs
  // each edge with itself.
  r.AlignBits();
  if (!r.AtEnd()) {
    unsigned endFillBits = r.UB(4);
    unsigned endLineBits = r.UB(4);
    m.endRecords = ReadShapeRecords(r, 3, endFillBits, endLineBits);
  }
  return m;
}

Rect MorphShapeDef::BoundsAt(double t) const { return LerpRect(startBounds, endBounds, t); }

ShapeDef MorphShapeDef::At(double t) const {
  // Ratios outside 0..1 are clamped, so the shape never extrapolates beyond its two ends.
  t = std::clamp(t, 0.0, 1.0);
  std::vector<FillStyle> fs;
  fs.reserve(fills.size());
  for (const auto& f : fills) fs.push_back(LerpFill(f.start, f.end, t));
  std::vector<LineStyle> ls;
  ls.reserve(lines.size());
  for (const auto& l : lines) {
    LineStyle s = l.start;
    // Width is rounded and clamped to the U16 range. For example, 20 to 41 at t=0.5 gives 30.5,
    // which becomes 31.
    s.width = static_cast<uint16_t>(std::clamp<long>(std::lround(Lerp(l.start.width, l.end.width, t)), 0, 65535));
    s.color = LerpColor(l.start.color, l.end.color, t);
    // A line fill is interpolated only when both ends have one; otherwise the start's fill, if
    // any, is kept unchanged.
    if (l.start.fill && l.end.fill) s.fill = LerpFill(*l.start.fill, *l.end.fill, t);
    ls.push_back(std::move(s));
  }
  std::vector<ShapeRecord> out;
  out.reserve(startRecords.size());
  size_t j = 0;
  for (const auto& s : startRecords) {
    if (s.kind == ShapeRecord::Kind::StyleChange) {
      ShapeRecord rec = s;
      // The morph's styles are all in the first group, so nested new-style records are ignored and
      // every index refers to fs and ls.
      rec.newStyles = false;
      // Style changes are paired one by one. A move is interpolated only when both sides move;
      // otherwise the start's move is used as it is.
      if (j < endRecords.size() && endRecords[j].kind == ShapeRecord::Kind::StyleChange) {
        const auto& e = endRecords[j++];
        if (s.hasMove && e.hasMove) {
          rec.moveX = LerpI(s.moveX, e.moveX, t);
          rec.moveY = LerpI(s.moveY, e.moveY, t);
        }
      }
      out.push_back(std::move(rec));
      continue;
    }
    while (j < endRecords.size() && endRecords[j].kind == ShapeRecord::Kind::StyleChange) ++j;
    // Start edges pair with the next end edge, skipping style changes. Once the end records run
    // out, the start edge pairs with itself and does not morph.
    const ShapeRecord* e = j < endRecords.size() ? &endRecords[j++] : &s;
    ShapeRecord rec;
    if (s.kind == ShapeRecord::Kind::Straight && e->kind == ShapeRecord::Kind::Straight) {
      rec.kind = ShapeRecord::Kind::Straight;
      rec.dx = LerpI(s.dx, e->dx, t);
      rec.dy = LerpI(s.dy, e->dy, t);
    } else {
      // Bring both to curves: a straight edge is a curve with its control point at the middle.
      auto asCurve = [](const ShapeRecord& r, double& cx, double& cy, double& ax, double& ay) {
        if (r.kind == ShapeRecord::Kind::Curve) {
          cx = r.dx, cy = r.dy, ax = r.adx, ay = r.ady;
        } else {
          // A straight delta becomes control and anchor halves. For example, dx=10 gives cx=5 and
          // ax=5.
          cx = r.dx / 2.0, cy = r.dy / 2.0, ax = r.dx - cx, ay = r.dy - cy;
        }
      };
      double scx, scy, sax, say, ecx, ecy, eax, eay;
      asCurve(s, scx, scy, sax, say);
      asCurve(*e, ecx, ecy, eax, eay);
      rec.kind = ShapeRecord::Kind::Curve;
      rec.dx = ClampCoord(std::llround(Lerp(scx, ecx, t)));
      rec.dy = ClampCoord(std::llround(Lerp(scy, ecy, t)));
      // Keep the anchor exact: the end point is the interpolated end of the whole edge.
      double endX = Lerp(scx + sax, ecx + eax, t), endY = Lerp(scy + say, ecy + eay, t);
      // The anchor is derived from the rounded end point, not rounded on its own. For example,
      // start curve cx=3, ax=4 against end straight dx=10 at t=0.5 gives cx=4 and end 8.5, which
      // rounds to 9, so adx=5. This keeps rounding errors from accumulating along the path.
      rec.adx = ClampCoord(std::llround(endX) - rec.dx);
      rec.ady = ClampCoord(std::llround(endY) - rec.dy);
    }
    out.push_back(rec);
  }
  ShapeDef def;
  def.id = id;
  // Version 3 marks the result as a shape with RGBA colours. Bounds are the interpolated start and
  // end rectangles.
  def.version = 3;
  def.bounds = BoundsAt(t);
  def.edgeBounds = def.bounds;
  BuildEdges(out, std::move(fs), std::move(ls), def);
  return def;
}

}  // namespace quorvane::movie::swf
