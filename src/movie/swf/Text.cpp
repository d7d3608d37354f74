/*
 * Parses a DefineText (code 11) or DefineText2 body into a TextDef: id, bounds and matrix, then
 * style records until a zero flags byte or the body's end. Each record's flag bits choose which
 * optional fields follow, and alpha is read only for code 33. A count-prefixed list of bit-packed
 * glyph entries closes each record.
 */
#include "movie/swf/Text.h"

#include "movie/swf/ByteReader.h"

namespace quorvane::movie::swf {

TextDef ParseText(std::span<const uint8_t> body, uint16_t tagCode) {
  ByteReader r(body, tagCode == 11 ? "DefineText" : "DefineText2");
  TextDef t;
  t.id = r.U16();
  t.bounds = ReadRect(r);
  t.matrix = ReadMatrix(r);
  unsigned glyphBits = r.U8();
  unsigned advanceBits = r.U8();
  if (glyphBits > 32 || advanceBits > 32) throw SwfError("DefineText: glyph field wider than 32 bits");
  while (!r.AtEnd()) {
    uint8_t flags = r.U8();
    if (flags == 0) break;
    TextRecord rec;
    if (flags & 0x08) rec.fontId = r.U16();
    if (flags & 0x04) {
      Rgba c;
      c.r = r.U8();
      c.g = r.U8();
      c.b = r.U8();
      c.a = tagCode == 33 ? r.U8() : 255;
      rec.color = c;
    }
    if (flags & 0x01) rec.xOffset = r.S16();
    if (flags & 0x02) rec.yOffset = r.S16();
    if (flags & 0x08) rec.height = r.U16();
    size_t count = r.U8();
    rec.glyphs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      TextGlyph g;
      g.index = r.UB(glyphBits);
      g.advance = r.SB(advanceBits);
      rec.glyphs.push_back(g);
    }
    // Glyph entries are bit-packed, and the next record's flags byte starts on a byte boundary.
    r.AlignBits();
    t.records.push_back(std::move(rec));
  }
  return t;
}

}  // namespace quorvane::movie::swf
