// Connectivity checks: the connected state and its kind, an ICMP echo, and the
// computer's own address. Each answer is found on a worker thread while the main
// loop keeps running.

#include <string>

#include "bridge/Bridge.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/net/WhileLooping.h"
#include "platform/Network.h"
#include "platform/Services.h"

namespace quorvane::commands {
namespace {

using bridge::Args;

platform::ConnectionState Connection(Context& c) {
  return RunWhileLooping(*c.platform.loop, [] { return platform::QueryConnection(); });
}

void CheckConnection(Context& c, Args& a) {
  const std::string result = a.result(1);
  c.movie.SetVariable(result, Connection(c).connected ? "true" : "false");
}

// The kinds are tested in this order, a later match replacing the text: a proxy
// wins over a modem, a modem over a LAN; none of them gives an empty text.
void CheckConnectionAdv(Context& c, Args& a) {
  const std::string result = a.result(1);
  const platform::ConnectionState state = Connection(c);
  std::string text;
  if (!state.connected) {
    text = "Not connected";
  } else {
    if (state.lan) text = "Connected through LAN";
    if (state.modem) text = "Connected through Modem";
    if (state.proxy) text = "Proxy server configured";
  }
  c.movie.SetVariable(result, text);
}

void CheckConnectionPing(Context& c, Args& a) {
  const std::string host = a.value(1);
  const int timeoutMs = a.strictInt(2);
  const std::string result = a.result(3);
  const bool answered = RunWhileLooping(*c.platform.loop, [=] { return platform::Ping(host, timeoutMs); });
  c.movie.SetVariable(result, answered ? "true" : "false");
}

void GetIpAddress(Context& c, Args& a) {
  const std::string result = a.result(1);
  c.movie.SetVariable(result, RunWhileLooping(*c.platform.loop, [] { return platform::LocalAddress(); }));
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.checkconnection", CheckConnection},
    {"quorvane.checkconnection_adv", CheckConnectionAdv},
    {"quorvane.checkconnection_ping", CheckConnectionPing},
    {"quorvane.getipaddress", GetIpAddress},
};

}  // namespace

std::span<const bridge::CommandDef> ConnectivityCommands() { return kCommands; }

}  // namespace quorvane::commands
