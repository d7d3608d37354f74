/*
 * Builds byte bodies of SWF tags for render tests (shapes, placements, bitmaps, fonts, text
 * fields, static text, buttons), then loads, renders and checks the movies they make. ShapeBuilder
 * gathers style groups and drawing records, taking pixel coordinates and storing twips, and Body
 * writes them through BitWriter. Place and DefineRect hand the bodies to a builder's Tag.
 * LoadPlayer parses the bytes and advances one frame, RenderCopy draws that frame into a surface
 * the caller owns, and PixelAt, ExpectColor and CompareWithExpected read that surface back.
 */
#include "render/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "movie/input/InputRouter.h"

namespace quorvane::testing::render {

using movie::swf::BitWriter;

namespace {

// Writes x low byte first, as the bitmap bodies need; they are built in plain vectors rather than
// through BitWriter.
void PutU16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(x & 0xff);
  v.push_back(x >> 8);
}

void WriteMatrix(BitWriter& w, const movie::swf::Matrix& m) {
  w.Flush();
  // Turns a factor into 16.16 fixed point, rounded: 1.5 becomes 98304.
  auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
  bool scale = m.a != 1 || m.d != 1;
  w.UB(1, scale);
  if (scale) {
    unsigned n = BitWriter::SignedBits({fixed(m.a), fixed(m.d)});
    w.UB(5, n);
    w.SB(n, fixed(m.a));
    w.SB(n, fixed(m.d));
  }
  bool rotate = m.b != 0 || m.c != 0;
  w.UB(1, rotate);
  if (rotate) {
    unsigned n = BitWriter::SignedBits({fixed(m.b), fixed(m.c)});
    w.UB(5, n);
    w.SB(n, fixed(m.b));
    w.SB(n, fixed(m.c));
  }
  // When both translations are zero the count field holds 0, so a reader takes no translate bits.
  unsigned n = (m.tx == 0 && m.ty == 0) ? 0 : BitWriter::SignedBits({m.tx, m.ty});
  w.UB(5, n);
  w.SB(n, m.tx);
  w.SB(n, m.ty);
  w.Flush();
}

// Multipliers become 8.8 fixed point (0.5 becomes 128) and additions go out as they are. One
// four-bit width n covers all eight values, even those whose group is not written. The add flag
// comes before the multiply flag.
void WriteCxform(BitWriter& w, const movie::swf::ColorTransform& c) {
  w.Flush();
  auto mul = [](double v) { return static_cast<int32_t>(std::lround(v * 256)); };
  bool hasMul = c.rMul != 1 || c.gMul != 1 || c.bMul != 1 || c.aMul != 1;
  bool hasAdd = c.rAdd || c.gAdd || c.bAdd || c.aAdd;
  unsigned n = BitWriter::SignedBits({mul(c.rMul), mul(c.gMul), mul(c.bMul), mul(c.aMul), c.rAdd, c.gAdd, c.bAdd, c.aAdd});
  w.UB(1, hasAdd);
  w.UB(1, hasMul);
  w.UB(4, n);
  if (hasMul) {
    w.SB(n, mul(c.rMul));
    w.SB(n, mul(c.gMul));
    w.SB(n, mul(c.bMul));
    w.SB(n, mul(c.aMul));
  }
  if (hasAdd) {
    w.SB(n, c.rAdd);
    w.SB(n, c.gAdd);
    w.SB(n, c.bAdd);
    w.SB(n, c.aAdd);
  }
  w.Flush();
}

// rgba is packed 0xRRGGBBAA. 0xff000080 writes ff 00 00, then 80 only when alpha is set, since
// shapes below version 3 take plain RGB.
void WriteRgba(BitWriter& w, uint32_t rgba, bool alpha) {
  w.U8(rgba >> 24);
  w.U8((rgba >> 16) & 0xff);
  w.U8((rgba >> 8) & 0xff);
  if (alpha) w.U8(rgba & 0xff);
}

// Twenty twips to a pixel, rounded to nearest: 1.26 px gives 25.2, so 25.
int32_t Twips(double px) { return static_cast<int32_t>(std::lround(px * 20)); }

}  // namespace

// Only the translation is set; the scale and rotate fields keep the Matrix defaults.
movie::swf::Matrix Translate(double x, double y) {
  movie::swf::Matrix m;
  m.tx = Twips(x);
  m.ty = Twips(y);
  return m;
}

// Rotates by degrees, then scales x by sx and y by sy. At 90° with sx = sy = 1: a≈0, b=1, c=-1,
// d≈0. tx and ty go to twips.
movie::swf::Matrix ScaleRotate(double sx, double sy, double degrees, double x, double y) {
  double r = degrees * M_PI / 180;
  movie::swf::Matrix m;
  m.a = sx * std::cos(r);
  m.b = sx * std::sin(r);
  m.c = -sy * std::sin(r);
  m.d = sy * std::cos(r);
  m.tx = Twips(x);
  m.ty = Twips(y);
  return m;
}

// Only the colour is set; type stays at its default, which WriteFill treats as solid when it is
// 0x00.
FillSpec FillSpec::Solid(uint32_t rgba) {
  FillSpec f;
  f.rgba = rgba;
  return f;
}

