// quorvane.runjscript: function main of the movie's source with three strings.

#include <gtest/gtest.h>

#include "files/FilesTestSupport.h"

namespace quorvane::testing::files {
namespace {

// One table row: a script source, the text that follows it on the command line, and the expected
// result or expected error text.
struct ScriptCase {
  const char* source;
  const char* arguments;  // the three value arguments as the command line writes them
  const char* expected;
};

// Sources go through a variable: a literal would be split at its commas.
ConsoleResult RunScript(const std::string& source, const std::string& arguments) {
  // Each call gets its own temporary folder, so no run sees files left by another.
  TempDir dir;
  // Two console lines: ":set" stores the source in variable src, then runjscript reads src, the
  // three arguments, and writes the result into r. For example, the first case becomes
  // quorvane.runjscript src,"1","2","3",r.
  return RunIn(dir, ":set src " + source + "\nquorvane.runjscript src," + arguments + ",r\n");
}

// Results come back as text: + on the arguments concatenates because they arrive as strings, a
// large number keeps its exponent form ("1e+21"), a missing return gives an empty string, and an
// array is joined with commas.
TEST(RunJScript, ConvertsResults) {
  const ScriptCase cases[] = {
      {"function main(a,b,c){return a+b+c;}", "\"1\",\"2\",\"3\"", "123"},  // strings, not numbers
      {"function main(a,b,c){return Number(a)*Number(b)+Number(c);}", "\"6\",\"7\",\"0.5\"", "42.5"},
      {"function main(a,b,c){return 1e21;}", "\"\",\"\",\"\"", "1e+21"},
      {"function main(a,b,c){}", "\"x\",\"y\",\"z\"", ""},  // undefined: empty
      {"function main(a,b,c){return typeof c + ':' + c.length;}", "\"a\",\"b\",\"\"", "string:0"},
      {"function main(a,b,c){return a < b;}", "\"a\",\"b\",\"\"", "true"},
      {"function main(a,b,c){return [a,b,c];}", "\"caf\xC3\xA9\",\"b\",\"c\"", "caf\xC3\xA9,b,c"},
      {"var g = 5; function twice(x){return 2*x;} function main(a,b,c){return twice(g);}", "\"\",\"\",\"\"", "10"},
  };
  for (const ScriptCase& c : cases) {
    ConsoleResult r = RunScript(c.source, c.arguments);
    // A successful call raises no message boxes. The console output is printed when this check
    // fails.
    EXPECT_TRUE(Boxes(r).empty()) << c.source << "\n" << r.out;
    EXPECT_EQ(Var(r, "r"), c.expected) << c.source;
  }
}

// A syntax error, a missing main, an undefined name, a thrown Error, a null return and a runaway
// loop each leave an error text naming its kind.
TEST(RunJScript, ReportsErrorsWithTheEnginesMessage) {
  const ScriptCase cases[] = {
      {"function main(a,b,c){return a+;}", "\"\",\"\",\"\"", "SyntaxError"},
      {"function other(){}", "\"\",\"\",\"\"", "ReferenceError: the script has no function main"},
      {"function main(a,b,c){return nothing.here;}", "\"\",\"\",\"\"", "ReferenceError: identifier 'nothing' undefined"},
      {"function main(a,b,c){throw new Error('mine');}", "\"\",\"\",\"\"", "Error: mine"},
      {"function main(a,b,c){return null;}", "\"\",\"\",\"\"", "TypeError: the return value null cannot be converted"},
      {"function main(a,b,c){var s='x';while(true){s=s+s;}}", "\"\",\"\",\"\"", "The script was stopped"},
  };
  for (const ScriptCase& c : cases) {
    ConsoleResult r = RunScript(c.source, c.arguments);
    EXPECT_TRUE(HasErrorText(r, c.expected)) << c.source << "\n" << r.out;
    // After every error r reads "<unset>", so a failed call never assigns its target variable.
    EXPECT_EQ(Var(r, "r"), "<unset>") << c.source;
  }
}

// Two scripts run one after the other in a single console. The second sees leaked as undefined, so
// a global set by one call does not carry into the next.
TEST(RunJScript, CallsShareNothing) {
  TempDir dir;
  ConsoleResult r = RunIn(dir,
                          ":set one function main(a,b,c){ leaked = a; return 'set'; }\n"
                          ":set two function main(a,b,c){ return typeof leaked; }\n"
                          "quorvane.runjscript one,\"x\",\"\",\"\",first\n"
                          "quorvane.runjscript two,\"\",\"\",\"\",second\n");
  EXPECT_EQ(Var(r, "first"), "set");
  EXPECT_EQ(Var(r, "second"), "undefined");
}

// A runaway script is ended by the time limit (10 seconds) with an error, not a hang.
TEST(RunJScript, EndsRunawayScripts) {
  ConsoleResult r = RunScript("function main(a,b,c){ for(;;){} }", "\"\",\"\",\"\"");
  EXPECT_TRUE(HasError(r, "The script was stopped: it ran longer than 10 seconds")) << r.out;
  // Status 0: the stopped script is reported as an error, and the console run itself still ends
  // normally.
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace quorvane::testing::files
