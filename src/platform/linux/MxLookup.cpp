// The MX query of direct mail delivery: one DNS question over UDP to the system's
// name server (or QUORVANE_DNS), the answer read with bounds checked everywhere.

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Network.h"

namespace quorvane::platform {
namespace {

// The DNS record type number for MX.
constexpr uint16_t kTypeMx = 15;
// Up to two sends; each waits up to three seconds for an answer.
constexpr int kTries = 2;
constexpr int kWaitMs = 3000;

struct Server {
  std::string host;
  std::string port = "53";
};

Server NameServer() {
  Server server;
  if (const char* override = std::getenv("QUORVANE_DNS"); override && *override) {
    std::string text = override;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos && text.find(':') == colon) {
      server.host = text.substr(0, colon);
      server.port = text.substr(colon + 1);
    } else {
      server.host = text;
    }
    // "[::1]" becomes "::1".
    if (server.host.size() > 2 && server.host.front() == '[' && server.host.back() == ']') {
      server.host = server.host.substr(1, server.host.size() - 2);
    }
    return server;
  }
  std::ifstream conf("/etc/resolv.conf");
  std::string line;
  while (std::getline(conf, line)) {
    std::istringstream fields(line);
    std::string word, address;
    // The first nameserver line wins; other lines fail the word check.
    if (fields >> word >> address && word == "nameserver") {
      server.host = address;
      return server;
    }
  }
  // Without a configured server, a resolver on the local machine is asked.
  server.host = "127.0.0.1";
  return server;
}

// The question in wire form; nullopt for a name that cannot be asked about.
std::optional<std::string> Question(const std::string& domain, uint16_t id) {
  // Header: the id in big-endian, the recursion-desired flag, one question, and zero answer,
  // authority and additional counts.
  std::string q = {static_cast<char>(id >> 8), static_cast<char>(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  std::string name = domain;
  if (!name.empty() && name.back() == '.') name.pop_back();
  // One trailing dot is dropped; 253 characters is the longest name that can be encoded.
  if (name.empty() || name.size() > 253) return std::nullopt;
  size_t start = 0;
  // The <= also handles the label after the last dot. "mail.example.org" becomes 4 mail 7 example
  // 3 org 0, and an empty label, as in "a..b", is rejected.
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const size_t length = dot - start;
    if (length == 0 || length > 63) return std::nullopt;
    q += static_cast<char>(length);
    q += name.substr(start, length);
    start = dot + 1;
  }
  q += '\0';
  // QTYPE 15 and QCLASS 1 (Internet), both big-endian.
  q += std::string{0, static_cast<char>(kTypeMx), 0, 1};
  return q;
}

class Reader {
 public:
  explicit Reader(const std::string& data) : data_(data) {}
  bool U16(size_t& at, uint16_t& value) const {
    if (at + 2 > data_.size()) return false;
    value = static_cast<uint16_t>(Byte(at) << 8 | Byte(at + 1));
    at += 2;
    return true;
  }
  // Reads a name at at (following compression pointers), moving at past it.
  bool Name(size_t& at, std::string* out) const {
    size_t pos = at;
    bool jumped = false;
    int jumps = 0;
    std::string name;
    while (true) {
      if (pos >= data_.size()) return false;
      const uint8_t length = Byte(pos);
      // The top two bits mark a pointer with a 14-bit offset. at moves past the pointer's two
      // bytes only at the first jump, and the 32-jump limit stops pointer loops.
      if ((length & 0xc0) == 0xc0) {
        if (pos + 1 >= data_.size() || ++jumps > 32) return false;
        const size_t target = static_cast<size_t>(length & 0x3f) << 8 | Byte(pos + 1);
        if (!jumped) at = pos + 2;
        jumped = true;
        pos = target;
        continue;
      }
      // The other label types (0x40 and 0x80) are rejected.
      if (length & 0xc0) return false;
      if (length == 0) {
        if (!jumped) at = pos + 1;
        break;
      }
      // Checks bounds and caps the assembled name at 255 characters.
      if (pos + 1 + length > data_.size() || name.size() + length > 255) return false;
      if (!name.empty()) name += '.';
      name.append(data_, pos + 1, length);
      pos += 1 + length;
    }
    if (out) *out = name;
    return true;
  }

 private:
  uint8_t Byte(size_t at) const { return static_cast<uint8_t>(data_[at]); }
  // Holds a reference only, so the Reader must not outlive the string.
  const std::string& data_;
};

struct Mx {
  uint16_t preference;
  std::string host;
};

// The MX records of an answer to our question id; nullopt when it is not one.
std::optional<std::vector<Mx>> ParseAnswer(const std::string& data, uint16_t id) {
  Reader r(data);
  size_t at = 0;
  uint16_t answerId, flags, questions, answers, authority, additional;
  if (!r.U16(at, answerId) || !r.U16(at, flags) || !r.U16(at, questions) || !r.U16(at, answers) ||
      !r.U16(at, authority) || !r.U16(at, additional)) {
    return std::nullopt;
  }
  // The reply must carry our id and have the response bit set.
  if (answerId != id || !(flags & 0x8000)) return std::nullopt;
  std::vector<Mx> records;
  // An error code returns an empty list rather than nullopt, so the caller counts it as an answer
  // with no servers.
  if ((flags & 0x000f) != 0) return records;  // the server's error (no such domain, ...)
  // Question entries are skipped without being checked.
  for (uint16_t i = 0; i < questions; ++i) {
    uint16_t type, klass;
    if (!r.Name(at, nullptr) || !r.U16(at, type) || !r.U16(at, klass)) return std::nullopt;
  }
  for (uint16_t i = 0; i < answers; ++i) {
    // The TTL is read as two halves and ignored.
    uint16_t type, klass, ttlHigh, ttlLow, length;
    if (!r.Name(at, nullptr) || !r.U16(at, type) || !r.U16(at, klass) || !r.U16(at, ttlHigh) ||
        !r.U16(at, ttlLow) || !r.U16(at, length) || at + length > data.size()) {
      return std::nullopt;
    }
    const size_t next = at + length;
    // MX data is a 2-byte preference followed by a name of at least one byte.
    if (type == kTypeMx && length >= 3) {
      Mx mx;
      size_t field = at;
      // The name may point elsewhere in the message; field <= next checks only that its inline
      // part stays within the record.
      if (r.U16(field, mx.preference) && r.Name(field, &mx.host) && field <= next && !mx.host.empty()) {
        records.push_back(std::move(mx));
      }
    }
    // Moves to the next record whatever this one held.
    at = next;
  }
  return records;
}

}  // namespace

std::vector<std::string> MailServersOf(const std::string& domain) {
  uint16_t id = 0;
  // A random id, with the process id as a fallback when getrandom fails.
  if (::getrandom(&id, sizeof id, 0) != sizeof id) id = static_cast<uint16_t>(::getpid());
  const std::optional<std::string> question = Question(domain, id);
  if (!question) return {};
  const Server server = NameServer();
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  // Only numeric addresses and ports are accepted, so finding the server needs no name lookup.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(server.host.c_str(), server.port.c_str(), &hints, &found) != 0 || !found) return {};
  const int fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Connected: replies from any other address are never read.
  const bool connected = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
  ::freeaddrinfo(found);
  std::vector<std::string> hosts;
  // Stops after kTries attempts or once servers were found.
  for (int attempt = 0; connected && attempt < kTries && hosts.empty(); ++attempt) {
    if (::send(fd, question->data(), question->size(), 0) < 0) break;
    pollfd p{fd, POLLIN, 0};
    bool answered = false;
    // Reads until an answer arrives or three seconds pass with no datagram; each stray datagram
    // restarts that wait.
    while (!answered && ::poll(&p, 1, kWaitMs) > 0) {
      std::string reply(4096, '\0');
      const ssize_t n = ::recv(fd, reply.data(), reply.size(), 0);
      if (n <= 0) break;
      reply.resize(static_cast<size_t>(n));
      std::optional<std::vector<Mx>> records = ParseAnswer(reply, id);
      if (!records) continue;  // not the answer to our question
      answered = true;
      // The sort is stable, so equal preferences keep the answer's order: 20 a, 10 b, 10 c gives
      // b, c, a.
      std::stable_sort(records->begin(), records->end(),
                       [](const Mx& a, const Mx& b) { return a.preference < b.preference; });
      for (Mx& mx : *records) hosts.push_back(std::move(mx.host));
    }
    if (answered) break;
  }
  // fd is negative when the socket could not be made.
  if (fd >= 0) ::close(fd);
  return hosts;
}

}  // namespace quorvane::platform
