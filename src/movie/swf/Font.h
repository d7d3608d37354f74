#pragma once
// Font definitions: DefineFont (outlines only; codes come from DefineFontInfo or
// DefineFontInfo2), DefineFont2 and DefineFont3 (with codes and optional layout:
// ascent, descent, leading, advances, kerning), and the DefineFontName record.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "movie/swf/Shape.h"

namespace quorvane::movie::swf {

struct FontGlyph {
  ShapeDef shape;          // in font units (emSquare units per em)
  uint32_t code = 0;       // Unicode code point (0 when unknown)
  double advance = 0;      // font units; 0 when the font has no layout
  Rect bounds;
};

struct FontDef {
  uint16_t id = 0;
  int version = 1;         // 1, 2 or 3
  std::string name;        // family name (UTF-8)
  std::string fullName;    // from DefineFontName ("Noto Sans Regular")
  std::string copyright;   // from DefineFontName
  bool bold = false, italic = false, smallText = false, wideCodes = false, hasLayout = false;
  double emSquare = 1024;  // 20480 for DefineFont3
  double ascent = 0, descent = 0, leading = 0;  // font units
  std::vector<FontGlyph> glyphs;
  std::map<uint32_t, uint32_t> glyphForCode;  // code point -> glyph index
  std::map<std::pair<uint32_t, uint32_t>, int> kerning;  // code pair -> adjustment (font units)

  // Glyph index for a code point, nullopt when the font lacks it.
  std::optional<uint32_t> GlyphFor(uint32_t code) const;
  bool HasOutlines() const { return !glyphs.empty(); }
};

// Tag bodies, the character id included.
FontDef ParseFont(std::span<const uint8_t> body, uint16_t tagCode, uint8_t swfVersion);
// DefineFontInfo (13) or DefineFontInfo2 (62): names the font and gives its code table.
void ApplyFontInfo(FontDef& font, std::span<const uint8_t> body, uint16_t tagCode, uint8_t swfVersion);
// DefineFontName (88).
void ApplyFontName(FontDef& font, std::span<const uint8_t> body);
// The font id a DefineFontInfo/2 or DefineFontName tag refers to.
uint16_t FontIdOf(std::span<const uint8_t> body);

class Movie;
// The family name of a font character: from DefineFont2/3 itself, or for a
// DefineFont from its DefineFontInfo/2; empty when there is none.
std::string FontFamilyName(const Movie& movie, uint16_t id);

// Text of an SWF string in the movie's encoding (UTF-8 from version 6, Latin-1 before).
std::string SwfText(std::span<const uint8_t> bytes, uint8_t swfVersion);

}  // namespace quorvane::movie::swf
