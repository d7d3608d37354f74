// What the renderer paints, read back pixel by pixel: shapes drawn by script,
// BitmapData pixels and their methods, attached and loaded bitmaps,
// scrollRect, opaqueBackground, blend modes that need a layer, the first
// frame and the movie's background colour. Each movie is built here.

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>

#include "movie/input/InputRouter.h"
#include "movie/input/KeyCodes.h"
#include "movie/player.h"
#include "movie/render/Renderer.h"
#include "movie/swf/Filter.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::PushArg;
using quorvane::testing::SwfBuilder;

namespace {

// target.method(args...) with the result dropped (keep: left on the stack).
ActionBuilder& Call(ActionBuilder& a, const std::string& target, const std::string& method,
                    const std::vector<PushArg>& args, bool keep = false) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push(static_cast<int>(args.size())).Push(target).GetVariable().Push(method).Op(0x52);
  if (!keep) a.Pop();
  return a;
}

// name = new flash.display.BitmapData(args...)
ActionBuilder& NewBitmap(ActionBuilder& a, const std::string& name, const std::vector<PushArg>& args) {
  a.Push(name);
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push(static_cast<int>(args.size())).Push("flash").GetVariable().Push("display").GetMember();
  a.Push("BitmapData").Op(0x53).SetVariable();
  return a;
}

struct Rendered {
  Player player;
  quorvane::movie::render::CairoRenderer renderer;
  std::vector<std::string> traces;
  cairo_surface_t* frame = nullptr;

  explicit Rendered(const std::vector<uint8_t>& swf, int frames = 1) {
    player.SetTraceSink([this](const std::string& s) { traces.push_back(s); });
    std::string error;
    EXPECT_TRUE(player.LoadBytes(swf, &error)) << error;
    for (int i = 0; i < frames; ++i) player.AdvanceFrame();
    Draw();
  }
  void Draw() {
    frame = renderer.RenderToSurface(player, quorvane::movie::render::Viewport::For(player, 100, 100));
  }
  // 0xRRGGBB of a stage pixel.
  uint32_t Pixel(int x, int y) const {
    cairo_surface_flush(frame);
    auto* row = cairo_image_surface_get_data(frame) + size_t(y) * cairo_image_surface_get_stride(frame);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
  }
};

SwfBuilder Stage100() { return SwfBuilder(8, 12, 100, 100); }

}  // namespace

TEST(PixelRender, DrawingApiFillsAndStrokesBelowChildren) {
  ActionBuilder a;
  Call(a, "_root", "beginFill", {0xff0000, 100});
  Call(a, "_root", "moveTo", {10, 10});
  Call(a, "_root", "lineTo", {50, 10});
  Call(a, "_root", "lineTo", {50, 50});
  Call(a, "_root", "lineTo", {10, 50});
  Call(a, "_root", "endFill", {});  // closed back to (10, 10)
  Call(a, "_root", "lineStyle", {4, 0x0000ff, 100, false, "normal", "none", "miter"});
  Call(a, "_root", "moveTo", {60, 80});
  Call(a, "_root", "lineTo", {90, 80});
  SwfBuilder m = Stage100();
  m.DefineShape(1, 40, 40, 20, 20).PlaceObject2(1, 1).DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.Pixel(20, 20), 0xff0000u);  // the fill
  EXPECT_EQ(r.Pixel(45, 45), 0x808080u);  // the placed shape covers the drawing
  EXPECT_EQ(r.Pixel(75, 80), 0x0000ffu);  // the stroke
  EXPECT_EQ(r.Pixel(92, 80), 0xffffffu);  // butt caps end at the point
  EXPECT_EQ(r.Pixel(5, 5), 0xffffffu);
}

