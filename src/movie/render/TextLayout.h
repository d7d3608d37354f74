#pragma once
// Text field layout: the field's own text model (the runs of display::EditText,
// the one model htmlText, getTextFormat and drawing share) turned into lines:
// word wrap, multiline, margins, indent, block indent, bullets, leading,
// alignment and justification, letter spacing, password asterisks and
// auto-size, with glyphs from embedded fonts or from device fonts. The
// metrics scripts read (textWidth, textHeight, maxscroll, bottomScroll,
// maxhscroll) come from here; measuring needs no drawing surface, and this
// header pulls in no cairo, so the runtime's TextField class measures through it.
//
//   Typesetter typesetter;
//   TextLayout L = typesetter.Layout(field, &assets);   // L.lines, L.textWidth
//   FieldMetrics m = MeasureField(field);               // for scripts
//
// Layout works on UTF-8 byte indices of the field's plain text; the input layer
// uses the same layout to place the caret and to map pointer positions to text.

#include <pango/pango.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "movie/render/DeviceFonts.h"

namespace quorvane::movie::display {
class EditText;
}

namespace quorvane::movie::render {

class MovieAssets;
struct LoadedFont;

// Pixels between a field's box and its text.
constexpr double kTextGutter = 2;
// Room a list item's bullet takes before its text.
constexpr double kTextBulletIndent = 20;

// One character's format as the layout uses it: a run's attributes over the
// field's defaults, in pixels.
struct TextFormat {
  std::string face = "Times New Roman";
  double size = 12;         // pixels
  uint32_t color = 0;       // 0xRRGGBB
  bool bold = false, italic = false, underline = false;
  bool bullet = false;      // the paragraph is a list item
  uint8_t align = 0;        // 0 left, 1 right, 2 center, 3 justify
  double leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;  // pixels
  double letterSpacing = 0;  // pixels added after every character
  std::string url, target;  // a link and the window it opens in
  bool operator==(const TextFormat&) const = default;
};

struct TextRun {
  size_t begin = 0, end = 0;  // byte range of the plain text
  TextFormat format;
};

struct StyledText {
  std::string text;  // paragraphs end at '\r'
  std::vector<TextRun> runs;
  // The movie's version: before SWF 8 the spaces that end a paragraph take
  // room in its width whatever its alignment, from SWF 8 only when it is not
  // right-aligned or centred.
  int swfVersion = 8;
  const TextFormat& FormatAt(size_t byte) const;
};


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
  bool bullet = false;        // the first line of a list item: a bullet stands before it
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
  // The format of the character under a point of the unscrolled layout when
  // it is part of a link; nullptr elsewhere.
  const TextFormat* LinkAt(double x, double y) const;
  // Caret position of a byte index: x and the line's top and bottom.
  void CaretAt(size_t byte, double& x, double& top, double& bottom) const;
  // Lines that fit in the field from a first line (1-based scroll), at least one.
  int VisibleLines(int scroll) const;
  int MaxScroll() const;
  // Pixels the text reaches beyond the box's inner width (0 when it fits).
  double MaxHScroll() const;
};

// What scripts read of a field's laid-out text, measured the way it is drawn.
struct FieldMetrics {
  double textWidth = 0, textHeight = 0;
  int lines = 1, maxScroll = 1, bottomScroll = 1;
  double maxHScroll = 0;
};

class Typesetter {
 public:
  // The field's text in its runs' formats, as it is laid out.
  StyledText FieldText(const display::EditText& field);
  TextLayout Layout(const display::EditText& field, MovieAssets* assets);
  TextLayout Layout(const StyledText& text, double width, double height, bool wordWrap, bool embedFonts,
                    MovieAssets* assets, bool password = false);
  FieldMetrics Measure(const display::EditText& field, MovieAssets* assets);

 private:
  DeviceFonts fonts_;
};

// Metrics of a field through a typesetter shared by the runtime (main thread only).
FieldMetrics MeasureField(const display::EditText& field);

// Fits an auto-sized field's box to its text, as the player does whenever the
// text or its settings change: the height always, the width unless the field
// wraps, keeping the left edge, the centre or the right edge where it was.
// Nothing changes for a field without auto-size.
void FitAutoSize(display::EditText& field);

}  // namespace quorvane::movie::render
