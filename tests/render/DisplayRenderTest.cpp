// The display list through the renderer: matrices and colour transforms down
// nested clips, _alpha and _visible, clip layers, blend modes, morph shapes, and
// the stage: scale modes, background colour, transparency and quality.

#include <gtest/gtest.h>

#include "movie/swf/Movie.h"
#include "render/RenderTestSupport.h"

namespace quorvane::testing::render {
namespace {

namespace swf = movie::swf;
using movie::render::ScaleMode;

// Builds a colour transform from four multipliers and four optional offsets in red, green, blue,
// alpha order; Cx(1, 1, 1, 1) leaves colours unchanged.
swf::ColorTransform Cx(double rm, double gm, double bm, double am, int ra = 0, int ga = 0, int ba = 0, int aa = 0) {
  swf::ColorTransform c;
  c.rMul = rm, c.gMul = gm, c.bMul = bm, c.aMul = am;
  c.rAdd = ra, c.gAdd = ga, c.bAdd = ba, c.aAdd = aa;
  return c;
}

TEST(DisplayRender, MatricesAndColourTransformsDownNestedClips) {
  SwfBuilder movie(8, 12, 300, 200);
  // The square is centred on its own origin, running from -20 to 20 on both axes.
  DefineRect(movie, 1, -20, -20, 40, 40, 0x3060c0ff);
  // A sprite holding the square twice: plain and rotated 45 degrees to the right.
  TimelineBuilder sprite(8);
  PlaceSpec a;
  a.depth = 1, a.characterId = 1;
  Place(sprite, a);
  PlaceSpec b;
  b.depth = 2, b.characterId = 1, b.matrix = ScaleRotate(1, 1, 45, 60, 0);
  // The child transform adds 100 to red and subtracts 100 from blue: 0x30 + 100 = 0x94 and 0xc0 -
  // 100 = 0x5c, as the child cxform check expects.
  b.cxform = Cx(1, 1, 1, 1, 100, 0, -100);
  Place(sprite, b);
  sprite.ShowFrame();
  movie.DefineSprite(2, sprite);
  // Instances: plain; scaled 2x with a tint; skewed; half alpha from the placement.
  PlaceSpec p1;
  // The sprite at (40, 40) puts the plain square there and the rotated copy 60 px to the right, at
  // (100, 40).
  p1.depth = 1, p1.characterId = 2, p1.matrix = Translate(40, 40), p1.name = "plain";
  Place(movie, p1);
  PlaceSpec p2;
  // Scaling x by 2 and y by 0.5 from (60, 110) turns the plain child into an 80x20 rectangle
  // covering x 20 to 100 and y 100 to 120.
  p2.depth = 2, p2.characterId = 2, p2.matrix = ScaleRotate(2, 0.5, 0, 60, 110), p2.name = "tinted";
  // The parent tint composes with the plain child: red 0x30 * 0.5 = 0x18, green 0x60 + 80 = 0xb0,
  // and blue stays 0xc0.
  p2.cxform = Cx(0.5, 1, 1, 1, 0, 80, 0);
  Place(movie, p2);
  PlaceSpec p3;
  swf::Matrix skew;
  skew.c = 0.5;  // x += 0.5 y
  // Matrix translations are in twips, twenty to the pixel, so this puts the origin at (200, 40).
  skew.tx = 200 * 20, skew.ty = 40 * 20;
  p3.depth = 3, p3.characterId = 1, p3.matrix = skew;
  Place(movie, p3);
  PlaceSpec p4;
  // An alpha multiplier of 0.5 over the white stage gives 0x30 / 2 + 255 / 2 ≈ 0x97 for red, and
  // likewise 0xaf and 0xdf.
  p4.depth = 4, p4.characterId = 1, p4.matrix = Translate(240, 150), p4.cxform = Cx(1, 1, 1, 0.5);
  p4.name = "ghost";
  Place(movie, p4);
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 300, 200));
  ExpectColor(PixelAt(s, 40, 40), 0x3060c0, 0, "plain square");
  ExpectColor(PixelAt(s, 100, 40), 0x94605c, 1, "child cxform");
  // The rotated square is a diamond around (100, 40) whose corners reach about 28 px out. (82, 22)
  // is 18 px off on both axes, which puts it outside.
  ExpectColor(PixelAt(s, 82, 22), 0xffffff, 0, "rotated corner cut");
  ExpectColor(PixelAt(s, 30, 108), 0x18b0c0, 1, "parent tint over child");
  ExpectColor(PixelAt(s, 60, 125), 0xffffff, 0, "scaled 0.5 vertically");
  // At y = 56 the local y is 16, so the skew shifts that row by 8 and it spans x 188 to 228. That
  // range holds 226 but not 185.
  ExpectColor(PixelAt(s, 226, 56), 0x3060c0, 0, "skewed bottom moves right");
  ExpectColor(PixelAt(s, 185, 56), 0xffffff, 0, "skewed away");
  ExpectColor(PixelAt(s, 240, 150), 0x97afdf, 1, "half alpha");
  EXPECT_EQ(CompareWithExpected(s, "display_transforms"), "");
}