TEST(PixelRender, UnevenlyScaledStrokesWidenWithTheirAxis) {
  // Lines 4 pixels wide in a clip stretched three times down: the pen is
  // stretched with the clip, so the horizontal line grows to 12 pixels thick
  // while the vertical one stays 4 pixels wide.
  ActionBuilder a;
  a.Push({1, "m", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  Call(a, "m", "lineStyle", {4, 0x000000, 100, false, "normal", "none", "miter"});
  Call(a, "m", "moveTo", {10, 10});
  Call(a, "m", "lineTo", {90, 10});
  Call(a, "m", "moveTo", {50, 15});
  Call(a, "m", "lineTo", {50, 30});
  a.Push("m").GetVariable().Push("_yscale").Push(300).SetMember();
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame();
  Rendered r(m.Build());
  struct Probe {
    int x, y;
    uint32_t rgb;
  } probes[] = {{20, 24, 0x000000}, {20, 35, 0x000000}, {20, 23, 0xffffff}, {20, 36, 0xffffff},
                {48, 60, 0x000000}, {51, 60, 0x000000}, {47, 60, 0xffffff}, {52, 60, 0xffffff}};
  for (const Probe& p : probes) EXPECT_EQ(r.Pixel(p.x, p.y), p.rgb) << p.x << ", " << p.y;
}

TEST(PixelRender, OpenFillShowsClosedAndGradientFillsPaint) {
  ActionBuilder a;
  // An open fill is drawn as if closed.
  Call(a, "_root", "beginFill", {0x00ff00});
  Call(a, "_root", "moveTo", {0, 0});
  Call(a, "_root", "lineTo", {40, 0});
  Call(a, "_root", "lineTo", {40, 40});
  Call(a, "_root", "lineTo", {0, 40});
  // A linear gradient from black to white across x 50..100 (box form).
  a.Push("m").Push({"matrixType", "box", "x", 50, "y", 0, "w", 50, "h", 50, "r", 0, 6}).Op(0x43).SetVariable();
  a.Push("colors").Push({0xffffff, 0x000000, 2}).Op(0x42).SetVariable();
  a.Push("alphas").Push({100, 100, 2}).Op(0x42).SetVariable();
  a.Push("ratios").Push({255, 0, 2}).Op(0x42).SetVariable();
  a.Push("m").GetVariable().Push("ratios").GetVariable().Push("alphas").GetVariable().Push("colors").GetVariable();
  a.Push({"linear", 5, "_root"}).GetVariable().Push("beginGradientFill").Op(0x52).Pop();
  Call(a, "_root", "moveTo", {50, 50});
  Call(a, "_root", "lineTo", {100, 50});
  Call(a, "_root", "lineTo", {100, 100});
  Call(a, "_root", "lineTo", {50, 100});
  Call(a, "_root", "endFill", {});
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.Pixel(20, 20) , 0x00ff00u);
  uint32_t left = r.Pixel(52, 75) & 0xff, right = r.Pixel(97, 75) & 0xff;
  EXPECT_LT(left, 0x20u);
  EXPECT_GT(right, 0xe0u);
}

// A red fill, then beginGradientFill with the case's arguments, then a square:
// a call that is not well formed leaves the red fill alone, except that an
// undefined type ends it; a good call paints its gradient.
TEST(PixelRender, MalformedGradientFillIsIgnoredUnlessItsTypeIsUndefined) {
  using quorvane::testing::Null;
  using quorvane::testing::Undefined;
  struct Case {
    const char* what;
    PushArg type;
    int argc;      // arguments passed (type, colors, alphas, ratios, matrix, spread, interpolation, focal, extra)
    int lastRatio;
    uint32_t centre;
  };
  const Case cases[] = {
      {"good call", "linear", 5, 255, 0x0000ff},
      {"null type", Null{}, 9, 255, 0xff0000},
      {"undefined type", Undefined{}, 9, 255, 0xffffff},
      {"upper case type", "LINEAR", 5, 255, 0xff0000},
      {"no matrix", "linear", 4, 255, 0xff0000},
      {"nine arguments", "linear", 9, 255, 0xff0000},
      {"ratio 256", "linear", 5, 256, 0xff0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionBuilder a;
    Call(a, "_root", "beginFill", {0xff0000});
    // Blue from x 0 to 20, then blue held: the square's centre shows blue.
    a.Push("m").Push({"matrixType", "box", "x", 0, "y", 0, "w", 20, "h", 20, "r", 0, 6}).Op(0x43).SetVariable();
    a.Push("colors").Push({0x0000ff, 0x0000ff, 2}).Op(0x42).SetVariable();
    a.Push("alphas").Push({100, 100, 2}).Op(0x42).SetVariable();
    a.Push("ratios").Push({c.lastRatio, 0, 2}).Op(0x42).SetVariable();
    // Each argument: a value, or (second true) the variable of that name.
    std::vector<std::pair<PushArg, bool>> args = {{c.type, false},  {"colors", true}, {"alphas", true},
                                                  {"ratios", true}, {"m", true},      {"pad", false},
                                                  {"RGB", false},   {0, false},       {"extra", false}};
    args.resize(c.argc);
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
      a.Push(it->first);
      if (it->second) a.GetVariable();
    }
    a.Push(c.argc).Push("_root").GetVariable().Push("beginGradientFill").Op(0x52).Pop();
    Call(a, "_root", "moveTo", {20, 20});
    Call(a, "_root", "lineTo", {80, 20});
    Call(a, "_root", "lineTo", {80, 80});
    Call(a, "_root", "lineTo", {20, 80});
    Call(a, "_root", "endFill", {});
    SwfBuilder m = Stage100();
    m.DoAction(a).ShowFrame();
    Rendered r(m.Build());
    EXPECT_EQ(r.Pixel(50, 50), c.centre);
  }
}

TEST(PixelRender, FrameRectangleCornerIsTheWindowCorner) {
  // A frame rectangle from (-50, -50): the movie's origin shows at the stage's centre.
  SwfBuilder m = Stage100();
  m.FrameOrigin(-50, -50).DefineShape(1, -45, -45, 10, 10).DefineShape(2, 20, 30, 10, 10);
  m.PlaceObject2(1, 1).PlaceObject2(2, 2).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.Pixel(10, 10), 0x808080u);
  EXPECT_EQ(r.Pixel(75, 85), 0x808080u);
  EXPECT_EQ(r.Pixel(25, 35), 0xffffffu);
  EXPECT_EQ(r.Pixel(50, 50), 0xffffffu);
  // The pointer maps the same way.
  quorvane::movie::input::InputRouter router(r.player);
  router.PointerMove(10, 70);
  EXPECT_EQ(router.StageMouseX(), -40);
  EXPECT_EQ(router.StageMouseY(), 20);
}

