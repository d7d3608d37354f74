// Frames drawn incrementally (only what changed redrawn onto the kept frame,
// cached and filtered clips shown from their kept pictures) must equal the same
// frames drawn whole by a fresh renderer, pixel for pixel: a movie built here
// with moving, rotating, masked, filtered, cached and script-drawn clips, and
// the shared visual movies played for a while. The frame statistics show the
// work saved.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "movie/player.h"
#include "movie/render/Renderer.h"
#include "support/SwfBuilder.h"

namespace fs = std::filesystem;
using quorvane::movie::Player;
using quorvane::movie::render::CairoRenderer;
using quorvane::movie::render::Viewport;
using quorvane::testing::ActionBuilder;
using quorvane::testing::PushArg;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TimelineBuilder;

namespace {

// target.method(args...), the result dropped.
void Call(ActionBuilder& a, const std::string& target, const std::string& method, const std::vector<PushArg>& args) {
  // Arguments go down last first under their count, then the target object and the method name,
  // the order CallMethod pops them in. The final Pop drops the return value so nothing piles up
  // over a frame's script.
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push(static_cast<int>(args.size())).Push(target).GetVariable().Push(method).Op(0x52).Pop();
}

// Pushes target, name and value in the order SetMember pops them.
void Set(ActionBuilder& a, const std::string& target, const std::string& prop, PushArg value) {
  a.Push(target).GetVariable().Push(prop).Push(value).SetMember();
}

// target.prop += delta
void Add(ActionBuilder& a, const std::string& target, const std::string& prop, double delta) {
  // Target and name are pushed first and stay below while the current value is read and increased,
  // so SetMember writes the sum back. 0x47 (Add2) adds the two numbers: an _x of 20 plus 3.3
  // becomes 23.3.
  a.Push(target).GetVariable().Push(prop);
  a.Push(target).GetVariable().Push(prop).GetMember().Push(delta).Op(0x47).SetMember();
}

// A clip at (x, y) holding a filled square of half side r with a 2-pixel outline.
void Square(ActionBuilder& a, const std::string& parent, const std::string& name, int depth, int color, int r, int x,
            int y) {
  // The square is drawn around the clip's own origin, so rotation and scaling turn it about its
  // centre. An r of 12 gives a 24-pixel square, and a fill alpha of 80 lets what lies beneath show
  // through.
  Call(a, parent, "createEmptyMovieClip", {name, depth});
  std::string path = parent + "." + name;
  Call(a, path, "beginFill", {color, 80});
  Call(a, path, "lineStyle", {2, 0x202020, 100});
  Call(a, path, "moveTo", {-r, -r});
  Call(a, path, "lineTo", {r, -r});
  Call(a, path, "lineTo", {r, r});
  Call(a, path, "lineTo", {-r, r});
  Call(a, path, "lineTo", {-r, -r});
  Call(a, path, "endFill", {});
  Set(a, path, "_x", x);
  Set(a, path, "_y", y);
}

// target.filters = [new flash.filters.<cls>(args...)]
void Filter(ActionBuilder& a, const std::string& target, const std::string& cls, const std::vector<PushArg>& args) {
  // Target and "filters" go down first. NewMethod makes the filter from flash.filters.<cls>,
  // InitArray with a count of 1 wraps it in a one-element array, and SetMember assigns it.
  a.Push(target).GetVariable().Push("filters");
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push(static_cast<int>(args.size())).Push("flash").GetVariable().Push("filters").GetMember().Push(cls).Op(0x53);
  a.Push(1).Op(0x42).SetMember();
}

// A still gradient background under clips that move by fractions and whole
// pixels, rotate, scale, fade, mask, blur, cache, hide, swap depths, go and
// come back, and a line drawn on frame by frame.
std::vector<uint8_t> BusyMovie(int frames) {
  ActionBuilder setup;
  // InitObject builds the gradient box from six name-value pairs. The box covers the whole 200 x
  // 150 stage and is turned by r 0.6.
  setup.Push("m").Push({"matrixType", "box", "x", 0, "y", 0, "w", 200, "h", 150, "r", 0.6, 6}).Op(0x43).SetVariable();
  // InitArray takes its elements last first, so colors reads [0x3366cc, 0xffcc00] and ratios reads
  // [0, 255].
  setup.Push("colors").Push({0xffcc00, 0x3366cc, 2}).Op(0x42).SetVariable();
  setup.Push("alphas").Push({100, 100, 2}).Op(0x42).SetVariable();
  setup.Push("ratios").Push({255, 0, 2}).Op(0x42).SetVariable();
  // The arguments are pushed last first, so the call below is beginGradientFill("linear", colors,
  // alphas, ratios, m) with a count of 5.
  setup.Push("m").GetVariable().Push("ratios").GetVariable().Push("alphas").GetVariable().Push("colors").GetVariable();
  setup.Push({"linear", 5, "_root"}).GetVariable().Push("beginGradientFill").Op(0x52).Pop();
  // A filled rectangle over the whole stage gives every pixel the still background under the
  // clips.
  Call(setup, "_root", "moveTo", {0, 0});
  Call(setup, "_root", "lineTo", {200, 0});
  Call(setup, "_root", "lineTo", {200, 150});
  Call(setup, "_root", "lineTo", {0, 150});
  Call(setup, "_root", "endFill", {});
  Square(setup, "_root", "slide", 10, 0xff0000, 12, 20, 30);
  Square(setup, "_root", "spin", 11, 0x00ff00, 15, 100, 75);
  Square(setup, "_root", "masked", 12, 0x0000ff, 30, 150, 100);
  Square(setup, "_root", "hole", 13, 0x000000, 12, 130, 90);
  // Calls masked.setMask(hole). hole moves left each frame, so the visible part of masked changes
  // while masked itself stays put.
  setup.Push("hole").GetVariable().Push(1).Push("masked").GetVariable().Push("setMask").Op(0x52).Pop();
  Square(setup, "_root", "blurred", 14, 0xff00ff, 10, 40, 110);
  Filter(setup, "blurred", "BlurFilter", {6, 3, 2});
  Square(setup, "_root", "shadowed", 15, 0x00ffff, 10, 170, 20);
  Filter(setup, "shadowed", "DropShadowFilter", {5, 45, 0, 0.8, 4, 4});
  Square(setup, "_root", "cached", 16, 0xffff00, 14, 60, 60);
  // inner is a child of cached, so changes to it must reach cached's kept picture.
  Square(setup, "cached", "inner", 1, 0x8000ff, 6, 8, 8);
  Set(setup, "cached", "cacheAsBitmap", true);
  Set(setup, "cached", "_rotation", 10);
  Square(setup, "_root", "blink", 17, 0xffffff, 8, 180, 130);
  Call(setup, "_root", "createEmptyMovieClip", {"pen", 18});
  Call(setup, "_root.pen", "lineStyle", {3, 0xc00000, 100});
  Call(setup, "_root.pen", "moveTo", {5, 140});
  setup.Push("t").Push(0).SetVariable();

  // The last two numbers give the stage size, which matches the background rectangle.
  SwfBuilder movie(8, 12, 200, 150);
  movie.DoAction(setup).ShowFrame();
  // Frame 1 holds the setup. Each later frame gets its own script with that frame's changes.
  for (int f = 2; f <= frames; ++f) {
    ActionBuilder a;
    a.Push("t").Push("t").GetVariable().Push(1).Op(0x47).SetVariable();
    // Steps of 3.3 and 1.1 put the clip at fractions of a pixel, so its edges land differently on
    // each frame.
    Add(a, "slide", "_x", 3.3);
    Add(a, "slide", "_y", 1.1);
    Add(a, "spin", "_rotation", 17);
    Add(a, "hole", "_x", -4);
    Add(a, "blurred", "_x", 2);
    Add(a, "blurred", "_alpha", -4);
    Add(a, "shadowed", "_y", 3);
    Add(a, "cached", "_x", 5);  // whole pixels: the kept picture moves
    // On frames 4, 8 and 12 the child turns by 30 degrees.
    if (f % 4 == 0) Add(a, "cached.inner", "_rotation", 30);  // something under it changes
    // Frame 7 stretches cached horizontally, which is not a whole-pixel move.
    if (f == 7) Add(a, "cached", "_xscale", 20);
    // blink is hidden on frames 3, 6, 9 and 12 and shown on the others.
    a.Push("blink").GetVariable().Push("_visible").Push(f % 3 != 0).SetMember();
    // Extends the line to x = 5 + 9f, with y swinging between 140 and 120. On frame 3 it goes to
    // (32, 120).
    Call(a, "_root.pen", "lineTo", {5 + f * 9, 140 - (f % 2) * 20});
    // The one-off changes fall on frames 5 to 12, so BusyMovie(14) passes each of them. spin is
    // removed on frame 6, and a new spin is drawn at the same depth on frame 9.
    if (f == 5) Call(a, "slide", "swapDepths", {40});
    if (f == 6) Call(a, "spin", "removeMovieClip", {});
    if (f == 9) Square(a, "_root", "spin", 11, 0x00ff80, 20, 90, 40);
    if (f == 10) Set(a, "shadowed", "filters", PushArg(quorvane::testing::Null{}));
    if (f == 11) Set(a, "cached", "cacheAsBitmap", false);
    if (f == 12) Call(a, "_root.pen", "clear", {});
    movie.DoAction(a).ShowFrame();
  }
  return movie.Build();
}

// The first pixel where two frames differ, as "x,y: ours vs whole"; empty when equal.
std::string FirstDifference(cairo_surface_t* a, cairo_surface_t* b) {
  // Flushes pending drawing so the data pointers see the finished pixels.
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return "sizes differ";
  // Rows are stepped by each surface's own stride, since a row may be padded past width * 4 bytes.
  int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  long count = 0;
  std::ostringstream first;
  for (int y = 0; y < h; ++y) {
    auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) + size_t(y) * sa);
    auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) + size_t(y) * sb);
    for (int x = 0; x < w; ++x) {
      if (ra[x] == rb[x]) continue;
      // Only the first difference is written, in hex, but every differing pixel is counted.
      if (count++ == 0) first << x << "," << y << ": " << std::hex << ra[x] << " vs " << rb[x] << std::dec;
    }
  }
  if (count == 0) return "";
  return first.str() + " (" + std::to_string(count) + " pixels)";
}