TEST(DisplayRender, ScriptAlphaVisibilityAndPosition) {
  SwfBuilder movie(8, 12, 200, 100);
  DefineRect(movie, 1, 0, 0, 40, 40, 0xff0000ff);
  TimelineBuilder sprite(8);
  sprite.PlaceObject2(1, 1).ShowFrame();
  movie.DefineSprite(2, sprite);
  movie.PlaceObject2(1, 2, "a").PlaceObject2(2, 2, "b").PlaceObject2(3, 2, "c");
  ActionBuilder act;
  // Each line pushes an instance name, looks it up, then sets one property. All of them run in the
  // frame's action before rendering.
  act.Push("a").GetVariable().Push("_x").Push(10).SetMember();
  act.Push("a").GetVariable().Push("_y").Push(10).SetMember();
  act.Push("b").GetVariable().Push("_x").Push(70).SetMember();
  act.Push("b").GetVariable().Push("_y").Push(10).SetMember();
  act.Push("b").GetVariable().Push("_alpha").Push(25).SetMember();
  act.Push("c").GetVariable().Push("_x").Push(130).SetMember();
  act.Push("c").GetVariable().Push("_visible").Push(false).SetMember();
  // Rotation is applied after positioning and turns b 90 degrees clockwise about (70, 10). The
  // 40x40 square then spans x 30 to 70, left of its origin.
  act.Push("b").GetVariable().Push("_rotation").Push(90).SetMember();
  movie.DoAction(act).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 200, 100));
  ExpectColor(PixelAt(s, 20, 20), 0xff0000, 0, "a");
  // Red at 25% alpha over white leaves 255 * 0.75 ≈ 0xbf in green and blue.
  ExpectColor(PixelAt(s, 60, 20), 0xffbfbf, 1, "b at 25% alpha, rotated to the left of its origin");
  ExpectColor(PixelAt(s, 80, 20), 0xffffff, 0, "b rotated away");
  ExpectColor(PixelAt(s, 140, 20), 0xffffff, 0, "c invisible");
}

TEST(DisplayRender, ClipLayersMaskTheDepthsTheyCover) {
  SwfBuilder movie(8, 12, 200, 100);
  DefineRect(movie, 1, 0, 0, 200, 100, 0x0000ffff);
  ShapeBuilder circle(3);
  circle.Circle(50, 50, 30, circle.AddFill(FillSpec::Solid(0x000000ff)));
  movie.Tag(circle.TagCode(), circle.Body(2));
  DefineRect(movie, 3, 0, 0, 200, 100, 0xff0000ff);
  DefineRect(movie, 4, 120, 20, 60, 60, 0x00ff00ff);
  // depth 1: blue background; depth 2: mask (circle) over depths 3-4; depth 3: red
  // (masked); depth 5: green square (not masked).
  movie.PlaceObject2(1, 1);
  PlaceSpec mask;
  // clipDepth 4 makes the circle mask depths 3 and 4. Depth 5 lies above it and is drawn normally.
  mask.depth = 2, mask.characterId = 2, mask.clipDepth = 4;
  Place(movie, mask);
  movie.PlaceObject2(3, 3);
  movie.PlaceObject2(5, 4);
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 200, 100));
  ExpectColor(PixelAt(s, 50, 50), 0xff0000, 0, "inside the mask");
  // (90, 50) is 40 px from the circle's centre, beyond its radius of 30, so only the blue at depth
  // 1 shows.
  ExpectColor(PixelAt(s, 90, 50), 0x0000ff, 0, "outside the mask");
  ExpectColor(PixelAt(s, 150, 50), 0x00ff00, 0, "above the clip depth");
  EXPECT_EQ(CompareWithExpected(s, "clip_layers"), "");
}

