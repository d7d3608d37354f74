#pragma once
// Test movies for the renderer and the input layer: shapes with every fill and
// line style, bitmaps, fonts, static and edit text, buttons and placements with
// matrices, colour transforms, clip depths and blend modes; rendering a player to
// pixels and comparing them with the expected PNG files of tests/render/expected.
//
// QUORVANE_UPDATE_EXPECTED=1 writes the expected images instead of comparing.

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "movie/player.h"
#include "movie/render/Renderer.h"
#include "movie/swf/BitWriter.h"
#include "support/SwfBuilder.h"

namespace quorvane::testing::render {

struct GradientSpec {
  std::vector<std::pair<uint8_t, uint32_t>> stops;  // ratio, 0xRRGGBBAA
  uint8_t spread = 0, interpolation = 0;
  double focal = 0;
};

struct FillSpec {
  uint8_t type = 0x00;  // 0x00 solid, 0x10 linear, 0x12 radial, 0x13 focal, 0x40-0x43 bitmap
  uint32_t rgba = 0x000000ff;
  movie::swf::Matrix matrix;
  GradientSpec gradient;
  uint16_t bitmapId = 0;

  static FillSpec Solid(uint32_t rgba);
  // A gradient across the box (x, y, w, h) in pixels: linear left to right, radial centred.
  static FillSpec Linear(double x, double y, double w, double h, GradientSpec g);
  static FillSpec Radial(double x, double y, double w, double h, GradientSpec g);
  // A bitmap whose pixels map to pixels at (x, y) with a scale.
  static FillSpec Bitmap(uint16_t id, double x, double y, double scale, bool repeat, bool smooth);
};

struct LineSpec {
  double width = 1;  // pixels
  uint32_t rgba = 0x000000ff;
  // LineStyle2 (DefineShape4 only)
  uint8_t startCap = 0, endCap = 0, join = 0;
  double miterLimit = 3;
  bool noHScale = false, noVScale = false;
  std::optional<FillSpec> fill;
};

class ShapeBuilder {
 public:
  explicit ShapeBuilder(int version = 3) : version_(version) {}
  int AddFill(const FillSpec& f);  // 1-based index
  int AddLine(const LineSpec& l);
  // Style change at the pen: fill0, fill1 and line indices (-1 keeps the current one).
  ShapeBuilder& Styles(int fill0, int fill1, int line);
  ShapeBuilder& MoveTo(double x, double y);  // pixels
  ShapeBuilder& LineTo(double x, double y);
  ShapeBuilder& CurveTo(double cx, double cy, double x, double y);
  // A closed rectangle with the fill on its right-hand side (fill1 when drawn clockwise).
  ShapeBuilder& Rect(double x, double y, double w, double h, int fill, int line = 0);
  // A circle approximated by eight quadratic curves.
  ShapeBuilder& Circle(double cx, double cy, double r, int fill, int line = 0);
  // Starts a new style group with its own styles (indices restart at 1).
  ShapeBuilder& NewStyles();

  uint16_t TagCode() const;
  std::vector<uint8_t> Body(uint16_t id) const;
  // Fills, lines and records only (glyph shapes and morph shapes).
  void WriteStyles(movie::swf::BitWriter& w, size_t group) const;
  void WriteRecords(movie::swf::BitWriter& w, bool glyph) const;

 private:
  struct Record {
    int kind = 0;  // 0 style, 1 line, 2 curve, 3 new styles
    bool move = false;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    int fill0 = -1, fill1 = -1, line = -1;
    size_t group = 0;
  };
  struct Group {
    std::vector<FillSpec> fills;
    std::vector<LineSpec> lines;
  };
  void WriteFill(movie::swf::BitWriter& w, const FillSpec& f) const;
  int version_;
  std::vector<Group> groups_{Group{}};
  std::vector<Record> records_;
  int32_t penX_ = 0, penY_ = 0;
  int32_t minX_ = INT32_MAX, minY_ = INT32_MAX, maxX_ = INT32_MIN, maxY_ = INT32_MIN;
  double maxLine_ = 0;
};

struct PlaceSpec {
  uint16_t depth = 1;
  std::optional<uint16_t> characterId;
  bool move = false;
  std::optional<movie::swf::Matrix> matrix;
  std::optional<movie::swf::ColorTransform> cxform;
  std::optional<uint16_t> ratio;
  std::string name;
  std::optional<uint16_t> clipDepth;
  std::optional<uint8_t> blendMode;
  std::vector<uint8_t> filters;  // a FILTERLIST record, written as it is
  std::vector<ClipActionSpec> clipActions;
  uint8_t swfVersion = 8;
};
// PlaceObject3 (or PlaceObject2 when neither blend mode nor filters are given) tag body.
std::vector<uint8_t> PlaceBody(const PlaceSpec& p, uint16_t& tagCode);
void Place(TimelineBuilder& t, const PlaceSpec& p);

movie::swf::Matrix Translate(double x, double y);
movie::swf::Matrix ScaleRotate(double sx, double sy, double degrees, double x, double y);

// DefineBitsLossless(2) format 5 from 0xAARRGGBB pixels (straight alpha, premultiplied on write).
std::vector<uint8_t> LosslessBody(uint16_t id, int w, int h, const std::vector<uint32_t>& argb, bool alpha);
// DefineBitsLossless format 3 (palette) and 4 (15-bit).
std::vector<uint8_t> LosslessPaletteBody(uint16_t id, int w, int h, const std::vector<uint32_t>& palette,
                                         const std::vector<uint8_t>& indices, bool alpha);
std::vector<uint8_t> Lossless15Body(uint16_t id, int w, int h, const std::vector<uint16_t>& pix15);
// A baseline JPEG of solid-coloured quadrants, from libjpeg.
std::vector<uint8_t> EncodeJpeg(int w, int h, const std::vector<uint32_t>& rgb, int quality = 95);
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data);

