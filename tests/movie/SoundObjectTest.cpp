// Sound objects: the mix they set on their owner clip (found again by path),
// the pan the mix amounts to, and the player's whole-number conversions.

#include <gtest/gtest.h>

#include <optional>

#include "support/MovieRun.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::PushArg;
using quorvane::testing::TracesOfScript;

namespace {

// variable.method(arg) with the result traced.
void TraceCall(ActionBuilder& a, const std::string& variable, const std::string& method,
               std::optional<PushArg> arg = std::nullopt) {
  if (arg) a.Push(*arg);
  a.Push({arg ? 1 : 0, variable}).GetVariable().Push(method).Op(0x52).Trace();
}

void Call(ActionBuilder& a, const std::string& variable, const std::string& method, PushArg arg) {
  a.Push(arg).Push({1, variable}).GetVariable().Push(method).Op(0x52).Pop();
}

}  // namespace

TEST(SoundObject, MixFollowsTheOwnerPathAndConvertsAsThePlayer) {
  ActionBuilder a;
  a.Push({"s", "tone", 1, "Sound"}).Op(0x40).SetVariable();  // owner named before it exists
  TraceCall(a, "s", "getVolume");
  a.Push({1, "tone", 2, "createEmptyMovieClip"}).Op(0x3D).Pop();
  TraceCall(a, "s", "getVolume");
  Call(a, "s", "setPan", -30);
  TraceCall(a, "s", "getPan");
  Call(a, "s", "setVolume", 12.9);
  TraceCall(a, "s", "getVolume");
  Call(a, "s", "setVolume", 5000000000.0);  // outside 32 bits
  TraceCall(a, "s", "getVolume");
  a.Push("tone").GetVariable().Push({"_name", "other"}).SetMember();
  TraceCall(a, "s", "getVolume");  // nothing at the path now
  a.Push("other").GetVariable().Push({"_name", "tone"}).SetMember();
  TraceCall(a, "s", "getPan");  // the same clip is back at the path
  // A Sound without owner sets the mix of all sounds: the pan is the left
  // channel's loss, or the right channel's once the left is whole.
  a.Push({"g", 0, "Sound"}).Op(0x40).SetVariable();
  a.Push({"rr", 250, "ll", 100, 2}).Op(0x43).StoreRegister(1).Pop();  // {ll: 100, rr: 250}
  a.Push(quorvane::testing::Register{1}).Push({1, "g"}).GetVariable().Push("setTransform").Op(0x52).Pop();
  TraceCall(a, "g", "getPan");
  a.Push({"ll", -140, 1}).Op(0x43).StoreRegister(1).Pop();  // {ll: -140}
  a.Push(quorvane::testing::Register{1}).Push({1, "g"}).GetVariable().Push("setTransform").Op(0x52).Pop();
  TraceCall(a, "g", "getPan");
  EXPECT_EQ(TracesOfScript(a, 8), (std::vector<std::string>{"undefined", "100", "-30", "12", "-2147483648", "undefined",
                                                 "-30", "150", "-40"}));
}

// Methods added in version 6 are not there for older movies.
TEST(SoundObject, NewerMethodsAreHiddenFromVersion5Movies) {
  for (uint8_t version : {5, 6}) {
    ActionBuilder a;
    a.Push({"s", 0, "Sound"}).Op(0x40).SetVariable();
    a.Push("s").GetVariable().Push("getDuration").GetMember().Op(0x44).Trace();
    a.Push("s").GetVariable().Push("setVolume").GetMember().Op(0x44).Trace();
    EXPECT_EQ(TracesOfScript(a, version), (std::vector<std::string>{version == 5 ? "undefined" : "function", "function"}))
        << int(version);
  }
}