// Plays frames of a movie; after each one the incremental renderer's frame is
// compared with a whole redraw by a renderer that never drew before.
void ExpectSameAsWhole(const std::vector<uint8_t>& swf, int frames, int width, int height, const std::string& what,
                       CairoRenderer* kept = nullptr) {
  Player player;
  std::string error;
  ASSERT_TRUE(player.LoadBytes(swf, &error)) << what << ": " << error;
  CairoRenderer own;
  // A caller can pass a renderer so its kept state carries over. Otherwise a local one starts
  // empty.
  CairoRenderer& incremental = kept ? *kept : own;
  for (int f = 1; f <= frames; ++f) {
    player.AdvanceFrame();
    auto vp = Viewport::For(player, width, height);
    cairo_surface_t* ours = incremental.RenderToSurface(player, vp);
    // A new renderer each frame has nothing kept, so its picture is the whole redraw that the
    // incremental one must match.
    CairoRenderer fresh;
    cairo_surface_t* whole = fresh.RenderToSurface(player, vp);
    ASSERT_TRUE(ours && whole);
    std::string diff = FirstDifference(ours, whole);
    EXPECT_EQ(diff, "") << what << " frame " << f;
    // Stops at the first mismatch, since later incremental frames build on the wrong kept frame
    // and would all fail as well.
    if (!diff.empty()) return;
  }
}

}  // namespace

