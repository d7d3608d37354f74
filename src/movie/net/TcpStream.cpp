/*
 * Wraps a nonblocking TCP client socket that the caller drives by polling. Connect starts the
 * connection, Send queues bytes, and Poll completes the connection, flushes queued output and
 * reads whatever has arrived. state_ goes from Connecting to Open, then ends in Failed (connect
 * errors, output overflow) or Closed (peer end, reset or Close). Close leaves Failed in place so
 * the caller still sees why the stream stopped. Output that cannot go yet waits in outgoing_ until
 * the next Send or Poll.
 */
#include "movie/net/TcpStream.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvane::movie::net {

namespace {

// What one poll reads at most, so a flooding peer cannot stall a frame.
constexpr size_t kMaxReadPerPoll = size_t{1} << 20;
// Unsent bytes kept at most; past it the connection is dropped.
constexpr size_t kMaxOutgoing = size_t{64} << 20;

}  // namespace

TcpStream::~TcpStream() { Close(); }

bool TcpStream::Connect(const std::string& host, int port) {
  Close();
  // Failed is set up front so every early return leaves that state; only a started connect turns
  // it into Connecting.
  state_ = State::Failed;
  if (port <= 0 || port > 65535) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as digits, hence AI_NUMERICSERV. Resolved addresses are tried in order, and
  // the first whose connect succeeds or is in progress is kept.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return false;
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // A nonblocking connect normally returns EINPROGRESS; Poll learns the outcome later.
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
      fd_ = fd;
      state_ = State::Connecting;
      break;
    }
    close(fd);
  }
  freeaddrinfo(found);
  return state_ == State::Connecting;
}

void TcpStream::Send(std::string_view bytes) {
  if (state_ != State::Open && state_ != State::Connecting) return;
  // Queued output past 64 MiB drops the connection as Failed: 60 MiB unsent plus a 5 MiB send
  // exceeds the limit. While Connecting, bytes only queue.
  if (outgoing_.size() + bytes.size() > kMaxOutgoing) {
    Close();
    state_ = State::Failed;
    return;
  }
  outgoing_.append(bytes);
  if (state_ == State::Open) Flush();
}

void TcpStream::Flush() {
  while (!outgoing_.empty()) {
    ssize_t n = send(fd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      // A partial send removes only what went out, and the loop retries with the rest.
      outgoing_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    outgoing_.clear();  // the peer is gone; reading tells the rest
    return;
  }
}

TcpStream::State TcpStream::Poll(std::string& received) {
  if (state_ == State::Connecting) {
    int error = 0;
    socklen_t length = sizeof(error);
    // SO_ERROR reports a connect that failed in the background, such as a refused one.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
      Close();
      state_ = State::Failed;
      return state_;
    }
    // Connected once the peer's address is known.
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof(peer);
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
      // ENOTCONN means the handshake is still under way, so the state stays Connecting until a
      // later Poll.
      if (errno == ENOTCONN) return state_;
      Close();
      state_ = State::Failed;
      return state_;
    }
    state_ = State::Open;
  }
  if (state_ != State::Open) return state_;
  // Output queued while Connecting goes out on the first Poll that finds the stream open.
  Flush();
  char buffer[16384];
  size_t total = 0;
  // Reads in 16 KiB chunks until the socket is drained or about 1 MiB has come in this call; the
  // rest waits for the next Poll. Data is appended to what received already holds.
  while (total < kMaxReadPerPoll) {
    ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
    if (n > 0) {
      received.append(buffer, static_cast<size_t>(n));
      total += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of stream or a reset: closed.
    Close();
    state_ = State::Closed;
    break;
  }
  return state_;
}

void TcpStream::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  outgoing_.clear();
  // A Failed state survives Close, so failures in Connect, Send and Poll stay visible; from any
  // other state Close reports Closed.
  if (state_ != State::Failed) state_ = State::Closed;
}

}  // namespace quorvane::movie::net
