// Plays every movie of the shared visual conformance suite headless, draws the
// frames its comparisons name and compares them with the reference pictures:
// a picture matches when at most max_outliers pixel channels differ by more than
// tolerance (every check of the comparison), and the trace must equal
// output.txt where the folder has one. One test case per movie; movies listed in
// visual_known_failures.txt are skipped, and one that starts to pass fails until
// its line is removed.
//
// Every miss leaves NAME.expected.png, NAME.ours.png and NAME.difference.png in
// build/tests/visual-misses/ for a person to look at.
//
//   build/tests/test_movie --gtest_filter='Visual/*'
//
// QUORVANE_VISUAL_REPORT=FILE appends one line per comparison:
// "movie/comparison<TAB>own:pass|fail<TAB>onepercent:pass|fail" (the second
// rule: at most 1% of the pixels off by more than 24 in some channel).

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "movie/input/InputRouter.h"
#include "movie/player.h"
#include "movie/render/Renderer.h"
#include "support/MovieRun.h"
#include "support/InputScript.h"

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, sep)) out.push_back(part);
  return out;
}

fs::path VisualRoot() { return fs::path(QUORVANE_SHARED_DIR) / "conformance" / "visual"; }

// One rule of a comparison: a pixel channel counts as an outlier when its absolute difference
// exceeds tolerance, and the rule holds while the outliers number at most maxOutliers.
struct Check {
  int tolerance = 0;
  long maxOutliers = 0;
};

struct Comparison {
  std::string name;
  int captureAt = 0;  // 1-based iteration after which the picture is taken
  std::vector<Check> checks;
};

struct VisualMovie {
  std::string path;  // folder under visual/
  int iterations = 1;
  // Set when test.toml mentions num_ticks: each iteration then advances time by one frame's
  // duration instead of advancing a frame.
  bool ticks = false;
  bool lowQuality = false;  // the toml's renderer quality = "low": drawn without antialiasing
  int viewWidth = 0, viewHeight = 0;  // viewport_dimensions: the window's size (0: the stage's)
  std::vector<Comparison> comparisons;
};

// INDEX.tsv: one row per comparison (path, comparison, swf_version, num_frames,
// frame_rate, stage, iterations, trigger, capture_at, tolerance, max_outliers, note);
// checks of one comparison are comma-separated in the last two numeric columns.
// A whole number in an inline table of the toml: `table = { ..., key = N, ... }`; 0 when missing.
int TomlNumber(const std::string& toml, const std::string& table, const std::string& key) {
  // Example: from "viewport_dimensions = { width = 800, height = 600 }", key "width" is found as "
  // width = ", and atoi starts key.size() + 4 characters later, reading 800. A missing table or
  // key gives 0.
  size_t at = toml.find(table + " = {");
  if (at == std::string::npos) return 0;
  size_t end = toml.find('}', at);
  std::string inner = toml.substr(at, end == std::string::npos ? std::string::npos : end - at);
  size_t k = inner.find(" " + key + " = ");
  return k == std::string::npos ? 0 : std::atoi(inner.c_str() + k + key.size() + 4);
}

// Rows for one movie must be adjacent: a row whose path differs from the previous row's starts a
// new movie. Its test.toml is read once, at that first row.
std::vector<VisualMovie> VisualMovies() {
  std::vector<VisualMovie> movies;
  std::istringstream index(FileText(VisualRoot() / "INDEX.tsv"));
  std::string line;
  // The first line is the column header.
  std::getline(index, line);
  while (std::getline(index, line)) {
    auto cols = Split(line, '\t');
    if (cols.size() < 11 || cols[0].empty()) continue;
    if (movies.empty() || movies.back().path != cols[0]) {
      VisualMovie m;
      m.path = cols[0];
      // Column 6 is the iteration count, held to at least 1, so "0" or an empty cell gives one
      // iteration.
      m.iterations = std::max(1, std::atoi(cols[6].c_str()));
      std::string toml = FileText(VisualRoot() / cols[0] / "test.toml");
      // These are plain substring searches of the toml text, not a parse.
      m.ticks = toml.find("num_ticks") != std::string::npos;
      m.lowQuality = toml.find("quality = \"low\"") != std::string::npos;
      m.viewWidth = TomlNumber(toml, "viewport_dimensions", "width");
      m.viewHeight = TomlNumber(toml, "viewport_dimensions", "height");
      movies.push_back(m);
    }
    Comparison c;
    c.name = cols[1];
    c.captureAt = std::atoi(cols[8].c_str());
    auto tol = Split(cols[9], ','), outl = Split(cols[10], ',');
    // The longer list sets the number of checks, and a missing entry reads as 0. For example,
    // tolerances "1,3" with outliers "0" give the checks {1, 0} and {3, 0}.
    for (size_t i = 0; i < std::max(tol.size(), outl.size()); ++i)
      c.checks.push_back({i < tol.size() ? std::atoi(tol[i].c_str()) : 0, i < outl.size() ? std::atol(outl[i].c_str()) : 0});
    movies.back().comparisons.push_back(c);
  }
  return movies;
}

