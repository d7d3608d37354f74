#include "movie/render/TextPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "movie/display/EditText.h"

namespace quorvane::movie::render {

namespace {

constexpr double kGutter = kTextGutter;

}  // namespace

void TextPainter::DrawField(cairo_t* cr, const display::EditText& field, const cairo_matrix_t& m, const Cxform& cx,
                           MovieAssets* assets, const TextHighlight* highlight, bool maskOnly, bool antialias) {
  TextLayout L = typesetter_.Layout(field, assets);
  double ox = field.def ? field.def->bounds.xMin / 20.0 : 0, oy = field.def ? field.def->bounds.yMin / 20.0 : 0;
  cairo_matrix_t fm;
  cairo_matrix_init_translate(&fm, ox, oy);
  cairo_matrix_multiply(&fm, &fm, &m);
  cairo_save(cr);
  cairo_set_matrix(cr, &fm);
  double bx = L.boxX, bw = L.fieldWidth, bh = L.fieldHeight;
  if (!(bw > 0) || !(bh > 0)) {
    cairo_restore(cr);
    return;
  }
  auto setColor = [&](uint32_t rgb, uint8_t alpha = 255) -> bool {
    swf::Rgba c{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), alpha};
    c = cx.Apply(c);
    if (c.a == 0) return false;
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    return true;
  };
  if (maskOnly) {
    cairo_rectangle(cr, bx, 0, bw, bh);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    cairo_restore(cr);
    return;
  }
  if (field.background && setColor(field.backgroundColor)) {
    cairo_rectangle(cr, bx, 0, bw, bh);
    cairo_fill(cr);
  }
  if (field.border && setColor(field.borderColor)) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_line_width(cr, 1);
    double x0 = bx, y0 = 0, x1 = bx + bw, y1 = bh;
    cairo_matrix_transform_point(&fm, &x0, &y0);
    cairo_matrix_transform_point(&fm, &x1, &y1);
    cairo_rectangle(cr, std::floor(std::min(x0, x1)) + 0.5, std::floor(std::min(y0, y1)) + 0.5,
                    std::max(0.0, std::round(std::fabs(x1 - x0)) - 1), std::max(0.0, std::round(std::fabs(y1 - y0)) - 1));
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  cairo_rectangle(cr, bx, 0, bw, bh);
  cairo_clip(cr);
  int scroll = std::clamp(static_cast<int>(field.scroll), 1, std::max<int>(1, L.lines.size()));
  double yoff = L.lines.empty() ? 0 : L.lines[scroll - 1].y - kGutter;
  double xoff = -std::max(0.0, field.hscroll);
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  for (size_t li = scroll - 1; li < L.lines.size(); ++li) {
    const LaidLine& line = L.lines[li];
    double top = line.y - yoff;
    if (top > bh) break;
    double baseline = top + line.ascent;
    size_t k = 0;
    while (k < line.glyphs.size()) {
      const LaidGlyph& g = line.glyphs[k];
      const TextFormat& f = L.styled.runs.empty() ? TextFormat{} : L.styled.runs[g.run].format;
      if (!g.visible) {
        ++k;
        continue;
      }
      if (!setColor(f.color)) {
        ++k;
        continue;
      }
      if (g.embedded) {
        const auto& d = g.embedded->def;
        double s = f.size / d.emSquare;
        cairo_matrix_t gm;
        cairo_matrix_init(&gm, s, 0, 0, s, line.x + g.x + xoff, baseline);
        cairo_matrix_multiply(&gm, &gm, &fm);
        cairo_save(cr);
        cairo_set_matrix(cr, &gm);
        if (g.glyph < g.embedded->outlines.size()) g.embedded->outlines[g.glyph].Append(cr);
        cairo_restore(cr);
        cairo_fill(cr);
        ++k;
        continue;
      }
      // Device glyphs: one glyph string per run of the same font and format.
      size_t e = k;
      while (e < line.glyphs.size() && line.glyphs[e].device == g.device && line.glyphs[e].run == g.run) ++e;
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
      k = e;
    }
    if (line.bullet) {
      // A list item's bullet: a disc in the middle of the room before its first line.
      const TextFormat& f = L.styled.FormatAt(line.begin);
      if (setColor(f.color)) {
        cairo_new_path(cr);
        cairo_arc(cr, line.x + xoff - kTextBulletIndent / 2, baseline - line.ascent / 3, std::max(1.0, f.size / 8), 0,
                  2 * M_PI);
        cairo_fill(cr);
      }
    }
    // Underlines, per run.
    for (size_t j = 0; j < line.glyphs.size();) {
      const LaidGlyph& g = line.glyphs[j];
      const TextFormat& f = L.styled.runs.empty() ? TextFormat{} : L.styled.runs[g.run].format;
      size_t e = j;
      double w = 0;
      while (e < line.glyphs.size() && line.glyphs[e].run == g.run) w += line.glyphs[e++].width;
      if (f.underline && w > 0 && setColor(f.color)) {
        cairo_rectangle(cr, line.x + g.x + xoff, baseline + std::max(1.0, f.size / 16), w, std::max(1.0, f.size / 18));
        cairo_fill(cr);
      }
      j = e;
    }
  }
  if (highlight && highlight->field == &field) {
    size_t a = std::min(highlight->selBegin, highlight->selEnd), b = std::max(highlight->selBegin, highlight->selEnd);
    if (a < b) {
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
    } else if (highlight->showCaret) {
      double x, top, bottom;
      L.CaretAt(highlight->caret, x, top, bottom);
      if (setColor(field.textColor)) {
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
    }
  }
  cairo_restore(cr);
}

}  // namespace quorvane::movie::render
