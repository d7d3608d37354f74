#include "movie/render/TextPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "movie/display/EditText.h"

namespace quorvane::movie::render {

namespace {

// One field being drawn: its layout on a context whose matrix maps field pixels
// to device pixels, with the scroll offsets applied to every line.
struct FieldCanvas {
  cairo_t* cr;
  const cairo_matrix_t& fm;  // field pixels to device pixels
  const Cxform& cx;
  const TextLayout& L;
  double xoff = 0, yoff = 0;
  bool mask = false;  // drawing a mask's shape: everything opaque

  // Sets the source to a colour through the colour transform; false when that
  // makes it invisible.
  bool SetColor(uint32_t rgb) const {
    if (mask) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      return true;
    }
    swf::Rgba c{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 255};
    c = cx.Apply(c);
    if (c.a == 0) return false;
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    return true;
  }

  const TextFormat& FormatOf(const LaidGlyph& g) const {
    static const TextFormat kDefault;
    return L.styled.runs.empty() ? kDefault : L.styled.runs[g.run].format;
  }

  // A box of the field's space in device pixels, its edges rounded to the
  // nearest pixel edge, halves down: left, top, right, bottom.
  std::array<double, 4> DeviceCorners(double x0, double y0, double x1, double y1) const {
    cairo_matrix_transform_point(&fm, &x0, &y0);
    cairo_matrix_transform_point(&fm, &x1, &y1);
    auto snap = [](double v) { return std::ceil(v - 0.5); };
    return {snap(std::min(x0, x1)), snap(std::min(y0, y1)), snap(std::max(x0, x1)), snap(std::max(y0, y1))};
  }