FillSpec FillSpec::Linear(double x, double y, double w, double h, GradientSpec g) {
  FillSpec f;
  f.type = 0x10;
  f.gradient = std::move(g);
  f.matrix.a = w * 20 / 32768.0;
  f.matrix.d = h * 20 / 32768.0;
  f.matrix.tx = Twips(x + w / 2);
  f.matrix.ty = Twips(y + h / 2);
  return f;
}

// Uses the same square as Linear, so the circle touches the box sides. A non-zero focal point
// selects 0x13, otherwise 0x12.
FillSpec FillSpec::Radial(double x, double y, double w, double h, GradientSpec g) {
  FillSpec f = Linear(x, y, w, h, std::move(g));
  f.type = f.gradient.focal != 0 ? 0x13 : 0x12;
  return f;
}

// Bit 0x01 marks a clipped (non-repeating) fill and 0x02 an unsmoothed one: repeat and smooth give
// 0x40, clipped and unsmoothed give 0x43. Scaling by 20 * scale makes one bitmap pixel cover scale
// stage pixels.
FillSpec FillSpec::Bitmap(uint16_t id, double x, double y, double scale, bool repeat, bool smooth) {
  FillSpec f;
  f.type = 0x40 | (repeat ? 0 : 1) | (smooth ? 0 : 2);
  f.bitmapId = id;
  f.matrix.a = f.matrix.d = scale * 20;
  f.matrix.tx = Twips(x);
  f.matrix.ty = Twips(y);
  return f;
}

// Adds to the newest group and returns its 1-based index there, the form Styles takes, because
// index 0 means no fill.
int ShapeBuilder::AddFill(const FillSpec& f) {
  groups_.back().fills.push_back(f);
  return static_cast<int>(groups_.back().fills.size());
}

// Also records the widest line, which Body uses to widen the bounds.
int ShapeBuilder::AddLine(const LineSpec& l) {
  groups_.back().lines.push_back(l);
  maxLine_ = std::max(maxLine_, l.width);
  return static_cast<int>(groups_.back().lines.size());
}

// WriteRecords treats a negative value as leaving that style as it is and 0 as clearing it. The
// group is stamped so the record belongs to the current style arrays.
ShapeBuilder& ShapeBuilder::Styles(int fill0, int fill1, int line) {
  Record r;
  r.fill0 = fill0;
  r.fill1 = fill1;
  r.line = line;
  r.group = groups_.size() - 1;
  records_.push_back(r);
  return *this;
}

// The position is stored in absolute twips, and the pen and the running bounds follow it.
ShapeBuilder& ShapeBuilder::MoveTo(double x, double y) {
  Record r;
  r.move = true;
  r.x = penX_ = Twips(x);
  r.y = penY_ = Twips(y);
  r.group = groups_.size() - 1;
  records_.push_back(r);
  minX_ = std::min(minX_, penX_), maxX_ = std::max(maxX_, penX_);
  minY_ = std::min(minY_, penY_), maxY_ = std::max(maxY_, penY_);
  return *this;
}

// Stores the step from the pen, since edge records are relative; then the pen moves to the new
// point.
ShapeBuilder& ShapeBuilder::LineTo(double x, double y) {
  Record r;
  r.kind = 1;
  r.x = Twips(x) - penX_;
  r.y = Twips(y) - penY_;
  penX_ = Twips(x);
  penY_ = Twips(y);
  records_.push_back(r);
  minX_ = std::min(minX_, penX_), maxX_ = std::max(maxX_, penX_);
  minY_ = std::min(minY_, penY_), maxY_ = std::max(maxY_, penY_);
  return *this;
}

// The control point is relative to the pen and the anchor relative to the control point. Both
// points widen the bounds, so a curve may leave them larger than its ink.
ShapeBuilder& ShapeBuilder::CurveTo(double cx, double cy, double x, double y) {
  Record r;
  r.kind = 2;
  r.cx = Twips(cx) - penX_;
  r.cy = Twips(cy) - penY_;
  r.x = Twips(x) - Twips(cx);
  r.y = Twips(y) - Twips(cy);
  penX_ = Twips(x);
  penY_ = Twips(y);
  records_.push_back(r);
  for (int32_t px : {Twips(cx), penX_}) minX_ = std::min(minX_, px), maxX_ = std::max(maxX_, px);
  for (int32_t py : {Twips(cy), penY_}) minY_ = std::min(minY_, py), maxY_ = std::max(maxY_, py);
  return *this;
}

// The move comes before the style so WriteRecords can merge the two into one record. fill0 is
// cleared and the fill goes on fill1.
ShapeBuilder& ShapeBuilder::Rect(double x, double y, double w, double h, int fill, int line) {
  MoveTo(x, y);
  Styles(0, fill, line);
  LineTo(x + w, y).LineTo(x + w, y + h).LineTo(x, y + h).LineTo(x, y);
  return *this;
}

