/*
 * Turns DefineFont, DefineFont2 and DefineFont3 tag bodies into FontDef glyph shapes, character
 * codes, layout metrics and kerning, and applies DefineFontInfo and DefineFontName tags to a
 * parsed font. Glyph shapes are cut out of the offset table and parsed one at a time; a damaged
 * glyph is left empty and the font is still returned. Codes map to glyph indices through
 * glyphForCode, which GlyphFor reads. FontFamilyName gets a font's name from the stored tag bodies
 * without parsing any glyphs.
 */
#include "movie/swf/Font.h"

#include <algorithm>

#include "movie/swf/ByteReader.h"
#include "movie/swf/Movie.h"
#include "movie/swf/Utf8.h"

namespace quorvane::movie::swf {

namespace {

constexpr size_t kMaxGlyphs = 65535;

// Parses glyph shapes between offsets; a damaged glyph stays empty.
void ReadGlyphs(FontDef& font, std::span<const uint8_t> table, const std::vector<uint32_t>& offsets, size_t end) {
  // Glyph i spans from offsets[i] to the next offset, and the last glyph runs to end. Offsets are
  // relative to the start of table.
  font.glyphs.resize(offsets.size());
  end = std::min(end, table.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    size_t from = offsets[i];
    size_t to = i + 1 < offsets.size() ? offsets[i + 1] : end;
    // An empty, reversed or out-of-range span leaves the glyph with a default shape.
    if (from >= to || to > table.size()) continue;
    try {
      font.glyphs[i].shape = ParseGlyphShape(table.subspan(from, to - from));
    } catch (const SwfError&) {
      font.glyphs[i].shape = ShapeDef{};
    }
  }
}

std::string TrimNul(std::string s) {
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

}  // namespace

std::string SwfText(std::span<const uint8_t> bytes, uint8_t swfVersion) {
  // From SWF 6 on, text bytes are copied unchanged; before that, each byte goes through AppendUtf8
  // as its own code.
  if (swfVersion >= 6) return std::string(bytes.begin(), bytes.end());
  std::string out;
  for (uint8_t b : bytes) AppendUtf8(out, b);
  return out;
}

std::optional<uint32_t> FontDef::GlyphFor(uint32_t code) const {
  auto it = glyphForCode.find(code);
  // A code that maps to an index past the glyph list is treated as missing.
  if (it == glyphForCode.end() || it->second >= glyphs.size()) return std::nullopt;
  return it->second;
}

uint16_t FontIdOf(std::span<const uint8_t> body) {
  ByteReader r(body, "font tag");
  return r.U16();
}

FontDef ParseFont(std::span<const uint8_t> body, uint16_t tagCode, uint8_t swfVersion) {
  FontDef font;
  ByteReader r(body, tagCode == 10 ? "DefineFont" : tagCode == 48 ? "DefineFont2" : "DefineFont3");
  font.id = r.U16();
  if (tagCode == 10) {
    font.version = 1;
    auto table = body.subspan(2);
    ByteReader t(table, "DefineFont offset table");
    if (table.size() < 2) return font;
    // The first offset points just past the offset table itself, so halving it gives the glyph
    // count: a first offset of 6 means 3 glyphs. That first offset is also kept as glyph 0's
    // start.
    size_t count = t.U16() / 2;
    std::vector<uint32_t> offsets{static_cast<uint32_t>(count * 2)};
    for (size_t i = 1; i < count; ++i) offsets.push_back(t.U16());
    ReadGlyphs(font, table, offsets, table.size());
    return font;
  }
  if (tagCode != 48 && tagCode != 75) throw SwfError("not a supported font tag: " + std::to_string(tagCode));
  font.version = tagCode == 48 ? 2 : 3;
  // DefineFont3 glyphs use a 20480-unit em square.
  if (font.version == 3) font.emSquare = 20480;
  uint8_t flags = r.U8();
  font.hasLayout = flags & 0x80;
  font.smallText = flags & 0x20;
  bool wideOffsets = flags & 0x08;
  font.wideCodes = flags & 0x04;  // also in DefineFont3, where it is normally set
  font.italic = flags & 0x02;
  font.bold = flags & 0x01;
  r.U8();  // language
  size_t nameLen = r.U8();
  font.name = TrimNul(SwfText(r.Bytes(nameLen), swfVersion));
  size_t count = r.U16();
  if (count > kMaxGlyphs) throw SwfError("DefineFont2: too many glyphs");
  size_t tableStart = r.Position();
  auto table = body.subspan(tableStart);
  std::vector<uint32_t> offsets;
  offsets.reserve(count);
  for (size_t i = 0; i < count; ++i) offsets.push_back(wideOffsets ? r.U32() : r.U16());
  uint32_t codeTableOffset = 0;
  // Read when glyphs exist, or when a zero-glyph font still has room for the field; otherwise it
  // stays 0.
  if (count > 0 || r.Remaining() >= (wideOffsets ? 4u : 2u)) codeTableOffset = wideOffsets ? r.U32() : r.U16();
  // ReadGlyphs clamps end to the table, so the glyphs can be parsed before the code table offset
  // is checked.
  ReadGlyphs(font, table, offsets, codeTableOffset);
  if (codeTableOffset > table.size()) throw SwfError("DefineFont2: code table offset past the tag end");
  r.Seek(tableStart + codeTableOffset);
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = font.wideCodes ? r.U16() : r.U8();
    font.glyphs[i].code = code;
    // emplace keeps the first glyph for a code that appears twice.
    font.glyphForCode.emplace(code, static_cast<uint32_t>(i));
  }
  // Layout data is optional even when flagged: a body that ends right after the code table keeps
  // the default metrics.
  if (font.hasLayout && !r.AtEnd()) {
    font.ascent = r.U16();
    font.descent = r.U16();
    font.leading = r.S16();
    for (size_t i = 0; i < count; ++i) font.glyphs[i].advance = r.S16();
    for (size_t i = 0; i < count; ++i) font.glyphs[i].bounds = ReadRect(r);
    if (r.Remaining() >= 2) {
      size_t kerns = r.U16();
      // Kerning pairs stop at the end of the data even if the count promises more. A later pair
      // for the same two codes overwrites an earlier one.
      for (size_t i = 0; i < kerns && !r.AtEnd(); ++i) {
        uint32_t a = font.wideCodes ? r.U16() : r.U8();
        uint32_t b = font.wideCodes ? r.U16() : r.U8();
        int adjust = r.S16();
        font.kerning[{a, b}] = adjust;
      }
    }
  }
  return font;
}

void ApplyFontInfo(FontDef& font, std::span<const uint8_t> body, uint16_t tagCode, uint8_t swfVersion) {
  ByteReader r(body, tagCode == 13 ? "DefineFontInfo" : "DefineFontInfo2");
  r.U16();
  size_t nameLen = r.U8();
  font.name = TrimNul(SwfText(r.Bytes(nameLen), swfVersion));
  uint8_t flags = r.U8();
  font.smallText = flags & 0x20;
  // DefineFontInfo keeps its italic, bold and wide-code flags in different bits from DefineFont2.
  font.italic = flags & 0x04;
  font.bold = flags & 0x02;
  // DefineFontInfo2 (tag 62) always uses 16-bit codes and has a language byte after the flags.
  font.wideCodes = (flags & 0x01) || tagCode == 62;
  if (tagCode == 62) r.U8();  // language
  // The code map is rebuilt from this tag, giving codes to glyph indices in order; glyphs past the
  // tag's end keep their old codes but lose their map entries.
  font.glyphForCode.clear();
  for (size_t i = 0; i < font.glyphs.size() && !r.AtEnd(); ++i) {
    // When a wide table has only one byte left, the last code is read as a single byte.
    uint32_t code = font.wideCodes ? (r.Remaining() >= 2 ? r.U16() : r.U8()) : r.U8();
    font.glyphs[i].code = code;
    font.glyphForCode.emplace(code, static_cast<uint32_t>(i));
  }
}

void ApplyFontName(FontDef& font, std::span<const uint8_t> body) {
  ByteReader r(body, "DefineFontName");
  r.U16();
  // The full display name; fields still find the font by its family name.
  font.fullName = r.CString();
  if (!r.AtEnd()) font.copyright = r.CString();
}

std::string FontFamilyName(const Movie& movie, uint16_t id) {
  const Character* c = movie.FindCharacter(id);
  if (!c || c->kind != CharacterKind::Font) return {};
  if (c->tagCode == kTagDefineFont2 || c->tagCode == kTagDefineFont3) {
    // id, flags, language, then the length-prefixed name.
    if (c->body.size() < 5 || 5 + size_t{c->body[4]} > c->body.size()) return {};
    std::string name(reinterpret_cast<const char*>(c->body.data()) + 5, c->body[4]);
    while (!name.empty() && name.back() == '\0') name.pop_back();
    return name;
  }
  if (c->tagCode != kTagDefineFont) return {};
  auto info = movie.fontInfo.find(id);
  if (info == movie.fontInfo.end()) return {};
  // Info tags are applied in order, so the last one's name wins; a tag that throws keeps whatever
  // it set before the error.
  FontDef font;  // no glyphs: only the name and flags are read
  for (const auto& [code, body] : info->second) {
    if (code != kTagDefineFontInfo && code != kTagDefineFontInfo2) continue;
    try {
      ApplyFontInfo(font, body, code, movie.header.version);
    } catch (const SwfError&) {
    }
  }
  return font.name;
}

}  // namespace quorvane::movie::swf
