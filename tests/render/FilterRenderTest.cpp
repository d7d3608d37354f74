// Bitmap filters through the renderer: filter lists placed by the timeline and
// filter objects assigned by scripts, checked by pixels (shadow offset and
// colour, blurred edges, colour matrices, knockout glows), and damaged or
// extreme filter lists that must neither crash nor exhaust memory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "movie/swf/Movie.h"
#include "render/RenderTestSupport.h"

namespace quorvane::testing::render {
namespace {

namespace swf = movie::swf;

// FILTERLIST records, little-endian fixed point as the file stores them.
class FilterList {
 public:
  FilterList& DropShadow(uint32_t rgba, double blurX, double blurY, double angleRad, double distance,
                         double strength, uint8_t flags) {
    Put8(0);
    Rgba(rgba);
    Fixed(blurX), Fixed(blurY), Fixed(angleRad), Fixed(distance);
    Fixed8(strength);
    Put8(flags);
    ++count_;
    return *this;
  }
  FilterList& Blur(double blurX, double blurY, int passes) {
    Put8(1);
    Fixed(blurX), Fixed(blurY);
    Put8(static_cast<uint8_t>(passes << 3));
    ++count_;
    return *this;
  }
  FilterList& Glow(uint32_t rgba, double blurX, double blurY, double strength, uint8_t flags) {
    Put8(2);
    Rgba(rgba);
    Fixed(blurX), Fixed(blurY);
    Fixed8(strength);
    Put8(flags);
    ++count_;
    return *this;
  }
  FilterList& ColorMatrix(const float (&m)[20]) {
    Put8(6);
    for (float v : m) {
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      for (int i = 0; i < 4; ++i) Put8(static_cast<uint8_t>(bits >> (8 * i)));
    }
    ++count_;
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out{count_};
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  void Put8(uint8_t v) { body_.push_back(v); }
  void Rgba(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) Put8(static_cast<uint8_t>(v >> s));
  }
  void Fixed(double v) {
    auto n = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536)));
    for (int i = 0; i < 4; ++i) Put8(static_cast<uint8_t>(n >> (8 * i)));
  }
  void Fixed8(double v) {
    auto n = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 256)));
    Put8(n & 0xff), Put8(n >> 8);
  }
  std::vector<uint8_t> body_;
  uint8_t count_ = 0;
};

// flags of drop shadow and glow records
constexpr uint8_t kInner = 0x80, kKnockout = 0x40, kComposite = 0x20;

std::vector<uint8_t> PlacedSquareMovie(const std::vector<uint8_t>& filters, uint32_t rgba = 0xff0000ff) {
  SwfBuilder movie(8, 12, 200, 120);
  DefineRect(movie, 1, 40, 40, 40, 40, rgba);
  PlaceSpec p;
  p.depth = 1, p.characterId = 1, p.filters = filters;
  Place(movie, p);
  movie.ShowFrame();
  return movie.Build();
}

// sq.filters = [new flash.filters.<cls>(args...)] on a clip holding a square.
std::vector<uint8_t> ScriptFilterMovie(const std::string& cls, const std::vector<PushArg>& args,
                                       uint32_t rgba = 0xff0000ff) {
  SwfBuilder movie(8, 12, 200, 120);
  DefineRect(movie, 1, 40, 40, 40, 40, rgba);
  TimelineBuilder sprite(8);
  sprite.PlaceObject2(1, 1).ShowFrame();
  movie.DefineSprite(2, sprite);
  movie.PlaceObject2(1, 2, "sq");
  ActionBuilder a;
  a.Push("sq").GetVariable().Push("filters");
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push(static_cast<int>(args.size()));
  a.Push("flash").GetVariable().Push("filters").GetMember().Push(cls).Op(0x53);
  a.Push(1).Op(0x42).SetMember();
  movie.DoAction(a).ShowFrame();
  return movie.Build();
}