// Eight quadratic arcs of 45° each. Each control point lies on the middle angle at r / cos(22.5°),
// where the tangents at the two ends meet: r = 10 gives k ≈ 10.824.
ShapeBuilder& ShapeBuilder::Circle(double cx, double cy, double r, int fill, int line) {
  MoveTo(cx + r, cy);
  Styles(0, fill, line);
  double k = r / std::cos(M_PI / 8);
  for (int i = 1; i <= 8; ++i) {
    double a0 = (i - 0.5) * M_PI / 4, a1 = i * M_PI / 4;
    CurveTo(cx + k * std::cos(a0), cy + k * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1));
  }
  return *this;
}

// Later AddFill and AddLine calls fill the new group, whose indexes start again at 1. The kind-3
// record is where WriteRecords emits those arrays inside the shape stream.
ShapeBuilder& ShapeBuilder::NewStyles() {
  groups_.emplace_back();
  Record r;
  r.kind = 3;
  r.group = groups_.size() - 1;
  records_.push_back(r);
  return *this;
}

// Versions 1, 2 and 3 map to DefineShape, DefineShape2 and DefineShape3 (codes 2, 22, 32); any
// other value gives DefineShape4 (83).
uint16_t ShapeBuilder::TagCode() const { return version_ == 1 ? 2 : version_ == 2 ? 22 : version_ == 3 ? 32 : 83; }

// Colours carry alpha from shape version 3 on. A gradient fill writes its matrix, spread,
// interpolation and a four-bit stop count; any other type is taken as a bitmap id plus matrix.
void ShapeBuilder::WriteFill(BitWriter& w, const FillSpec& f) const {
  bool alpha = version_ >= 3;
  w.U8(f.type);
  if (f.type == 0x00) {
    WriteRgba(w, f.rgba, alpha);
  } else if (f.type == 0x10 || f.type == 0x12 || f.type == 0x13) {
    WriteMatrix(w, f.matrix);
    w.UB(2, f.gradient.spread);
    w.UB(2, f.gradient.interpolation);
    w.UB(4, static_cast<uint32_t>(f.gradient.stops.size()));
    // Each stop is a ratio from 0 to 255 followed by its colour.
    for (const auto& [ratio, rgba] : f.gradient.stops) {
      w.U8(ratio);
      WriteRgba(w, rgba, alpha);
    }
    // The focal point is signed 8.8: -0.5 becomes -128 and is written as 0xff80.
    if (f.type == 0x13) w.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(f.gradient.focal * 256))));
  } else {
    w.U16(f.bitmapId);
    WriteMatrix(w, f.matrix);
  }
}

// Writes one group's fill and line arrays and then the index widths its records use, so the same
// call serves the shape header and each new-styles record.
void ShapeBuilder::WriteStyles(BitWriter& w, size_t group) const {
  const Group& g = groups_[group];
  auto count = [&](size_t n) {
    // Counts of 255 or more take the escape byte and then a 16-bit count: 300 fills write ff, then
    // 2c 01.
    if (n >= 0xff) {
      w.U8(0xff);
      w.U16(static_cast<uint16_t>(n));
    } else {
      w.U8(static_cast<uint8_t>(n));
    }
  };
  count(g.fills.size());
  for (const auto& f : g.fills) WriteFill(w, f);
  count(g.lines.size());
  for (const auto& l : g.lines) {
    // Width is stored in twips: 2.5 px gives 50.
    w.U16(static_cast<uint16_t>(std::lround(l.width * 20)));
    if (version_ >= 4) {
      w.UB(2, l.startCap);
      w.UB(2, l.join);
      w.UB(1, l.fill.has_value());
      w.UB(1, l.noHScale);
      w.UB(1, l.noVScale);
      // These three zero writes fill the bits between the scale flags and the end cap.
      w.UB(1, 0);
      w.UB(5, 0);
      w.UB(1, 0);
      w.UB(2, l.endCap);
      // The miter limit is written only for join 2, as 8.8 fixed point: 3 becomes 768.
      if (l.join == 2) w.U16(static_cast<uint16_t>(std::lround(l.miterLimit * 256)));
      if (l.fill)
        WriteFill(w, *l.fill);
      else
        WriteRgba(w, l.rgba, true);
    } else {
      WriteRgba(w, l.rgba, version_ >= 3);
    }
  }
  // The four-bit widths that later fill and line indexes are written with.
  w.UB(4, BitWriter::UnsignedBits(g.fills.size()));
  w.UB(4, BitWriter::UnsignedBits(g.lines.size()));
}

