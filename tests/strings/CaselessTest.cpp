/*
 * Tests case-insensitive search and replace on UTF-8 text. CaselessPosition returns a 1-based
 * character position, or 0 when there is no match, including for an empty search text.
 * CaselessReplace replaces matches left to right and resumes after each one. Both use full case
 * folding, count each byte that is not valid UTF-8 as one character, and never match half a
 * character.
 */
#include <gtest/gtest.h>

#include "commands/system/StringsCaseless.h"

namespace quorvane::commands {
namespace {

TEST(CaselessPosition, Cases) {
  const struct {
    const char* text;
    const char* find;
    size_t position;
  } cases[] = {
      {"HELLO world", "WORLD", 7},
      {"HELLO world", "planet", 0},
      {"abc", "", 0},
      {"", "a", 0},
      {"", "", 0},
      {"aaa", "AA", 1},
      {"xyz", "xyz", 1},
      {"xy", "xyz", 0},
      {"Grüße aus Köln", "KÖLN", 11},     // positions count characters, not bytes
      {"Straße", "STRASSE", 1},           // full case folding
      {"Die STRASSE", "straße", 5},
      {"ΣΊΣΥΦΟΣ", "σίσυφος", 1},
      {"\xff\xfe" "abc", "ABC", 3},       // bytes that are not UTF-8 count one each
      {"a\xc3" "b", "B", 3},
      {"é", "\xc3", 0},                   // never half a character
  };
  for (const auto& c : cases) EXPECT_EQ(CaselessPosition(c.text, c.find), c.position) << c.text << " / " << c.find;
}

TEST(CaselessReplace, Cases) {
  const struct {
    const char* text;
    const char* find;
    const char* with;
    const char* result;
  } cases[] = {
      {"aAa", "a", "b", "bbb"},
      {"aaaa", "AA", "a", "aa"},                 // replaced text is not scanned again
      {"abc", "", "x", "abc"},
      {"Hello World", "WORLD", "there", "Hello there"},
      {"one two one", "ONE", "1", "1 two 1"},
      {"xyz", "q", "r", "xyz"},
      {"banana", "ANA", "_", "b_na"},
      {"Grüße GRÜSSE", "grüße", "hi", "hi hi"},
      {"ÄÖÜ äöü", "äö", "-", "-Ü -ü"},
      {"a\xff" "A", "A", "b", "b\xff" "b"},
      {"é", "\xc3", "x", "é"},
      {"abc", "abc", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CaselessReplace(c.text, c.find, c.with), c.result) << c.text;
}

TEST(CaselessReplace, LongTexts) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "Ab";
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "xb";
  EXPECT_EQ(CaselessReplace(text, "a", "x"), expected);
  // 40000 characters come before the "Z", so the 1-based position is 40001.
  EXPECT_EQ(CaselessPosition(text + "Z", "z"), 40001u);
}

}  // namespace
}  // namespace quorvane::commands
