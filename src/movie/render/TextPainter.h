#pragma once
// Drawing of text fields with cairo: background, border, the laid-out glyphs
// (embedded outlines or device glyphs), underlines, list bullets, scrolling,
// and the focused field's selection and caret.
//
//   TextPainter painter;
//   painter.DrawField(cr, field, matrix, cxform, &assets, highlight, false, true);

#include <cairo.h>

#include "movie/render/MovieAssets.h"
#include "movie/render/Paint.h"
#include "movie/render/TextLayout.h"

namespace quorvane::movie::render {

// Caret and selection of the focused field, drawn over its text.
struct TextHighlight {
  const display::EditText* field = nullptr;
  size_t caret = 0, selBegin = 0, selEnd = 0;  // bytes
  bool showCaret = true;
};

class HighlightSource {
 public:
  virtual ~HighlightSource() = default;
  virtual const TextHighlight* CurrentHighlight() const = 0;
};

class TextPainter {
 public:
  // Draws the field; m maps field pixels to device pixels.
  void DrawField(cairo_t* cr, const display::EditText& field, const cairo_matrix_t& m, const Cxform& cx,
                 MovieAssets* assets, const TextHighlight* highlight, bool maskOnly, bool antialias);

 private:
  Typesetter typesetter_;
};

}  // namespace quorvane::movie::render