// Starts with group 0's index widths. Glyph mode fixes one fill bit and no line bits, matching the
// header Font2Body writes ahead of each glyph.
void ShapeBuilder::WriteRecords(BitWriter& w, bool glyph) const {
  size_t group = 0;
  unsigned fb = BitWriter::UnsignedBits(groups_[0].fills.size());
  unsigned lb = BitWriter::UnsignedBits(groups_[0].lines.size());
  if (glyph) fb = 1, lb = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    const Record& r = records_[i];
    if (r.kind == 0 || r.kind == 3) {
      // Merge a move and the style change that follows it into one record.
      bool move = r.move;
      int32_t mx = r.x, my = r.y;
      int f0 = r.fill0, f1 = r.fill1, ln = r.line;
      bool newStyles = r.kind == 3;
      // Folds in following style records until a new-styles record or a second move. Rect's MoveTo
      // and Styles(0, f, -1) thus become one record with flags move|fill0|fill1 = 7.
      while (!newStyles && i + 1 < records_.size() && records_[i + 1].kind == 0 && !(move && records_[i + 1].move)) {
        const Record& n = records_[++i];
        if (n.move) move = true, mx = n.x, my = n.y;
        if (n.fill0 >= 0) f0 = n.fill0;
        if (n.fill1 >= 0) f1 = n.fill1;
        if (n.line >= 0) ln = n.line;
      }
      uint32_t flags = (move ? 1 : 0) | (f0 >= 0 ? 2 : 0) | (f1 >= 0 ? 4 : 0) | (ln >= 0 ? 8 : 0) | (newStyles ? 16 : 0);
      // Six zero bits would read as the end record and cut the shape short, so a change with
      // nothing set is dropped.
      if (flags == 0) continue;
      w.UB(1, 0);
      w.UB(5, flags);
      if (move) {
        // Moves carry absolute twips, not steps from the pen.
        unsigned n = BitWriter::SignedBits({mx, my});
        w.UB(5, n);
        w.SB(n, mx);
        w.SB(n, my);
      }
      if (f0 >= 0) w.UB(fb, f0);
      if (f1 >= 0) w.UB(fb, f1);
      if (ln >= 0) w.UB(lb, ln);
      if (newStyles) {
        // The new arrays, then the bit counts the following records use.
        group = r.group;
        WriteStyles(w, group);
        fb = BitWriter::UnsignedBits(groups_[group].fills.size());
        lb = BitWriter::UnsignedBits(groups_[group].lines.size());
      }
    } else if (r.kind == 1) {
      // The width is stored minus 2 in four bits and is at least 2. Both steps non-zero selects
      // the general form; otherwise one flag picks vertical or horizontal. A zero-length line is
      // written as vertical with y = 0.
      unsigned n = std::max(2u, BitWriter::SignedBits({r.x, r.y}));
      w.UB(1, 1);
      w.UB(1, 1);
      w.UB(4, n - 2);
      if (r.x != 0 && r.y != 0) {
        w.UB(1, 1);
        w.SB(n, r.x);
        w.SB(n, r.y);
      } else if (r.x == 0) {
        w.UB(1, 0);
        w.UB(1, 1);
        w.SB(n, r.y);
      } else {
        w.UB(1, 0);
        w.UB(1, 0);
        w.SB(n, r.x);
      }
    } else {
      // The two control steps and the two anchor steps share one width.
      unsigned n = std::max(2u, BitWriter::SignedBits({r.cx, r.cy, r.x, r.y}));
      w.UB(1, 1);
      w.UB(1, 0);
      w.UB(4, n - 2);
      w.SB(n, r.cx);
      w.SB(n, r.cy);
      w.SB(n, r.x);
      w.SB(n, r.y);
    }
  }
  // End record: six zero bits, then padding to a whole byte.
  w.UB(1, 0);
  w.UB(5, 0);
  w.Flush();
}

// The bounds grow by half the widest line on each side, width × 20 / 2 twips: a 4 px line adds 40.
// With no records the bounds are zero.
std::vector<uint8_t> ShapeBuilder::Body(uint16_t id) const {
  BitWriter w;
  w.U16(id);
  int32_t margin = static_cast<int32_t>(std::lround(maxLine_ * 10));
  movie::swf::Rect b{minX_ - margin, maxX_ + margin, minY_ - margin, maxY_ + margin};
  if (records_.empty()) b = {};
  w.WriteRect(b);
  // DefineShape4 also carries the edge bounds without line margin, plus a flags byte.
  if (version_ == 4) {
    w.WriteRect({minX_, maxX_, minY_, maxY_});
    w.U8(0);
  }
  WriteStyles(w, 0);
  WriteRecords(w, false);
  return w.Finish();
}

// Chooses PlaceObject3 (70) only when a blend mode or filters are present, otherwise PlaceObject2
// (26), and reports the code through tagCode. The flag bits follow the order of the optional
// fields written after the depth.
std::vector<uint8_t> PlaceBody(const PlaceSpec& p, uint16_t& tagCode) {
  BitWriter w;
  bool v3 = p.blendMode.has_value() || !p.filters.empty();
  tagCode = v3 ? 70 : 26;
  uint8_t f1 = (p.move ? 0x01 : 0) | (p.characterId ? 0x02 : 0) | (p.matrix ? 0x04 : 0) | (p.cxform ? 0x08 : 0) |
               (p.ratio ? 0x10 : 0) | (!p.name.empty() ? 0x20 : 0) | (p.clipDepth ? 0x40 : 0) |
               (!p.clipActions.empty() ? 0x80 : 0);
  w.U8(f1);
  if (v3) w.U8((p.filters.empty() ? 0 : 0x01) | (p.blendMode ? 0x02 : 0));
  w.U16(p.depth);
  if (p.characterId) w.U16(*p.characterId);
  if (p.matrix) WriteMatrix(w, *p.matrix);
  if (p.cxform) WriteCxform(w, *p.cxform);
  if (p.ratio) w.U16(*p.ratio);
  if (!p.name.empty()) w.CString(p.name);
  if (p.clipDepth) w.U16(*p.clipDepth);
  // Filters are passed in already encoded and copied as they are.
  if (!p.filters.empty()) w.Bytes(p.filters);
  if (p.blendMode) w.U8(*p.blendMode);
  if (!p.clipActions.empty()) {
    // Event flags take 32 bits from SWF version 6 and 16 bits before it.
    bool wide = p.swfVersion >= 6;
    auto putFlags = [&](uint32_t f) {
      if (wide)
        w.U32(f);
      else
        w.U16(static_cast<uint16_t>(f));
    };
    // A reserved zero, then the union of all events, then one record per handler, ended by a flags
    // value of 0.
    w.U16(0);
    uint32_t all = 0;
    for (const auto& c : p.clipActions) all |= c.events;
    putFlags(all);
    for (const auto& c : p.clipActions) {
      putFlags(c.events);
      auto code = c.actions.Bytes();
      // With event bit 0x20000 set, a zero byte goes ahead of the code and is counted in the
      // length.
      uint32_t extra = (c.events & 0x20000) ? 1 : 0;
      w.U32(static_cast<uint32_t>(code.size()) + extra);
      if (extra) w.U8(0);
      w.Bytes(code);
    }
    putFlags(0);
  }
  return w.Finish();
}