TEST(FilterRender, PlacedDropShadowFallsBesideTheShapeInItsColour) {
  // Blue, unblurred, 10 pixels to the right (angle 0).
  auto list = FilterList().DropShadow(0x0000ffff, 0, 0, 0, 10, 1, kComposite | 1).Bytes();
  auto player = LoadPlayer(PlacedSquareMovie(list));
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0xff0000, 0, "the square over its shadow");
  ExpectColor(PixelAt(s, 85, 60), 0x0000ff, 0, "the shadow beside it");
  ExpectColor(PixelAt(s, 95, 60), 0xffffff, 0, "beyond the shadow");
  ExpectColor(PixelAt(s, 35, 60), 0xffffff, 0, "no shadow on the other side");
}

TEST(FilterRender, PlacedDropShadowAtAnAngleAndHidden) {
  // Angle 90 degrees (down), the object hidden: only the shadow shows.
  auto list = FilterList().DropShadow(0x00ff00ff, 0, 0, 1.5707963, 20, 1, 1).Bytes();
  auto player = LoadPlayer(PlacedSquareMovie(list));
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 50), 0xffffff, 0, "the hidden object above its shadow");
  ExpectColor(PixelAt(s, 60, 70), 0x00ff00, 0, "the shadow where both overlap");
  ExpectColor(PixelAt(s, 60, 95), 0x00ff00, 0, "the shadow below");
}

TEST(FilterRender, BlurredEdgeHasIntermediateAlpha) {
  auto player = LoadPlayer(ScriptFilterMovie("BlurFilter", {8, 8, 1}, 0x000000ff));
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0x000000, 0, "inside, far from the edges");
  uint32_t edge = PixelAt(s, 40, 60);
  EXPECT_GT(Ch(edge, 0), 60) << "the edge is lightened";
  EXPECT_LT(Ch(edge, 0), 200) << "the edge is darkened";
  uint32_t outside = PixelAt(s, 38, 60);
  EXPECT_GT(Ch(outside, 0), Ch(edge, 0)) << "lighter further out";
  EXPECT_LT(Ch(outside, 0), 255) << "the blur spreads past the shape";
  ExpectColor(PixelAt(s, 30, 60), 0xffffff, 0, "beyond the blur's reach");
}

TEST(FilterRender, PlacedBlurScalesWithTheStage) {
  // The same blur twice as large when the stage is drawn at twice the size.
  auto list = FilterList().Blur(8, 8, 1).Bytes();
  auto bytes = PlacedSquareMovie(list, 0x000000ff);
  auto player = LoadPlayer(bytes);
  Surface big(RenderCopy(*player, 400, 240));
  uint32_t far = PixelAt(big, 73, 120);  // 7 device pixels outside the left edge
  EXPECT_LT(Ch(far, 0), 255) << "a doubled blur reaches 8 device pixels";
  Surface small(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(small, 35, 60), 0xffffff, 0, "5 pixels out at the stage's size");
}

TEST(FilterRender, FilteredObjectSitsWithItsBoundsCornerOnAWholePixel) {
  // A square 40 pixels wide, its corner placed at a fraction of a pixel; an
  // identity colour matrix leaves its pixels alone, so only the placement shows:
  // the corner moves to the nearest whole pixel and the edges come out sharp.
  const float identity[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  struct Case {
    double x, y;
    int left, top;  // the first whole column and row of the square
  } cases[] = {{0.4, 0.3, 40, 40}, {0.6, 0.7, 41, 41}, {0.6, 0.2, 41, 40}, {-0.7, 1.4, 39, 41}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "placed at " << c.x << ", " << c.y);
    SwfBuilder movie(8, 12, 200, 120);
    DefineRect(movie, 1, 0, 0, 40, 40, 0xff0000ff);
    PlaceSpec p;
    p.depth = 1, p.characterId = 1, p.matrix = Translate(40 + c.x, 40 + c.y);
    p.filters = FilterList().ColorMatrix(identity).Bytes();
    Place(movie, p);
    movie.ShowFrame();
    auto player = LoadPlayer(movie.Build());
    Surface s(RenderCopy(*player, 200, 120));
    ExpectColor(PixelAt(s, c.left, 60), 0xff0000, 0, "the left column whole");
    ExpectColor(PixelAt(s, c.left - 1, 60), 0xffffff, 0, "nothing left of it");
    ExpectColor(PixelAt(s, c.left + 39, 60), 0xff0000, 0, "the right column whole");
    ExpectColor(PixelAt(s, c.left + 40, 60), 0xffffff, 0, "nothing right of it");
    ExpectColor(PixelAt(s, 60, c.top), 0xff0000, 0, "the top row whole");
    ExpectColor(PixelAt(s, 60, c.top - 1), 0xffffff, 0, "nothing above it");
    ExpectColor(PixelAt(s, 60, c.top + 40), 0xffffff, 0, "nothing below it");
  }
}

