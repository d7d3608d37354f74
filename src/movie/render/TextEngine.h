#pragma once
// Text fields: the HTML subset (p align, br, b, i, u, font face/size/color, a, li,
// textformat), line layout (word wrap, multiline, margins, indent, leading,
// alignment, password), glyphs from embedded fonts or from device fonts through
// Pango, and drawing with borders, background, scrolling, selection and caret.
//
// Layout works on UTF-8 byte indices of the field's plain text; the input layer
// uses the same layout to place the caret and to map pointer positions to text.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "movie/render/MovieAssets.h"
#include "movie/render/Paint.h"

namespace quorvane::movie::display {
class EditText;
}

namespace quorvane::movie::render {

struct TextFormat {
  std::string face = "Times New Roman";
  double size = 12;         // pixels
  uint32_t color = 0;       // 0xRRGGBB
  bool bold = false, italic = false, underline = false;
  uint8_t align = 0;        // 0 left, 1 right, 2 center, 3 justify
  double leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;  // pixels
  double letterSpacing = 0;  // pixels added after every character
  std::string url;
  bool operator==(const TextFormat&) const = default;
};

struct TextRun {
  size_t begin = 0, end = 0;  // byte range of the plain text
  TextFormat format;
};

struct StyledText {
  std::string text;  // paragraphs end at '\r'
  std::vector<TextRun> runs;
  const TextFormat& FormatAt(size_t byte) const;
};

// The HTML subset of text fields; unknown tags are dropped, their text kept.
StyledText ParseHtmlText(std::string_view html, const TextFormat& base, bool condenseWhite = false);
StyledText PlainStyledText(std::string_view text, const TextFormat& base);

// UTF-8 helpers shared with the input layer.
uint32_t DecodeUtf8(std::string_view s, size_t& i);  // advances i past one code point
size_t NextCharIndex(std::string_view s, size_t i);
size_t PrevCharIndex(std::string_view s, size_t i);

struct LaidGlyph {
  size_t byte = 0, byteEnd = 0;
  uint32_t code = 0;
  double x = 0, width = 0;  // from the line's left edge
  int run = 0;
  const LoadedFont* embedded = nullptr;
  uint32_t glyph = 0;        // embedded glyph index or Pango glyph
  PangoFont* device = nullptr;
  bool visible = true;       // false for spaces, line breaks and missing glyphs
};

struct LaidLine {
  size_t begin = 0, end = 0;  // bytes, the break character excluded
  double x = 0, y = 0;        // field coordinates of the line's left edge and top
  double ascent = 0, descent = 0, leading = 0, width = 0;
  std::vector<LaidGlyph> glyphs;
  double Height() const { return ascent + descent + leading; }
};

struct TextLayout {
  StyledText styled;  // the displayed text (password fields show asterisks)
  std::vector<LaidLine> lines;
  double textWidth = 0, textHeight = 0;
  double fieldWidth = 0, fieldHeight = 0;  // the field's box (auto-size applied)
  double boxX = 0;                         // left of the box relative to the field origin

  int LineOf(size_t byte) const;
  // Byte index nearest to a point in the unscrolled layout.
  size_t IndexAt(double x, double y) const;
  // Caret position of a byte index: x and the line's top and bottom.
  void CaretAt(size_t byte, double& x, double& top, double& bottom) const;
  // Lines that fit in the field from a first line (1-based scroll), at least one.
  int VisibleLines(int scroll) const;
  int MaxScroll() const;
};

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

// What scripts read of a field's laid-out text (textWidth, textHeight, maxscroll,
// bottomScroll), measured the way the field is drawn.
struct FieldMetrics {
  double textWidth = 0, textHeight = 0;
  int lines = 1, maxScroll = 1, bottomScroll = 1;
};

class TextEngine {
 public:
  TextEngine();
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // The field's default format (its font, size, colour, alignment, margins).
  TextFormat DefaultFormat(const display::EditText& field, MovieAssets* assets);
  StyledText FieldText(const display::EditText& field, MovieAssets* assets);
  TextLayout Layout(const display::EditText& field, MovieAssets* assets);
  TextLayout Layout(const StyledText& text, double width, double height, bool wordWrap, bool embedFonts,
                    MovieAssets* assets, bool password = false);

  FieldMetrics Measure(const display::EditText& field, MovieAssets* assets);

  // Draws the field; m maps field pixels to device pixels.
  void DrawField(cairo_t* cr, const display::EditText& field, const cairo_matrix_t& m, const Cxform& cx,
                 MovieAssets* assets, const TextHighlight* highlight, bool maskOnly, bool antialias);

 private:
  struct DeviceGlyph {
    PangoFont* font = nullptr;
    uint32_t glyph = 0;
    double advance = 0;
  };
  struct DeviceMetrics {
    double ascent = 0, descent = 0;
  };
  using FontKey = std::tuple<std::string, bool, bool, int>;  // family, bold, italic, size in 1/64 px
  DeviceGlyph DeviceGlyphFor(const TextFormat& f, uint32_t code);
  DeviceMetrics DeviceMetricsFor(const TextFormat& f);
  PangoFontDescription* Description(const TextFormat& f);
  FontKey KeyFor(const TextFormat& f) const;

  PangoContext* context_ = nullptr;
  std::map<std::pair<FontKey, uint32_t>, DeviceGlyph> glyphs_;
  std::map<FontKey, DeviceMetrics> metrics_;
  std::vector<PangoFont*> fonts_;  // references held for the glyph cache
};

// Metrics of a field through a text engine shared by the runtime (main thread only).
FieldMetrics MeasureField(const display::EditText& field);

}  // namespace quorvane::movie::render