void Place(TimelineBuilder& t, const PlaceSpec& p) {
  // The starting value is only a default, since PlaceBody always sets the code.
  uint16_t code = 26;
  auto body = PlaceBody(p, code);
  t.Tag(code, body);
}

// compressBound gives the worst-case size; compress2 at level 9 then shrinks len to what it wrote,
// and the buffer is cut to that.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data) {
  uLongf len = compressBound(data.size());
  std::vector<uint8_t> out(len);
  compress2(out.data(), &len, data.data(), data.size(), 9);
  out.resize(len);
  return out;
}

// Format 5 writes alpha, red, green, blue for each pixel with no row padding. With alpha, colours
// are premultiplied and rounded: c = 200, a = 128 gives (25600 + 127) / 255 = 100. Without it
// alpha is 0xff and colours are left alone.
std::vector<uint8_t> LosslessBody(uint16_t id, int w, int h, const std::vector<uint32_t>& argb, bool alpha) {
  std::vector<uint8_t> body;
  PutU16(body, id);
  body.push_back(5);
  PutU16(body, static_cast<uint16_t>(w));
  PutU16(body, static_cast<uint16_t>(h));
  std::vector<uint8_t> raw;
  for (uint32_t p : argb) {
    uint32_t a = alpha ? p >> 24 : 255;
    auto pm = [&](uint32_t c) { return static_cast<uint8_t>(alpha ? (c * a + 127) / 255 : c); };
    raw.push_back(alpha ? static_cast<uint8_t>(a) : 0xff);
    raw.push_back(pm((p >> 16) & 0xff));
    raw.push_back(pm((p >> 8) & 0xff));
    raw.push_back(pm(p & 0xff));
  }
  auto z = Zlib(raw);
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

// Format 3 writes the table size minus one, so 256 entries store 255. Entries are RGB, or
// premultiplied RGBA when alpha is set.
std::vector<uint8_t> LosslessPaletteBody(uint16_t id, int w, int h, const std::vector<uint32_t>& palette,
                                         const std::vector<uint8_t>& indices, bool alpha) {
  std::vector<uint8_t> body;
  PutU16(body, id);
  body.push_back(3);
  PutU16(body, static_cast<uint16_t>(w));
  PutU16(body, static_cast<uint16_t>(h));
  body.push_back(static_cast<uint8_t>(palette.size() - 1));
  std::vector<uint8_t> raw;
  for (uint32_t p : palette) {
    uint32_t a = alpha ? p >> 24 : 255;
    auto pm = [&](uint32_t c) { return static_cast<uint8_t>(alpha ? (c * a + 127) / 255 : c); };
    raw.push_back(pm((p >> 16) & 0xff));
    raw.push_back(pm((p >> 8) & 0xff));
    raw.push_back(pm(p & 0xff));
    if (alpha) raw.push_back(static_cast<uint8_t>(a));
  }
  // Index rows are padded to a multiple of four bytes: w = 5 gives stride 8, so three zero bytes
  // per row.
  int stride = (w + 3) & ~3;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) raw.push_back(indices[size_t(y) * w + x]);
    for (int x = w; x < stride; ++x) raw.push_back(0);
  }
  auto z = Zlib(raw);
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

// Format 4 stores each 15-bit pixel high byte first, and rows are padded to four bytes: w = 3 uses
// 6 bytes, so stride 8.
std::vector<uint8_t> Lossless15Body(uint16_t id, int w, int h, const std::vector<uint16_t>& pix15) {
  std::vector<uint8_t> body;
  PutU16(body, id);
  body.push_back(4);
  PutU16(body, static_cast<uint16_t>(w));
  PutU16(body, static_cast<uint16_t>(h));
  std::vector<uint8_t> raw;
  int stride = (w * 2 + 3) & ~3;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint16_t v = pix15[size_t(y) * w + x];
      raw.push_back(v >> 8);
      raw.push_back(v & 0xff);
    }
    for (int x = w * 2; x < stride; ++x) raw.push_back(0);
  }
  auto z = Zlib(raw);
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