TEST(PixelRender, FirstSetBackgroundColorWins) {
  SwfBuilder m = Stage100();
  m.SetBackgroundColor(0x10, 0x20, 0x30).SetBackgroundColor(0xff, 0x00, 0x00).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.Pixel(50, 50), 0x102030u);
}

TEST(PixelRender, FirstTickShowsTheFirstFrameAlone) {
  SwfBuilder m = Stage100();
  m.DoAction(ActionBuilder().TraceText("one")).ShowFrame();
  m.DoAction(ActionBuilder().TraceText("two")).ShowFrame();
  Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  ASSERT_TRUE(player.LoadBytes(m.Build()));
  player.AdvanceTime(player.FrameDurationMs());
  EXPECT_EQ(traces, std::vector<std::string>{"one"});
  player.AdvanceTime(player.FrameDurationMs());
  EXPECT_EQ(traces, (std::vector<std::string>{"one", "two"}));
}

TEST(PixelRender, BitmapDataPixelsAndAttachBitmap) {
  ActionBuilder a;
  NewBitmap(a, "b", {20, 10, false, 0xff0000ff * 1.0});
  // b.fillRect({x: 10, y: 0, width: 10, height: 10}, 0xffff0000)
  a.Push(0xffff0000u * 1.0).Push({"x", 10, "y", 0, "width", 10, "height", 10, 4}).Op(0x43);
  a.Push({2, "b"}).GetVariable().Push("fillRect").Op(0x52).Pop();
  Call(a, "b", "setPixel32", {0, 0, 0x80ffffff * 1.0});  // opaque: alpha stays full
  Call(a, "b", "getPixel32", {0, 0}, true);
  a.Trace();
  Call(a, "b", "getPixel", {15, 5}, true);
  a.Trace();
  Call(a, "b", "getPixel", {-1, 0}, true);
  a.Trace();
  Call(a, "b", "getPixel", {}, true);
  a.Trace();
  NewBitmap(a, "t", {2, 2, true, 0x00000000});
  Call(a, "t", "setPixel", {0, 0, 0xbbbbbb});  // keeps alpha 0
  Call(a, "t", "getPixel32", {0, 0}, true);
  a.Trace();
  Call(a, "t", "setPixel32", {1, 1, 0x80bbbbbb * 1.0});
  Call(a, "t", "getPixel32", {1, 1}, true);
  a.Trace();
  NewBitmap(a, "none", {0, 10});
  a.Push("none").GetVariable().Trace();
  // _root.attachBitmap(b, 1)
  a.Push(1).Push("b").GetVariable().Push({2, "_root"}).GetVariable().Push("attachBitmap").Op(0x52).Pop();
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.traces, (std::vector<std::string>{"-1", "16711680", "0", "-1", "0", "-2135180357", "undefined"}));
  EXPECT_EQ(r.Pixel(0, 0), 0xffffffu);
  EXPECT_EQ(r.Pixel(5, 5), 0x0000ffu);
  EXPECT_EQ(r.Pixel(15, 5), 0xff0000u);
  EXPECT_EQ(r.Pixel(25, 5), 0xffffffu);
}