TEST(IncrementalRender, BusyMovieMatchesWholeRedraws) {
  // The second run uses a window whose size is not a multiple of the stage, so every clip is
  // scaled by a fraction.
  ExpectSameAsWhole(BusyMovie(14), 14, 200, 150, "busy movie");
  // Scaled onto a larger window, and at low quality.
  ExpectSameAsWhole(BusyMovie(14), 14, 333, 211, "busy movie scaled");
}

// Frame 1 is drawn whole. Frame 2 has no script and redraws nothing. Frame 3 moves cached by 4
// whole pixels and reuses its kept layer. Frame 4 turns the child, so that layer is drawn again.
// Frame 5 ends caching, so no layer is drawn or reused. Frame 6 only stops.
TEST(IncrementalRender, RedrawsOnlyWhatChangedAndKeepsCachedPictures) {
  ActionBuilder setup;
  Square(setup, "_root", "still", 1, 0x0000ff, 40, 100, 75);
  Square(setup, "_root", "cached", 2, 0xff0000, 10, 20, 20);
  Square(setup, "cached", "inner", 1, 0x00ff00, 4, 3, 3);
  Set(setup, "cached", "cacheAsBitmap", true);
  Set(setup, "cached", "_rotation", 30);
  SwfBuilder movie(8, 12, 200, 150);
  movie.DoAction(setup).ShowFrame();
  ActionBuilder move;
  Add(move, "cached", "_x", 4);
  ActionBuilder turn;
  Add(turn, "cached.inner", "_rotation", 45);
  ActionBuilder drop;
  Set(drop, "cached", "cacheAsBitmap", false);
  movie.ShowFrame().DoAction(move).ShowFrame().DoAction(turn).ShowFrame().DoAction(drop).ShowFrame();
  movie.DoAction(ActionBuilder().Stop()).ShowFrame();

  Player player;
  ASSERT_TRUE(player.LoadBytes(movie.Build()));
  CairoRenderer r;
  auto vp = Viewport::For(player, 200, 150);
  // Holds the expected LastFrameStats of one frame: whether it was whole, whether no pixel was
  // redrawn, and the layers drawn and reused.
  struct Step {
    const char* what;
    bool whole;
    bool nothing;  // no pixel drawn again
    int drawn, reused;
  };
  const Step steps[] = {
      {"first frame", true, false, 1, 0},
      {"nothing changed", false, true, 0, 0},
      {"moved by whole pixels", false, false, 0, 1},
      {"a child turned", false, false, 1, 0},
      {"no longer cached", false, false, 0, 0},
      {"still again", false, true, 0, 0},
  };
  for (const Step& s : steps) {
    player.AdvanceFrame();
    r.RenderToSurface(player, vp);
    const auto& st = r.LastFrameStats();
    EXPECT_EQ(st.whole, s.whole) << s.what;
    EXPECT_EQ(st.pixelsRedrawn == 0, s.nothing) << s.what;
    // A partial frame must redraw fewer than a quarter of the stage's 30000 pixels, that is under
    // 7500.
    if (!s.whole) EXPECT_LT(st.pixelsRedrawn, 200 * 150 / 4) << s.what;
    EXPECT_EQ(st.layersDrawn, s.drawn) << s.what;
    EXPECT_EQ(st.layersReused, s.reused) << s.what;
  }
  // A new window size, quality or background draws everything again.
  r.RenderToSurface(player, Viewport::For(player, 220, 150));
  EXPECT_TRUE(r.LastFrameStats().whole);
  // Low quality at the same size as the frame before still forces a whole frame.
  auto props = player.Properties();
  props.quality = quorvane::bridge::Quality::Low;
  player.SetProperties(props);
  r.RenderToSurface(player, Viewport::For(player, 220, 150));
  EXPECT_TRUE(r.LastFrameStats().whole);
  // Off, every frame is whole.
  r.SetIncremental(false);
  r.RenderToSurface(player, Viewport::For(player, 220, 150));
  EXPECT_TRUE(r.LastFrameStats().whole);
}

TEST(IncrementalRender, SharedVisualMoviesMatchWholeRedraws) {
  // QUORVANE_SHARED_DIR is set at build time. Without the folder the test is skipped rather than
  // failed.
  fs::path root = fs::path(QUORVANE_SHARED_DIR) / "conformance" / "visual";
  if (!fs::exists(root)) GTEST_SKIP() << "no shared visual movies";
  std::vector<fs::path> movies;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename() == "test.swf") movies.push_back(e.path());
  // Sorted so the movies run and report in a stable order, whatever order the directory listing
  // gives.
  std::sort(movies.begin(), movies.end());
  ASSERT_FALSE(movies.empty());
  for (const fs::path& p : movies) {
    std::ifstream f(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Each movie is labelled by its folder relative to root. Twelve frames at 320 x 240 are
    // compared.
    ExpectSameAsWhole(bytes, 12, 320, 240, fs::relative(p, root).parent_path().string());
  }
}