// Takes the low 24 bits of each pixel as RGB and ignores the top byte. The libjpeg memory
// destination allocates out, which is copied into the result and then released with free.
std::vector<uint8_t> EncodeJpeg(int w, int h, const std::vector<uint32_t>& rgb, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = rgb[size_t(c.next_scanline) * w + x];
      row[x * 3] = (p >> 16) & 0xff;
      row[x * 3 + 1] = (p >> 8) & 0xff;
      row[x * 3 + 2] = p & 0xff;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> result(out, out + size);
  std::free(out);
  return result;
}

// Flags 0x80, 0x08 and 0x04 are layout, wide offsets and wide codes, followed by a language byte 0
// and a length-prefixed name. Each glyph is a shape with one fill bit and no line bits, written in
// glyph mode.
std::vector<uint8_t> Font2Body(uint16_t id, const std::string& name, const std::vector<GlyphSpec>& glyphs, bool font3,
                               int ascent, int descent, int leading, bool wideCodes) {
  BitWriter w;
  w.U16(id);
  w.U8(0x80 | 0x08 | (wideCodes ? 0x04 : 0));  // layout, wide offsets, wide codes
  w.U8(0);
  w.U8(static_cast<uint8_t>(name.size()));
  w.Bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
  w.U16(static_cast<uint16_t>(glyphs.size()));
  std::vector<std::vector<uint8_t>> shapes;
  for (const auto& g : glyphs) {
    BitWriter s;
    s.UB(4, 1);
    s.UB(4, 0);
    g.shape.WriteRecords(s, true);
    shapes.push_back(s.Finish());
  }
  // Offsets count from the table start, which holds one entry per glyph plus the code-table
  // offset: two glyphs put the first shape at 12.
  uint32_t offset = static_cast<uint32_t>(glyphs.size() * 4 + 4);
  for (const auto& s : shapes) {
    w.U32(offset);
    offset += static_cast<uint32_t>(s.size());
  }
  // The last offset, past every shape, is where the code table begins.
  w.U32(offset);
  for (const auto& s : shapes) w.Bytes(s);
  for (const auto& g : glyphs) {
    if (wideCodes)
      w.U16(static_cast<uint16_t>(g.code));
    else
      w.U8(static_cast<uint8_t>(g.code));
  }
  w.U16(static_cast<uint16_t>(ascent));
  w.U16(static_cast<uint16_t>(descent));
  w.U16(static_cast<uint16_t>(leading));
  for (const auto& g : glyphs) w.U16(static_cast<uint16_t>(g.advance));
  // Zero bounds for every glyph, then a kerning count of 0.
  for (size_t i = 0; i < glyphs.size(); ++i) w.WriteRect({0, 0, 0, 0});
  w.U16(0);
  (void)font3;
  return w.Finish();
}

std::vector<GlyphSpec> BlockGlyphs(const std::string& chars, bool font3) {
  // Coordinates are given in "pixels" to ShapeBuilder, which stores twips (x20):
  // so a value of v pixels is 20v font units. An em of 1024 units is 51.2 "pixels".
  double k = font3 ? 20.0 : 1.0;  // DefineFont3 uses 20 times finer units
  std::vector<GlyphSpec> out;
  for (char ch : chars) {
    GlyphSpec g;
    g.code = static_cast<unsigned char>(ch);
    // 600 font units across; for DefineFont2 that is 30 builder pixels, 600 twips.
    g.advance = static_cast<int>(600 * k);
    if (ch != ' ') {
      double u = k / 20.0;  // one font unit in builder pixels
      double w = 480 * u, h = 700 * u, x = 60 * u;
      // An outer box and a hole whose height depends on the character.
      double hole = (100 + (ch % 7) * 60) * u;
      // The outer box rises from the baseline, so y runs negative, and its fill is on fill1.
      g.shape.MoveTo(x, -h);
      g.shape.Styles(0, 1, -1);
      g.shape.LineTo(x + w, -h).LineTo(x + w, 0).LineTo(x, 0).LineTo(x, -h);
      g.shape.MoveTo(x + 120 * u, -h + 120 * u);
      // The hole is traced in the same direction with the fill sides swapped, so its inside is
      // left empty.
      g.shape.Styles(1, 0, -1);
      g.shape.LineTo(x + w - 120 * u, -h + 120 * u)
          .LineTo(x + w - 120 * u, -h + 120 * u + hole)
          .LineTo(x + 120 * u, -h + 120 * u + hole)
          .LineTo(x + 120 * u, -h + 120 * u);
    }
    out.push_back(std::move(g));
  }
  return out;
}