TEST(FilterRender, BlurBoxWidthFollowsTheStageScaleOnly) {
  // A black line one stage pixel wide at x = 60 blurred across; the box is
  // (blur - 1) * stage scale + 1 device pixels wide, pixels it cuts through
  // weigh the part inside, and a parent's scale leaves it alone.
  struct Case {
    const char* name;
    double blur;
    int renderWidth;     // 200: stage scale 1, 400: 2
    double parentScale;  // the clip holding the blurred line, scaled across
    int firstX;          // device column of the first alpha below
    std::vector<double> alphas;  // from firstX on; zero either side
  } cases[] = {
      {"blur 1 leaves the line", 1, 200, 1, 60, {1}},
      {"blur 2 weighs a quarter, a half, a quarter", 2, 200, 1, 59, {0.25, 0.5, 0.25}},
      {"blur 5 is five equal pixels", 5, 200, 1, 58, {0.2, 0.2, 0.2, 0.2, 0.2}},
      {"blur 2 at twice the size is three pixels wide", 2, 400, 1, 119, {1 / 3.0, 2 / 3.0, 2 / 3.0, 1 / 3.0}},
      {"blur 5 on a line scaled three times", 5, 200, 3, 58, {0.2, 0.4, 0.6, 0.6, 0.6, 0.4, 0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwfBuilder movie(8, 12, 200, 120);
    DefineRect(movie, 1, 0, 0, 1, 40, 0x000000ff);
    TimelineBuilder sprite(8);
    PlaceSpec line;
    line.depth = 1, line.characterId = 1, line.filters = FilterList().Blur(c.blur, 0, 1).Bytes();
    Place(sprite, line);
    sprite.ShowFrame();
    movie.DefineSprite(2, sprite);
    PlaceSpec holder;
    holder.depth = 1, holder.characterId = 2, holder.matrix = ScaleRotate(c.parentScale, 1, 0, 60, 40);
    Place(movie, holder);
    movie.ShowFrame();
    auto player = LoadPlayer(movie.Build());
    Surface s(RenderCopy(*player, c.renderWidth, c.renderWidth * 120 / 200));
    int y = c.renderWidth * 60 / 200;
    for (int i = -2; i < static_cast<int>(c.alphas.size()) + 2; ++i) {
      double a = i >= 0 && i < static_cast<int>(c.alphas.size()) ? c.alphas[i] : 0;
      int grey = static_cast<int>(std::lround(255 * (1 - a)));
      ExpectColor(PixelAt(s, c.firstX + i, y), grey * 0x010101u, 2, "column " + std::to_string(c.firstX + i));
    }
  }
}

TEST(FilterRender, ColourMatrixSwapsChannels) {
  // Red and blue trade places.
  const float swap[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  auto player = LoadPlayer(PlacedSquareMovie(FilterList().ColorMatrix(swap).Bytes(), 0xff8000ff));
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0x0080ff, 1, "orange becomes azure");
  ExpectColor(PixelAt(s, 20, 20), 0xffffff, 0, "the background is untouched");
}

TEST(FilterRender, ScriptColourMatrixFilter) {
  // A matrix that keeps only the green channel, from a script's array.
  SwfBuilder movie(8, 12, 200, 120);
  DefineRect(movie, 1, 40, 40, 40, 40, 0x80c040ff);
  TimelineBuilder sprite(8);
  sprite.PlaceObject2(1, 1).ShowFrame();
  movie.DefineSprite(2, sprite);
  movie.PlaceObject2(1, 2, "sq");
  ActionBuilder a;
  a.Push("sq").GetVariable().Push("filters");
  const int m[20] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  for (int i = 19; i >= 0; --i) a.Push(m[i]);
  a.Push(20).Op(0x42);
  a.Push(1).Push("flash").GetVariable().Push("filters").GetMember().Push("ColorMatrixFilter").Op(0x53);
  a.Push(1).Op(0x42).SetMember();
  movie.DoAction(a).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0x00c000, 1, "only green is left");
}

TEST(FilterRender, ColourMatrixWithoutEntriesDrawsNothing) {
  // new ColorMatrixFilter(-1) holds 20 NaNs: every channel, alpha too, comes out 0.
  auto player = LoadPlayer(ScriptFilterMovie("ColorMatrixFilter", {-1}));
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0xffffff, 0, "the square is gone");
}