// A DefineFont2/3 with the given glyphs drawn by ShapeBuilder (font units);
// its code table in 16 bits, or in 8 when wideCodes is false.
struct GlyphSpec {
  uint32_t code;
  ShapeBuilder shape{0};
  int advance;  // font units
};
std::vector<uint8_t> Font2Body(uint16_t id, const std::string& name, const std::vector<GlyphSpec>& glyphs,
                               bool font3, int ascent, int descent, int leading, bool wideCodes = true);
// A simple block alphabet ("A".."Z", "a".."z", digits, space) for text tests: every
// glyph is a box with a notch, so glyph placement shows in pixels.
std::vector<GlyphSpec> BlockGlyphs(const std::string& chars, bool font3);

struct EditTextSpec {
  int x = 0, y = 0, w = 100, h = 20;  // pixels
  std::string variable, text;
  bool wordWrap = false, multiline = false, password = false, readOnly = false, border = false, html = false;
  bool useOutlines = false, noSelect = false, autoSize = false;
  std::optional<uint16_t> fontId;
  double fontSize = 12;
  uint32_t color = 0x000000ff;
  uint16_t maxLength = 0;
  uint8_t align = 0;
  int indent = 0;  // pixels, may be negative
};
std::vector<uint8_t> EditTextBody(uint16_t id, const EditTextSpec& e);

// DefineText2 of one line in a font at (x, y) baseline, pixels.
std::vector<uint8_t> StaticTextBody(uint16_t id, uint16_t fontId, const std::vector<GlyphSpec>& glyphs,
                                    const std::string& text, double x, double y, double size, uint32_t rgba,
                                    bool font3);

struct ButtonRecordSpec {
  uint8_t states;  // 1 up, 2 over, 4 down, 8 hit
  uint16_t characterId;
  uint16_t depth = 1;
  movie::swf::Matrix matrix;
  std::vector<uint8_t> filters;  // a FILTERLIST record, written as it is
  movie::swf::ColorTransform cxform;
  uint8_t blendMode = 0;  // 0: none written
};
struct ButtonActionSpec {
  uint16_t conditions;  // movie::swf::ButtonCondition bits
  uint8_t key = 0;      // key-press condition
  ActionBuilder actions;
};
std::vector<uint8_t> Button2Body(uint16_t id, bool trackAsMenu, const std::vector<ButtonRecordSpec>& records,
                                 const std::vector<ButtonActionSpec>& actions);

// A player with the movie loaded and its first frame run.
std::unique_ptr<movie::Player> LoadPlayer(const std::vector<uint8_t>& swf);

// Renders the player at a size; returns an owned ARGB32 copy of the frame.
cairo_surface_t* RenderCopy(const movie::Player& player, int w, int h,
                            movie::render::ScaleMode mode = movie::render::ScaleMode::ShowAll);
// Moves the pointer to window pixel (x, y) of a w x h window (a button under it
// turns to its over state), then renders as RenderCopy does.
cairo_surface_t* RenderWithPointerAt(movie::Player& player, int w, int h, double x, double y);
// Pixel at (x, y) as 0xAARRGGBB (premultiplied, as cairo stores it).
uint32_t PixelAt(cairo_surface_t* s, int x, int y);
// Compares with tests/render/expected/<name>.png (per-channel tolerance); writes the
// actual image next to the build on mismatch. Returns an empty text on success.
std::string CompareWithExpected(cairo_surface_t* s, const std::string& name, int tolerance = 8,
                                double maxBadFraction = 0.002);

// Owns a cairo surface for the length of a test.
struct Surface {
  cairo_surface_t* s;
  explicit Surface(cairo_surface_t* p) : s(p) {}
  ~Surface() { cairo_surface_destroy(s); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  operator cairo_surface_t*() const { return s; }
};

// One 8-bit channel of a pixel: shift 16 red, 8 green, 0 blue, 24 alpha.
inline uint8_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xff; }
// Expects the pixel's colour within tol per channel of 0xRRGGBB.
void ExpectColor(uint32_t p, uint32_t rgb, int tol, const std::string& what);
// A solid rectangle shape (DefineShape3) with the given bounds in pixels and 0xRRGGBBAA fill.
void DefineRect(SwfBuilder& movie, uint16_t id, double x, double y, double w, double h, uint32_t rgba);

}  // namespace quorvane::testing::render