// Bounds are in twips. Bit 0x04 of the first flag byte is always set because a colour is always
// written; bit 0x20 of the second matches the layout block of align and four 16-bit values written
// below.
std::vector<uint8_t> EditTextBody(uint16_t id, const EditTextSpec& e) {
  BitWriter w;
  w.U16(id);
  w.WriteRect({Twips(e.x), Twips(e.x + e.w), Twips(e.y), Twips(e.y + e.h)});
  bool hasText = !e.text.empty();
  w.U8((hasText ? 0x80 : 0) | (e.wordWrap ? 0x40 : 0) | (e.multiline ? 0x20 : 0) | (e.password ? 0x10 : 0) |
       (e.readOnly ? 0x08 : 0) | 0x04 | (e.maxLength ? 0x02 : 0) | (e.fontId ? 0x01 : 0));
  w.U8((e.autoSize ? 0x40 : 0) | 0x20 | (e.noSelect ? 0x10 : 0) | (e.border ? 0x08 : 0) | (e.html ? 0x02 : 0) |
       (e.useOutlines ? 0x01 : 0));
  if (e.fontId) {
    w.U16(*e.fontId);
    // The font height goes in twips: 12 px becomes 240.
    w.U16(static_cast<uint16_t>(std::lround(e.fontSize * 20)));
  }
  WriteRgba(w, e.color, true);
  if (e.maxLength) w.U16(e.maxLength);
  w.U8(e.align);
  w.U16(0);
  w.U16(0);
  // The indent is cast to int16 without rounding, so 0.06 px × 20 = 1.2 becomes 1.
  w.U16(static_cast<uint16_t>(static_cast<int16_t>(e.indent * 20)));
  w.U16(0);
  w.CString(e.variable);
  if (hasText) w.CString(e.text);
  return w.Finish();
}

// Every glyph is drawn with the same advance: 600 units over the em, times the size in twips. For
// DefineFont2 at size 12 that is 600 / 1024 × 240 = 140.625, so 141. DefineFont3's ×20 units and
// 20480 em give the same value.
std::vector<uint8_t> StaticTextBody(uint16_t id, uint16_t fontId, const std::vector<GlyphSpec>& glyphs,
                                    const std::string& text, double x, double y, double size, uint32_t rgba,
                                    bool font3) {
  BitWriter w;
  w.U16(id);
  double em = font3 ? 20480 : 1024;
  int advance = static_cast<int>(std::lround(600 * (font3 ? 20 : 1) / em * size * 20));
  // The box runs from size above the baseline down to it, and is wide enough for every character
  // at that advance.
  w.WriteRect({Twips(x), Twips(x) + advance * static_cast<int32_t>(text.size()), Twips(y - size), Twips(y)});
  WriteMatrix(w, {});
  unsigned glyphBits = BitWriter::UnsignedBits(glyphs.size());
  unsigned advBits = BitWriter::SignedBits({advance});
  w.U8(static_cast<uint8_t>(glyphBits));
  w.U8(static_cast<uint8_t>(advBits));
  // A single text record carrying a font, a colour and both offsets, written in the order font,
  // colour, x, y, height.
  w.U8(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
  w.U16(fontId);
  WriteRgba(w, rgba, true);
  w.U16(static_cast<uint16_t>(Twips(x)));
  w.U16(static_cast<uint16_t>(Twips(y)));
  w.U16(static_cast<uint16_t>(Twips(size)));
  w.U8(static_cast<uint8_t>(text.size()));
  for (char ch : text) {
    uint32_t index = 0;
    // Takes the last glyph whose code matches, and glyph 0 when none does.
    for (size_t i = 0; i < glyphs.size(); ++i)
      if (glyphs[i].code == static_cast<unsigned char>(ch)) index = static_cast<uint32_t>(i);
    w.UB(glyphBits, index);
    w.SB(advBits, advance);
  }
  // Pads the glyph entries to a byte, then a zero byte ends the record list.
  w.Flush();
  w.U8(0);
  return w.Finish();
}

// Records are built in their own writer so their length is known. The action offset counts from
// its own field, hence + 2, and is 0 when there are no actions.
std::vector<uint8_t> Button2Body(uint16_t id, bool trackAsMenu, const std::vector<ButtonRecordSpec>& records,
                                 const std::vector<ButtonActionSpec>& actions) {
  BitWriter w;
  w.U16(id);
  w.U8(trackAsMenu ? 1 : 0);
  BitWriter recs;
  for (const auto& r : records) {
    recs.U8(static_cast<uint8_t>(r.states | (r.filters.empty() ? 0 : 0x10) | (r.blendMode ? 0x20 : 0)));
    recs.U16(r.characterId);
    recs.U16(r.depth);
    WriteMatrix(recs, r.matrix);
    WriteCxform(recs, r.cxform);
    if (!r.filters.empty()) recs.Bytes(r.filters);
    if (r.blendMode) recs.U8(r.blendMode);
  }
  recs.U8(0);
  auto recBytes = recs.Finish();
  w.U16(actions.empty() ? 0 : static_cast<uint16_t>(recBytes.size() + 2));
  w.Bytes(recBytes);
  for (size_t i = 0; i < actions.size(); ++i) {
    auto code = actions[i].actions.Bytes();
    bool last = i + 1 == actions.size();
    // Each condition block gives the distance to the next block, its code plus its two 16-bit
    // fields, and the last block writes 0.
    w.U16(last ? 0 : static_cast<uint16_t>(code.size() + 4));
    // Key codes sit above the nine condition bits: key 13 gives 0x1a00.
    w.U16(static_cast<uint16_t>(actions[i].conditions | (actions[i].key << 9)));
    w.Bytes(code);
  }
  return w.Finish();
}

// A load failure is recorded but the player is still returned, so the test goes on and fails on
// its checks. On success one frame is advanced before anything is rendered.
std::unique_ptr<movie::Player> LoadPlayer(const std::vector<uint8_t>& swf) {
  auto p = std::make_unique<movie::Player>();
  std::string error;
  if (!p->LoadBytes(swf, &error)) {
    ADD_FAILURE() << "movie did not load: " << error;
    return p;
  }
  p->AdvanceFrame();
  return p;
}

// The frame surface comes from a renderer local to this call, so it is copied with SOURCE into a
// new surface that the caller must destroy.
cairo_surface_t* RenderCopy(const movie::Player& player, int w, int h, movie::render::ScaleMode mode) {
  movie::render::CairoRenderer renderer;
  cairo_surface_t* frame = renderer.RenderToSurface(player, movie::render::Viewport::For(player, w, h, mode));
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, frame, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  return copy;
}

// The router is given the same viewport the render uses, so x and y are in output pixels. The
// pointer moves before rendering, and the router ends with this call.
cairo_surface_t* RenderWithPointerAt(movie::Player& player, int w, int h, double x, double y) {
  movie::input::InputRouter input(player);
  input.SetViewport(movie::render::Viewport::For(player, w, h));
  input.PointerMove(x, y);
  return RenderCopy(player, w, h);
}

// Flushes before reading raw memory. The result is cairo's native-endian premultiplied ARGB32
// word, with alpha in the top byte; the surface must be of that format.
uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  return *reinterpret_cast<const uint32_t*>(d + size_t(y) * stride + size_t(x) * 4);
}