TEST(DisplayRender, BlendModes) {
  SwfBuilder movie(8, 12, 360, 60);
  DefineRect(movie, 1, 0, 0, 360, 60, 0x808080ff);
  DefineRect(movie, 2, 0, 0, 40, 40, 0xc04020ff);
  movie.PlaceObject2(1, 1);
  // normal, multiply, screen, add, subtract, difference, invert, lighten, darken
  uint8_t modes[] = {1, 3, 4, 8, 9, 7, 10, 5, 6};
  for (int i = 0; i < 9; ++i) {
    PlaceSpec p;
    p.depth = static_cast<uint16_t>(10 + i), p.characterId = 2, p.matrix = Translate(i * 40, 10);
    p.blendMode = modes[i];
    Place(movie, p);
  }
  // A layer clip with an erase child punches a hole; an alpha child keeps only its area.
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 360, 60));
  ExpectColor(PixelAt(s, 20, 30), 0xc04020, 0, "normal");
  // Against 0x808080 the square 0xc04020 gives: multiply 0xc0 * 0x80 / 255 ≈ 0x60; add clamps 0xc0
  // + 0x80 to 0xff; subtract clamps 0x80 - 0xc0 to 0. Invert ignores the square's colour and turns
  // the grey into 0x7f7f7f.
  ExpectColor(PixelAt(s, 60, 30), 0x602010, 1, "multiply");
  ExpectColor(PixelAt(s, 100, 30), 0xe0a090, 1, "screen");
  ExpectColor(PixelAt(s, 140, 30), 0xffc0a0, 1, "add");
  ExpectColor(PixelAt(s, 180, 30), 0x004060, 1, "subtract");
  ExpectColor(PixelAt(s, 220, 30), 0x404060, 1, "difference");
  ExpectColor(PixelAt(s, 260, 30), 0x7f7f7f, 1, "invert");
  ExpectColor(PixelAt(s, 300, 30), 0xc08080, 1, "lighten");
  ExpectColor(PixelAt(s, 340, 30), 0x804020, 1, "darken");
  EXPECT_EQ(CompareWithExpected(s, "blend_modes"), "");
}

TEST(DisplayRender, AlphaAndEraseBlendModesCutTheirParentLayer) {
  SwfBuilder movie(8, 12, 200, 60);
  DefineRect(movie, 1, 0, 0, 80, 60, 0x00a000ff);
  DefineRect(movie, 2, 20, 20, 20, 20, 0x000000ff);
  TimelineBuilder eraser(8);
  eraser.PlaceObject2(1, 1);
  PlaceSpec e;
  // Within the sprite, mode 12 makes the black square cut a hole in the green rectangle at depth
  // 1.
  e.depth = 2, e.characterId = 2, e.blendMode = 12;
  Place(eraser, e);
  eraser.ShowFrame();
  movie.DefineSprite(3, eraser);
  TimelineBuilder keeper(8);
  keeper.PlaceObject2(1, 1);
  PlaceSpec k;
  // Mode 11 keeps the green rectangle only where the square covers it.
  k.depth = 2, k.characterId = 2, k.blendMode = 11;
  Place(keeper, k);
  keeper.ShowFrame();
  movie.DefineSprite(4, keeper);
  PlaceSpec a;
  // Mode 2 on each parent instance gives the sprite its own layer, so the cut or keep acts only on
  // that sprite's content.
  a.depth = 1, a.characterId = 3, a.blendMode = 2;
  Place(movie, a);
  PlaceSpec b;
  b.depth = 2, b.characterId = 4, b.matrix = Translate(100, 0), b.blendMode = 2;
  Place(movie, b);
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 200, 60));
  ExpectColor(PixelAt(s, 10, 10), 0x00a000, 0, "erase: outside the eraser");
  // The erased square leaves a hole in the sprite, and the white stage shows through it.
  ExpectColor(PixelAt(s, 30, 30), 0xffffff, 0, "erase: hole");
  ExpectColor(PixelAt(s, 110, 10), 0xffffff, 0, "alpha: outside the keeper");
  ExpectColor(PixelAt(s, 130, 30), 0x00a000, 0, "alpha: kept");
}

