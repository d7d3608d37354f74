/*
 * Starts a loopback test server as a child process whose standard output comes back on a pipe, and
 * decides when it is ready: at once, on a ready line read from the pipe, or when probing its port
 * succeeds. Every wait ends after 20 seconds and then leaves ready() false; the destructor stops
 * the child.
 */
#include "support/PeerProcess.h"

#include "support/BackgroundProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace quorvane::testing {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool AcceptsTcp(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A failed bind on the same loopback port means another socket already holds it, which is how a
// UDP peer shows it is up.
bool UdpTaken(int port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  ::close(fd);
  return taken;
}

}  // namespace

// Binding to port 0 lets the kernel pick an unused port, read back with getsockname; the socket is
// closed before returning, so the port is only known to be free at that moment.
int FreePort(bool udp) {
  int fd = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::string PeerScript(const std::string& name) { return std::string(QUORVANE_SOURCE_DIR) + "/tests/net/peers/" + name; }

PeerProcess::PeerProcess(const std::vector<std::string>& argv, Ready ready, int readyPort,
                         const std::vector<std::string>& env, const std::string& readyText) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  pid_ = SpawnProcess(argv, env, pipeFds[1], "", true);  // its own group: stopped with its children
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
  if (pid_ < 0) return;
  if (ready == Ready::Started) {
    ready_ = true;
    return;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  if (ready == Ready::PrintsPort || ready == Ready::PrintsLine) {
    std::string buffer;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      // The 200 ms timeout lets the loop recheck the deadline while the child prints nothing.
      if (::poll(&p, 1, 200) <= 0) continue;
      char c;
      if (::read(out_, &c, 1) != 1) break;
      if (c != '\n') {
        buffer += c;
        continue;
      }
      if (buffer.starts_with(readyText)) {
        line_ = buffer.substr(readyText.size());
        // With readyText "READY", a line "READY 43123" leaves " 43123", and atoi skips the space
        // to give 43123.
        if (ready == Ready::PrintsPort) port_ = std::atoi(line_.c_str());
        ready_ = true;
        break;
      }
      buffer.clear();
    }
    return;
  }
  port_ = readyPort;
  while (std::chrono::steady_clock::now() < deadline && !ready_) {
    ready_ = ready == Ready::AcceptsTcp ? AcceptsTcp(readyPort) : UdpTaken(readyPort);
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

PeerProcess::~PeerProcess() {
  StopProcess(pid_, true, 2000);
  if (out_ >= 0) ::close(out_);
}

}  // namespace quorvane::testing
