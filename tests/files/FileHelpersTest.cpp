// The pure parts of the file commands: lists, UTF-8 normalisation, name patterns,
// search texts and the current-folder error texts.

#include <gtest/gtest.h>

#include <cerrno>

#include "commands/system/FileHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace quorvane::commands {
namespace {

// LineList puts CR LF after every entry, the last one too. An empty entry therefore still gives
// its own line break, and an empty list gives "".
TEST(Lists, LineListEndsEveryEntry) {
  EXPECT_EQ(LineList({}), "");
  EXPECT_EQ(LineList({"a"}), "a\r\n");
  EXPECT_EQ(LineList({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// DelimitedList puts the separator only between entries: three entries with an empty middle one
// give two separators. A separator of several characters, or an empty one, is used exactly as
// given.
TEST(Lists, DelimitedListKeepsEmptyEntries) {
  EXPECT_EQ(DelimitedList({}, ";"), "");
  EXPECT_EQ(DelimitedList({"a"}, ";"), "a");
  EXPECT_EQ(DelimitedList({"a", "", "b"}, ";"), "a;;b");
  EXPECT_EQ(DelimitedList({"a", "b"}, "<->"), "a<->b");
  EXPECT_EQ(DelimitedList({"a", "b"}, ""), "ab");
}

// One NormalizeUtf8 case: a label printed on failure, the input bytes and the expected output.
struct Utf8Case {
  const char* what;
  std::string in;
  std::string out;
};

// Valid sequences pass through unchanged, the byte order mark and NUL included. A surrogate pair
// written as two three-byte sequences is joined into one four-byte sequence, and a lone half
// becomes one replacement. Every other bad byte gets its own replacement: the two bytes of a
// cut-short three-byte sequence give two.
TEST(Utf8, NormalizesTheWaysCharactersAreWritten) {
  // The replacement character U+FFFD, encoded in UTF-8.
  const std::string fffd = "\xEF\xBF\xBD";
  const Utf8Case cases[] = {
      {"ascii", "plain, text", "plain, text"},
      {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
      {"four bytes stay", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"surrogate pair as two three-byte sequences", "a\xED\xA0\xBD\xED\xB8\x80z",
       "a\xF0\x9F\x98\x80z"},
      {"highest pair", "\xED\xAF\xBF\xED\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"lone high surrogate", "\xED\xA0\xBDx", fffd + "x"},
      {"lone low surrogate", "\xED\xB8\x80", fffd},
      {"byte order mark kept", "\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi"},
      {"stray continuation byte", "a\x80z", "a" + fffd + "z"},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd},
      {"cut short at the end", "ab\xE2\x82", "ab" + fffd + fffd},
      {"embedded NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(NormalizeUtf8(c.in), c.out) << c.what;
}

// ENOENT gives two texts depending on the flag, ENOTDIR reads as a bad name, and a code with no
// text of its own falls back to "I/O error " followed by its number.
TEST(InOutError, NamesTheCommonFailures) {
  EXPECT_EQ(InOutErrorText(ENOENT, true), "File not found");
  EXPECT_EQ(InOutErrorText(ENOENT, false), "Invalid filename");
  EXPECT_EQ(InOutErrorText(ENOTDIR, true), "Invalid filename");
  EXPECT_EQ(InOutErrorText(EACCES, true), "File access denied");
  EXPECT_EQ(InOutErrorText(EIO, true), "I/O error " + std::to_string(EIO));
}

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// Wildcard patterns ignore letter case, non-ASCII letters included. "*" also matches dot names.
// "*.*" and "report.*" accept a name with no dot, and "*." accepts only names without an
// extension. A name without wildcards is compared exactly, and an empty pattern matches nothing.
TEST(NamePattern, MatchesLikeTheMoviesExpect) {
  const PatternCase cases[] = {
      {"*", "anything", true},
      {"*", ".hidden", true},
      {"*.*", "noext", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "A.TXT", true},
      {"*.TXT", "a.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "atxt", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"*b*", "abc", true},
      {"*b*", "acd", false},
      {"report.*", "report", true},
      {"report.*", "report.doc", true},
      {"report.*", "reports", false},
      {"*.", "noext", true},
      {"*.", "has.ext", false},
      {"*\xC3\xA9*", "caf\xC3\x89", true},  // letter case beyond ASCII
      {"a*b*c*d", "axxbyyczzd", true},
      {"a*b*c*d", "axxbyyczz", false},
      {"readme.txt", "readme.txt", true},
      {"readme.txt", "README.TXT", false},  // an exact name is looked up as the file system does
      {"", "a", false},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(platform::NamePattern(c.pattern).Matches(c.name), c.matches)
        << c.pattern << " vs " << c.name;
  }
}

// The name has no final "b", so every way of spreading the stars over the name must fail before
// Matches can return false.
TEST(NamePattern, LongStarRunsStayFast) {
  // The matcher backtracks only to the last star: no exponential blow-up.
  std::string name(5000, 'a');
  platform::NamePattern pattern("*a*a*a*a*a*a*a*a*a*a*b");
  EXPECT_FALSE(pattern.Matches(name));
}

// SplitSearch cuts after the last '/' and keeps that separator in folder. Text without a separator
// is all pattern, and a trailing separator leaves the pattern empty.
TEST(SearchText, SplitsAtTheLastSeparator) {
  auto s = platform::SplitSearch("/tmp/dir/*.txt");
  EXPECT_EQ(s.folder, "/tmp/dir/");
  EXPECT_EQ(s.pattern, "*.txt");
  s = platform::SplitSearch("*.txt");
  EXPECT_EQ(s.folder, "");
  EXPECT_EQ(s.pattern, "*.txt");
  s = platform::SplitSearch("/tmp/dir/");
  EXPECT_EQ(s.folder, "/tmp/dir/");
  EXPECT_EQ(s.pattern, "");
}

// setenv changes the whole test process's environment. C: always exists, a lower-case letter is
// looked up as its upper-case variable, an unmapped letter does not exist, and a path without a
// drive letter always counts as existing.
TEST(Paths, DriveExistsOnlyForMappedDrives) {
  ::setenv("QUORVANE_DRIVE_Q", "/tmp", 1);
  ::unsetenv("QUORVANE_DRIVE_R");
  EXPECT_TRUE(platform::DriveExists("C:\\x"));
  EXPECT_TRUE(platform::DriveExists("q:\\x"));
  EXPECT_FALSE(platform::DriveExists("R:\\x"));
  EXPECT_TRUE(platform::DriveExists("relative\\x"));
  EXPECT_TRUE(platform::DriveExists("/abs"));
}

}  // namespace
}  // namespace quorvane::commands
