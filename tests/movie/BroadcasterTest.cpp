// AsBroadcaster and the built-in broadcasters: listener lists kept in the
// object's own "_listeners" array, shared methods, and the player's events
// going through that array.

#include <gtest/gtest.h>

#include "movie/avm1/Runtime.h"
#include "movie/display/Stage.h"
#include "support/MovieRun.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::PushArg;
using quorvane::testing::TracesOfScript;

namespace {

// listener.<handler> = function (a) { trace(label + a); }
void DefineTracer(ActionBuilder& a, const std::string& listener, const std::string& handler,
                  const std::string& label) {
  a.Push(listener).GetVariable().Push(handler);
  ActionBuilder body;
  body.Push(label).Push("a").GetVariable().Op(0x47).Trace();
  a.DefineFunction("", {"a"}, body).SetMember();
}

}  // namespace

TEST(Broadcaster, InitializedObjectKeepsOneEntryPerListenerAndBroadcastsByName) {
  ActionBuilder a;
  a.Push({"b", 0, "Object"}).Op(0x40).SetVariable();
  a.Push({"l", 0, "Object"}).Op(0x40).SetVariable();
  DefineTracer(a, "l", "onPing", "ping ");
  CallOn(a, "b", "broadcastMessage", {"onPing"}).Trace();  // not a broadcaster yet: undefined
  a.Push("b").GetVariable().Push({1, "AsBroadcaster"}).GetVariable().Push("initialize").Op(0x52).Pop();
  a.Push("l").GetVariable().Push({1, "b"}).GetVariable().Push("addListener").Op(0x52).Pop();
  a.Push("l").GetVariable();  // the same listener again
  a.Push({1, "b"}).GetVariable().Push("addListener").Op(0x52).Trace();
  a.Push("b").GetVariable().Push("_listeners").GetMember().Push("length").GetMember().Trace();
  CallOn(a, "b", "broadcastMessage", {"onPing", 7}).Trace();
  CallOn(a, "b", "broadcastMessage", {}).Trace();  // no name: nothing called
  a.Push("l").GetVariable().Push({1, "b"}).GetVariable().Push("removeListener").Op(0x52).Trace();
  a.Push("l").GetVariable().Push({1, "b"}).GetVariable().Push("removeListener").Op(0x52).Trace();
  CallOn(a, "b", "broadcastMessage", {"onPing", 8}).Trace();
  // Key shares the very functions.
  a.Push("b").GetVariable().Push("addListener").GetMember();
  a.Push("Key").GetVariable().Push("addListener").GetMember().Op(0x66).Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"undefined", "true", "1", "ping 7", "true", "undefined", "true",
                                              "false", "undefined", "true"}));
}

// A listener a script puts straight into Mouse._listeners hears the player's mouse events.
TEST(Broadcaster, PlayerEventsReachTheListenersArray) {
  ActionBuilder b;
  b.Push({"l", 0, "Object"}).Op(0x40).SetVariable();
  DefineTracer(b, "l", "onMouseDown", "down ");
  b.Push("l").GetVariable().Push(1).Push("Mouse").GetVariable().Push("_listeners").GetMember();
  b.Push("push").Op(0x52).Pop();
  auto out = TracesOfScript(b, 8, [](Player& p) {
    p.Vm().stage->Broadcast(quorvane::movie::avm1::Broadcaster::Mouse,
                            quorvane::movie::avm1::EventHandler::MouseDown);
  });
  EXPECT_EQ(out, (std::vector<std::string>{"down undefined"}));
}
