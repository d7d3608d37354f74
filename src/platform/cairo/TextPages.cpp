/*
 * Lays text lines out on pages with Pango and draws them with cairo. Paginate measures every line
 * in one fixed font and records each line's height and the index of the line that opens each page.
 * DrawPage reuses those stored heights, so it follows Paginate and uses a layout of the same
 * target. WriteTextPdf makes an A4 PDF surface, paginates into the height left inside the margins,
 * and draws each page shifted by the margin.
 */
#include "platform/cairo/TextPages.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <stdexcept>

namespace quorvane::platform {

namespace {

constexpr const char* kFont = "Sans 10";

// The font is set on every call, so any layout handed in measures and draws in the same font.
void SetLine(PangoLayout* layout, const std::string& line) {
  PangoFontDescription* font = pango_font_description_from_string(kFont);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // An empty line still takes one line's height.
  pango_layout_set_text(layout, line.empty() ? " " : line.c_str(), -1);
}

}  // namespace

int TextPages::Paginate(PangoLayout* layout, double pageHeight) {
  heights_.clear();
  pageStarts_.assign(1, 0);
  double used = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    SetLine(layout, lines_[i]);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // A zero height counts as 1, so every line moves the page filling forward.
    double h = height > 0 ? height : 1;
    heights_.push_back(h);
    // A line taller than a page still gets a page of its own.
    if (used > 0 && used + h > pageHeight) {
      pageStarts_.push_back(i);
      used = 0;
    }
    used += h;
  }
  return Pages();
}

void TextPages::DrawPage(cairo_t* cr, PangoLayout* layout, int page) const {
  if (page < 0 || page >= Pages()) return;
  size_t begin = pageStarts_[static_cast<size_t>(page)];
  // A page ends where the next page starts, and the last page ends at the line count.
  size_t end = static_cast<size_t>(page) + 1 < pageStarts_.size() ? pageStarts_[static_cast<size_t>(page) + 1]
                                                                  : lines_.size();
  cairo_set_source_rgb(cr, 0, 0, 0);
  double y = 0;
  for (size_t i = begin; i < end; ++i) {
    SetLine(layout, lines_[i]);
    cairo_move_to(cr, 0, y);
    pango_cairo_show_layout(cr, layout);
    // Steps by the heights measured in Paginate, so the drawn lines land where pagination counted
    // them.
    y += heights_[i];
  }
}

void WriteTextPdf(const std::vector<std::string>& lines, const std::string& path) {
  // A4 in points is 595.28 by 841.89; 36 points is half an inch.
  constexpr double kWidth = 595.28, kHeight = 841.89, kMargin = 36;
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kWidth, kHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw std::runtime_error("Cannot write the print file " + path);
  }
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  TextPages pages(lines);
  int count = pages.Paginate(layout, kHeight - 2 * kMargin);
  for (int p = 0; p < count; ++p) {
    cairo_save(cr);
    cairo_translate(cr, kMargin, kMargin);
    pages.DrawPage(cr, layout, p);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  // Finishing writes out the document, so the status read after it also reports write failures.
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("Cannot write the print file " + path);
}

}  // namespace quorvane::platform
