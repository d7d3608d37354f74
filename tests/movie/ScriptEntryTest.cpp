// Every way into script code ends alike when the script fails: one warning with
// the player's message, the value stack and call depth as they were, and the
// scripts after it running as usual.

#include <gtest/gtest.h>

#include "movie/display/Stage.h"
#include "movie/player.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::Null;
using quorvane::testing::SwfBuilder;
namespace avm1 = quorvane::movie::avm1;

namespace {

// The five ways the test runs f: straight from the frame script, through setTimeout, as a Key
// listener's onKeyDown, and as the getter of "v", which is read either as a host variable or as a
// host target path.
enum class Entry { FrameScript, Timer, Listener, HostVariable, HostTargetPath };
enum class Failure { Throw, ThrowUnprintable, RunAway };

// Builds the body of f for each failure. ThrowUnprintable throws an object whose toString itself
// throws, so the warning cannot print the value and shows "[exception]". RunAway jumps to itself
// until the action limit stops it.
ActionBuilder FailingBody(Failure failure) {
  ActionBuilder a;
  switch (failure) {
    case Failure::Throw: a.Push("boom").Op(0x2A); break;
    case Failure::ThrowUnprintable:
      // o = new Object(); o.toString = function () { throw "again"; }; throw o;
      a.Push({"o", 0, "Object"}).Op(0x40).SetVariable();
      a.Push("o").GetVariable().Push("toString").DefineFunction("", {}, ActionBuilder().Push("again").Op(0x2A));
      a.SetMember().Push("o").GetVariable().Op(0x2A);
      break;
    case Failure::RunAway: a.Label("top").Jump("top"); break;
  }
  return a;
}

// Frame 1 defines f() failing as asked and makes the entry call it; a second
// script of the frame traces "after".
std::vector<uint8_t> EntryMovie(Entry entry, Failure failure) {
  ActionBuilder a;
  // "ok" is set before the entry can fail, so its value afterwards shows that the script's earlier
  // work is kept.
  a.DefineFunction("f", {}, FailingBody(failure)).SetVar("ok", "yes");
  switch (entry) {
    case Entry::FrameScript: a.Push({0, "f"}).Op(0x3D).Pop(); break;
    // Passes f and 1 to setTimeout.
    case Entry::Timer: a.Push({1, "f"}).GetVariable().Push({2, "setTimeout"}).Op(0x3D).Pop(); break;
    case Entry::Listener:
      a.Push({"l", 0, "Object"}).Op(0x40).SetVariable();
      a.Push({"l"}).GetVariable().Push("onKeyDown").Push("f").GetVariable().SetMember();
      a.Push("l").GetVariable().Push({1, "Key"}).GetVariable().Push("addListener").Op(0x52).Pop();
      break;
    case Entry::HostVariable:
    case Entry::HostTargetPath:
      // this.addProperty("v", f, null)
      a.Push(Null{}).Push("f").GetVariable().Push({"v", 3, "this"}).GetVariable().Push("addProperty").Op(0x52).Pop();
      break;
  }
  SwfBuilder movie(8);
  movie.DoAction(a).DoAction(ActionBuilder().TraceText("after")).ShowFrame();
  return movie.Build();
}

}  // namespace

TEST(ScriptEntry, EveryEntryReportsAFailedScriptAlikeAndGoesOn) {
  struct Expected {
    Failure failure;
    const char* warning;
  };
  const Expected failures[] = {
      {Failure::Throw, "Uncaught exception, boom"},
      {Failure::ThrowUnprintable, "Uncaught exception, [exception]"},
      {Failure::RunAway, "A script has executed for too long (more than 20000 actions) and was stopped"},
  };
  for (Entry entry :
       {Entry::FrameScript, Entry::Timer, Entry::Listener, Entry::HostVariable, Entry::HostTargetPath}) {
    for (const Expected& e : failures) {
      SCOPED_TRACE(::testing::Message() << "entry " << static_cast<int>(entry) << ", failure "
                                        << static_cast<int>(e.failure));
      Player player;
      std::vector<std::string> traces, warnings;
      player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
      player.SetWarningSink([&](const std::string& s) { warnings.push_back(s); });
      std::string error;
      ASSERT_TRUE(player.LoadBytes(EntryMovie(entry, e.failure), &error)) << error;
      // The limit matches the 20000 in the expected runaway message.
      player.SetInstructionLimit(20000);
      player.AdvanceFrame();
      if (entry == Entry::Listener) {
        // Broadcasting KeyDown calls the listener's onKeyDown, which is f.
        player.Vm().stage->Broadcast(avm1::Broadcaster::Key, avm1::EventHandler::KeyDown);
      } else if (entry == Entry::HostVariable) {
        // A getter that fails makes the host read return no value.
        EXPECT_EQ(player.GetVariable("v"), std::nullopt);
      } else if (entry == Entry::HostTargetPath) {
        // Resolving "v" as a target path reads the property and so runs f. The label name plays no
        // part.
        player.TGotoLabel("v", "somewhere");
      }
      // Whatever the entry and failure, the frame's second script must still trace "after", and
      // exactly one warning must be reported.
      EXPECT_EQ(traces, std::vector<std::string>{"after"});
      EXPECT_EQ(warnings, std::vector<std::string>{e.warning});
      // After the failure, the value stack is empty and the call depth is back to 0.
      EXPECT_TRUE(player.Vm().stack.empty());
      EXPECT_EQ(player.Vm().callDepth, 0);
      EXPECT_EQ(player.GetVariable("ok"), "yes");
      player.AdvanceFrame();
    }
  }
}
