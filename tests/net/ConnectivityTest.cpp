// The connectivity checks against NetworkManager's stand-in (python-dbusmock) on a
// private system bus, the kernel's default routes, ICMP on loopback and the
// resolver's view of the host name.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/ConsoleRun.h"
#include "support/PeerProcess.h"

namespace quorvane::testing {
namespace {

// Blanks every proxy variable so a case only sees a proxy it adds itself, and keeps GSettings in
// memory so the host's desktop proxy settings cannot reach the check.
const std::vector<std::string> kNoProxy = {"http_proxy=", "https_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=",
                                           "all_proxy=", "ALL_PROXY=", "GSETTINGS_BACKEND=memory"};

// Takes env by value and returns it with more appended after it, so a case's "http_proxy=..."
// lands after the blank one from kNoProxy.
std::vector<std::string> With(std::vector<std::string> env, const std::vector<std::string>& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// A private bus standing in for the system bus.
class PrivateBus {
 public:
  // dir_ and socket_ are declared before daemon_, so they are built first and the daemon's command
  // line already holds the socket path inside the temporary directory; moving daemon_ above them
  // would start it on an empty path.
  PrivateBus()
      : socket_(dir_ / "bus.sock"),
        daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1", "--address=unix:path=" + socket_},
                PeerProcess::Ready::PrintsLine, 0, {}, "unix:") {}
  bool ready() const { return daemon_.ready(); }
  std::string address() const { return "unix:path=" + socket_; }
  // Handed to every child process, this points anything that asks for the system bus (gdbus
  // --system, dbusmock --system, the console) at this private daemon instead.
  std::string env() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + address(); }

 private:
  TempDir dir_;
  std::string socket_;
  PeerProcess daemon_;
};

class Connectivity : public ::testing::Test {
 protected:
  // gdbus on the private bus; its standard output.
  std::string Gdbus(const std::vector<std::string>& args) {
    // Every call goes to the NetworkManager name on the redirected system bus; a non-zero exit is
    // recorded as a test failure, but the output is still returned.
    std::vector<std::string> all = {"call", "--system", "--dest", "org.freedesktop.NetworkManager"};
    all.insert(all.end(), args.begin(), args.end());
    ConsoleResult r = RunFile("/usr/bin/gdbus", all, "", {bus_.env()});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  void StartNetworkManager() {
    // Ready::Started only means the process is running, not that it owns its bus name, so the
    // gdbus wait below blocks for up to 20 seconds until the name appears; the ASSERT returns from
    // this helper only.
    nm_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "networkmanager"},
        PeerProcess::Ready::Started, 0, std::vector<std::string>{bus_.env()});
    ConsoleResult wait = RunFile("/usr/bin/gdbus", {"wait", "--system", "--timeout", "20", "org.freedesktop.NetworkManager"},
                                 "", {bus_.env()});
    ASSERT_EQ(wait.status, 0) << wait.err;
  }
  // Sets NetworkManager's state and its active connections of these types.
  void SetNetwork(int state, const std::vector<std::string>& types) {
    // Builds the text of a GVariant object-path array: with made_ at 0 and types
    // {"802-3-ethernet", "cdma"} it becomes "'/org/freedesktop/NetworkManager/ActiveConnection/1',
    // '.../ActiveConnection/2'"; with no types it stays empty and ActiveConnections becomes "[]".
    std::string paths;
    for (size_t i = 0; i < types.size(); ++i) {
      const std::string path = "/org/freedesktop/NetworkManager/ActiveConnection/" + std::to_string(++made_);
      Gdbus({"--object-path", "/org/freedesktop/NetworkManager", "--method", "org.freedesktop.DBus.Mock.AddObject",
             path, "org.freedesktop.NetworkManager.Connection.Active", "{'Type': <'" + types[i] + "'>}",
             "@a(ssss) []"});
      paths += (i ? ", '" : "'") + path + "'";
    }
    // Replaces the whole ActiveConnections list, so objects added by earlier cases stay on the bus
    // but are no longer listed.
    Gdbus({"--object-path", "/org/freedesktop/NetworkManager", "--method",
           "org.freedesktop.DBus.Mock.SetProperty", "/org/freedesktop/NetworkManager",
           "org.freedesktop.NetworkManager", "ActiveConnections", "<@ao [" + paths + "]>"});
    Gdbus({"--object-path", "/org/freedesktop/NetworkManager", "--method",
           "org.freedesktop.DBus.Mock.SetGlobalConnectionState", std::to_string(state)});
  }

  PrivateBus bus_;
  std::unique_ptr<PeerProcess> nm_;
  // Counts ActiveConnection objects added during this test, so each new path differs from every
  // earlier one.
  int made_ = 0;
};

// Console script that turns the check on and reads the connection kind; the results come back as
// the console variables on and kind.
const char* kCheck = "quorvane.checkconnection on\nquorvane.checkconnection_adv kind\n";

