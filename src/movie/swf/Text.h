#pragma once
// Static text: DefineText and DefineText2 records (font, colour, offsets, height,
// glyph indices and advances).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "movie/swf/Shape.h"

namespace quorvane::movie::swf {

struct TextGlyph {
  uint32_t index = 0;
  int32_t advance = 0;  // twips
};

struct TextRecord {
  std::optional<uint16_t> fontId;
  std::optional<Rgba> color;
  std::optional<int16_t> xOffset, yOffset;
  std::optional<uint16_t> height;  // twips
  std::vector<TextGlyph> glyphs;
};

struct TextDef {
  uint16_t id = 0;
  Rect bounds;
  Matrix matrix;
  std::vector<TextRecord> records;
};

// tagCode 11 (DefineText) or 33 (DefineText2); body includes the id.
TextDef ParseText(std::span<const uint8_t> body, uint16_t tagCode);

}  // namespace quorvane::movie::swf