TEST(FilterRender, KnockoutGlowLeavesTheInteriorEmpty) {
  // GlowFilter(green, alpha 1, blur 8, strength 2, quality 1, outer, knockout).
  auto player = LoadPlayer(ScriptFilterMovie("GlowFilter", {0x00ff00, 1, 8, 8, 2, 1, false, true}));
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0xffffff, 0, "the interior is knocked out");
  uint32_t glow = PixelAt(s, 38, 60);
  EXPECT_EQ(Ch(glow, 8), 255) << "green at full";
  EXPECT_LT(Ch(glow, 16), 230) << "the glow tints the background green";
  EXPECT_EQ(Ch(glow, 16), Ch(glow, 0)) << "no red from the knocked-out square";
}

TEST(FilterRender, PlacedInnerGlowStaysInside) {
  auto list = FilterList().Glow(0x0000ffff, 8, 8, 2, kInner | kComposite | 1).Bytes();
  auto player = LoadPlayer(PlacedSquareMovie(list));
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0xff0000, 0, "the middle keeps its colour");
  uint32_t rim = PixelAt(s, 41, 60);
  EXPECT_GT(Ch(rim, 0), 40) << "blue along the inside of the edge";
  ExpectColor(PixelAt(s, 37, 60), 0xffffff, 0, "nothing outside");
}

TEST(FilterRender, InnerBevelLightsOneSideAndShadesTheOther) {
  // BevelFilter(4, 45, white, 1, black, 1, 4, 4, 1, 1, "inner") on a grey square.
  auto player = LoadPlayer(
      ScriptFilterMovie("BevelFilter", {4, 45, 0xffffff, 1, 0, 1, 4, 4, 1, 1, "inner", false}, 0x808080ff));
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0x808080, 2, "the middle keeps its colour");
  EXPECT_GT(Ch(PixelAt(s, 42, 42), 8), 0x90) << "lit along the top left";
  EXPECT_LT(Ch(PixelAt(s, 77, 77), 8), 0x70) << "shaded along the bottom right";
  ExpectColor(PixelAt(s, 36, 36), 0xffffff, 0, "an inner bevel stays inside");
}