TEST_F(Connectivity, StateAndKindFromNetworkManager) {
  ASSERT_TRUE(bus_.ready());
  StartNetworkManager();
  struct Case {
    int state;
    std::vector<std::string> types;
    std::vector<std::string> env;
    std::string on, kind;
  } cases[] = {
      {70, {"802-3-ethernet"}, {}, "true", "Connected through LAN"},
      {70, {"802-11-wireless"}, {}, "true", "Connected through LAN"},
      {60, {"gsm"}, {}, "true", "Connected through Modem"},
      {70, {"802-3-ethernet", "cdma"}, {}, "true", "Connected through Modem"},
      {70, {"802-3-ethernet"}, {"http_proxy=http://127.0.0.1:3128/"}, "true", "Proxy server configured"},
      {70, {}, {}, "true", ""},
      {20, {"802-3-ethernet"}, {}, "false", "Not connected"},
      {40, {}, {"http_proxy=http://127.0.0.1:3128/"}, "false", "Not connected"},
  };
  // Cases run in order against one running mock, each SetNetwork overwriting the last; among the
  // expectations, a modem among the connections outranks a LAN, a proxy outranks both only while
  // connected, and a connected state with no connections gives an empty kind.
  for (const Case& c : cases) {
    SetNetwork(c.state, c.types);
    ConsoleResult r = RunConsole(kCheck, {}, With(With(kNoProxy, {bus_.env()}), c.env));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.variables["on"], c.on) << c.state;
    EXPECT_TRUE(r.Has("kind=" + c.kind)) << c.state << " " << r.out;
  }
}

// Whether the kernel has a default route (IPv4) on an interface other than lo.
bool HasDefaultRoute() {
  // The first line of /proc/net/route is a header; each row starts with the interface and the
  // destination in hex, where "00000000" is the default route. An unreadable file makes getline
  // fail at once and the result false.
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, destination;
    fields >> iface >> destination;
    if (destination == "00000000" && iface != "lo") return true;
  }
  return false;
}

// Nothing serves NetworkManager on this bus, so the check has to decide from the host alone; the
// expectation follows the host's real routing table.
TEST_F(Connectivity, DefaultRouteWithoutNetworkManager) {
  ASSERT_TRUE(bus_.ready());
  ConsoleResult r = RunConsole(kCheck, {}, With(kNoProxy, {bus_.env()}));
  ASSERT_EQ(r.status, 0) << r.err;
  if (HasDefaultRoute()) {
    EXPECT_EQ(r.variables["on"], "true");
    EXPECT_TRUE(r.variables["kind"].starts_with("Connected through ")) << r.out;
  } else {
    EXPECT_EQ(r.variables["on"], "false");
    EXPECT_EQ(r.variables["kind"], "Not connected");
  }
}

// "1s" is not a number of milliseconds, so the call prints an "!error " line and leaves r
// untouched; names under .invalid never resolve, so that case fails without an error.
TEST_F(Connectivity, PingAnswersTimesOutAndRefusesBadInput) {
  struct Case {
    std::string host, timeout, result;
    bool error;
  } cases[] = {
      {"127.0.0.1", "2000", "true", false},
      {"localhost", "2000", "true", false},
      {"224.0.0.1", "300", "false", false},  // all hosts of the link: echo requests to a group go unanswered
      {"no-such-host.invalid", "300", "false", false},
      {"127.0.0.1", "1s", "", true},
  };
  for (const Case& c : cases) {
    // r is set to "unset" first, so a call that never writes r is told apart from one that writes
    // false.
    ConsoleResult r = RunConsole(":set r unset\nquorvane.checkconnection_ping \"" + c.host + "\",\"" + c.timeout +
                                 "\",r\n:get r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    bool error = false;
    for (const std::string& l : r.lines) error = error || l.starts_with("!error ");
    EXPECT_EQ(error, c.error) << c.host << r.out;
    EXPECT_EQ(r.variables["r"], c.error ? "unset" : c.result) << c.host << r.out;
  }
}

TEST_F(Connectivity, LocalAddressIsTheLastAddressOfTheHostName) {
  // Takes the first line of hostname's output and the first field of the last non-empty getent
  // line; if the name has no IPv4 address, last stays empty and the console is expected to report
  // an empty address too.
  ConsoleResult host = RunFile("/bin/hostname", {});
  std::string name = host.out.substr(0, host.out.find('\n'));
  ConsoleResult known = RunFile("/usr/bin/getent", {"ahostsv4", name});
  std::string last;
  for (const std::string& l : known.lines)
    if (!l.empty()) last = l.substr(0, l.find(' '));
  ConsoleResult r = RunConsole("quorvane.getipaddress ip\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.variables["ip"], last) << known.out;
}

}  // namespace
}  // namespace quorvane::testing
