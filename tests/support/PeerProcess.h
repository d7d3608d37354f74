#pragma once
// A server process of the tests (an HTTP server, a proxy, an SMTP sink, a DNS
// server, a D-Bus stand-in) on loopback: started with its arguments, stopped by its
// process id when the object goes. Peers that pick their own port print
// "READY PORT" on standard output; the others are given a free port beforehand.
//
//   PeerProcess http({"/usr/bin/python3", PeerScript("http_peer.py")});
//   std::string url = "http://127.0.0.1:" + std::to_string(http.port()) + "/data/10";

#include <string>
#include <vector>

#include <sys/types.h>

namespace quorvane::testing {

class PeerProcess {
 public:
  // Started: no sign awaited (the caller checks readiness its own way).
  enum class Ready { PrintsPort, AcceptsTcp, HoldsUdp, PrintsLine, Started };
  // readyPort: the port of AcceptsTcp and HoldsUdp peers; readyText: the line
  // prefix a PrintsLine peer writes when it is ready.
  PeerProcess(const std::vector<std::string>& argv, Ready ready = Ready::PrintsPort, int readyPort = 0,
              const std::vector<std::string>& env = {}, const std::string& readyText = "READY");
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool ready() const { return ready_; }
  int port() const { return port_; }
  const std::string& firstLine() const { return line_; }  // the ready line's rest

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ready_ = false;
  int port_ = 0;
  std::string line_;
};

// A port nobody listens on right now (TCP or UDP), for peers that need one given.
int FreePort(bool udp = false);

// The path of a peer script under tests/net/peers.
std::string PeerScript(const std::string& name);

}  // namespace quorvane::testing