TEST(FilterRender, ButtonRecordsDrawTheirFilters) {
  // A button whose up and over states show the square with a shadow 10 pixels
  // to the right, blue and then green: the up state from its display list, the
  // over state from the definition.
  SwfBuilder movie(8, 12, 200, 120);
  DefineRect(movie, 1, 40, 40, 40, 40, 0xff0000ff);
  ButtonRecordSpec up{0x01 | 0x08, 1};
  up.filters = FilterList().DropShadow(0x0000ffff, 0, 0, 0, 10, 1, kComposite | 1).Bytes();
  ButtonRecordSpec over = up;
  over.states = 0x02;
  over.filters = FilterList().DropShadow(0x00ff00ff, 0, 0, 0, 10, 1, kComposite | 1).Bytes();
  movie.Tag(34, Button2Body(2, false, {up, over}, {}));
  movie.PlaceObject2(1, 2, "b");
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0xff0000, 0, "the square");
  ExpectColor(PixelAt(s, 85, 60), 0x0000ff, 0, "its shadow in the up state");
  Surface o(RenderWithPointerAt(*player, 200, 120, 60, 60));
  ExpectColor(PixelAt(o, 85, 60), 0x00ff00, 0, "its shadow in the over state");
}

TEST(FilterRender, ScriptFiltersDrawLikeTheSameFiltersPlaced) {
  // A clip's filters property keeps the records a placement tag would give, so
  // a filter a script assigns draws pixel for pixel as the same filter placed.
  struct Case {
    const char* what;
    std::string cls;
    std::vector<PushArg> args;
    std::vector<uint8_t> placed;
  } cases[] = {
      {"drop shadow", "DropShadowFilter", {10, 0, 0x0000ff, 1, 0, 0, 1, 1, false, false, false},
       FilterList().DropShadow(0x0000ffff, 0, 0, 0, 10, 1, kComposite | 1).Bytes()},
      {"blur", "BlurFilter", {6, 4, 2}, FilterList().Blur(6, 4, 2).Bytes()},
      {"knockout glow", "GlowFilter", {0x00ff00, 1, 8, 8, 2, 1, false, true},
       FilterList().Glow(0x00ff00ff, 8, 8, 2, kKnockout | kComposite | 1).Bytes()},
  };
  for (const auto& c : cases) {
    auto scripted = LoadPlayer(ScriptFilterMovie(c.cls, c.args));
    auto placed = LoadPlayer(PlacedSquareMovie(c.placed));
    Surface a(RenderCopy(*scripted, 200, 120));
    Surface b(RenderCopy(*placed, 200, 120));
    int differing = 0, drawn = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 200; ++x) {
        differing += PixelAt(a, x, y) != PixelAt(b, x, y);
        drawn += PixelAt(a, x, y) != 0xffffffff;
      }
    }
    EXPECT_EQ(differing, 0) << c.what;
    EXPECT_GT(drawn, 400) << c.what << ": something is drawn";
  }
}

TEST(FilterRender, DropShadowDefaultsAndPropertiesForScripts) {
  ActionBuilder a;
  a.Push("f").Push(0).Push("flash").GetVariable().Push("filters").GetMember().Push("DropShadowFilter").Op(0x53);
  a.SetVariable();
  for (const char* p : {"f.distance", "f.angle", "f.color", "f.alpha", "f.blurX", "f.strength", "f.quality",
                        "f.hideObject"})
    a.Push(p).GetVariable().Trace();
  a.Push("g").Push(0).Push("f").GetVariable().Push("clone").Op(0x52).SetVariable();
  a.Push("g").GetVariable().Push("distance").Push(9).SetMember();
  a.Push("f.distance").GetVariable().Trace();
  a.Push("g.distance").GetVariable().Trace();
  a.Push("b").Push(0).Push("flash").GetVariable().Push("filters").GetMember().Push("BevelFilter").Op(0x53);
  a.SetVariable();
  a.Push("b.type").GetVariable().Trace();
  a.Push("b").GetVariable().Push("type").Push("full").SetMember();
  a.Push("b.type").GetVariable().Trace();
  a.Push("k").Push(0).Push("flash").GetVariable().Push("filters").GetMember().Push("GlowFilter").Op(0x53);
  a.SetVariable();
  a.Push("k.color").GetVariable().Trace();
  a.Push("k.blurX").GetVariable().Trace();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  movie::Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  ASSERT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  player.AdvanceFrame();
  EXPECT_EQ(traces, (std::vector<std::string>{"4", "45", "0", "1", "4", "1", "1", "false", "4", "9", "inner", "full",
                                              "16711680", "6"}));
}