  // The border: one-pixel device lines around the box, the top and left ones
  // through both corners, the right and bottom ones short of the bottom right
  // pixel, as the player draws it (a box n pixels wide spans n + 1 of them).
  void DeviceRectangle(double x0, double y0, double x1, double y1) const {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    const auto [left, top, right, bottom] = DeviceCorners(x0, y0, x1, y1);
    cairo_rectangle(cr, left, top, right - left + 1, 1);
    cairo_rectangle(cr, left, top + 1, 1, bottom - top);
    if (bottom - top > 1) cairo_rectangle(cr, right, top + 1, 1, bottom - top - 1);
    if (right - left > 1) cairo_rectangle(cr, left + 1, bottom, right - left - 1, 1);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  // The background: the box with its corners rounded to device pixels when
  // it is not rotated or skewed, filled without smoothing as the player does.
  void Background(double x0, double y0, double x1, double y1) const {
    if (fm.xy != 0 || fm.yx != 0) {
      cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
      cairo_fill(cr);
      return;
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    const auto [left, top, right, bottom] = DeviceCorners(x0, y0, x1, y1);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  // Adds an embedded glyph's outline to the current path.
  void AppendEmbeddedGlyph(const LaidGlyph& g, double x, double baseline) const {
    const auto& d = g.embedded->def;
    double s = FormatOf(g).size / d.emSquare;
    cairo_matrix_t gm;
    cairo_matrix_init(&gm, s, 0, 0, s, x, baseline);
    cairo_matrix_multiply(&gm, &gm, &fm);
    cairo_save(cr);
    cairo_set_matrix(cr, &gm);
    if (g.glyph < g.embedded->outlines.size()) g.embedded->outlines[g.glyph].Append(cr);
    cairo_restore(cr);
  }

  // Embedded glyphs from k on, as far as the run goes, filled as one shape:
  // glyphs that touch or overlap at a fractional pixel leave no seam between
  // them. The outlines run with their fill on one side, so the nonzero rule
  // joins overlapping glyphs. Returns where the run's glyphs end.
  size_t EmbeddedGlyphs(const LaidLine& line, size_t k, double baseline) const {
    const LaidGlyph& g = line.glyphs[k];
    size_t e = k;
    cairo_new_path(cr);
    for (; e < line.glyphs.size(); ++e) {
      const LaidGlyph& h = line.glyphs[e];
      if (h.run != g.run || (h.visible && h.embedded != g.embedded)) break;
      if (h.visible) AppendEmbeddedGlyph(h, line.x + h.x + xoff, baseline);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    return e;
  }

  // Device glyphs [k, e) of a line, all of one font and run, as one glyph string.
  void DeviceGlyphs(const LaidLine& line, size_t k, size_t e, double baseline) const {
    const LaidGlyph& g = line.glyphs[k];
    PangoGlyphString* gs = pango_glyph_string_new();
    pango_glyph_string_set_size(gs, static_cast<int>(e - k));
    for (size_t j = k; j < e; ++j) {
      PangoGlyphInfo& gi = gs->glyphs[j - k];
      const LaidGlyph& lg = line.glyphs[j];
      gi.glyph = lg.visible ? lg.glyph : PANGO_GLYPH_EMPTY;
      gi.geometry.width = static_cast<int>(std::lround(lg.width * PANGO_SCALE));
      gi.geometry.x_offset = 0;
      gi.geometry.y_offset = 0;
      gi.attr.is_cluster_start = 1;
      gs->log_clusters[j - k] = 0;
    }
    if (g.device) {
      cairo_move_to(cr, line.x + g.x + xoff, baseline);
      pango_cairo_show_glyph_string(cr, g.device, gs);
      cairo_new_path(cr);
    }
    pango_glyph_string_free(gs);
  }

  void Line(const LaidLine& line) const {
    const double baseline = line.y - yoff + line.ascent;
    for (size_t k = 0; k < line.glyphs.size();) {
      const LaidGlyph& g = line.glyphs[k];
      if (!g.visible || !SetColor(FormatOf(g).color)) {
        ++k;
      } else if (g.embedded) {
        k = EmbeddedGlyphs(line, k, baseline);
      } else {
        size_t e = k;
        while (e < line.glyphs.size() && line.glyphs[e].device == g.device && line.glyphs[e].run == g.run) ++e;
        DeviceGlyphs(line, k, e, baseline);
        k = e;
      }
    }
    if (line.bullet) {
      // A list item's bullet: a disc in the middle of the room before its first line.
      const TextFormat& f = L.styled.FormatAt(line.begin);
      if (SetColor(f.color)) {
        cairo_new_path(cr);
        cairo_arc(cr, line.x + xoff - kTextBulletIndent / 2, baseline - line.ascent / 3, std::max(1.0, f.size / 8), 0,
                  2 * M_PI);
        cairo_fill(cr);
      }
    }
    // Underlines, per run.
    for (size_t j = 0; j < line.glyphs.size();) {
      const LaidGlyph& g = line.glyphs[j];
      const TextFormat& f = FormatOf(g);
      size_t e = j;
      double w = 0;
      while (e < line.glyphs.size() && line.glyphs[e].run == g.run) w += line.glyphs[e++].width;
      if (f.underline && w > 0 && SetColor(f.color)) {
        cairo_rectangle(cr, line.x + g.x + xoff, baseline + std::max(1.0, f.size / 16), w, std::max(1.0, f.size / 18));
        cairo_fill(cr);
      }
      j = e;
    }
  }

  // The selection inverts what it covers, line by line.
  void Selection(size_t a, size_t b) const {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (const auto& line : L.lines) {
      if (line.end < a || line.begin > b) continue;
      double x0, t0, b0, x1, t1, b1;
      L.CaretAt(std::max(a, line.begin), x0, t0, b0);
      L.CaretAt(std::min(b, line.end), x1, t1, b1);
      if (L.LineOf(std::max(a, line.begin)) != L.LineOf(std::min(b, line.end))) continue;
      cairo_rectangle(cr, x0 + xoff, line.y - yoff, std::max(1.0, x1 - x0), line.ascent + line.descent);
    }
    cairo_fill(cr);
    cairo_restore(cr);
  }

  // The caret: a one-pixel device line.
  void Caret(size_t caret) const {
    double x, top, bottom;
    L.CaretAt(caret, x, top, bottom);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double dx = x + xoff, dt = top - yoff, db = bottom - yoff;
    cairo_matrix_transform_point(&fm, &dx, &dt);
    double dx2 = x + xoff;
    cairo_matrix_transform_point(&fm, &dx2, &db);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, std::floor(dx) + 0.5, dt);
    cairo_line_to(cr, std::floor(dx2) + 0.5, db);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
};

}  // namespace

void TextPainter::DrawField(cairo_t* cr, const display::EditText& field, const cairo_matrix_t& m, const Cxform& cx,
                            MovieAssets* assets, const TextHighlight* highlight, bool maskOnly, bool antialias) {
  const TextLayout L = typesetter_.Layout(field, assets);
  const double bx = L.boxX, bw = L.fieldWidth, bh = L.fieldHeight;
  if (!(bw > 0) || !(bh > 0)) return;
  const display::Bounds box = field.FieldBox();
  const double ox = box.xMin, oy = box.yMin;
  cairo_matrix_t fm;
  cairo_matrix_init_translate(&fm, ox, oy);
  cairo_matrix_multiply(&fm, &fm, &m);
  cairo_save(cr);
  cairo_set_matrix(cr, &fm);
  // A field with device text masks with its box; one with embedded glyphs
  // masks with the glyphs' shapes.
  if (maskOnly && !field.embedFonts) {
    cairo_rectangle(cr, bx, 0, bw, bh);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    cairo_restore(cr);
    return;
  }
  const int scroll = std::clamp(static_cast<int>(field.scroll), 1, std::max<int>(1, L.lines.size()));
  FieldCanvas canvas{cr, fm, cx, L};
  canvas.yoff = L.lines.empty() ? 0 : L.lines[scroll - 1].y - kTextGutter;
  canvas.xoff = -std::max(0.0, field.hscroll);
  canvas.mask = maskOnly;
  if (field.background && !maskOnly && canvas.SetColor(field.backgroundColor)) canvas.Background(bx, 0, bx + bw, bh);
  if (field.border && !maskOnly && canvas.SetColor(field.borderColor)) canvas.DeviceRectangle(bx, 0, bx + bw, bh);
  // Glyphs are cut at the box less its side gutters, so text scrolled
  // sideways never shows in them; in a mask they reach past the box. The
  // caret and selection are cut at the box itself.
  if (!maskOnly) {
    cairo_rectangle(cr, bx, 0, bw, bh);
    cairo_clip(cr);
    cairo_save(cr);
    cairo_rectangle(cr, bx + kTextGutter, 0, std::max(0.0, bw - 2 * kTextGutter), bh);
    cairo_clip(cr);
  }
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  for (size_t li = scroll - 1; li < L.lines.size() && L.lines[li].y - canvas.yoff <= bh; ++li) canvas.Line(L.lines[li]);
  if (!maskOnly) cairo_restore(cr);
  if (highlight && highlight->field == &field && !maskOnly) {
    size_t a = std::min(highlight->selBegin, highlight->selEnd), b = std::max(highlight->selBegin, highlight->selEnd);
    if (a < b) canvas.Selection(a, b);
    else if (highlight->showCaret && canvas.SetColor(field.textColor)) canvas.Caret(highlight->caret);
  }
  cairo_restore(cr);
}

}  // namespace quorvane::movie::render
