#pragma once
// Shape definitions: DefineShape 1-4, DefineMorphShape 1-2 and the glyph shapes of
// fonts, decoded from the raw records the movie keeps. The result is a list of
// edges per style group, every edge carrying its two fill sides and its line
// style, ready to be joined into closed fill contours and stroked lines.
//
// Parsing is bounded: a malformed record throws SwfError; counts are limited so a
// hostile file cannot make the parser allocate without end.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "movie/swf/ByteReader.h"
#include "movie/swf/SwfError.h"

namespace quorvane::movie::swf {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct GradientStop {
  uint8_t ratio = 0;
  Rgba color;
};

enum class SpreadMode : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
enum class InterpolationMode : uint8_t { Rgb = 0, LinearRgb = 1 };

struct Gradient {
  SpreadMode spread = SpreadMode::Pad;
  InterpolationMode interpolation = InterpolationMode::Rgb;
  std::vector<GradientStop> stops;
  double focalPoint = 0;  // -1..1, focal gradients only
};

enum class FillKind : uint8_t { Solid, Linear, Radial, Focal, Bitmap };

struct FillStyle {
  FillKind kind = FillKind::Solid;
  Rgba color;      // Solid
  Matrix matrix;   // gradient square or bitmap pixels to shape twips
  Gradient gradient;
  uint16_t bitmapId = 0;
  bool repeat = true;   // bitmap: repeating (true) or clipped
  bool smooth = true;   // bitmap: smoothed (true) or not
};

enum class CapStyle : uint8_t { Round = 0, None = 1, Square = 2 };
enum class JoinStyle : uint8_t { Round = 0, Bevel = 1, Miter = 2 };

struct LineStyle {
  uint16_t width = 0;  // twips; 0 is a hairline
  Rgba color;
  CapStyle startCap = CapStyle::Round, endCap = CapStyle::Round;
  JoinStyle join = JoinStyle::Round;
  double miterLimit = 3;
  bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
  std::optional<FillStyle> fill;  // LineStyle2 with a fill instead of a colour
};

// One edge in shape twips. Straight edges have the control point at the middle.
struct ShapeEdge {
  int32_t x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
  bool curve = false;
  uint32_t fill0 = 0, fill1 = 0, line = 0;  // 1-based style indices of the group; 0 none
  // Moves break line paths: true when a move preceded this edge.
  bool afterMove = false;
};

// Styles and the edges that use them; a shape with new-style records has several.
struct StyleGroup {
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  std::vector<ShapeEdge> edges;
};

struct ShapeDef {
  uint16_t id = 0;
  int version = 1;  // 1-4 for DefineShape, 0 for glyphs
  Rect bounds;
  Rect edgeBounds;
  bool nonZeroWinding = false;  // DefineShape4 fill rule flag
  std::vector<StyleGroup> groups;
};

// A shape record as stored, before styles are resolved (morph shapes interpolate these).
struct ShapeRecord {
  enum class Kind : uint8_t { StyleChange, Straight, Curve };
  Kind kind = Kind::StyleChange;
  // StyleChange
  bool hasMove = false;
  int32_t moveX = 0, moveY = 0;
  std::optional<uint32_t> fill0, fill1, line;
  bool newStyles = false;
  std::vector<FillStyle> fills;  // with newStyles
  std::vector<LineStyle> lines;
  // Edges: deltas in twips (straight: dx, dy; curve: control delta then anchor delta)
  int32_t dx = 0, dy = 0, adx = 0, ady = 0;
};

// The limits a parse enforces.
constexpr size_t kMaxShapeRecords = 4'000'000;
constexpr size_t kMaxStyles = 65535;

// DefineShape 1-4: tag body including the character id.
ShapeDef ParseShape(std::span<const uint8_t> body, uint16_t tagCode);
// A glyph SHAPE (font tags): style bits, records; fill 1 is the glyph's fill.
ShapeDef ParseGlyphShape(std::span<const uint8_t> data);

// Reads fill/line style arrays and records (exposed for fonts and morph shapes).
FillStyle ReadFillStyle(ByteReader& r, int shapeVersion);
std::vector<FillStyle> ReadFillStyles(ByteReader& r, int shapeVersion);
std::vector<LineStyle> ReadLineStyles(ByteReader& r, int shapeVersion);
std::vector<ShapeRecord> ReadShapeRecords(ByteReader& r, int shapeVersion, unsigned fillBits, unsigned lineBits);
// Turns records into style groups of absolute edges.
void BuildEdges(const std::vector<ShapeRecord>& records, std::vector<FillStyle> fills, std::vector<LineStyle> lines,
                ShapeDef& out);

// DefineMorphShape 1-2: start and end styles and records, interpolated by ratio.
struct MorphFillStyle {
  FillStyle start, end;
};
// One MORPHFILLSTYLE: the fill at both ends (the morph's fill list and the fills
// of DefineMorphShape2 line styles). where names the record in errors.
MorphFillStyle ReadMorphFillStyle(ByteReader& r, const char* where);
struct MorphLineStyle {
  LineStyle start, end;
};
struct MorphShapeDef {
  uint16_t id = 0;
  int version = 1;
  Rect startBounds, endBounds;
  std::vector<MorphFillStyle> fills;
  std::vector<MorphLineStyle> lines;
  std::vector<ShapeRecord> startRecords, endRecords;
  // The shape at ratio t (0..1).
  ShapeDef At(double t) const;
  Rect BoundsAt(double t) const;
};
MorphShapeDef ParseMorphShape(std::span<const uint8_t> body, uint16_t tagCode);

}  // namespace quorvane::movie::swf