// Returns an empty string on a pass. With the update variable set it writes the render as the
// expected image and passes without comparing.
std::string CompareWithExpected(cairo_surface_t* s, const std::string& name, int tolerance, double maxBadFraction) {
  std::string path = std::string(QUORVANE_SOURCE_DIR) + "/tests/render/expected/" + name + ".png";
  if (std::getenv("QUORVANE_UPDATE_EXPECTED")) {
    cairo_surface_write_to_png(s, path.c_str());
    return "";
  }
  if (!std::filesystem::exists(path)) return "missing expected image " + path + " (QUORVANE_UPDATE_EXPECTED=1 writes it)";
  // A failed load shows up in the surface status and is checked below; the surface is destroyed on
  // every path.
  cairo_surface_t* e = cairo_image_surface_create_from_png(path.c_str());
  std::string result;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (cairo_surface_status(e) != CAIRO_STATUS_SUCCESS) {
    result = "cannot read " + path;
  } else if (cairo_image_surface_get_width(e) != w || cairo_image_surface_get_height(e) != h) {
    result = "size differs from " + path;
  } else {
    // Compare straight (unpremultiplied) colours: PNG files store them.
    cairo_surface_t* conv = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(conv);
    cairo_set_source_surface(cr, e, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    size_t bad = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A pixel's difference is its largest over the four channels, alpha included.
        uint32_t a = PixelAt(s, x, y), b = PixelAt(conv, x, y);
        int diff = 0;
        for (int sh = 0; sh < 32; sh += 8)
          diff = std::max(diff, std::abs(static_cast<int>((a >> sh) & 0xff) - static_cast<int>((b >> sh) & 0xff)));
        worst = std::max(worst, diff);
        if (diff > tolerance) ++bad;
      }
    cairo_surface_destroy(conv);
    // Fails when bad pixels exceed the fraction of the area: 100 × 100 at 0.01 allows 100.
    if (bad > maxBadFraction * w * h) {
      result = name + ": " + std::to_string(bad) + " pixels differ by more than " + std::to_string(tolerance) +
               " (worst " + std::to_string(worst) + ")";
    }
  }
  cairo_surface_destroy(e);
  if (!result.empty()) {
    // The actual image goes to the working directory, and its absolute path is added to the
    // message.
    std::string actual = "render_actual_" + name + ".png";
    cairo_surface_write_to_png(s, actual.c_str());
    result += "; actual image written to " + std::filesystem::absolute(actual).string();
  }
  return result;
}

// Checks the bytes at shifts 16, 8 and 0 within tol each, naming what in any failure. Shift 24 is
// never checked, so alpha is ignored.
void ExpectColor(uint32_t p, uint32_t rgb, int tol, const std::string& what) {
  EXPECT_NEAR(Ch(p, 16), Ch(rgb, 16), tol) << what;
  EXPECT_NEAR(Ch(p, 8), Ch(rgb, 8), tol) << what;
  EXPECT_NEAR(Ch(p, 0), Ch(rgb, 0), tol) << what;
}

void DefineRect(SwfBuilder& movie, uint16_t id, double x, double y, double w, double h, uint32_t rgba) {
  // Version 3 gives DefineShape3 with an RGBA colour, and the single fill gets index 1.
  ShapeBuilder sb(3);
  int f = sb.AddFill(FillSpec::Solid(rgba));
  sb.Rect(x, y, w, h, f);
  movie.Tag(sb.TagCode(), sb.Body(id));
}

}  // namespace quorvane::testing::render
