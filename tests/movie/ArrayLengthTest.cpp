// new Array(n): a lone number is the length, converted to a 32-bit integer
// (wrapping, negative kept); any other lone value is the first element.

#include <gtest/gtest.h>

#include "support/MovieRun.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::PushArg;
using quorvane::testing::TracesOfScript;

TEST(ArrayLength, ALoneNumberIsTheLengthAsA32BitInteger) {
  struct Case {
    PushArg arg;
    const char* length;
    const char* text;
  };
  const Case cases[] = {
      {-1, "-1", ""},
      {4294967298.0, "2", "undefined,undefined"},  // wraps
      {2.9, "2", "undefined,undefined"},
      {"3", "1", "3"},  // text is an element
  };
  ActionBuilder a;
  for (const Case& c : cases) {
    a.Push({"x", c.arg, 1, "Array"}).Op(0x40).SetVariable();
    a.Push("x").GetVariable().Push("length").GetMember().Trace();
    a.Push("x").GetVariable().Trace();
  }
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    expected.push_back(c.length);
    expected.push_back(c.text);
  }
  EXPECT_EQ(TracesOfScript(a), expected);
}
