// Runs every movie of the shared AVM1 conformance suite, one test case per movie,
// and compares its trace output with the expected text. Movies the runtime does
// not play right yet are listed in conformance_known_failures.txt: they are
// skipped with their output kept in the log, and one that starts to pass fails
// until its line is removed, so the list only ever shrinks.
//
//   build/tests/test_movie --gtest_filter='Avm1/Conformance.Movie/array_concat'
//
// QUORVANE_CONFORMANCE_REPORT=FILE appends "name<TAB>pass|fail" for every movie
// run (to rebuild the list: grep fail$).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "movie/input/InputRouter.h"
#include "movie/player.h"
#include "support/MovieRun.h"
#include "support/InjectedInput.h"
#include "support/ScriptedSocketPeer.h"

namespace fs = std::filesystem;

namespace {

// A build-time QUORVANE_SHARED_DIR wins; otherwise the folder is found by taking four parent_path
// steps up from this source file's path and then adding "shared".
fs::path SharedDir() {
#ifdef QUORVANE_SHARED_DIR
  return fs::path(QUORVANE_SHARED_DIR);
#else
  return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared";
#endif
}

// Copies the file's raw bytes into a string; a file that cannot be opened yields an empty string,
// because nothing is extracted from the stream.
std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Drops every NUL byte and turns CRLF into LF by skipping a '\r' only when a '\n' follows, so a
// lone '\r' stays; "a\r\nb\0" becomes "a\nb". Both the actual and the expected text pass through
// this before they are compared.
std::string Normalize(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\0') continue;
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out.push_back(s[i]);
  }
  return out;
}

// numFrames and numTicks choose how RunMovie steps the movie; epsilon and patterns matter only to
// ApproxEqual, which runs only when approximations is set.
struct TestSpec {
  std::string name;
  int numFrames = 0;
  int numTicks = 0;
  double tickRate = 0;
  bool approximations = false;
  double epsilon = 0;
  std::vector<std::string> patterns;
  bool expectsWarnings = false;
  bool logFetch = false;
  // [shared_objects."host/path/name"] expected = "file": the .sol file the
  // movie leaves at that place must equal the folder's file.sol.
  std::vector<std::pair<std::string, std::string>> sharedObjects;
};

