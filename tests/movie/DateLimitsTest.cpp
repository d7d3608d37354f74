// Dates at the edges of time: what a Date keeps of an infinite, fractional or
// too distant time, and the two-digit UTC year.

#include <gtest/gtest.h>

#include "support/MovieRun.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::PushArg;
using quorvane::testing::TracesOfScript;

TEST(DateLimits, TimesOutsideTheRangeMakeInvalidDatesAndFractionsAreCut) {
  struct Case {
    PushArg time;
    const char* method;
    const char* expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {inf, "toString", "Invalid Date"},
      {-inf, "getTime", "NaN"},
      {8.64e15, "getTime", "8.64e+15"},  // the last time a date keeps
      {8.64e15 + 1000, "getFullYear", "NaN"},
      {1.75, "getTime", "1"},
      {-1.75, "getMilliseconds", "999"},
      {0.0, "getUTCYear", "70"},
      {inf, "getUTCYear", "NaN"},
  };
  ActionBuilder a;
  for (const Case& c : cases) {
    a.Push({"d", c.time, 1, "Date"}).Op(0x40).SetVariable();
    a.Push({0, "d"}).GetVariable().Push(c.method).Op(0x52).Trace();
  }
  const std::vector<std::string> out = TracesOfScript(a);
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], cases[i].expected) << cases[i].method << " case " << i;
}
