// NetConnection's states as onStatus reports them: a local connection made at
// once, a new connect closing the previous one, close reporting only an open
// connection, and close() on a gateway calling onStatus once more without
// information.

#include <gtest/gtest.h>

#include "support/MovieRun.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::Null;
using quorvane::testing::PushArg;
using quorvane::testing::TracesOfScript;

TEST(NetConnection, ConnectAndCloseReportEachChangeOfState) {
  ActionBuilder a;
  a.Push({"nc", 0, "NetConnection"}).Op(0x40).SetVariable();
  ActionBuilder onStatus;
  onStatus.Push("e").GetVariable().Push("code").GetMember().Trace();
  a.Push("nc").GetVariable().Push("onStatus").DefineFunction("", {"e"}, onStatus).SetMember();
  auto call = [&](const char* method, bool withNull) {
    if (withNull) a.Push(Null{});
    a.Push({withNull ? 1 : 0, "nc"}).GetVariable().Push(method).Op(0x52);
  };
  call("close", false);  // nothing open: no event
  a.Pop();
  call("connect", true);
  a.Trace();
  call("connect", true);  // closes the first
  a.Pop();
  a.Push("nc").GetVariable().Push("isConnected").GetMember().Trace();
  call("close", false);
  a.Pop();
  a.Push("nc").GetVariable().Push("isConnected").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"NetConnection.Connect.Success", "true", "NetConnection.Connect.Closed",
                                           "NetConnection.Connect.Success", "true", "NetConnection.Connect.Closed",
                                           "false"}));
}

TEST(NetConnection, CloseOnAGatewayReportsClosedThenAnEventWithoutInformation) {
  ActionBuilder a;
  a.Push({"nc", 0, "NetConnection"}).Op(0x40).SetVariable();
  ActionBuilder onStatus;  // trace(typeof e + " " + e.code)
  onStatus.Push("e").GetVariable().Op(0x44).Push(" ").Op(0x47);
  onStatus.Push("e").GetVariable().Push("code").GetMember().Op(0x47).Trace();
  a.Push("nc").GetVariable().Push("onStatus").DefineFunction("", {"e"}, onStatus).SetMember();
  auto connect = [&](PushArg target) { a.Push({target, 1, "nc"}).GetVariable().Push("connect").Op(0x52).Pop(); };
  connect("http://127.0.0.1:1/gateway");  // kept as the gateway: no event
  a.Push({0, "nc"}).GetVariable().Push("close").Op(0x52).Pop();
  connect("https://127.0.0.1:1/gateway");
  connect(Null{});  // a new connect closes the gateway: Closed only
  a.Push({0, "nc"}).GetVariable().Push("close").Op(0x52).Pop();  // a local connection: Closed only
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"object NetConnection.Connect.Closed", "undefined undefined",
                                                         "object NetConnection.Connect.Closed",
                                                         "object NetConnection.Connect.Success",
                                                         "object NetConnection.Connect.Closed"}));
}
