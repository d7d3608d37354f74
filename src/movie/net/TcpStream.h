#pragma once
// A non-blocking TCP connection for the movie's sockets (XMLSocket). The
// player never waits on it: Connect starts the connection, Poll moves it on
// (finishes the connect, writes what waits, reads what arrived) and returns
// at once.

#include <string>
#include <string_view>

namespace quorvane::movie::net {

class TcpStream {
 public:
  enum class State { Idle, Connecting, Open, Failed, Closed };

  TcpStream() = default;
  ~TcpStream();
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  // Starts connecting; false (and Failed) when the host has no address or
  // no socket could be made.
  bool Connect(const std::string& host, int port);
  // Appends what arrived to received; the state afterwards. An Open stream
  // the peer closed becomes Closed once everything it sent was read.
  State Poll(std::string& received);
  // Queues bytes to send; written as the peer takes them.
  void Send(std::string_view bytes);
  void Close();
  State GetState() const { return state_; }

 private:
  void Flush();

  int fd_ = -1;
  State state_ = State::Idle;
  std::string outgoing_;
};

}  // namespace quorvane::movie::net
