// NetConnection's states as onStatus reports them: a local connection made at
// once, a new connect closing the previous one, close reporting only an open
// connection.

#include <gtest/gtest.h>

#include "support/MovieRun.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::Null;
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
