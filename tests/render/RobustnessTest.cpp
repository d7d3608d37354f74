// Damaged definitions never crash, hang or read out of bounds: shapes, morph
// shapes, fonts, texts, buttons and bitmaps with random bytes changed or cut
// short are parsed, compiled, rendered and hit-tested; and every movie of the
// conformance suite renders frame by frame while pointer and key events play on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "movie/input/InputRouter.h"
#include "movie/render/ShapePaths.h"
#include "movie/swf/Bitmap.h"
#include "movie/swf/Font.h"
#include "movie/swf/Text.h"
#include "render/RenderTestSupport.h"

namespace quorvane::testing::render {
namespace {

namespace swf = movie::swf;

// Picks one of four damage kinds from the generator. Bytes are changed at random offsets, so the
// same offset can be hit twice and a repeated bit flip may cancel out. Cutting short resizes to
// rng() % size, which is always shorter than the input and may leave it empty. The `!out.empty()`
// guards keep the later kinds from taking a modulo by zero on an empty input.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& in, std::mt19937& rng) {
  std::vector<uint8_t> out = in;
  switch (rng() % 4) {
    case 0:  // flip bytes
      for (int i = 0, n = 1 + rng() % 4; i < n && !out.empty(); ++i) out[rng() % out.size()] ^= 1u << (rng() % 8);
      break;
    case 1:  // random bytes
      for (int i = 0, n = 1 + rng() % 3; i < n && !out.empty(); ++i) out[rng() % out.size()] = rng() & 0xff;
      break;
    case 2:  // cut short
      if (!out.empty()) out.resize(rng() % out.size());
      break;
    default:  // extreme values
      for (int i = 0, n = 1 + rng() % 3; i < n && !out.empty(); ++i) out[rng() % out.size()] = (rng() & 1) ? 0xff : 0x00;
      break;
  }
  return out;
}

// Builds one body that uses solid, linear, radial and bitmap fills, a line with a join, curves and
// a second style group. The bitmap fill refers to id 7, which the movie test defines as a lossless
// bitmap. The curve's control point at y = -10 sits above the rest of the shape.
std::vector<uint8_t> SampleShape(int version) {
  ShapeBuilder sb(version);
  GradientSpec g{{{0, 0xff0000ff}, {128, 0x00ff00ff}, {255, 0x0000ffff}}, 1, 1, 0.5};
  int a = sb.AddFill(FillSpec::Solid(0x336699ff));
  int b = sb.AddFill(FillSpec::Linear(0, 0, 50, 50, g));
  int c = sb.AddFill(FillSpec::Radial(0, 0, 50, 50, g));
  int d = sb.AddFill(FillSpec::Bitmap(7, 0, 0, 2, true, true));
  LineSpec l;
  l.width = 3;
  l.join = 2;
  int ln = sb.AddLine(l);
  sb.Rect(0, 0, 40, 40, a, ln).Circle(20, 20, 10, b).Rect(50, 0, 20, 20, c).Rect(0, 50, 20, 20, d);
  sb.NewStyles();
  int e = sb.AddFill(FillSpec::Solid(0xff000080));
  sb.MoveTo(5, 5).Styles(e, 0, 0).CurveTo(30, -10, 60, 5).LineTo(5, 5);
  return sb.Body(1);
}

// The seed is fixed, so every run damages the same bytes in the same way. Only `SwfError` is
// caught: any other exception, crash or hang fails the test.
TEST(Robustness, DamagedShapesParseCompileAndHitTest) {
  std::mt19937 rng(1234);
  // The 1x1 A8 surface only gives cairo a context; `cairo_in_fill` tests the path in user space
  // and never draws.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  for (int version = 1; version <= 4; ++version) {
    auto good = SampleShape(version);
    // Pairs each shape version with the tag code that the parser is given for it.
    uint16_t code = version == 1 ? 2 : version == 2 ? 22 : version == 3 ? 32 : 83;
    // The intact sample must parse, so any failure later in the loop comes from the damage.
    ASSERT_NO_THROW(swf::ParseShape(good, code));
    for (int i = 0; i < 1500; ++i) {
      auto bad = Mutate(good, rng);
      try {
        auto def = swf::ParseShape(bad, code);
        auto compiled = movie::render::CompileShape(def);
        for (const auto& cmd : compiled.commands) {
          // Each command's path is hit-tested alone at (10, 10), so paths from damaged records are
          // walked by cairo as well as built.
          cairo_new_path(cr);
          cmd.path.Append(cr);
          (void)cairo_in_fill(cr, 10, 10);
        }
      } catch (const swf::SwfError&) {
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

TEST(Robustness, DamagedFontsTextsAndBitmaps) {
  std::mt19937 rng(99);
  auto glyphs = BlockGlyphs("ABCabc ", false);
  auto font2 = Font2Body(1, "F", glyphs, false, 900, 200, 10);
  auto font3 = Font2Body(1, "F", BlockGlyphs("ABC", true), true, 18000, 4000, 0);
  auto text = StaticTextBody(2, 1, glyphs, "AbcA", 0, 20, 20, 0xff00ffff, false);
  auto lossless = LosslessPaletteBody(3, 5, 3, {0xff000000, 0x80ffffff}, std::vector<uint8_t>(15, 1), true);
  auto jpeg = EncodeJpeg(9, 9, std::vector<uint32_t>(81, 0x123456));
  std::vector<uint8_t> jpegBody = {4, 0};
  jpegBody.insert(jpegBody.end(), jpeg.begin(), jpeg.end());
  for (int i = 0; i < 1500; ++i) {
    try {
      // Fonts and texts are only parsed here, never rendered.
      swf::ParseFont(Mutate(font2, rng), 48, 8);
    } catch (const swf::SwfError&) {
    }
    try {
      swf::ParseFont(Mutate(font3, rng), 75, 8);
    } catch (const swf::SwfError&) {
    }
    try {
      swf::FontDef f = swf::ParseFont(font2, 48, 8);
      // The font stays intact and only the small hand-made info body is damaged before it is
      // applied.
      swf::ApplyFontInfo(f, Mutate({1, 0, 1, 'F', 0x01, 'A', 0, 'B', 0}, rng), 13, 8);
    } catch (const swf::SwfError&) {
    }
    try {
      swf::ParseText(Mutate(text, rng), 33);
    } catch (const swf::SwfError&) {
    }
    try {
      swf::DecodeBitmap(Mutate(lossless, rng), 36);
    } catch (const swf::SwfError&) {
    }
    // The JPEG body is damaged on 150 of the 1500 rounds.
    if (i % 10 == 0) {
      try {
        swf::DecodeBitmap(Mutate(jpegBody, rng), 21);
      } catch (const swf::SwfError&) {
      }
    }
  }
}

TEST(Robustness, DamagedDefinitionsInAMovieRenderAndTakeInput) {
  std::mt19937 rng(7);
  auto glyphs = BlockGlyphs("ABCabc ", false);
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> defs = {
      {32, SampleShape(3)},
      {83, SampleShape(4)},
      {48, Font2Body(5, "F", glyphs, false, 900, 200, 10)},
      {33, StaticTextBody(6, 5, glyphs, "AbcA", 0, 20, 20, 0xff00ffff, false)},
      {36, LosslessBody(7, 4, 4, std::vector<uint32_t>(16, 0x80ff0000), true)},
  };
  for (int round = 0; round < 150; ++round) {
    SwfBuilder movie(8, 12, 120, 80);
    for (size_t k = 0; k < defs.size(); ++k) {
      // About one definition in three is damaged in each round; the rest go in unchanged.
      auto body = rng() % 3 == 0 ? Mutate(defs[k].second, rng) : defs[k].second;
      // Keep the character id so the placements refer to the damaged definitions.
      if (body.size() >= 2) {
        // Writes the low byte of the id and clears the high byte. For k == 1 this also changes
        // `SampleShape(4)`, which was built with id 1, to id 2, so both shapes exist side by side.
        // Bodies shorter than two bytes stay as they are.
        body[0] = static_cast<uint8_t>(k == 0 ? 1 : k == 1 ? 2 : k == 2 ? 5 : k == 3 ? 6 : 7);
        body[1] = 0;
      }
      movie.Tag(defs[k].first, body);
    }
    // The button shows shape 1 in all four states (1 | 2 | 4 | 8), hit state included, so pointer
    // events reach it.
    movie.Tag(34, Button2Body(8, false, {{15, 1}}, {}));
    // Each character goes at a depth equal to its id. Font 5 and bitmap 7 are reached only through
    // the text and the bitmap fill.
    for (uint16_t id : {1, 2, 6, 8}) {
      PlaceSpec p;
      p.depth = id;
      p.characterId = id;
      // Scales x by 1 to 3, rotates by 0 to 89 degrees and translates by up to (59, 39) pixels.
      p.matrix = ScaleRotate(1 + (rng() % 3), 1, rng() % 90, rng() % 60, rng() % 40);
      // Damaged shape 2 masks the depths above it up to 6, which covers the text but not the
      // button at depth 8.
      if (id == 2) p.clipDepth = 6;
      Place(movie, p);
    }
    movie.ShowFrame();
    // A definition damaged in its header makes the whole movie invalid; others load.
    auto player = std::make_unique<movie::Player>();
    // A movie that fails to load is skipped, because loading, not rendering, is what rejected it.
    if (!player->LoadBytes(movie.Build())) continue;
    player->AdvanceFrame();
    movie::input::InputRouter input(*player);
    for (int e = 0; e < 5; ++e) {
      // Pointer positions stay inside the 120 x 80 stage.
      input.StagePointerMove(rng() % 120, rng() % 80);
      input.PointerDown();
      input.PointerUp();
    }
    // The copy is freed at once; only finishing without a crash is checked.
    cairo_surface_destroy(RenderCopy(*player, 120, 80));
  }
}

// Every movie of the conformance suite renders at each frame, with input playing on it.
TEST(Robustness, ConformanceMoviesRenderWithInput) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(QUORVANE_SHARED_DIR) / "conformance" / "avm1";
  if (!fs::exists(root / "INDEX.tsv")) GTEST_SKIP() << "conformance suite not present";
  std::ifstream index(root / "INDEX.tsv");
  std::string line;
  // Skips the index's header line.
  std::getline(index, line);
  int movies = 0;
  std::mt19937 rng(3);
  while (std::getline(index, line)) {
    // The name is the first tab-separated field; a line with no tab yields the whole line.
    std::string name = line.substr(0, line.find('\t'));
    if (name.empty()) continue;
    movie::Player player;
    // Bounds each movie's script work so that looping scripts cannot hang the test.
    player.SetInstructionLimit(200000);
    std::string error;
    // Movies that fail to load are skipped and not counted.
    if (!player.LoadFile((root / name / "test.swf").string(), &error)) continue;
    ++movies;
    movie::input::InputRouter input(player);
    movie::render::CairoRenderer renderer;
    auto viewport = movie::render::Viewport::For(player, 200, 150);
    input.SetViewport(viewport);
    // Runs up to three frames and stops early if the movie asks to quit.
    for (int frame = 0; frame < 3 && !player.QuitRequested(); ++frame) {
      player.AdvanceFrame();
      ASSERT_NE(renderer.RenderToSurface(player, viewport), nullptr) << name;
      input.PointerMove(rng() % 200, rng() % 150);
      input.PointerDown();
      input.PointerMove(rng() % 200, rng() % 150);
      input.PointerUp();
      input.KeyDown('A', 'a');
      input.KeyUp('A');
    }
  }
  // Guards against a mostly unreadable suite passing with only a few movies run.
  EXPECT_GT(movies, 100);
}

}  // namespace
}  // namespace quorvane::testing::render