TEST(DisplayRender, ButtonRecordsKeepTheirColourTransformAndBlendMode) {
  // Over a green ground, a button shows a red square: plain in the up state;
  // in the over state through a record that halves red, adds full blue and is
  // added to what lies below.
  SwfBuilder movie(8, 12, 200, 120);
  DefineRect(movie, 1, 40, 40, 40, 40, 0xff0000ff);
  DefineRect(movie, 3, 0, 0, 200, 120, 0x00a000ff);
  // The plain record carries states 0x01 and 0x08. It shows in the up state and also gives the hit
  // area, so a pointer at (60, 60) reaches the over state.
  ButtonRecordSpec up{0x01 | 0x08, 1};
  ButtonRecordSpec over{0x02, 1};
  over.cxform = Cx(0.5, 1, 1, 1, 0, 0, 255);
  over.blendMode = 8;
  movie.Tag(34, Button2Body(2, false, {up, over}, {}));
  movie.PlaceObject2(1, 3).PlaceObject2(2, 2, "b");
  movie.ShowFrame();
  auto bytes = movie.Build();

  // The bytes are parsed directly to check that the record fields survive, before the same bytes
  // are played.
  const swf::Character* button = swf::Movie::Parse(bytes)->FindCharacter(2);
  ASSERT_TRUE(button && button->button);
  ASSERT_EQ(button->button->records.size(), 2u);
  const swf::ButtonRecord& plain = button->button->records[0];
  // A record written without a blend mode or transform reads back as blend mode 0 with an identity
  // multiplier.
  EXPECT_EQ(plain.blendMode, 0);
  EXPECT_EQ(plain.colorTransform.rMul, 1);
  const swf::ButtonRecord& tinted = button->button->records[1];
  EXPECT_EQ(tinted.states, 0x02);
  EXPECT_EQ(tinted.blendMode, 8);
  EXPECT_EQ(tinted.colorTransform.rMul, 0.5);
  EXPECT_EQ(tinted.colorTransform.gMul, 1);
  EXPECT_EQ(tinted.colorTransform.bAdd, 255);
  EXPECT_EQ(tinted.colorTransform.rAdd, 0);

  auto player = LoadPlayer(bytes);
  Surface s(RenderCopy(*player, 200, 120));
  ExpectColor(PixelAt(s, 60, 60), 0xff0000, 0, "up: the square as it is");
  Surface o(RenderWithPointerAt(*player, 200, 120, 60, 60));
  // In the over state red becomes 255 * 0.5 ≈ 0x80 and blue 0 + 255 = 0xff. Added to the ground
  // 0x00a000, this gives 0x80a0ff.
  ExpectColor(PixelAt(o, 60, 60), 0x80a0ff, 1, "over: tinted and added to the ground");
  ExpectColor(PixelAt(o, 20, 20), 0x00a000, 0, "over: the ground beside it");
}