std::set<std::string> VisualKnownFailures() {
  std::set<std::string> out;
  // Each non-empty line not starting with '#' is taken whole as a movie path and matched exactly
  // against INDEX.tsv's first column.
  std::istringstream in(FileText(fs::path(QUORVANE_SOURCE_DIR) / "tests" / "movie" / "visual_known_failures.txt"));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') out.insert(line);
  return out;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface CopySurface(cairo_surface_t* s) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  // The copy is a separate ARGB32 surface owned by the returned pointer. SOURCE paint copies alpha
  // exactly, and the flush lets Compare read its data directly.
  Surface copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
  cairo_t* cr = cairo_create(copy.get());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy.get());
  return copy;
}

// Straight (not premultiplied) RGBA of a pixel.
void Channels(uint32_t p, int out[4]) {
  // Cairo stores premultiplied colour, which is divided back out with rounding. For example, a =
  // 128 and c = 64 give (16320 + 64) / 128 = 128. A fully transparent pixel gives all zeros
  // whatever colour it stores.
  int a = p >> 24;
  for (int k = 0; k < 3; ++k) {
    int c = (p >> (16 - 8 * k)) & 0xff;
    out[k] = a ? std::min(255, (c * 255 + a / 2) / a) : 0;
  }
  out[3] = a;
}

struct Verdict {
  bool own = false;        // the comparison's own checks
  bool onePercent = false; // at most 1% of pixels off by more than 24
  std::string detail;
};

// diff must be an ARGB32 surface the size of expected. Each channel of each pixel is counted
// against every check, and a pixel counts toward the 1% rule when its worst channel is off by more
// than 24.
Verdict Compare(cairo_surface_t* expected, cairo_surface_t* ours, const Comparison& cmp, cairo_surface_t* diff) {
  Verdict v;
  int w = cairo_image_surface_get_width(expected), h = cairo_image_surface_get_height(expected);
  // On a size mismatch both verdicts stay false, so the comparison fails.
  if (w != cairo_image_surface_get_width(ours) || h != cairo_image_surface_get_height(ours)) {
    v.detail = "size differs";
    return v;
  }
  std::vector<long> outliers(cmp.checks.size(), 0);
  long farPixels = 0;
  auto* ed = cairo_image_surface_get_data(expected);
  auto* od = cairo_image_surface_get_data(ours);
  auto* dd = cairo_image_surface_get_data(diff);
  int es = cairo_image_surface_get_stride(expected), os = cairo_image_surface_get_stride(ours),
      ds = cairo_image_surface_get_stride(diff);
  for (int y = 0; y < h; ++y) {
    auto* er = reinterpret_cast<const uint32_t*>(ed + size_t(y) * es);
    auto* orow = reinterpret_cast<const uint32_t*>(od + size_t(y) * os);
    auto* drow = reinterpret_cast<uint32_t*>(dd + size_t(y) * ds);
    for (int x = 0; x < w; ++x) {
      int e[4], o[4];
      Channels(er[x], e);
      Channels(orow[x], o);
      int worst = 0;
      for (int k = 0; k < 4; ++k) {
        int d = std::abs(e[k] - o[k]);
        worst = std::max(worst, d);
        for (size_t c = 0; c < cmp.checks.size(); ++c)
          if (d > cmp.checks[c].tolerance) ++outliers[c];
      }
      if (worst > 24) ++farPixels;
      uint32_t g = static_cast<uint32_t>(std::min(255, worst * 4));
      // The difference picture is red at worst * 4 (capped at 255), plus half that in green while
      // worst is 24 or less. Worst 10 gives red 40 and green 20, an orange; worst 30 gives pure
      // red 120.
      drow[x] = 0xff000000u | (g << 16) | ((worst > 24 ? 0u : g / 2) << 8);
    }
  }
  // The data was written directly, so cairo must be told before the surface is written to PNG.
  cairo_surface_mark_dirty(diff);
  // Starts true, so a comparison with no checks passes its own rule.
  v.own = true;
  std::ostringstream detail;
  for (size_t c = 0; c < cmp.checks.size(); ++c) {
    if (outliers[c] > cmp.checks[c].maxOutliers) v.own = false;
    detail << " tolerance " << cmp.checks[c].tolerance << ": " << outliers[c] << " channels off (" << cmp.checks[c].maxOutliers
           << " allowed);";
  }
  // For example, a 100x100 picture passes with up to 100 far pixels.
  v.onePercent = farPixels * 100 <= static_cast<long>(w) * h;
  detail << " " << farPixels << " of " << w * h << " pixels off by more than 24";
  v.detail = detail.str();
  return v;
}

