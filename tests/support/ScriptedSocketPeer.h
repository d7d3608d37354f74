#pragma once
// A TCP peer on loopback that follows a conformance test's socket.json: it
// accepts one connection on a free port, then in order receives the bytes a
// "Receive" step expects (a difference is recorded as an error), writes a
// "Send" step's payload, closes at "Disconnect" and waits for the movie to
// close at "WaitForDisconnect". It runs on its own thread; the test asks
// WaitUntilQuiet() after each frame so the movie sees what the peer sent.
//
//   ScriptedSocketPeer peer(ReadSocketScript(dir / "socket.json"));
//   player.SetSocketRoute([&](auto&, int) { return std::pair("127.0.0.1", peer.Port()); });

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing {

struct SocketStep {
  std::string type;            // Receive, Send, Disconnect, WaitForDisconnect
  std::vector<uint8_t> bytes;  // Receive's expected, Send's payload
};

// The steps of a socket.json file; nullopt-like empty list when there is none.
std::vector<SocketStep> ReadSocketScript(const std::filesystem::path& file);

class ScriptedSocketPeer {
 public:
  explicit ScriptedSocketPeer(std::vector<SocketStep> steps);
  ~ScriptedSocketPeer();
  ScriptedSocketPeer(const ScriptedSocketPeer&) = delete;
  ScriptedSocketPeer& operator=(const ScriptedSocketPeer&) = delete;

  int Port() const { return port_; }
  // Waits (a short while at most) until the peer waits for the movie or is done.
  void WaitUntilQuiet();
  // What went differently from the script ("" when nothing).
  std::string Errors();

 private:
  void Run();
  bool ReadSome(std::vector<uint8_t>& into, bool& closed);
  void Fail(const std::string& text);

  std::vector<SocketStep> steps_;
  int listener_ = -1;
  int connection_ = -1;
  int port_ = 0;
  std::atomic<bool> waiting_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string errors_;
  std::thread thread_;
};

}  // namespace quorvane::testing
