#pragma once
// Device fonts: the system's fonts chosen through Pango for text that does not
// use the movie's embedded fonts, measured glyph by glyph. The fonts come from
// the cairo font map, so the glyphs found here can be drawn as they were
// measured; nothing here needs a drawing surface.
//
//   DeviceFonts fonts;
//   auto g = fonts.GlyphFor({"_sans", 12, false, false}, 'A');   // g.font, g.glyph, g.advance
//   auto m = fonts.MetricsFor({"_sans", 12, false, false});       // m.ascent, m.descent

#include <pango/pango.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace quorvane::movie::render {

// Which font: a family name ("_sans", "_serif", "_typewriter" or a system
// family), size in pixels and style.
struct FontStyle {
  std::string face;
  double size = 12;
  bool bold = false, italic = false;
};

class DeviceFonts {
 public:
  struct Glyph {
    PangoFont* font = nullptr;  // null when no font has the character
    uint32_t glyph = 0;
    double advance = 0;  // pixels
  };
  struct Metrics {
    double ascent = 0, descent = 0;  // pixels
  };

  DeviceFonts();
  ~DeviceFonts();
  DeviceFonts(const DeviceFonts&) = delete;
  DeviceFonts& operator=(const DeviceFonts&) = delete;

  Glyph GlyphFor(const FontStyle& style, uint32_t code);
  Metrics MetricsFor(const FontStyle& style);

 private:
  using FontKey = std::tuple<std::string, bool, bool, int>;  // family, bold, italic, size in 1/64 px
  static FontKey KeyFor(const FontStyle& style);
  static PangoFontDescription* Description(const FontStyle& style);

  PangoContext* context_ = nullptr;
  std::map<std::pair<FontKey, uint32_t>, Glyph> glyphs_;
  std::map<FontKey, Metrics> metrics_;
  std::vector<PangoFont*> fonts_;  // references held for the glyph cache
};

}  // namespace quorvane::movie::render
