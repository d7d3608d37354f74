/*
 * Combines formats attribute by attribute over all eighteen optionals: MergeFrom lays one format's
 * set values over another, IntersectWith keeps only the values both share, and Defaults gives a
 * format with every attribute set.
 */
#include "movie/display/CharFormat.h"

namespace quorvane::movie::display {

namespace {

template <typename T>
void Merge(std::optional<T>& to, const std::optional<T>& from) {
  // An unset source never clears a value: merging a format with only bold onto Defaults() changes
  // bold and keeps the other seventeen.
  if (from) to = from;
}

template <typename T>
void Intersect(std::optional<T>& mine, const std::optional<T>& other) {
  // A value the other lacks or holds differently is reset, and stays unset through later calls:
  // sizes 12 and 14 leave size unset.
  if (mine && (!other || !(*mine == *other))) mine.reset();
}

}  // namespace

void CharFormat::MergeFrom(const CharFormat& o) {
  Merge(font, o.font);
  Merge(url, o.url);
  Merge(target, o.target);
  Merge(align, o.align);
  Merge(size, o.size);
  Merge(leftMargin, o.leftMargin);
  Merge(rightMargin, o.rightMargin);
  Merge(indent, o.indent);
  Merge(leading, o.leading);
  Merge(blockIndent, o.blockIndent);
  Merge(color, o.color);
  Merge(bold, o.bold);
  Merge(italic, o.italic);
  Merge(underline, o.underline);
  Merge(bullet, o.bullet);
  Merge(kerning, o.kerning);
  Merge(letterSpacing, o.letterSpacing);
  Merge(tabStops, o.tabStops);
}

void CharFormat::IntersectWith(const CharFormat& o) {
  Intersect(font, o.font);
  Intersect(url, o.url);
  Intersect(target, o.target);
  Intersect(align, o.align);
  Intersect(size, o.size);
  Intersect(leftMargin, o.leftMargin);
  Intersect(rightMargin, o.rightMargin);
  Intersect(indent, o.indent);
  Intersect(leading, o.leading);
  Intersect(blockIndent, o.blockIndent);
  Intersect(color, o.color);
  Intersect(bold, o.bold);
  Intersect(italic, o.italic);
  Intersect(underline, o.underline);
  Intersect(bullet, o.bullet);
  Intersect(kerning, o.kerning);
  Intersect(letterSpacing, o.letterSpacing);
  Intersect(tabStops, o.tabStops);
}

CharFormat CharFormat::Defaults() {
  CharFormat f;
  f.font = "Times New Roman";
  f.size = 12;
  f.color = 0;
  f.bold = f.italic = f.underline = f.bullet = f.kerning = false;
  // Empty strings, not unset, so url and target compare as values in Intersect.
  f.url = f.target = std::string();
  f.align = "left";
  f.leftMargin = f.rightMargin = f.indent = f.leading = f.blockIndent = 0;
  f.letterSpacing = 0;
  f.tabStops = std::vector<int32_t>();
  return f;
}

}  // namespace quorvane::movie::display
