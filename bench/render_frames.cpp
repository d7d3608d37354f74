// Rendering speed: frames per second of the cairo renderer at 800x600 for a
// vector-heavy movie (hundreds of shapes with gradients and strokes) and a
// bitmap-heavy one (smoothed, rotated bitmap fills over a JPEG background),
// reported beside the movie's own frame rate (headroom = fps / movie fps).
// One object moves over the still rest; each movie runs drawing every frame
// whole and redrawing only what changed, with the processor share at the
// movie's frame rate and the ratio to cairo drawing a like scene directly.

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cairo.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "movie/display/MovieClip.h"
#include "movie/player.h"
#include "movie/render/Renderer.h"
#include "movie/swf/BitWriter.h"

namespace {

using quorvane::movie::swf::BitWriter;
using quorvane::movie::swf::Rect;
using quorvane::movie::swf::TagWriter;

constexpr double kMovieFps = 30;
constexpr int kWidth = 800, kHeight = 600;

void Matrix(BitWriter& w, double a, double b, double c, double d, int32_t tx, int32_t ty) {
  w.Flush();
  auto fx = [](double v) { return static_cast<int32_t>(std::lround(v * 65536)); };
  w.UB(1, 1);
  unsigned n = BitWriter::SignedBits({fx(a), fx(d)});
  w.UB(5, n);
  w.SB(n, fx(a));
  w.SB(n, fx(d));
  w.UB(1, 1);
  n = BitWriter::SignedBits({fx(b), fx(c)});
  w.UB(5, n);
  w.SB(n, fx(b));
  w.SB(n, fx(c));
  n = BitWriter::SignedBits({tx, ty});
  w.UB(5, n);
  w.SB(n, tx);
  w.SB(n, ty);
  w.Flush();
}

void Edge(BitWriter& w, int32_t dx, int32_t dy) {
  unsigned n = std::max(2u, BitWriter::SignedBits({dx, dy}));
  w.UB(1, 1);
  w.UB(1, 1);
  w.UB(4, n - 2);
  w.UB(1, 1);
  w.SB(n, dx);
  w.SB(n, dy);
}

void Curve(BitWriter& w, int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
  unsigned n = std::max(2u, BitWriter::SignedBits({cx, cy, ax, ay}));
  w.UB(1, 1);
  w.UB(1, 0);
  w.UB(4, n - 2);
  w.SB(n, cx);
  w.SB(n, cy);
  w.SB(n, ax);
  w.SB(n, ay);
}

void Tag(std::vector<uint8_t>& tags, uint16_t code, std::vector<uint8_t> body) {
  BitWriter w;
  TagWriter::WriteTag(w, code, body);
  auto bytes = w.Finish();
  tags.insert(tags.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> Place(uint16_t depth, uint16_t id, double scale, double degrees, double x, double y) {
  BitWriter w;
  w.U8(0x06);
  w.U16(depth);
  w.U16(id);
  double r = degrees * M_PI / 180;
  Matrix(w, scale * std::cos(r), scale * std::sin(r), -scale * std::sin(r), scale * std::cos(r),
         static_cast<int32_t>(x * 20), static_cast<int32_t>(y * 20));
  return w.Finish();
}

// A rounded blob: gradient fill (linear or radial), 2-pixel stroke, curves and lines.
std::vector<uint8_t> GradientShape(uint16_t id, std::mt19937& rng) {
  BitWriter w;
  w.U16(id);
  w.WriteRect({-1200, 1200, -1200, 1200});
  w.U8(1);
  bool radial = rng() & 1;
  w.U8(radial ? 0x12 : 0x10);
  Matrix(w, 2000 / 32768.0, 0, 0, 2000 / 32768.0, 0, 0);
  int stops = 3;
  w.UB(2, rng() % 3);  // spread
  w.UB(2, 0);
  w.UB(4, stops);
  for (int i = 0; i < stops; ++i) {
    w.U8(static_cast<uint8_t>(i * 127));
    w.U8(rng() & 0xff);
    w.U8(rng() & 0xff);
    w.U8(rng() & 0xff);
    w.U8(static_cast<uint8_t>(160 + rng() % 96));
  }
  w.U8(1);
  w.U16(40);
  w.U8(0), w.U8(0), w.U8(0), w.U8(200);
  w.UB(4, 1);
  w.UB(4, 1);
  // Move to (1000, 0) with fill 1 and line 1, then an eight-sided curvy outline.
  w.UB(1, 0);
  w.UB(5, 0x01 | 0x04 | 0x08);
  unsigned n = BitWriter::SignedBits({1000, 0});
  w.UB(5, n);
  w.SB(n, 1000);
  w.SB(n, 0);
  w.UB(1, 1);
  w.UB(1, 1);
  double px = 1000, py = 0;
  for (int i = 1; i <= 8; ++i) {
    double a0 = (i - 0.5) * M_PI / 4, a1 = i * M_PI / 4;
    double rc = 1000 * (0.8 + (rng() % 100) / 200.0);
    double cx = rc * std::cos(a0), cy = rc * std::sin(a0);
    double ex = 1000 * std::cos(a1), ey = 1000 * std::sin(a1);
    if (i % 3 == 0) {
      Edge(w, static_cast<int32_t>(std::lround(ex - px)), static_cast<int32_t>(std::lround(ey - py)));
    } else {
      int32_t icx = static_cast<int32_t>(std::lround(cx - px)), icy = static_cast<int32_t>(std::lround(cy - py));
      int32_t iax = static_cast<int32_t>(std::lround(ex - px)) - icx, iay = static_cast<int32_t>(std::lround(ey - py)) - icy;
      Curve(w, icx, icy, iax, iay);
    }
    px = std::lround(ex);
    py = std::lround(ey);
  }
  w.UB(1, 0);
  w.UB(5, 0);
  return w.Finish();
}

std::vector<uint8_t> BitmapFillShape(uint16_t id, uint16_t bitmapId, int w, int h) {
  BitWriter s;
  s.U16(id);
  s.WriteRect({0, w * 20, 0, h * 20});
  s.U8(1);
  s.U8(0x40);  // repeating, smoothed
  s.U16(bitmapId);
  Matrix(s, 20, 0, 0, 20, 0, 0);
  s.U8(0);
  s.UB(4, 1);
  s.UB(4, 0);
  s.UB(1, 0);
  s.UB(5, 0x01 | 0x04);
  unsigned n = 1;
  s.UB(5, n);
  s.SB(n, 0);
  s.SB(n, 0);
  s.UB(1, 1);
  Edge(s, w * 20, 0);
  Edge(s, 0, h * 20);
  Edge(s, -w * 20, 0);
  Edge(s, 0, -h * 20);
  s.UB(1, 0);
  s.UB(5, 0);
  return s.Finish();
}

std::vector<uint8_t> LosslessNoise(uint16_t id, int w, int h, std::mt19937& rng) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {
    uint8_t a = static_cast<uint8_t>(128 + rng() % 128);
    raw.push_back(a);
    for (int c = 0; c < 3; ++c) raw.push_back(static_cast<uint8_t>((rng() & 0xff) * a / 255));
  }
  uLongf len = compressBound(raw.size());
  std::vector<uint8_t> z(len);
  compress2(z.data(), &len, raw.data(), raw.size(), 6);
  z.resize(len);
  std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 5, static_cast<uint8_t>(w),
                               static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)};
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

std::vector<uint8_t> JpegBackground(uint16_t id, int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<uint8_t>(x * 255 / w);
      row[x * 3 + 1] = static_cast<uint8_t>(c.next_scanline * 255 / h);
      row[x * 3 + 2] = static_cast<uint8_t>((x ^ c.next_scanline) & 0xff);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
  body.insert(body.end(), out, out + size);
  std::free(out);
  return body;
}

std::vector<uint8_t> Movie(const std::vector<uint8_t>& tags) {
  std::vector<uint8_t> all = tags;
  Tag(all, 1, {});  // ShowFrame
  Tag(all, 0, {});
  return TagWriter::WriteMovie(8, Rect{0, kWidth * 20, 0, kHeight * 20}, kMovieFps, 1, all);
}

// sizePercent scales the shapes: 100 gives blobs of about 130 pixels across.
std::vector<uint8_t> VectorMovie(int shapes, int sizePercent = 100) {
  std::mt19937 rng(7);
  std::vector<uint8_t> tags;
  Tag(tags, 9, {255, 255, 255});
  for (int i = 0; i < 40; ++i) Tag(tags, 32, GradientShape(static_cast<uint16_t>(1 + i), rng));
  for (int i = 0; i < shapes; ++i)
    Tag(tags, 26, Place(static_cast<uint16_t>(1 + i), static_cast<uint16_t>(1 + i % 40),
                        (0.5 + (rng() % 100) / 60.0) * sizePercent / 100.0, rng() % 360, rng() % kWidth,
                        rng() % kHeight));
  return Movie(tags);
}

std::vector<uint8_t> BitmapMovie(int bitmaps) {
  std::mt19937 rng(11);
  std::vector<uint8_t> tags;
  Tag(tags, 21, JpegBackground(1, kWidth, kHeight));
  Tag(tags, 32, BitmapFillShape(2, 1, kWidth, kHeight));
  Tag(tags, 26, Place(1, 2, 1, 0, 0, 0));
  for (int i = 0; i < 8; ++i) {
    Tag(tags, 36, LosslessNoise(static_cast<uint16_t>(10 + i), 128, 128, rng));
    Tag(tags, 32, BitmapFillShape(static_cast<uint16_t>(20 + i), static_cast<uint16_t>(10 + i), 128, 128));
  }
  for (int i = 0; i < bitmaps; ++i)
    Tag(tags, 26, Place(static_cast<uint16_t>(2 + i), static_cast<uint16_t>(20 + i % 8), 0.6 + (rng() % 100) / 80.0,
                        rng() % 360, rng() % kWidth, rng() % kHeight));
  return Movie(tags);
}

// This thread's processor time in seconds.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The standard tool: cairo drawing a scene like the vector movie's (blobs with
// a radial gradient and a 2-pixel outline) straight onto an 800x600 image,
// either whole or clipped to one rectangle, as an ideal redraw of only the
// changed part would. Seconds of processor time per frame.
double CairoSceneSeconds(int shapes, const cairo_rectangle_int_t* clip) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  std::mt19937 rng(7);
  struct Blob {
    double x, y, r;
    double c[3];
  };
  std::vector<Blob> blobs;
  for (int i = 0; i < shapes; ++i)
    blobs.push_back({double(rng() % kWidth), double(rng() % kHeight), 40 + double(rng() % 60),
                     {(rng() % 256) / 255.0, (rng() % 256) / 255.0, (rng() % 256) / 255.0}});
  auto frame = [&]() {
    cairo_t* cr = cairo_create(s);
    if (clip) {
      cairo_rectangle(cr, clip->x, clip->y, clip->width, clip->height);
      cairo_clip(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const Blob& b : blobs) {
      cairo_pattern_t* g = cairo_pattern_create_radial(b.x, b.y, 0, b.x, b.y, b.r);
      cairo_pattern_add_color_stop_rgba(g, 0, b.c[0], b.c[1], b.c[2], 0.8);
      cairo_pattern_add_color_stop_rgba(g, 1, b.c[2], b.c[0], b.c[1], 0.9);
      cairo_arc(cr, b.x, b.y, b.r, 0, 2 * M_PI);
      cairo_set_source(cr, g);
      cairo_fill_preserve(cr);
      cairo_pattern_destroy(g);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
  };
  frame();
  int n = clip ? 200 : 10;
  double start = CpuSeconds();
  for (int i = 0; i < n; ++i) frame();
  double per = (CpuSeconds() - start) / n;
  cairo_surface_destroy(s);
  return per;
}

// Plays the movie's one frame over and over while the topmost object moves 3
// pixels right and 2 down and turns 5 degrees each frame (the rest stays
// still). incremental 0 draws every frame whole (the renderer before it kept
// its frame), 1 redraws only what changed. Reported: frames per second, the
// processor share one core spends at the movie's 30 frames per second, and the
// ratio of our processor time per frame to cairo drawing a scene of as many
// blobs (shapes; 0 for none) whole (incremental 0) or clipped to the part we redrew (1).
void RenderMovie(benchmark::State& state, const std::vector<uint8_t>& swf, int shapes, bool incremental) {
  quorvane::movie::Player player;
  std::string error;
  if (!player.LoadBytes(swf, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  player.AdvanceFrame();
  quorvane::movie::render::CairoRenderer renderer;
  renderer.SetIncremental(incremental);
  auto viewport = quorvane::movie::render::Viewport::For(player, kWidth, kHeight);
  renderer.RenderToSurface(player, viewport);  // decode bitmaps and compile shapes once
  const auto& kids = player.Root()->Children();
  quorvane::movie::display::DisplayObject* moving = kids.empty() ? nullptr : kids.rbegin()->second;
  cairo_rectangle_int_t redrawn{0, 0, 0, 0};
  double cpu = 0;
  for (auto _ : state) {
    double start = CpuSeconds();
    if (moving) {
      moving->x = moving->x + 3 > kWidth ? 0 : moving->x + 3;
      moving->y = moving->y + 2 > kHeight ? 0 : moving->y + 2;
      moving->rotation = std::fmod(moving->rotation + 5, 360);
    }
    benchmark::DoNotOptimize(renderer.RenderToSurface(player, viewport));
    cpu += CpuSeconds() - start;
    // The part redrawn, as one square of its area for the cairo comparison.
    int side = static_cast<int>(std::sqrt(static_cast<double>(renderer.LastFrameStats().pixelsRedrawn)));
    redrawn = {(kWidth - std::min(side, kWidth)) / 2, (kHeight - std::min(side, kHeight)) / 2, std::min(side, kWidth),
               std::min(side, kHeight)};
  }
  double perFrame = cpu / std::max<double>(1, state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["movie_fps"] = kMovieFps;
  state.counters["cpu%_at_30fps"] = perFrame * kMovieFps * 100;
  state.counters["redrawn%"] = 100.0 * renderer.LastFrameStats().pixelsRedrawn / (kWidth * kHeight);
  if (shapes > 0)
    state.counters["ratio_vs_cairo"] = perFrame / std::max(CairoSceneSeconds(shapes, incremental ? &redrawn : nullptr), 1e-9);
}

// The last argument: 0 every frame whole, 1 only what changed.
void BM_VectorFrame(benchmark::State& state) {
  int shapes = static_cast<int>(state.range(0));
  RenderMovie(state, VectorMovie(shapes, static_cast<int>(state.range(1))), shapes, state.range(2) != 0);
  state.SetLabel(std::to_string(shapes) + " gradient shapes (size " + std::to_string(state.range(1)) +
                 "%) at 800x600, " + (state.range(2) ? "incremental" : "whole frames"));
}
// Large overlapping blobs (about five times the frame's area in fills) and a
// typical size: a small clip animating over a large still scene.
BENCHMARK(BM_VectorFrame)
    ->Args({300, 100, 0})->Args({300, 100, 1})
    ->Args({600, 100, 0})->Args({600, 100, 1})
    ->Args({300, 40, 0})->Args({300, 40, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BitmapFrame(benchmark::State& state) {
  RenderMovie(state, BitmapMovie(static_cast<int>(state.range(0))), 0, state.range(1) != 0);
  state.SetLabel("JPEG background + " + std::to_string(state.range(0)) + " rotated bitmap fills at 800x600, " +
                 (state.range(1) ? "incremental" : "whole frames"));
}
BENCHMARK(BM_BitmapFrame)->Args({60, 0})->Args({60, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same vector movie at low quality (no anti-aliasing).
void BM_VectorFrameLowQuality(benchmark::State& state) {
  quorvane::movie::Player player;
  std::string error;
  if (!player.LoadBytes(VectorMovie(300), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto props = player.Properties();
  props.quality = quorvane::bridge::Quality::Low;
  player.SetProperties(props);
  player.AdvanceFrame();
  quorvane::movie::render::CairoRenderer renderer;
  renderer.SetIncremental(false);
  auto viewport = quorvane::movie::render::Viewport::For(player, kWidth, kHeight);
  renderer.RenderToSurface(player, viewport);
  for (auto _ : state) benchmark::DoNotOptimize(renderer.RenderToSurface(player, viewport));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["movie_fps"] = kMovieFps;
}
BENCHMARK(BM_VectorFrameLowQuality)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
