// How objects keep their properties: enumeration order survives removals (and
// the compaction many removals cause), array elements are found by number
// whether dense or sparse, truncating an array drops what lies past its new
// length, and case-insensitive names (SWF 6) find the property first defined.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/MovieRun.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::Null;
using quorvane::testing::Register;
using quorvane::testing::TracesOfScript;

namespace {

constexpr uint8_t kDelete = 0x3A, kEnumerate2 = 0x55, kEquals2 = 0x49, kNewObject = 0x40, kLess2 = 0x48,
                  kNot = 0x12, kIncrement = 0x50, kInitArray = 0x42;

// for (var k in VAR) trace(k);
void TraceKeys(ActionBuilder& a, const std::string& var, const std::string& tag) {
  a.Push(var).GetVariable().Op(kEnumerate2);
  a.Label(tag + "top").StoreRegister(1).Push(Null{}).Op(kEquals2).If(tag + "end");
  a.Push(Register{1}).Trace().Jump(tag + "top");
  a.Label(tag + "end");
}

// for (r2 = 0; r2 < n; r2++) body
void Loop(ActionBuilder& a, int n, const std::string& tag, const std::function<void(ActionBuilder&)>& body) {
  a.Push(0).StoreRegister(2).Pop();
  a.Label(tag + "top").Push({Register{2}, n}).Op(kLess2).Op(kNot).If(tag + "end");
  body(a);
  a.Push(Register{2}).Op(kIncrement).StoreRegister(2).Pop().Jump(tag + "top");
  a.Label(tag + "end");
}

}  // namespace

TEST(PropertyStore, EnumerationOrderSurvivesManyRemovals) {
  ActionBuilder a;
  a.Push({"o", 0, "Object"}).Op(kNewObject).SetVariable();
  for (int i = 0; i < 40; ++i) a.Push("o").GetVariable().Push({"p" + std::to_string(i), i}).SetMember();
  // Removing all but four compacts the store; a name added back is the newest.
  for (int i = 0; i < 40; ++i)
    if (i != 3 && i != 17 && i != 38) a.Push("o").GetVariable().Push("p" + std::to_string(i)).Op(kDelete).Pop();
  a.Push("o").GetVariable().Push({"p5", 55}).SetMember();
  a.Push("o").GetVariable().Push("p17").GetMember().Trace();
  a.Push("o").GetVariable().Push("p20").GetMember().Trace();
  TraceKeys(a, "o", "k");
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"17", "undefined", "p5", "p38", "p17", "p3"}));
}

TEST(PropertyStore, ArrayElementsDenseSparseAndTruncated) {
  ActionBuilder a;
  a.Push({"a", 0}).Op(kInitArray).SetVariable();
  // A far index first (kept apart from the dense run), then a dense fill.
  a.Push("a").GetVariable().Push({1000000, "far"}).SetMember();
  Loop(a, 3000, "fill", [](ActionBuilder& b) {
    b.Push("a").GetVariable().Push({Register{2}, Register{2}}).SetMember();
  });
  a.Push("a").GetVariable().Push(2999).GetMember().Trace();
  a.Push("a").GetVariable().Push(1000000).GetMember().Trace();
  a.Push("a").GetVariable().Push("length").GetMember().Trace();
  // Truncation drops the far element and the tail of the run, in one step.
  a.Push("a").GetVariable().Push({"length", 2}).SetMember();
  a.Push("a").GetVariable().Push(1000000).GetMember().Trace();
  a.Push("a").GetVariable().Push(2).GetMember().Trace();
  TraceKeys(a, "a", "k");
  // Elements come back where they were set.
  a.Push("a").GetVariable().Push({5, "five"}).SetMember();
  a.Push("a").GetVariable().Push(5).GetMember().Trace();
  a.Push("a").GetVariable().Push("length").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"2999", "far", "1000001", "undefined", "undefined", "1",
                                                          "0", "five", "6"}));
}

TEST(PropertyStore, CaseInsensitiveNamesBeforeSwf7) {
  ActionBuilder a;
  a.Push({"o", 0, "Object"}).Op(kNewObject).SetVariable();
  // Enough names that lookups go through the tables rather than a scan.
  for (int i = 0; i < 20; ++i) a.Push("o").GetVariable().Push({"Name" + std::to_string(i), i}).SetMember();
  a.Push("o").GetVariable().Push("NAME7").GetMember().Trace();
  a.Push("o").GetVariable().Push({"name7", "seven"}).SetMember();  // the same property
  a.Push("o").GetVariable().Push("Name7").GetMember().Trace();
  a.Push("o").GetVariable().Push("name12").Op(kDelete).Pop();
  a.Push("o").GetVariable().Push("NAME12").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a, 6), (std::vector<std::string>{"7", "seven", "undefined"}));
}