std::string StripCarriage(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // NUL bytes are dropped, and CR only before LF; a lone CR stays. "a\r\nb\0" becomes "a\nb".
    if (s[i] == '\0' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) continue;
    out.push_back(s[i]);
  }
  return out;
}

// gtest names allow only letters, digits and underscores, so "avm1/goto" becomes "avm1_goto". The
// same name is the stem of the miss files.
std::string TestName(const ::testing::TestParamInfo<VisualMovie>& info) {
  std::string name = info.param.path;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class VisualConformance : public ::testing::TestWithParam<VisualMovie> {};

TEST_P(VisualConformance, Movie) {
  using namespace quorvane::movie;
  const VisualMovie& movie = GetParam();
  fs::path dir = VisualRoot() / movie.path;
  Player player;
  std::string trace;
  player.SetTraceSink([&](const std::string& line) { trace += line + "\n"; });
  quorvane::testing::PinSuiteClock(player);
  std::ifstream file(dir / "test.swf", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto properties = player.Properties();
  properties.base = dir.string() + "/";
  if (movie.lowQuality) properties.quality = quorvane::bridge::Quality::Low;
  player.SetProperties(properties);
  std::string error;
  ASSERT_TRUE(player.LoadBytes(std::move(bytes), &error, "file:///test.swf")) << error;
  const swf::Movie* m = player.MainMovie();
  // The frame size is in twips, 20 to a pixel: xMin 0 and xMax 11000 give 550.
  int width = static_cast<int>(std::lround((m->header.frameSize.xMax - m->header.frameSize.xMin) / 20.0));
  int height = static_cast<int>(std::lround((m->header.frameSize.yMax - m->header.frameSize.yMin) / 20.0));
  // The toml's viewport replaces the stage size only when both dimensions are positive.
  if (movie.viewWidth > 0 && movie.viewHeight > 0) width = movie.viewWidth, height = movie.viewHeight;
  auto viewport = render::Viewport::For(player, std::max(1, width), std::max(1, height));
  render::CairoRenderer renderer;
  input::InputRouter input(player);
  input.SetViewport(viewport);
  renderer.SetHighlightSource(&input);
  auto script = quorvane::testing::InputScript::Load(dir / "input.json");

  std::map<std::string, Surface> pictures;
  // A movie that requests quitting ends the loop early, and the comparisons not yet taken are
  // captured after it from the last state.
  for (int i = 1; i <= movie.iterations && !player.QuitRequested(); ++i) {
    if (movie.ticks)
      player.AdvanceTime(player.FrameDurationMs());
    else
      player.AdvanceFrame();
    // Each iteration's input batch is delivered after that iteration's frame or tick.
    script.DeliverBatch(input);
    for (const auto& c : movie.comparisons) {
      // A picture is taken at its iteration, or at the last one when captureAt is at or past the
      // count: with 5 iterations, captureAt 7 is taken at 5. captureAt 0 never matches here.
      if (c.captureAt != i && !(i == movie.iterations && c.captureAt >= movie.iterations)) continue;
      // When two comparisons share a name, the first capture is kept.
      if (pictures.count(c.name)) continue;
      pictures.emplace(c.name, CopySurface(renderer.RenderToSurface(player, viewport)));
    }
  }
  for (const auto& c : movie.comparisons)
    if (!pictures.count(c.name)) pictures.emplace(c.name, CopySurface(renderer.RenderToSurface(player, viewport)));

  bool traceOk = true;
  // Without output.txt the trace is not checked and traceOk stays true.
  if (fs::exists(dir / "output.txt")) traceOk = StripCarriage(trace) == StripCarriage(FileText(dir / "output.txt"));

  // A differing trace fails the movie even when every picture matches.
  bool allOwn = traceOk;
  std::ostringstream why;
  if (!traceOk) why << "trace differs\n---- actual\n" << trace;
  fs::path misses = fs::path(QUORVANE_BINARY_DIR) / "tests" / "visual-misses";
  std::string stem = TestName(::testing::TestParamInfo<VisualMovie>(movie, 0));
  for (const auto& c : movie.comparisons) {
    Surface expected(cairo_image_surface_create_from_png((dir / (c.name + ".expected.png")).c_str()),
                     cairo_surface_destroy);
    // A missing or unreadable reference is reported as a failure, and that comparison is skipped.
    if (cairo_surface_status(expected.get()) != CAIRO_STATUS_SUCCESS) {
      ADD_FAILURE() << "no reference picture " << c.name;
      continue;
    }
    // Every comparison name was captured in or after the loop, so at() finds it.
    Surface ours = std::move(pictures.at(c.name));
    int w = cairo_image_surface_get_width(expected.get()), h = cairo_image_surface_get_height(expected.get());
    Surface diff(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    Verdict v = Compare(expected.get(), ours.get(), c, diff.get());
    // The report's own:pass also requires the trace to match.
    if (const char* report = std::getenv("QUORVANE_VISUAL_REPORT"))
      std::ofstream(report, std::ios::app) << movie.path << "/" << c.name << "\town:" << (v.own && traceOk ? "pass" : "fail")
                                           << "\tonepercent:" << (v.onePercent ? "pass" : "fail") << "\n";
    // Only the comparison's own checks decide the outcome; the 1% rule is only reported.
    if (!v.own) {
      allOwn = false;
      why << c.name << ":" << v.detail << "\n";
      fs::create_directories(misses);
      std::string base = (misses / (stem + "." + c.name)).string();
      cairo_surface_write_to_png(expected.get(), (base + ".expected.png").c_str());
      cairo_surface_write_to_png(ours.get(), (base + ".ours.png").c_str());
      cairo_surface_write_to_png(diff.get(), (base + ".difference.png").c_str());
    }
  }
  // Static, so the list is read once per test program run.
  static const std::set<std::string> known = VisualKnownFailures();
  bool isKnown = known.count(movie.path) > 0;
  // A listed movie that now passes fails, so the list is kept current.
  if (isKnown && allOwn) FAIL() << movie.path << " matches now: remove its line from tests/movie/visual_known_failures.txt";
  if (isKnown) GTEST_SKIP() << "known failure\n" << why.str();
  EXPECT_TRUE(allOwn) << movie.path << "\n" << why.str();
}

// Makes gtest print a parameter as its path.
void PrintTo(const VisualMovie& movie, std::ostream* out) { *out << movie.path; }

// Without INDEX.tsv there are no movies. The macro below keeps gtest from reporting the empty
// suite as an error.
INSTANTIATE_TEST_SUITE_P(Visual, VisualConformance,
                         ::testing::ValuesIn(fs::exists(VisualRoot() / "INDEX.tsv") ? VisualMovies()
                                                                                    : std::vector<VisualMovie>{}),
                         TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VisualConformance);

}  // namespace
