#pragma once
// Character formatting as TextFormat objects and text fields keep it: every
// attribute may be unset (null to scripts), as in a format taken over a range
// of text whose characters disagree.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::movie::display {

struct CharFormat {
  std::optional<std::string> font, url, target, align;
  std::optional<int32_t> size, leftMargin, rightMargin, indent, leading, blockIndent;
  std::optional<uint32_t> color;
  std::optional<bool> bold, italic, underline, bullet, kerning;
  std::optional<double> letterSpacing;
  std::optional<std::vector<int32_t>> tabStops;

  // Sets every attribute that other has.
  void MergeFrom(const CharFormat& other);
  // Keeps only the attributes on which this and other agree.
  void IntersectWith(const CharFormat& other);
  bool operator==(const CharFormat& other) const = default;

  // The format of a new text field: every attribute set to the player's default.
  static CharFormat Defaults();
};

// A stretch of text (length in UTF-16 code units) with one format.
struct FormatRun {
  size_t length = 0;
  CharFormat format;
};

}  // namespace quorvane::movie::display