TEST(DisplayRender, MorphShapesInterpolateByRatio) {
  // A morph from a small red square to a wide blue bar, written by hand.
  auto morphBody = [] {
    movie::swf::BitWriter w;
    // Character id 1, then the start and end bounds in twips: 400 twips is 20 px and 2000 is 100
    // px.
    w.U16(1);
    w.WriteRect({0, 400, 0, 400});
    w.WriteRect({0, 2000, 0, 400});
    movie::swf::BitWriter edges;
    ShapeBuilder start(3), end(3);
    start.AddFill(FillSpec::Solid(0xff0000ff));
    start.Rect(0, 0, 20, 20, 1);
    end.AddFill(FillSpec::Solid(0x0000ffff));
    end.Rect(0, 0, 100, 20, 1);
    movie::swf::BitWriter s1;
    // Each edge block starts with two four-bit counts: one bit for fill style indices and none for
    // line styles.
    s1.UB(4, 1);
    s1.UB(4, 0);
    start.WriteRecords(s1, false);
    auto startBytes = s1.Finish();
    movie::swf::BitWriter s2;
    s2.UB(4, 1);
    s2.UB(4, 0);
    end.WriteRecords(s2, false);
    auto endBytes = s2.Finish();
    movie::swf::BitWriter styles;
    // One morph fill style: a type byte of 0, then red as the start colour and blue as the end
    // colour, both as RGBA.
    styles.U8(1);
    styles.U8(0);
    styles.U8(255), styles.U8(0), styles.U8(0), styles.U8(255);
    styles.U8(0), styles.U8(0), styles.U8(255), styles.U8(255);
    styles.U8(0);  // no line styles
    auto styleBytes = styles.Finish();
    // This 32-bit field counts the styles plus the start edges, so a reader can find where the end
    // edges begin.
    w.U32(static_cast<uint32_t>(styleBytes.size() + startBytes.size()));
    w.Bytes(styleBytes);
    w.Bytes(startBytes);
    w.Bytes(endBytes);
    return w.Finish();
  }();
  SwfBuilder movie(8, 12, 240, 100);
  movie.Tag(46, morphBody);
  PlaceSpec a;
  a.depth = 1, a.characterId = 1, a.ratio = 0, a.matrix = Translate(10, 10);
  Place(movie, a);
  PlaceSpec b;
  // Ratio 32768 is about halfway along 0 to 65535. Red and blue each blend to about 0x80, and the
  // width to about 60 px.
  b.depth = 2, b.characterId = 1, b.ratio = 32768, b.matrix = Translate(10, 40);
  Place(movie, b);
  PlaceSpec c;
  c.depth = 3, c.characterId = 1, c.ratio = 65535, c.matrix = Translate(10, 70);
  Place(movie, c);
  movie.ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 240, 100));
  ExpectColor(PixelAt(s, 20, 20), 0xff0000, 0, "start");
  ExpectColor(PixelAt(s, 40, 20), 0xffffff, 0, "start is narrow");
  ExpectColor(PixelAt(s, 50, 50), 0x800080, 1, "half way");
  // Halfway the bar spans x 10 to 70, so x = 75 is already past it.
  ExpectColor(PixelAt(s, 75, 50), 0xffffff, 0, "half way width");
  ExpectColor(PixelAt(s, 100, 80), 0x0000ff, 0, "end");
  EXPECT_EQ(CompareWithExpected(s, "morph"), "");
}

std::vector<uint8_t> StageMovie() {
  SwfBuilder movie(8, 12, 100, 50);
  // A yellow circle of radius 20 sits on a green background at the centre of a 100x50 stage. The
  // stage tests measure its scaled radius.
  movie.SetBackgroundColor(0x00, 0x80, 0x00);
  ShapeBuilder sb(3);
  sb.Circle(50, 25, 20, sb.AddFill(FillSpec::Solid(0xffff00ff)));
  movie.Tag(sb.TagCode(), sb.Body(1));
  movie.PlaceObject2(1, 1).ShowFrame();
  return movie.Build();
}

