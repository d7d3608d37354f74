/*
 * Plays a scripted TCP conversation on a background thread. The constructor listens on a free
 * loopback port and starts Run, which accepts one connection and walks the steps in order.
 * ReadSome feeds one receive buffer and raises waiting_ while blocked, which WaitUntilQuiet
 * watches from the test thread; errors_ is shared under mutex_. Setting stop_ makes every 50 ms
 * poll loop return, so the destructor can join before closing the sockets.
 */
#include "support/ScriptedSocketPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

namespace quorvane::testing {

std::vector<SocketStep> ReadSocketScript(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<SocketStep> steps;
  // Each brace pair with no brace inside is one step; one without a "type" string is skipped, and
  // the first bracketed list inside gives the bytes. {"type":"Send","bytes":[1, 2, 255]} yields
  // Send with 1, 2, 255.
  static const std::regex object("\\{[^{}]*\\}");
  static const std::regex type("\"type\"\\s*:\\s*\"(\\w+)\"");
  static const std::regex list("\\[([^\\]]*)\\]");
  for (std::sregex_iterator it(text.begin(), text.end(), object), end; it != end; ++it) {
    const std::string body = it->str();
    std::smatch m;
    if (!std::regex_search(body, m, type)) continue;
    SocketStep step{m[1], {}};
    if (std::regex_search(body, m, list)) {
      std::istringstream numbers(std::regex_replace(m[1].str(), std::regex(","), " "));
      int n;
      while (numbers >> n) step.bytes.push_back(static_cast<uint8_t>(n));
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

ScriptedSocketPeer::ScriptedSocketPeer(std::vector<SocketStep> steps) : steps_(std::move(steps)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // a free port
  socklen_t length = sizeof(address);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // done_ is set so WaitUntilQuiet returns at once; no thread starts and Port() stays 0.
    Fail("the peer could not listen");
    done_ = true;
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

ScriptedSocketPeer::~ScriptedSocketPeer() {
  stop_ = true;
  // Joined before the sockets close so the thread never polls a descriptor closed under it.
  if (thread_.joinable()) thread_.join();
  if (connection_ >= 0) close(connection_);
  if (listener_ >= 0) close(listener_);
}

void ScriptedSocketPeer::Fail(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  errors_ += "socket peer: " + text + "\n";
}

std::string ScriptedSocketPeer::Errors() {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

void ScriptedSocketPeer::WaitUntilQuiet() {
  // Gives the peer a moment to wake up for what the movie just did, then
  // waits until it blocks on the movie again (two seconds at most).
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int i = 0; i < 400 && !done_ && !waiting_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Reads what is there into into; false when stopped. closed: the movie closed.
bool ScriptedSocketPeer::ReadSome(std::vector<uint8_t>& into, bool& closed) {
  pollfd p{connection_, POLLIN, 0};
  waiting_ = true;
  while (!stop_) {
    int ready = poll(&p, 1, 50);
    if (ready <= 0) continue;
    waiting_ = false;
    uint8_t buffer[4096];
    ssize_t n = recv(connection_, buffer, sizeof(buffer), 0);
    // Both end of file and a recv error count as the movie having closed.
    if (n <= 0) {
      closed = true;
      return true;
    }
    into.insert(into.end(), buffer, buffer + n);
    return true;
  }
  return false;
}

void ScriptedSocketPeer::Run() {
  pollfd p{listener_, POLLIN, 0};
  waiting_ = true;
  while (!stop_ && poll(&p, 1, 50) <= 0) {
  }
  if (stop_) return;
  waiting_ = false;
  connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection_ < 0) {
    Fail("accept failed");
    done_ = true;
    return;
  }
  std::vector<uint8_t> received;
  bool closed = false;
  for (const auto& step : steps_) {
    if (step.type == "Receive") {
      while (received.size() < step.bytes.size() && !closed) {
        if (!ReadSome(received, closed)) return;
      }
      // Only as many bytes as the step expects are compared; extra bytes stay in received for the
      // next step. If the connection closes after 2 of 3 expected bytes, got holds 2 and the error
      // reports "2 bytes".
      std::vector<uint8_t> got(received.begin(), received.begin() + std::min(received.size(), step.bytes.size()));
      received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(got.size()));
      if (got != step.bytes) Fail("received other bytes than expected (" + std::to_string(got.size()) + " bytes)");
    } else if (step.type == "Send") {
      // MSG_NOSIGNAL keeps a send to a closed connection from raising SIGPIPE in the test process.
      send(connection_, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
    } else if (step.type == "Disconnect") {
      close(connection_);
      // Reset so the destructor does not close it again; break skips any later steps.
      connection_ = -1;
      break;
    } else if (step.type == "WaitForDisconnect") {
      while (!closed) {
        if (!ReadSome(received, closed)) return;
      }
    }
  }
  // Raising both flags lets WaitUntilQuiet return at once for the rest of the test.
  waiting_ = true;
  done_ = true;
}

}  // namespace quorvane::testing
