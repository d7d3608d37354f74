/*
 * Unit tests for the bridge layer: splitting comma lists, evaluating quoted and ampersand-joined
 * arguments, dispatching named commands, building error texts, parsing numbers and checking the
 * registered command tables. BridgeFixture is both the owner of an in-memory movie and the
 * bridge's error presenter, so a test can read back every error text shown and whether an abort
 * was asked for. DispatchTest adds a fixed set of four handlers and a context in SetUp before each
 * test, and resets the shared counter those handlers use.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "bridge/MemoryMovie.h"
#include "bridge/Numbers.h"
#include "bridge/Tokens.h"
#include "commands/CommandTables.h"

namespace quorvane::bridge {
namespace {

// Field numbers start at 1 and empty fields count ("a,,b" #2 is ""). A number past the last field
// gives the last field ("a,,b" #5 is "b"), and 0 gives "".
TEST(GetToken, FieldsOfACommaList) {
  struct Case {
    const char* text;
    int n;
    const char* field;
  } cases[] = {
      {"a,,b", 1, "a"}, {"a,,b", 2, ""}, {"a,,b", 3, "b"}, {"a,,b", 5, "b"},
      {",x", 1, ""},    {",x", 2, "x"},  {"x,", 2, ""},    {"", 1, ""},
      {"", 3, ""},      {"abc", 0, ""},  {"abc", 1, "abc"}, {"abc", 9, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetToken(c.text, ",", c.n), c.field) << c.text << " #" << c.n;
  }
}

// A two-character delimiter is not found, so the whole text is the only field and comes back for
// #2.
TEST(GetToken, LongDelimiterNeverMatches) {
  EXPECT_EQ(GetToken("a,,b", ",,", 2), "a,,b");
}

// A double quote anywhere marks a literal. Only the all-upper and all-lower spellings of the
// marker become "&"; "@Amp" stays.
TEST(Tokens, LiteralAndAmp) {
  EXPECT_TRUE(IsLiteralToken("\"x"));
  EXPECT_TRUE(IsLiteralToken("a\"b"));
  EXPECT_FALSE(IsLiteralToken("abc"));
  EXPECT_EQ(ReplaceAmp("a@AMP@b@amp@c@Amp"), "a&b&c@Amp");
}

// A bridge over an in-memory movie whose error dialog records what it shows.
class BridgeFixture : public ::testing::Test, public ErrorPresenter {
 protected:
  // The returned answer decides whether the bridge goes on to call Abort, as TrapErrorsAndAbort
  // shows.
  bool ShowError(const std::string& text) override {
    shown.push_back(text);
    return abortAnswer;
  }
  void Abort() override { aborted = true; }

  MemoryMovie movie;
  // Declared after movie so the movie is built before the bridge takes a reference to it.
  Bridge bridge{movie, *this};
  std::vector<std::string> shown;
  bool abortAnswer = false;
  bool aborted = false;
};

// A blank after the closing quote keeps that quote in the value ("\"Hello\" " gives Hello"). Empty
// pieces around "&" are skipped, and an unquoted piece is trimmed and read as a variable (" x "
// gives X).
TEST_F(BridgeFixture, EvaluateLiteralCases) {
  movie.SetVariable("folder", "docs");
  movie.SetVariable("x", "X");
  struct Case {
    const char* token;
    const char* value;
  } cases[] = {
      {"\"Hello\"", "Hello"},
      {"\"Hello\" ", "Hello\""},
      {"\"C:\\\"&folder&\"\\file.txt\"", "C:\\docs\\file.txt"},
      {"\"a@AMP@b\"", "a&b"},
      {"\"\"", ""},
      {"\"", ""},
      {"\"a\"&\"", "a"},
      {"\"a\"& x &\"b\"", "aXb"},
      {"&\"a\"&&", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(bridge.EvaluateLiteral(c.token), c.value) << c.token;
}

TEST_F(BridgeFixture, BlankBeforeAmpersandMakesAVariableName) {
  // "a" &"b": the first piece ends in a blank, so it is a name, trimmed to "a".
  movie.SetVariable("\"a\"", "named");
  EXPECT_EQ(bridge.EvaluateLiteral("\"a\" &\"b\""), "namedb");
  // "\"q\"" names no variable in the movie, so evaluation throws.
  EXPECT_THROW(bridge.EvaluateLiteral("\"q\" &\"b\""), CommandError);
}

// Reads argument 1 as a value, which is what raises the missing-variable error in the dispatch
// tests.
void Echo(commands::Context&, Args& a) { a.value(1); }
void Fail(commands::Context&, Args&) { throw CommandError("boom"); }
// Reads argument 2 before throwing, so the error text takes the form used once an argument has
// been read (see ErrorTexts).
void FailAfterArgument(commands::Context&, Args& a) {
  a.value(2);
  throw CommandError("boom");
}
// Shared by Count across tests; DispatchTest::SetUp sets it back to 0.
int calls = 0;
void Count(commands::Context&, Args&) { ++calls; }

constexpr CommandDef kTestCommands[] = {
    {"quorvane.echo", Echo},
    {"quorvane.fail", Fail},
    {"quorvane.failafter", FailAfterArgument},
    {"quorvane.count", Count},
};

class DispatchTest : public BridgeFixture {
 protected:
  void SetUp() override {
    bridge.Register(kTestCommands);
    // Handlers here ignore the context; any non-null pointer enables dispatch.
    bridge.SetContext(reinterpret_cast<commands::Context*>(this));
    calls = 0;
  }
};

// Two calls count: the name is lower-cased, then matched exactly, with no trimming and no prefix
// added. An unknown name shows no error and leaves parameterNumber unset.
TEST_F(DispatchTest, ExactLowerCasedNameOnly) {
  bridge.OnFSCommand("QUORVANE.Count", "");
  bridge.OnFSCommand("quorvane.count", "");
  bridge.OnFSCommand(" quorvane.count", "");
  bridge.OnFSCommand("quorvane.count ", "");
  bridge.OnFSCommand("count", "");
  bridge.OnFSCommand("quorvane.nothing", "x");
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(bridge.parameterNumber, kNoParameter);
}

// The frame in the text is one more than GotoFrame's argument, and the parts are joined with "\r".
TEST_F(DispatchTest, MissingVariableNamesTheField) {
  movie.GotoFrame(4);
  bridge.OnFSCommand("quorvane.echo", "nosuch,b");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "Quorvane Studio Error Handler\r\rFSCommand: quorvane.echo\rParameter(s): nosuch,b\r"
            "Frame Number: 5\rQVN error: Variable `nosuch` (parameter number: 1) does not exist in "
            "the movie, or is null and is required.\r\rPress IGNORE to continue, or ABORT to end program.");
  EXPECT_EQ(bridge.parameterNumber, 1);
  EXPECT_FALSE(aborted);
}

TEST_F(DispatchTest, ErrorTexts) {
  bridge.OnFSCommand("quorvane.fail", "a,b");
  bridge.OnFSCommand("quorvane.failafter", "a,\"b\"");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("\rQVN error: boom (No arguments given.)\r"), std::string::npos);
  EXPECT_NE(shown[1].find("\rQVN error: QVN has encountered the following error: boom\r"),
            std::string::npos);
}

TEST_F(DispatchTest, ErrorInsideAmpersandPiecesReportsThePieceNumber) {
  bridge.OnFSCommand("quorvane.echo", "\"a\"&b&c,second,third");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Variable `second` (parameter number: 2)"), std::string::npos);
}

// With trapErrors set nothing is shown; once cleared, a true answer from the dialog leads to
// Abort.
TEST_F(DispatchTest, TrapErrorsAndAbort) {
  bridge.trapErrors = true;
  bridge.OnFSCommand("quorvane.fail", "");
  EXPECT_TRUE(shown.empty());
  bridge.trapErrors = false;
  abortAnswer = true;
  bridge.OnFSCommand("quorvane.fail", "");
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(aborted);
}

// The first entry was already registered in SetUp, so registering it again throws.
TEST_F(DispatchTest, DuplicateNamesAreRejected) {
  EXPECT_THROW(bridge.Register(std::span<const CommandDef>(kTestCommands, 1)), std::logic_error);
}

// Blanks around the number and a leading "+" are allowed; the whole int range is accepted. Each
// bad input, including one past INT_MAX and hex, throws with the text quoted.
TEST(Numbers, StrictInt) {
  EXPECT_EQ(StrictInt("42"), 42);
  EXPECT_EQ(StrictInt(" -7 "), -7);
  EXPECT_EQ(StrictInt("+3"), 3);
  EXPECT_EQ(StrictInt("2147483647"), 2147483647);
  EXPECT_EQ(StrictInt("-2147483648"), -2147483647 - 1);
  for (const char* bad : {"", " ", "abc", "1x", "1.5", "2147483648", "--1", "0x10"}) {
    try {
      StrictInt(bad);
      ADD_FAILURE() << bad;
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

// Parsing stops at the first character that is not part of the number; no digits gives 0, and
// values past the int range clamp to its limits.
TEST(Numbers, StrToIntLenient) {
  NumberSeparators en{".", ","};
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"12abc", 12}, {"a-7", -7}, {"3.9", 3}, {"1,234", 1}, {"1.2.3", 12},
               {"", 0},       {"x", 0},    {".5", 0},  {"7.", 7},     {"-", 0},
               {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(StrToIntLenient(c.text, en), c.value) << c.text;
  NumberSeparators de{",", "."};
  EXPECT_EQ(StrToIntLenient("1.234,9", de), 1234);
}

// The text takes a "#" or "x" prefix and exactly six hex digits of either case; fewer digits or a
// non-hex digit throw.
TEST(Numbers, Colours) {
  EXPECT_EQ(ColourFromText("#FF0000"), 0xFF0000u);
  EXPECT_EQ(ColourFromText("x0a1B2c"), 0x0A1B2Cu);
  EXPECT_THROW(ColourFromText("#FF"), CommandError);
  EXPECT_THROW(ColourFromText("#GG0000"), CommandError);
}

// Every registered name is one the command list has, and none is registered twice.
TEST(CommandTables, NamesMatchTheCommandList) {
  // The shared list when this checkout sits beside it, else the copy in the fixtures.
  std::ifstream tsv(std::string(QUORVANE_SHARED_DIR) + "/commands.tsv");
  if (!tsv) tsv.open(std::string(QUORVANE_FIXTURES) + "/commands.tsv");
  ASSERT_TRUE(tsv) << "commands.tsv not found";
  std::set<std::string> known;
  std::string line;
  // The first line is a header and is skipped.
  std::getline(tsv, line);
  while (std::getline(tsv, line)) {
    size_t tab = line.find('\t');
    // The name is everything after the first tab; a line with no tab is ignored.
    if (tab != std::string::npos) known.insert(line.substr(tab + 1));
  }
  std::set<std::string> seen;
  for (auto table : commands::AllCommandTables()) {
    for (const CommandDef& def : table) {
      EXPECT_TRUE(known.count(std::string(def.name))) << "not a known command: " << def.name;
      EXPECT_TRUE(seen.insert(std::string(def.name)).second) << "registered twice: " << def.name;
    }
  }
  // Guards against the check passing because no tables were registered.
  EXPECT_GE(seen.size(), 20u);
}

}  // namespace
}  // namespace quorvane::bridge