TEST(DisplayRender, ScaleModesBackgroundAndTransparency) {
  auto player = LoadPlayer(StageMovie());
  {
    // Show all in 300x100: scale 2, centred horizontally (50 px bars on each side).
    Surface s(RenderCopy(*player, 300, 100, ScaleMode::ShowAll));
    ExpectColor(PixelAt(s, 150, 50), 0xffff00, 0, "centre");
    // Scaled by 2 the radius is 40, so a point 50 px left of centre is background.
    ExpectColor(PixelAt(s, 100, 50), 0x008000, 0, "left of the circle");
    ExpectColor(PixelAt(s, 10, 50), 0x008000, 0, "letterbox shows the background");
    EXPECT_EQ(CompareWithExpected(s, "scale_show_all"), "");
  }
  {
    Surface s(RenderCopy(*player, 300, 100, ScaleMode::ExactFit));
    ExpectColor(PixelAt(s, 150, 50), 0xffff00, 0, "centre");
    // Exact fit scales x by 3 and y by 2, so the horizontal radius becomes 60 and 55 px from
    // centre stays inside.
    ExpectColor(PixelAt(s, 150 - 55, 50), 0xffff00, 0, "stretched horizontally");
    EXPECT_EQ(CompareWithExpected(s, "scale_exact_fit"), "");
  }
  {
    Surface s(RenderCopy(*player, 300, 100, ScaleMode::NoScale));
    ExpectColor(PixelAt(s, 150, 50), 0xffff00, 0, "centre");
    // Without scaling the radius stays 20, so a point 25 px right of centre is background.
    ExpectColor(PixelAt(s, 150 + 25, 50), 0x008000, 0, "unscaled radius");
    EXPECT_EQ(CompareWithExpected(s, "scale_no_scale"), "");
  }
  // The BGColor property wins over the movie's background; transparent mode clears.
  auto props = player->Properties();
  props.bgColor = "#102030";
  player->SetProperties(props);
  {
    Surface s(RenderCopy(*player, 100, 50));
    ExpectColor(PixelAt(s, 2, 2), 0x102030, 0, "BGColor");
  }
  props.wmode = bridge::WindowMode::Transparent;
  player->SetProperties(props);
  {
    Surface s(RenderCopy(*player, 100, 50));
    // In transparent mode the background reads 0, while the circle stays opaque yellow, 0xffffff00
    // in ARGB.
    EXPECT_EQ(PixelAt(s, 2, 2), 0u);
    EXPECT_EQ(PixelAt(s, 50, 25), 0xffffff00u);
  }
  // Scale mode from the properties: scaleMode 2 stretches, "NoScale" keeps the size.
  props.wmode = bridge::WindowMode::Window;
  props.scaleMode = 2;
  player->SetProperties(props);
  // A numeric scaleMode of 2 maps to ExactFit.
  EXPECT_EQ(movie::render::ScaleModeFor(player->Properties()), ScaleMode::ExactFit);
  // With scaleMode still 2, setting scale to NoScale must take precedence, as the next expectation
  // requires.
  props.scale = bridge::StageScale::NoScale;
  player->SetProperties(props);
  EXPECT_EQ(movie::render::ScaleModeFor(player->Properties()), ScaleMode::NoScale);
}

TEST(DisplayRender, LowQualityDrawsWithoutAntialiasing) {
  auto player = LoadPlayer(StageMovie());
  auto props = player->Properties();
  props.quality = bridge::Quality::Low;
  player->SetProperties(props);
  Surface s(RenderCopy(*player, 100, 50));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      uint32_t p = PixelAt(s, x, y);
      // Without antialiasing every pixel must be exactly opaque green or opaque yellow, so any
      // blended edge value fails.
      ASSERT_TRUE(p == 0xff008000u || p == 0xffffff00u) << x << "," << y << " " << std::hex << p;
    }
}

TEST(DisplayRender, RenderFrameScalesIntoAWindowContext) {
  auto player = LoadPlayer(StageMovie());
  movie::render::CairoRenderer renderer;
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 100);
  cairo_t* cr = cairo_create(window);
  // The 100x50 stage drawn into a 200x100 context is scaled by 2. The radius becomes 40, so 45 px
  // right of centre is background.
  renderer.RenderFrame(*player, cr, 200, 100);
  cairo_destroy(cr);
  cairo_surface_flush(window);
  ExpectColor(PixelAt(window, 100, 50), 0xffff00, 0, "window centre");
  ExpectColor(PixelAt(window, 100 + 45, 50), 0x008000, 0, "window edge of the circle");
  // The renderer keeps its own frame surface, sized to the window width.
  ASSERT_NE(renderer.FrameSurface(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(renderer.FrameSurface()), 200);
  cairo_surface_destroy(window);
  movie::render::NullRenderer none;
  // NullRenderer receives a null context, and the call only has to return.
  none.RenderFrame(*player, nullptr, 10, 10);
}

}  // namespace
}  // namespace quorvane::testing::render