// Just enough TOML for the suite's test.toml files.
TestSpec ReadSpec(const fs::path& dir, const std::string& name, const std::string& flags) {
  TestSpec spec;
  spec.name = name;
  // Whether warnings are expected comes from the INDEX.tsv flags column, not from test.toml, and
  // any substring match counts.
  spec.expectsWarnings = flags.find("expects_warnings") != std::string::npos;
  std::istringstream in(ReadText(dir / "test.toml"));
  std::string line, section;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    // A '#' starts a comment only on lines that hold no double quote, so a comment after a quoted
    // value is kept as part of that value.
    if (hash != std::string::npos && line.find('"') == std::string::npos) line = line.substr(0, hash);
    if (line.empty()) continue;
    if (line[0] == '[') {
      section = line;
      if (line.find("[shared_objects.\"") == 0) {
        // 17 is the length of `[shared_objects."`, so `[shared_objects."localhost/a/b"]` records
        // the place "localhost/a/b"; its expected file stays empty until an expected key follows.
        size_t end = line.find('"', 17);
        if (end != std::string::npos) spec.sharedObjects.emplace_back(line.substr(17, end - 17), "");
      }
      if (line.find("[approximations]") == 0) spec.approximations = true;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    // Trailing blanks are trimmed from the key and leading blanks from the value; the value keeps
    // its quotes and any trailing text.
    key.erase(key.find_last_not_of(" \t") + 1);
    std::string value = line.substr(eq + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    // Top-level keys count only before the first section header, since section is never cleared.
    if (section.empty()) {
      if (key == "num_frames") spec.numFrames = std::stoi(value);
      if (key == "num_ticks") spec.numTicks = std::stoi(value);
      if (key == "tick_rate") spec.tickRate = std::stod(value);
      // log_fetch is on when its value begins with "true".
      if (key == "log_fetch") spec.logFetch = value.rfind("true", 0) == 0;
    } else if (section.find("[shared_objects.") == 0) {
      // Strips the surrounding quotes, so `expected = "foo"` gives foo, and assigns it to the most
      // recently opened shared_objects section.
      if (key == "expected" && !spec.sharedObjects.empty() && value.size() >= 2)
        spec.sharedObjects.back().second = value.substr(1, value.find('"', 1) - 1);
    } else if (section.find("[approximations]") == 0) {
      if (key == "epsilon") spec.epsilon = std::stod(value);
      if (key == "number_patterns") {
        // Matches each double-quoted string, allowing backslash escapes; the loop below keeps the
        // character after each backslash as it is, so `\\d` becomes `\d` and `\n` becomes plain n.
        std::regex str("\"((?:[^\"\\\\]|\\\\.)*)\"");
        for (std::sregex_iterator it(value.begin(), value.end(), str), end; it != end; ++it) {
          std::string p = (*it)[1];
          std::string unescaped;
          for (size_t i = 0; i < p.size(); ++i) {
            if (p[i] == '\\' && i + 1 < p.size()) {
              unescaped.push_back(p[i + 1]);
              ++i;
            } else {
              unescaped.push_back(p[i]);
            }
          }
          spec.patterns.push_back(unescaped);
        }
      }
    }
  }
  return spec;
}

// Requires the same number of lines, and identical lines pass. Otherwise a line matches if, for
// some pattern, both lines read the same once every match is replaced by '#', and they hold
// equally many numbers, at least one. Each pair must also differ by no more than epsilon times
// max(1, |expected|). With epsilon 0.001, an expected 2000 allows ±2 and an expected 0.5 allows
// ±0.001.
bool ApproxEqual(const std::string& actual, const std::string& expected, const TestSpec& spec) {
  std::istringstream a(actual), e(expected);
  std::string la, le;
  std::vector<std::regex> res;
  for (const auto& p : spec.patterns) res.emplace_back(p);
  // The default pattern is used only when test.toml gives none; stod reads capture group 1, so
  // custom patterns need a first group.
  if (res.empty()) res.emplace_back("(-?\\d+(?:\\.\\d+)?(?:e[+-]?\\d+)?)");
  while (true) {
    bool ga = static_cast<bool>(std::getline(a, la));
    bool ge = static_cast<bool>(std::getline(e, le));
    if (!ga && !ge) return true;
    if (ga != ge) return false;
    if (la == le) continue;
    bool matched = false;
    for (const auto& re : res) {
      std::smatch ma, me;
      std::string ra = la, rex = le;
      std::vector<double> na, ne;
      std::string restA, restE;
      for (std::sregex_iterator it(la.begin(), la.end(), re), end; it != end; ++it) na.push_back(std::stod((*it)[1]));
      for (std::sregex_iterator it(le.begin(), le.end(), re), end; it != end; ++it) ne.push_back(std::stod((*it)[1]));
      restA = std::regex_replace(la, re, "#");
      restE = std::regex_replace(le, re, "#");
      // A line that differs but holds no numbers cannot match under this pattern.
      if (restA != restE || na.size() != ne.size() || na.empty()) continue;
      bool ok = true;
      for (size_t i = 0; i < na.size(); ++i) {
        double tol = spec.epsilon * std::max(1.0, std::fabs(ne[i]));
        // Written as a negated <= so that a NaN on either side fails.
        if (!(std::fabs(na[i] - ne[i]) <= tol)) ok = false;
      }
      if (ok) {
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
}

// The log line block of a request, as the suite writes it.
std::string FetchLog(const quorvane::movie::avm1::FetchRequest& request) {
  // A navigation logs its URL, its target, its method when one is set, and its variables in order.
  if (request.navigate) {
    std::string out = "Navigator::navigate_to_url:\n  URL: " + request.url + "\n  Target: " + request.target + "\n";
    if (!request.method.empty()) out += "  Method: " + request.method + "\n";
    for (const auto& [name, value] : request.variables) out += "  Param: " + name + "=" + value + "\n";
    return out;
  }
  std::string out = "Navigator::fetch:\n  URL: " + request.url + "\n  Method: " + request.method + "\n";
  // GET fetches log no mime type and no body.
  if (request.method == "GET") return out;
  out += "  Mime-Type: " + request.mimeType + "\n  Body: ";
  // The body is printed as text when every byte is 0x20 or above, tab, newline or CR, so an empty
  // body counts as text. Any other body is printed as hex pairs, so bytes 0x01 0xAB give "[01,
  // AB]".
  const bool text = std::all_of(request.body.begin(), request.body.end(), [](uint8_t b) { return b >= 0x20 || b == '\n' || b == '\t' || b == '\r'; });
  if (text) {
    out.append(request.body.begin(), request.body.end());
  } else {
    static const char* const kHex = "0123456789ABCDEF";
    out += '[';
    for (size_t i = 0; i < request.body.size(); ++i) {
      if (i) out += ", ";
      out += kHex[request.body[i] >> 4];
      out += kHex[request.body[i] & 15];
    }
    out += ']';
  }
  return out + "\n";
}

// http://host[:port]/path is answered from the test's folder host/path.
std::optional<std::vector<uint8_t>> ServeFromFolder(const fs::path& dir, const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  std::string rest = url.substr(scheme + 3);
  size_t slash = rest.find('/');
  std::string host = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "" : rest.substr(slash + 1);
  host = host.substr(0, host.find(':'));
  if (path.find("..") != std::string::npos || host.find("..") != std::string::npos) return std::nullopt;
  fs::path file = dir / host / path;
  if (!fs::is_regular_file(file)) return std::nullopt;
  std::string bytes = ReadText(file);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The suite's recordings were made with a harness whose file dialog and
// network answer by words in what the movie gives them. A dialog whose type
// description or offered name starts with "debug-select" or "debug-success"
// picks files (one "test.txt" of 13 bytes, or three "testN.txt" where many
// may be chosen; a save dialog the offered name), any other is cancelled.
// An address whose query holds "debug-error-dns" reaches no server,
// "debug-error-statuscode" is answered 404 and "debug-success" 200; others
// come from the test's folder.
std::vector<std::string> SuiteDialog(const fs::path& folder, const quorvane::movie::avm1::FileBrowse& browse) {
  auto picks = [](const std::string& word) { return word.rfind("debug-select", 0) == 0 || word.rfind("debug-success", 0) == 0; };
  // A save dialog is picked by its offered name or by any filter's first element; an open dialog
  // only by a filter.
  bool pick = browse.save && picks(browse.defaultName);
  for (const auto& filter : browse.filters) pick = pick || picks(filter.first);
  if (!pick) return {};
  fs::create_directories(folder);
  // A save dialog returns its path without creating the file.
  if (browse.save) return {(folder / browse.defaultName).string()};
  std::vector<std::string> names = browse.many ? std::vector<std::string>{"test1.txt", "test2.txt", "test3.txt"}
                                               : std::vector<std::string>{"test.txt"};
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    // Each chosen file is rewritten with the 13 bytes "Hello, World!" on every dialog.
    std::ofstream(folder / name, std::ios::binary) << "Hello, World!";
    paths.push_back((folder / name).string());
  }
  return paths;
}

// A download that is finished at once: Take hands over every byte the first time and nothing
// after, while Total keeps the original size. Any status outside 200..299 fails, including 0 for
// the DNS case.
class SuiteDownload : public quorvane::movie::avm1::Download {
 public:
  // total_ is declared after bytes_, so it is initialised from the already-moved-in vector.
  SuiteDownload(int status, std::vector<uint8_t> bytes) : status_(status), bytes_(std::move(bytes)), total_(bytes_.size()) {}
  void Take(std::vector<uint8_t>& out) override {
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    bytes_.clear();
  }
  uint64_t Total() const override { return total_; }
  bool Finished() const override { return true; }
  bool Failed() const override { return status_ < 200 || status_ > 299; }
  int Status() const override { return status_; }

 private:
  int status_;
  std::vector<uint8_t> bytes_;
  uint64_t total_;
};

std::unique_ptr<quorvane::movie::avm1::Download> SuiteNetwork(const fs::path& dir, const std::string& url) {
  // The query runs from the first '?' to the end, or is empty when there is none.
  const std::string query = url.substr(std::min(url.find('?'), url.size()));
  if (query.find("debug-error-dns") != std::string::npos) return std::make_unique<SuiteDownload>(0, std::vector<uint8_t>());
  if (query.find("debug-error-statuscode") != std::string::npos)
    return std::make_unique<SuiteDownload>(404, std::vector<uint8_t>());
  // The error words are checked before the folder, a file in the folder wins over debug-success,
  // and without a file the answer is 200 with no bytes only for debug-success, otherwise 404.
  if (auto bytes = ServeFromFolder(dir, url)) return std::make_unique<SuiteDownload>(200, std::move(*bytes));
  return std::make_unique<SuiteDownload>(query.find("debug-success") != std::string::npos ? 200 : 404,
                                         std::vector<uint8_t>());
}

std::string RunMovie(const fs::path& dir, const TestSpec& spec, const fs::path& sharedObjectFolder) {
  // Every callback below captures this function's locals by reference, which holds only because
  // the player runs and dies within this call.
  quorvane::movie::Player player;
  std::string out;
  player.SetSharedObjectFolder(sharedObjectFolder.string());
  player.SetFetcher([&](const quorvane::movie::avm1::FetchRequest& r) { return ServeFromFolder(dir, r.url); });
  player.SetDownloader([&](const quorvane::movie::avm1::FetchRequest& r) { return SuiteNetwork(dir, r.url); });
  // Chosen files go to a sibling folder of the shared-object folder, removed at the end of the
  // run.
  const fs::path chosenFiles = sharedObjectFolder.string() + "-files";
  player.SetFileChooser([&](const quorvane::movie::avm1::FileBrowse& b) { return SuiteDialog(chosenFiles, b); });
  // Fetch log blocks go into the same string as traces, so they interleave in the order they
  // happen.
  if (spec.logFetch) player.SetFetchObserver([&](const quorvane::movie::avm1::FetchRequest& r) { out += FetchLog(r); });
  // XMLSockets reach a peer following the folder's socket.json, whatever address they ask for.
  std::optional<quorvane::testing::ScriptedSocketPeer> peer;
  if (fs::exists(dir / "socket.json")) peer.emplace(quorvane::testing::ReadSocketScript(dir / "socket.json"));
  // Every socket connects to the local scripted peer; without socket.json the port is 0.
  player.SetSocketRoute([&](const std::string& host, int port) {
    if (spec.logFetch) out += "Navigator::connect_socket\n    Host: " + host + "; Port: " + std::to_string(port) + "\n";
    return std::pair<std::string, int>("127.0.0.1", peer ? peer->Port() : 0);
  });
  player.SetTraceSink([&](const std::string& line) { out += line + "\n"; });
  if (spec.expectsWarnings) player.SetWarningSink([&](const std::string& w) { out += "Warning: " + w + "\n"; });
  quorvane::testing::PinSuiteClock(player);
  // The expected outputs were recorded with each movie at file:///test.swf
  // (its _url); the files it loads come from its own folder.
  std::ifstream file(dir / "test.swf", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto properties = player.Properties();
  properties.base = dir.string() + "/";
  player.SetProperties(properties);
  std::string error;
  // A load failure returns a single line, which then fails the comparison with the expected
  // output.
  if (!player.LoadBytes(std::move(bytes), &error, "file:///test.swf")) return "LOAD ERROR: " + error + "\n";
  // Injected pointer and keys: one batch after each frame or tick.
  auto input = quorvane::testing::ReadInjectedInput(dir / "input.json");
  std::optional<quorvane::movie::input::InputRouter> router;
  // The router is built only when input.json gives events.
  if (!input.Empty()) router.emplace(player);
  // Runs after each step: one batch of input, then waiting for the peer so socket traffic settles
  // before the next step.
  auto afterStep = [&] {
    if (router) input.RunNextBatch(*router);
    if (peer) peer->WaitUntilQuiet();
  };
  // Tick mode advances by tick_rate milliseconds, or by one frame's duration when tick_rate is
  // unset. Frame mode runs num_frames frames, or 1 if unset. Both stop early once the movie asks
  // to quit.
  if (spec.numTicks > 0) {
    double tick = spec.tickRate > 0 ? spec.tickRate : player.FrameDurationMs();
    for (int i = 0; i < spec.numTicks && !player.QuitRequested(); ++i) {
      player.AdvanceTime(tick);
      afterStep();
    }
  } else {
    int frames = spec.numFrames > 0 ? spec.numFrames : 1;
    for (int i = 0; i < frames && !player.QuitRequested(); ++i) {
      player.AdvanceFrame();
      afterStep();
    }
  }
  // The peer's errors join the output, so a script mismatch shows up as a difference.
  if (peer) out += peer->Errors();
  std::error_code ec;
  fs::remove_all(chosenFiles, ec);
  return out;
}

struct Movie {
  std::string name;   // the folder under avm1/
  std::string flags;  // INDEX.tsv's flags column
};

fs::path SuiteRoot() { return SharedDir() / "conformance" / "avm1"; }

std::vector<Movie> SuiteMovies() {
  std::vector<Movie> movies;
  std::istringstream index(ReadText(SuiteRoot() / "INDEX.tsv"));
  std::string line;
  std::getline(index, line);  // header
  while (std::getline(index, line)) {
    std::vector<std::string> cols;
    std::stringstream ls(line);
    std::string col;
    while (std::getline(ls, col, '\t')) cols.push_back(col);
    if (cols.empty() || cols[0].empty()) continue;
    // The name is the first column and the flags the seventh; rows with an empty name are skipped.
    movies.push_back({cols[0], cols.size() > 6 ? cols[6] : ""});
  }
  return movies;
}

const std::set<std::string>& KnownFailures() {
  // Read once per process; lines that are empty or start with '#' are ignored, and other lines
  // must equal a movie name exactly, trailing spaces included. A missing file gives an empty set.
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    std::istringstream in(ReadText(fs::path(QUORVANE_SOURCE_DIR) / "tests" / "movie" / "conformance_known_failures.txt"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] != '#') out.insert(line);
    }
    return out;
  }();
  return names;
}

// Test names allow letters, digits and "_" only.
std::string TestName(const ::testing::TestParamInfo<Movie>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    // "array-concat.v2" becomes "array_concat_v2"; the cast keeps bytes above 127 valid arguments
    // to isalnum.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class Conformance : public ::testing::TestWithParam<Movie> {};

TEST_P(Conformance, Movie) {
  const Movie& movie = GetParam();
  fs::path dir = SuiteRoot() / movie.name;
  TestSpec spec = ReadSpec(dir, movie.name, movie.flags);
  // Shared objects go to a folder of this run's own, compared and removed after.
  const fs::path sharedObjects = fs::temp_directory_path() /
                                 ("quorvane-avm1-" + std::to_string(::getpid()) + "-" + TestName({movie, 0}));
  // The folder name holds the process id and the test name, so concurrent runs of the binary use
  // separate folders.
  std::string actual = Normalize(RunMovie(dir, spec, sharedObjects));
  for (const auto& [place, expectedFile] : spec.sharedObjects) {
    const fs::path written = sharedObjects / (place + ".sol");
    // A missing or differing .sol file adds a line to the actual output, so it fails through the
    // normal comparison.
    if (!fs::exists(written) || ReadText(written) != ReadText(dir / (expectedFile + ".sol")))
      actual += "shared object " + place + " differs from " + expectedFile + ".sol\n";
  }
  std::error_code ec;
  fs::remove_all(sharedObjects, ec);
  std::string expected = Normalize(ReadText(dir / "output.txt"));
  // Exact equality first; the approximate comparison runs only when test.toml has an
  // [approximations] section.
  bool ok = actual == expected || (spec.approximations && ApproxEqual(actual, expected, spec));
  // The report is written before the known-failure check, so known failures are reported as well.
  if (const char* report = std::getenv("QUORVANE_CONFORMANCE_REPORT")) {
    std::ofstream(report, std::ios::app) << movie.name << "\t" << (ok ? "pass" : "fail") << "\n";
  }
  const bool known = KnownFailures().count(movie.name) > 0;
  // FAIL returns from the test, so the skip below is not reached for a known failure that now
  // passes.
  if (known && ok) {
    FAIL() << movie.name << " passes now: remove its line from tests/movie/conformance_known_failures.txt";
  }
  if (known) {
    GTEST_SKIP() << "known failure\n---- actual\n" << actual << "---- expected\n" << expected;
  }
  // The comparison runs only on failure, so gtest prints both texts in full.
  if (!ok) {
    EXPECT_EQ(actual, expected) << movie.name;
  }
}

// Lets gtest print a parameter as its movie name.
void PrintTo(const Movie& movie, std::ostream* out) { *out << movie.name; }

// Without INDEX.tsv there are no instances, which the macro after this allows.
INSTANTIATE_TEST_SUITE_P(Avm1, Conformance,
                         ::testing::ValuesIn(fs::exists(SuiteRoot() / "INDEX.tsv") ? SuiteMovies()
                                                                                   : std::vector<Movie>{}),
                         TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);

}  // namespace