TEST(FilterRender, TimelineFiltersAreSeenByScripts) {
  SwfBuilder movie(8, 12, 200, 120);
  DefineRect(movie, 1, 40, 40, 40, 40, 0xff0000ff);
  TimelineBuilder sprite(8);
  sprite.PlaceObject2(1, 1).ShowFrame();
  movie.DefineSprite(2, sprite);
  PlaceSpec p;
  p.depth = 1, p.characterId = 2, p.name = "sq";
  p.filters = FilterList().Glow(0x0000ffff, 4, 4, 1, kComposite | 1).Blur(2, 3, 1).Bytes();
  Place(movie, p);
  ActionBuilder a;
  a.Push("sq.filters.length").GetVariable().Trace();
  a.Push("sq.filters.0.color").GetVariable().Trace();
  a.Push("sq.filters.1.blurY").GetVariable().Trace();
  // Assigning an empty list takes them off.
  a.Push("sq").GetVariable().Push("filters").Push(0).Op(0x42).SetMember();
  a.Push("sq.filters.length").GetVariable().Trace();
  movie.DoAction(a).ShowFrame();
  movie::Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  ASSERT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  player.AdvanceFrame();
  EXPECT_EQ(traces, (std::vector<std::string>{"2", "255", "3", "0"}));
}

TEST(FilterRender, DamagedFilterListsAreRejectedOrDrawnSafely) {
  auto good = FilterList()
                  .DropShadow(0x000000ff, 4, 4, 0.7, 4, 1, kComposite | 1)
                  .Blur(4, 4, 2)
                  .Glow(0xff0000ff, 6, 6, 2, kKnockout | 1)
                  .Bytes();
  // Cut short: the tag cannot be read.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
  EXPECT_THROW(swf::Movie::Parse(PlacedSquareMovie(cut)), swf::SwfError);
  // An unknown filter type.
  EXPECT_THROW(swf::Movie::Parse(PlacedSquareMovie({1, 9, 0, 0, 0, 0})), swf::SwfError);
  // A convolution matrix claiming more cells than the tag holds.
  EXPECT_THROW(swf::Movie::Parse(PlacedSquareMovie({1, 5, 255, 255, 0, 0, 0x80, 0x3f})), swf::SwfError);
  std::mt19937 rng(1234);
  int drawn = 0;
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> list = good;
    for (int k = 0, n = 1 + rng() % 4; k < n; ++k) list[rng() % list.size()] = rng() & 0xff;
    if (rng() % 4 == 0) list.resize(rng() % list.size());
    auto bytes = PlacedSquareMovie(list);
    try {
      swf::Movie::Parse(bytes);
    } catch (const swf::SwfError&) {
      continue;
    }
    auto player = LoadPlayer(bytes);
    Surface s(RenderCopy(*player, 200, 120));
    ++drawn;
  }
  EXPECT_GT(drawn, 0);
}

TEST(FilterRender, HugeFiltersStayBounded) {
  // The largest blur, shadow distance and passes on a clip scaled up 50 times:
  // the offscreen image is limited to what can show, so this finishes quickly.
  SwfBuilder movie(8, 12, 200, 120);
  DefineRect(movie, 1, 0, 0, 40, 40, 0x000000ff);
  PlaceSpec p;
  p.depth = 1, p.characterId = 1, p.matrix = ScaleRotate(50, 50, 0, 10, 10);
  p.filters = FilterList()
                  .Blur(255, 255, 31)
                  .DropShadow(0xff0000ff, 255, 255, 1, 30000, 255, kComposite | 31)
                  .Bytes();
  Place(movie, p);
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 200, 120));
  EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
}

}  // namespace
}  // namespace quorvane::testing::render
