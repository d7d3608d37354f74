/*
 * Tests the projector shell's pure helpers: the resource payload appended to a program and its
 * damage checks, the option list read line by line, the stage size read from a movie header, the
 * launch mode taken from the command line, the close decision table, fade sequences and folder
 * URLs. Most inputs are built in memory. The option-file tests work in a TempDir and check what
 * the scratch file pkgopts.ini leaves behind. MovieWithRect writes a movie header bit by bit, so
 * StageSizeFromMovie can be checked against sizes known in advance.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include "shell/CloseDecision.h"
#include "shell/LaunchMode.h"
#include "shell/Payload.h"
#include "commands/ProjectorOptions.h"
#include "shell/OptionResource.h"
#include "shell/Session.h"
#include "shell/StageSize.h"
#include "platform/Paths.h"
#include "support/ConsoleRun.h"

namespace quorvane::shell {
namespace {

using testing::TempDir;

// Copies the characters of s into a byte vector, which is used to build the file and resource
// contents.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Payload, RoundTripWithCaseInsensitiveNames) {
  std::vector<uint8_t> file = Bytes("#!program bytes");
  // Build gets the program length and returns only the tail to append. The third record has no
  // bytes at all.
  auto tail = payload::Build(file.size(), {{"RT_RCDATA", "FLASHRES", Bytes("FWSmovie")},
                                           {"RT_RCDATA", "INIRES", Bytes("NO\r\nBT1\r\n")},
                                           {"RT_RCDATA", "Empty", {}}});
  file.insert(file.end(), tail.begin(), tail.end());
  auto dir = payload::Read(file);
  ASSERT_TRUE(dir);
  // payloadStart equals the length of the program bytes in front of the tail: "#!program bytes" is
  // 15 characters.
  EXPECT_EQ(dir->payloadStart, 15u);
  Resources r;
  // The names were stored in mixed case. The lookups below use other cases and still find the
  // records.
  for (const auto& e : dir->records) r.AddView(e.type, e.name, e.bytes);
  auto movie = r.Find("flashres");
  ASSERT_TRUE(movie);
  EXPECT_EQ(std::string(movie->begin(), movie->end()), "FWSmovie");
  ASSERT_TRUE(r.Find("EMPTY"));
  EXPECT_TRUE(r.Find("EMPTY")->empty());
  // A name that is not in the payload gives an empty result, not an error.
  EXPECT_FALSE(r.Find("ABOUT_TXT"));
}

TEST(Payload, PlainProgramHasNone) {
  // Neither an empty file nor one without a trailer counts as damaged: Read returns nothing
  // instead of throwing.
  EXPECT_FALSE(payload::Read(Bytes("")));
  EXPECT_FALSE(payload::Read(Bytes(std::string(100, 'x'))));
}

TEST(Payload, DamageIsReportedNeverReadOutOfBounds) {
  std::vector<uint8_t> good = Bytes("prog");
  auto tail = payload::Build(good.size(), {{"RT_RCDATA", "FLASHRES", Bytes("FWS12345")}});
  good.insert(good.end(), tail.begin(), tail.end());
  // Offset of the fixed-size trailer at the file's end. The patches address fields relative to it.
  const size_t trailer = good.size() - payload::kTrailerSize;
  // Each patch copies the good file and changes one byte, so every damaged case differs from it in
  // exactly one place.
  auto patch = [&](size_t at, uint8_t value) {
    auto bad = good;
    bad[at] = value;
    return bad;
  };
  std::vector<std::vector<uint8_t>> damaged = {
      patch(trailer + 8, 9),       // version
      patch(trailer + 12, 200),    // record count
      patch(trailer + 16, 0xFF),   // payload start beyond the directory
      patch(trailer + 24, 0xFF),   // directory offset
      patch(trailer + 31, 0x7F),   // directory offset far out
      patch(trailer + 32, 0x00),   // checksum
      patch(trailer - 1, 0x7F),    // record size inside the directory
  };
  // Every one-byte damage must throw PayloadError. The index i in the message names the case that
  // failed.
  for (size_t i = 0; i < damaged.size(); ++i) {
    EXPECT_THROW(payload::Read(damaged[i]), payload::PayloadError) << i;
  }
  // A file cut short: the trailer is gone, so it reads as a plain program.
  std::vector<uint8_t> cut(good.begin(), good.end() - 3);
  // Dropping 3 bytes breaks the trailer, so Read finds no payload instead of reporting damage.
  EXPECT_NO_THROW(payload::Read(cut));
}

// Parses the default list for the title "Show" and pins the default of each named setting.
TEST(Options, DefaultListParsesToNamedSettings) {
  using namespace commands;
  ProjectorOptions o = ParseProjectorOptions(SplitLines(DefaultOptionList("Show")));
  EXPECT_EQ(o.transparentBackground, false);
  EXPECT_EQ(o.borderType, platform::BorderStyle::Single);
  EXPECT_EQ(o.windowTitle, "Show");
  EXPECT_EQ(o.stayOnTop, true);
  EXPECT_EQ(o.sizeMode, SizeMode::Maximized);
  EXPECT_FALSE(o.customHeight);  // read only with "CUS"
  EXPECT_EQ(o.positionMode, PositionMode::ScreenCentre);
  EXPECT_EQ(o.customTop, 0);
  EXPECT_EQ(o.lowQuality, false);
  EXPECT_EQ(o.leftButtonMode, LeftButtonMode::Normal);
  EXPECT_EQ(o.rightButtonMode, RightButtonMode::CustomContextMenu);
  EXPECT_EQ(o.closeKeys, CloseKeys::Any);
  EXPECT_EQ(o.alphaLevel, 125);
  EXPECT_EQ(o.fadeInStep, 10);
  EXPECT_EQ(o.base, "");
  EXPECT_EQ(o.noScale, false);
  EXPECT_EQ(o.panelColour, 0u);  // an empty line is black
  EXPECT_EQ(o.movieColour, "");
  EXPECT_EQ(o.trayIcon, true);
  EXPECT_EQ(o.hideTaskbarButton, false);
  EXPECT_EQ(o.popupStyle, true);
  EXPECT_EQ(o.loop, true);
  EXPECT_EQ(o.reinstallPlayer, false);
  EXPECT_FALSE(o.badLine);
}

TEST(Options, TheFirstBadNumberOrColourEndsWhatIsUsable) {
  using namespace commands;
  struct Case {
    size_t line;
    std::string text;
    std::optional<size_t> badLine;  // expected
    std::string error;
  } cases[] = {
      {8, "x", 8, "'x' is not a valid integer value"},
      {16, "", 16, "'' is not a valid integer value"},
      {5, "tall", std::nullopt, ""},  // heights are read only with "CUS"
      {24, "#12zz56", 24, "'$zz' is not a valid integer value"},
      {24, "NO", std::nullopt, ""},
      {25, "#1", 25, "'$' is not a valid integer value"},
      {23, "SCA2", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = SplitLines(DefaultOptionList("t"));
    lines[c.line] = c.text;
    ProjectorOptions o = ParseProjectorOptions(lines);
    EXPECT_EQ(o.badLine, c.badLine) << c.line << " " << c.text;
    EXPECT_EQ(o.badLineError, c.error);
    ProjectorOptions usable = UsableProjectorOptions(o);
    // With no bad line, every line is usable, so the size equals lines.size().
    EXPECT_EQ(usable.lines.size(), c.badLine.value_or(lines.size()));
    EXPECT_EQ(usable.closeKeys.has_value(), !c.badLine || *c.badLine > 14) << c.line;
    EXPECT_EQ(o.closeKeys, CloseKeys::Any);  // later lines are still read afresh
  }
  // "CUS" takes its size from lines 5 and 6: a bad one makes line 4 the bad line,
  // and a short list has no size to take.
  ProjectorOptions custom = ParseProjectorOptions({"NO", "BT2", "t", "SOT0", "CUS", "300", "x"});
  EXPECT_EQ(custom.badLine, 4u);
  EXPECT_EQ(UsableProjectorOptions(custom).sizeMode, std::nullopt);
  EXPECT_EQ(ParseProjectorOptions({"NO", "BT2", "t", "SOT0", "CUS"}).badLine, 4u);
  ProjectorOptions fine = ParseProjectorOptions({"NO", "BT2", "t", "SOT0", "CUS", "300", "400"});
  EXPECT_EQ(fine.customHeight, 300);
  EXPECT_EQ(fine.customWidth, 400);
  // Values are whole, case-sensitive lines; lines past 33 mean nothing.
  std::vector<std::string> lines = SplitLines(DefaultOptionList("t"));
  // Lowercase "noke" does not match "NOKE", and closeKeys stays Any.
  lines[14] = "noke";
  // The trailing space stops "SC1" from matching, so popupStyle becomes false. An unmatched value
  // is not a bad line.
  lines[29] = "SC1 ";
  // A 35th line is ignored and does not count as a bad line.
  lines.push_back("anything");
  ProjectorOptions o = ParseProjectorOptions(lines);
  EXPECT_EQ(o.closeKeys, CloseKeys::Any);
  EXPECT_EQ(o.popupStyle, false);
  EXPECT_FALSE(o.badLine);
}

TEST(Options, SplitLines) {
  using V = std::vector<std::string>;
  // "\r\n", a lone "\r" and a lone "\n" each end a line.
  EXPECT_EQ(commands::SplitLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
  // A final line break adds no empty line, but a second one does. Empty input gives no lines, and
  // spaces are kept.
  EXPECT_EQ(commands::SplitLines("a\r\n"), (V{"a"}));
  EXPECT_EQ(commands::SplitLines("a\r\n\r\n"), (V{"a", ""}));
  EXPECT_EQ(commands::SplitLines("\n\n"), (V{"", ""}));
  EXPECT_EQ(commands::SplitLines(""), V{});
  EXPECT_EQ(commands::SplitLines(" x \r\n"), (V{" x "}));
}

TEST(Options, DefaultListHas34Lines) {
  auto lines = commands::SplitLines(DefaultOptionList("Show"));
  // 34 lines, indexed 0 to 33. The spot checks tie indexes used by other tests (14, 29) to their
  // default text.
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[0], "NO");
  EXPECT_EQ(lines[2], "Show");
  EXPECT_EQ(lines[14], "ESC");
  EXPECT_EQ(lines[24], "");
  EXPECT_EQ(lines[29], "SC1");
  EXPECT_EQ(lines[33], "No");
}

// ReadProjectorOptions goes through the scratch file pkgopts.ini in the folder and removes it
// afterwards. A three-line resource gives three lines, and "BT2" maps to Sizeable.
TEST(Options, ReadThroughTheScratchFileAndRemoveIt) {
  TempDir dir;
  Resources r;
  r.Add("INIRES", Bytes("NO\r\nBT2\r\nTitle"));
  std::string folder = dir.path() + "/";
  commands::ProjectorOptions options = ReadProjectorOptions(r, folder);
  EXPECT_EQ(options.lines.size(), 3u);
  EXPECT_EQ(options.borderType, platform::BorderStyle::Sizeable);
  EXPECT_EQ(options.windowTitle, "Title");
  EXPECT_FALSE(options.stayOnTop);
  EXPECT_FALSE(std::filesystem::exists(folder + "pkgopts.ini"));
}

TEST(Options, ALinkInTheTemporaryFolderIsNotFollowed) {
  TempDir dir;
  std::string victim = dir / "victim.txt";
  testing::WriteText(victim, "keep me");
  // pkgopts.ini is created first as a symlink to victim. The options still come from the resource,
  // and victim keeps its text, so nothing is written through the link.
  ASSERT_EQ(::symlink(victim.c_str(), (dir / "pkgopts.ini").c_str()), 0);
  Resources r;
  r.Add("INIRES", Bytes("NO\r\nBT2"));
  commands::ProjectorOptions options = ReadProjectorOptions(r, dir.path() + "/");
  EXPECT_EQ(options.lines[1], "BT2");
  EXPECT_EQ(testing::ReadText(victim), "keep me");
}

TEST(Options, AnotherInstancesCopyIsLeftAlone) {
  TempDir dir;
  // A pkgopts.ini already in the folder is neither read nor overwritten: the title comes from the
  // resource, and the file keeps its text.
  testing::WriteText(dir / "pkgopts.ini", "NO\r\nBT1\r\nOther");
  Resources r;
  r.Add("INIRES", Bytes("NO\r\nBT2\r\nMine"));
  commands::ProjectorOptions options = ReadProjectorOptions(r, dir.path() + "/");
  EXPECT_EQ(options.windowTitle, "Mine");
  EXPECT_EQ(testing::ReadText(dir / "pkgopts.ini"), "NO\r\nBT1\r\nOther");
  // Only the file that was there before remains, so the copy this call made has been removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // its own copy is gone again
}

// Builds a minimal movie: "FWS" or "CWS", version 8, a 32-bit little-endian length, then the body.
// When compressed, everything after the first 8 bytes goes through zlib.
std::vector<uint8_t> MovieWithRect(int xmax, int ymax, bool compressed) {
  // Frame rectangle with 15-bit fields: 0, xmax, 0, ymax (twips).
  std::vector<uint8_t> rect;
  // acc collects bits most significant first. Each time nbits reaches 8, a byte is pushed and both
  // are reset.
  uint64_t acc = 0;
  int nbits = 0;
  auto put = [&](uint32_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc = (acc << 1) | ((v >> i) & 1);
      if (++nbits == 8) {
        rect.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        nbits = 0;
      }
    }
  };
  // The first 5 bits give the field width, 15, for the four fields that follow.
  put(15, 5);
  put(0, 15);
  put(static_cast<uint32_t>(xmax), 15);
  put(0, 15);
  put(static_cast<uint32_t>(ymax), 15);
  // 5 + 4 × 15 = 65 bits, so 7 zero bits pad the last byte, giving 9 rectangle bytes.
  if (nbits) put(0, 8 - nbits);
  std::vector<uint8_t> body = rect;
  body.insert(body.end(), {0, 12, 1, 0});
  std::vector<uint8_t> movie = {compressed ? uint8_t('C') : uint8_t('F'), 'W', 'S', 8};
  // The length counts the 8-byte header plus the uncompressed body, even when the body is stored
  // compressed.
  uint32_t length = static_cast<uint32_t>(8 + body.size());
  for (int i = 0; i < 4; ++i) movie.push_back(static_cast<uint8_t>(length >> (8 * i)));
  if (compressed) {
    // compressBound gives the worst-case size. compress lowers size to the real length, and resize
    // trims to it.
    uLongf size = compressBound(body.size());
    std::vector<uint8_t> z(size);
    compress(z.data(), &size, body.data(), body.size());
    z.resize(size);
    body = z;
  }
  movie.insert(movie.end(), body.begin(), body.end());
  return movie;
}

TEST(Stage, SizeFromTheFrameRectangle) {
  auto plain = StageSizeFromMovie(MovieWithRect(8000, 6000, false));
  // The rectangle is in twips, 20 to a pixel: 8000 / 20 = 400 and 6000 / 20 = 300.
  EXPECT_EQ(plain.width, 400);
  EXPECT_EQ(plain.height, 300);
  auto packed = StageSizeFromMovie(MovieWithRect(11000, 8000, true));
  EXPECT_EQ(packed.width, 550);
  EXPECT_EQ(packed.height, 400);
  auto truncated = StageSizeFromMovie(Bytes("FWS\x08"));
  // A header with no length or rectangle gives width 0, not an error.
  EXPECT_EQ(truncated.width, 0);
}

// "/c:1234" and "-C" both mean About, while "/sx" falls back to Main. With no arguments, a program
// whose name ends in ".SCR" in any case opens About.
TEST(Launch, ModeFromTheCommandLine) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    const char* program;
    LaunchMode mode;
  } cases[] = {
      {{"/c:1234"}, "/x/show", LaunchMode::About},   {{"-C"}, "/x/show", LaunchMode::About},
      {{"/p", "1234"}, "/x/show", LaunchMode::Preview}, {{"/s"}, "/x/show", LaunchMode::ScreenSaver},
      {{"/S"}, "/x/show.scr", LaunchMode::ScreenSaver}, {{"/sx"}, "/x/show", LaunchMode::Main},
      {{}, "/x/saver.SCR", LaunchMode::About},        {{}, "/x/show", LaunchMode::Main},
      {{"file.txt"}, "/x/show", LaunchMode::Main},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLaunchMode(c.args, c.program), c.mode) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(Close, DecisionTable) {
  struct Case {
    const char* keys;
    bool byKey, exitCommand;
    const char* label;
    bool allow;
    bool minimize;
  } cases[] = {
      {"ESC", true, false, "", true, false},    {"ESC", false, false, "", true, false},
      {"NOKE", true, false, "", false, false},  {"NOKE", false, false, "", true, false},
      {"AF4", false, false, "", false, false},  {"AF4", true, true, "", true, true},
      {"ESC", false, false, "bye", false, false}, {"NOKE", true, true, "bye", true, true},
  };
  for (const Case& c : cases) {
    commands::ShellState s;
    s.closeByKey = c.byKey;
    s.exitCommandIssued = c.exitCommand;
    s.exitHandlerLabel = c.label;
    std::vector<std::string> lines = commands::SplitLines(DefaultOptionList("t"));
    lines[14] = c.keys;
    CloseOutcome o = DecideClose(*commands::ParseProjectorOptions(lines).closeKeys, s);
    EXPECT_EQ(o.allow, c.allow) << c.keys << c.byKey << c.exitCommand << c.label;
    EXPECT_EQ(o.minimize, c.minimize);
    EXPECT_EQ(o.jumpLabel, c.label);
    // closeByKey is cleared on every decision, including refusals.
    EXPECT_FALSE(s.closeByKey);
  }
}

TEST(Close, FadeSequences) {
  std::vector<int> in = FadeInSequence(125, 10);
  // From 1 in steps of 10 below 125: 1, 11, …, 121, which is 13 values.
  ASSERT_EQ(in.size(), 13u);
  EXPECT_EQ(in.front(), 1);
  EXPECT_EQ(in.back(), 121);
  std::vector<int> out = FadeOutSequence(125, 10);
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out.front(), 125);
  // Down from 125 in steps of 10 to 5, again 13 values.
  EXPECT_EQ(out.back(), 5);
  // A step of 0 gives only the start value instead of looping. A level of 1 gives no fade-out
  // steps.
  EXPECT_EQ(FadeInSequence(125, 0), std::vector<int>{1});
  EXPECT_EQ(FadeOutSequence(1, 10), std::vector<int>{});
  // Even with a huge level and step 1, the sequence is capped at 255 values.
  EXPECT_LE(FadeInSequence(100000, 1).size(), 255u);
}

TEST(Urls, FolderUrl) {
  EXPECT_EQ(platform::FolderUrl("D:\\Movies"), "file:///D:/Movies/");
  EXPECT_EQ(platform::FolderUrl("C:\\Apps\\Show"), "file:///C:/Apps/Show/");
  EXPECT_EQ(platform::FolderUrl("/home/me/show"), "file:///home/me/show/");
  EXPECT_EQ(platform::FolderUrl("/"), "file:///");
}

}  // namespace
}  // namespace quorvane::shell