TEST(PixelRender, BitmapDataDrawsAClipThroughTheRenderer) {
  ActionBuilder a;
  a.Push({1, "c", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  Call(a, "c", "beginFill", {0x00ff00});
  Call(a, "c", "moveTo", {0, 0});
  Call(a, "c", "lineTo", {5, 0});
  Call(a, "c", "lineTo", {5, 5});
  Call(a, "c", "lineTo", {0, 5});
  Call(a, "c", "endFill", {});
  a.Push("c").GetVariable().Push("_visible").Push(false).SetMember();
  NewBitmap(a, "b", {10, 10, false, 0xff000000 * 1.0});
  // b.draw(c): the clip's own placement is not applied
  a.Push("c").GetVariable().Push({1, "b"}).GetVariable().Push("draw").Op(0x52).Pop();
  Call(a, "b", "getPixel", {2, 2}, true);
  a.Trace();
  Call(a, "b", "getPixel", {7, 7}, true);
  a.Trace();
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.traces, (std::vector<std::string>{"65280", "0"}));
}

TEST(PixelRender, ScrollRectAndOpaqueBackground) {
  ActionBuilder a;
  a.Push({1, "c", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  // Two squares side by side: red at 0..20, blue at 20..40.
  Call(a, "c", "beginFill", {0xff0000});
  Call(a, "c", "moveTo", {0, 0});
  Call(a, "c", "lineTo", {20, 0});
  Call(a, "c", "lineTo", {20, 20});
  Call(a, "c", "lineTo", {0, 20});
  Call(a, "c", "endFill", {});
  Call(a, "c", "beginFill", {0x0000ff});
  Call(a, "c", "moveTo", {20, 0});
  Call(a, "c", "lineTo", {40, 0});
  Call(a, "c", "lineTo", {40, 20});
  Call(a, "c", "lineTo", {20, 20});
  Call(a, "c", "endFill", {});
  // c.scrollRect = {x: 20, y: 0, width: 10, height: 10}: a corner of the blue square at the origin.
  a.Push("c").GetVariable().Push("scrollRect").Push({"x", 20, "y", 0, "width", 10, "height", 10, 4}).Op(0x43);
  a.SetMember();
  a.Push({2, "d", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  Call(a, "d", "beginFill", {0x00ff00});
  Call(a, "d", "moveTo", {60, 60});
  Call(a, "d", "lineTo", {80, 60});
  Call(a, "d", "lineTo", {80, 80});
  Call(a, "d", "endFill", {});  // a triangle; its bounds get the background
  a.Push("d").GetVariable().Push("opaqueBackground").Push(0xffff00).SetMember();
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.Pixel(5, 5), 0x0000ffu);
  EXPECT_EQ(r.Pixel(15, 5), 0xffffffu);
  EXPECT_EQ(r.Pixel(5, 15), 0xffffffu);
  EXPECT_EQ(r.Pixel(75, 65), 0x00ff00u);
  EXPECT_EQ(r.Pixel(62, 78), 0xffff00u);
}

TEST(PixelRender, MasksAreFillsOnlyAndSetMaskKeepsThemOnBadTargets) {
  ActionBuilder a;
  a.Push({1, "c", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  a.Push({2, "m", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  Call(a, "c", "beginFill", {0xff0000});
  Call(a, "c", "moveTo", {20, 20});
  Call(a, "c", "lineTo", {60, 20});
  Call(a, "c", "lineTo", {60, 60});
  Call(a, "c", "lineTo", {20, 60});
  Call(a, "c", "endFill", {});
  Call(a, "m", "lineStyle", {10, 0x000000});
  Call(a, "m", "beginFill", {0x0000ff});
  Call(a, "m", "moveTo", {30, 30});
  Call(a, "m", "lineTo", {50, 30});
  Call(a, "m", "lineTo", {50, 50});
  Call(a, "m", "lineTo", {30, 50});
  Call(a, "m", "endFill", {});
  a.Push("m").GetVariable().Push(1).Push("c").GetVariable().Push("setMask").Op(0x52).Trace();
  Call(a, "c", "setMask", {}, true);  // no target: nothing changes
  a.Trace();
  Call(a, "c", "setMask", {"nowhere"}, true);  // a target that names nothing: nothing changes
  a.Trace();
  a.Push({}).Op(0x43).Push(1).Push("c").GetVariable().Push("setMask").Op(0x52).Trace();  // not a clip
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.traces, (std::vector<std::string>{"true", "undefined", "false", "false"}));
  EXPECT_EQ(r.Pixel(40, 40), 0xff0000u);
  EXPECT_EQ(r.Pixel(27, 40), 0xffffffu);  // under the mask's outline, outside its fill
  EXPECT_EQ(r.Pixel(22, 22), 0xffffffu);
}

TEST(PixelRender, AMasksScrollRectMovesItButCutsNothing) {
  ActionBuilder a;
  // c: red over the whole stage. m: a square 20..80 with scrollRect (10, 10, 20, 20),
  // used as c's mask: the square shows moved to 10..70, whole.
  a.Push({1, "c", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  a.Push({2, "m", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  Call(a, "c", "beginFill", {0xff0000});
  Call(a, "c", "moveTo", {0, 0});
  Call(a, "c", "lineTo", {100, 0});
  Call(a, "c", "lineTo", {100, 100});
  Call(a, "c", "lineTo", {0, 100});
  Call(a, "c", "endFill", {});
  Call(a, "m", "beginFill", {0x0000ff});
  Call(a, "m", "moveTo", {20, 20});
  Call(a, "m", "lineTo", {80, 20});
  Call(a, "m", "lineTo", {80, 80});
  Call(a, "m", "lineTo", {20, 80});
  Call(a, "m", "endFill", {});
  a.Push("m").GetVariable().Push("scrollRect").Push({"x", 10, "y", 10, "width", 20, "height", 20, 4}).Op(0x43);
  a.SetMember();
  Call(a, "c", "setMask", {"m"});
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.Pixel(12, 12), 0xff0000u);
  EXPECT_EQ(r.Pixel(65, 65), 0xff0000u);  // beyond the scrollRect's 20 pixels
  EXPECT_EQ(r.Pixel(75, 75), 0xffffffu);
  EXPECT_EQ(r.Pixel(5, 5), 0xffffffu);
}

TEST(PixelRender, AlphaAndEraseNeedALayerParent) {
  // A child with blend mode "erase" over a red parent square: without a layer
  // parent it shows nothing and takes nothing away; with one it cuts the
  // parent's pixels away.
  for (bool layer : {false, true}) {
    ActionBuilder a;
    a.Push({1, "p", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
    Call(a, "p", "beginFill", {0xff0000});
    Call(a, "p", "moveTo", {0, 0});
    Call(a, "p", "lineTo", {50, 0});
    Call(a, "p", "lineTo", {50, 50});
    Call(a, "p", "lineTo", {0, 50});
    Call(a, "p", "endFill", {});
    a.Push({1, "e", 2}).Push("p").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
    a.Push("e").Push("p").GetVariable().Push("e").GetMember().SetVariable();
    Call(a, "e", "beginFill", {0x0000ff});
    Call(a, "e", "moveTo", {10, 10});
    Call(a, "e", "lineTo", {30, 10});
    Call(a, "e", "lineTo", {30, 30});
    Call(a, "e", "lineTo", {10, 30});
    Call(a, "e", "endFill", {});
    a.Push("e").GetVariable().Push("blendMode").Push("erase").SetMember();
    if (layer) a.Push("p").GetVariable().Push("blendMode").Push("layer").SetMember();
    SwfBuilder m = Stage100();
    m.DoAction(a).ShowFrame();
    Rendered r(m.Build());
    EXPECT_EQ(r.Pixel(20, 20), layer ? 0xffffffu : 0xff0000u) << layer;
    EXPECT_EQ(r.Pixel(40, 40), 0xff0000u) << layer;
  }
}

TEST(PixelRender, LoadedPictureShowsAsTheClipsContent) {
  auto dir = std::filesystem::temp_directory_path() / ("quorvane-picture-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  cairo_t* cr = cairo_create(png);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(png, (dir / "pic.png").c_str());
  cairo_surface_destroy(png);
  ActionBuilder a;
  a.Push({1, "c", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
  a.Push("c").GetVariable().Push("_x").Push(30).SetMember();
  Call(a, "c", "loadMovie", {"pic.png"});
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame().ShowFrame();
  Player player;
  auto props = player.Properties();
  props.base = dir.string() + "/";
  player.SetProperties(props);
  ASSERT_TRUE(player.LoadBytes(m.Build()));
  player.AdvanceFrame();
  player.AdvanceFrame();
  quorvane::movie::render::CairoRenderer renderer;
  cairo_surface_t* s = renderer.RenderToSurface(player, quorvane::movie::render::Viewport::For(player, 100, 100));
  cairo_surface_flush(s);
  auto px = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             size_t(y) * cairo_image_surface_get_stride(s))[x] & 0xffffff;
  };
  EXPECT_EQ(px(33, 4), 0x0000ffu);
  EXPECT_EQ(px(40, 4), 0xffffffu);
  std::filesystem::remove_all(dir);
}

TEST(PixelRender, ColorSetsTheTargetsTransform) {
  ActionBuilder a;
  // col = new Color("sq"); col.setRGB(0x00ff00); trace(col.getRGB())
  a.Push("col").Push({"sq", 1, "Color"}).Op(0x40).SetVariable();
  Call(a, "col", "setRGB", {0x00ff00});
  Call(a, "col", "getRGB", {}, true);
  a.Trace();
  // t = col.getTransform(); trace(t.ga + "," + t.gb)
  a.Push("t");
  Call(a, "col", "getTransform", {}, true);
  a.SetVariable();
  a.Push("t").GetVariable().Push("ga").GetMember().Push(",").Op(0x47);
  a.Push("t").GetVariable().Push("gb").GetMember().Op(0x47).Trace();
  SwfBuilder m = Stage100();
  m.DefineShape(1, 0, 0, 50, 50).PlaceObject2(1, 1, "sq").DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.traces, (std::vector<std::string>{"65280", "0,255"}));
  EXPECT_EQ(r.Pixel(25, 25), 0x00ff00u);
}

TEST(PixelRender, ColorSetTransformReadsOwnPropertiesOnly) {
  ActionBuilder a;
  // Object.prototype.gb = 200; col = new Color("sq");
  // col.setTransform({rb: 255, ga: undefined}): ga goes to 0, the inherited gb is not read.
  a.Push("Object").GetVariable().Push("prototype").GetMember().Push({"gb", 200}).SetMember();
  a.Push("col").Push({"sq", 1, "Color"}).Op(0x40).SetVariable();
  a.Push("rb").Push(255).Push("ga").Push(quorvane::testing::Undefined{}).Push(2).Op(0x43);
  a.Push(1).Push("col").GetVariable().Push("setTransform").Op(0x52).Pop();
  // An empty target names no clip: nothing changes and getRGB gives undefined.
  a.Push("none").Push({"", 1, "Color"}).Op(0x40).SetVariable();
  Call(a, "none", "setRGB", {0x0000ff});
  Call(a, "none", "getRGB", {}, true);
  a.Trace();
  SwfBuilder m = Stage100();
  m.DefineShape(1, 0, 0, 50, 50).PlaceObject2(1, 1, "sq").DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.traces, (std::vector<std::string>{"undefined"}));
  // Grey 0x808080 with red raised by 255 and green multiplied by 0.
  EXPECT_EQ(r.Pixel(25, 25), 0xff0080u);
  EXPECT_EQ(r.Pixel(75, 75), 0xffffffu);
}

TEST(PixelRender, EveryFilterClassSurvivesTheFiltersProperty) {
  // c.filters = [new flash.filters.<Class>()]; trace(c.filters[0] instanceof <Class>)
  for (const char* cls : {"GradientGlowFilter", "GradientBevelFilter", "ConvolutionFilter", "DisplacementMapFilter"}) {
    ActionBuilder a;
    a.Push({1, "c", 2}).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
    a.Push("c").GetVariable().Push("filters");
    a.Push(0).Push("flash").GetVariable().Push("filters").GetMember().Push(cls).Op(0x53);
    a.Push(1).Op(0x42).SetMember();
    a.Push("c").GetVariable().Push("filters").GetMember().Push(0).GetMember();
    a.Push("flash").GetVariable().Push("filters").GetMember().Push(cls).GetMember().Op(0x54).Trace();
    SwfBuilder m = Stage100();
    m.DoAction(a).ShowFrame();
    Rendered r(m.Build());
    EXPECT_EQ(r.traces, std::vector<std::string>{"true"}) << cls;
  }
}

TEST(PixelRender, GradientStopsFollowTheColorsList) {
  // f = new GradientGlowFilter(); f.colors = [1, 2]; f.ratios = [300];
  ActionBuilder a;
  a.Push("f").Push(0).Push("flash").GetVariable().Push("filters").GetMember().Push("GradientGlowFilter").Op(0x53);
  a.SetVariable();
  a.Push("f").GetVariable().Push("colors").Push({2, 1, 2}).Op(0x42).SetMember();
  a.Push("f").GetVariable().Push("alphas").GetMember().Trace();
  a.Push("f").GetVariable().Push("ratios").Push({300, 1}).Op(0x42).SetMember();
  a.Push("f").GetVariable().Push("colors").GetMember().Trace();
  a.Push("f").GetVariable().Push("ratios").GetMember().Trace();
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.traces, (std::vector<std::string>{"0,0", "1", "255"}));
}

TEST(PixelRender, BevelRecordsHoldTheHighlightBeforeTheShadow) {
  // One bevel: highlight 0x00ff00, shadow 0x0000ff, blur 4x4, 45 degrees, distance 4, strength 1, inner.
  std::vector<uint8_t> list = {1, 3, 0x00, 0xff, 0x00, 0xff, 0x00, 0x00, 0xff, 0xff};
  auto fixed = [&](double v) {
    auto n = static_cast<int32_t>(v * 65536);
    for (int i = 0; i < 4; ++i) list.push_back(static_cast<uint8_t>(n >> (8 * i)));
  };
  fixed(4), fixed(4), fixed(0.785398), fixed(4);
  list.push_back(0), list.push_back(1);  // strength 1.0 (8.8)
  list.push_back(0x80 | 0x20 | 1);       // inner shadow, composite source, one pass
  quorvane::movie::swf::ByteReader r(list);
  auto filters = quorvane::movie::swf::ReadFilterList(r);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].highlightColor, 0x00ff00u);
  EXPECT_EQ(filters[0].color, 0x0000ffu);
}

TEST(PixelRender, AnOpenFillShowsItsClosingLine) {
  // beginFill and lines with no endFill: the fill and the line back to its start both show.
  ActionBuilder a;
  Call(a, "_root", "beginFill", {0x00ff00});
  Call(a, "_root", "lineStyle", {4, 0x0000ff});
  Call(a, "_root", "moveTo", {50, 10});
  Call(a, "_root", "lineTo", {90, 90});
  Call(a, "_root", "lineTo", {10, 90});
  SwfBuilder m = Stage100();
  m.DoAction(a).ShowFrame();
  Rendered r(m.Build());
  EXPECT_EQ(r.Pixel(50, 60), 0x00ff00u);
  EXPECT_EQ(r.Pixel(30, 50), 0x0000ffu);  // on the closing line from (10, 90) to (50, 10)
}

TEST(PixelRender, FocusRectMarksTheKeyboardFocus) {
  // A 20 x 20 button at (10, 10) takes the focus by Tab: a yellow frame three
  // pixels wide lies inside its bounds until the pointer takes over.
  enum Pointer { kNone, kMove, kPrimaryPress, kMiddlePress, kSecondaryRelease };
  struct Case {
    int version;
    int rootRect;    // _root._focusrect set to this (0 or 1), or -1
    int buttonRect;  // b._focusrect likewise
    Pointer pointer;
    bool shown;
  } cases[] = {
      {8, -1, -1, kNone, true},
      {8, -1, -1, kMove, false},          // up to SWF 8 a move takes it
      {8, -1, -1, kMiddlePress, true},    // the middle button does not
      {8, -1, -1, kSecondaryRelease, false},
      {9, -1, -1, kMove, true},           // from SWF 9 only a primary press does
      {9, -1, -1, kSecondaryRelease, true},
      {9, -1, -1, kPrimaryPress, false},
      {5, 1, 0, kNone, false},                  // before SWF 6 there is one value, set through any object
      {6, 0, 1, kNone, true},                   // then the object's own wins
      {6, -1, 0, kNone, false},
      {6, 0, -1, kNone, false},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    if (c.rootRect >= 0) a.Push("_root").GetVariable().Push("_focusrect").Push(c.rootRect == 1).SetMember();
    if (c.buttonRect >= 0) a.Push("b").GetVariable().Push("_focusrect").Push(c.buttonRect == 1).SetMember();
    SwfBuilder m(static_cast<uint8_t>(c.version), 12, 100, 100);
    m.DefineShape(1, 10, 10, 20, 20).DefineButton2(2, 1, ActionBuilder()).PlaceObject2(1, 2, "b");
    m.DoAction(a).ShowFrame();
    Rendered r(m.Build());
    quorvane::movie::input::InputRouter input(r.player);
    input.SetViewport(quorvane::movie::render::Viewport::For(r.player, 100, 100));
    input.KeyDown(quorvane::movie::input::kKeyTab);
    switch (c.pointer) {
      case kNone: break;
      case kMove: input.StagePointerMove(70, 70); break;
      case kPrimaryPress: input.PointerDown(1); break;
      case kMiddlePress: input.PointerDown(2); break;
      case kSecondaryRelease: input.PointerUp(3); break;
    }
    r.Draw();
    std::string where = "version " + std::to_string(c.version) + " case " + std::to_string(&c - cases);
    EXPECT_EQ(r.Pixel(11, 11), c.shown ? 0xffff00u : 0x808080u) << where;
    EXPECT_EQ(r.Pixel(29, 20), c.shown ? 0xffff00u : 0x808080u) << where;
    EXPECT_EQ(r.Pixel(20, 20), 0x808080u) << where;  // inside the frame
    EXPECT_EQ(r.Pixel(8, 8), 0xffffffu) << where;    // outside the bounds
  }
}
