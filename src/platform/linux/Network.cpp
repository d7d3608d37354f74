/*
 * Answers network questions for the program. QueryConnection asks NetworkManager over the system
 * bus, falls back to the kernel's default routes when that gives no answer, and adds proxy
 * detection from the environment or GNOME settings. Ping sends one ICMP echo, over an unprivileged
 * datagram socket or else a raw socket, and waits for a matching reply until a deadline. HostName
 * and LocalAddress report the host name and an IPv4 address it resolves to.
 */
#include "platform/Network.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quorvane::platform {
namespace {

// ---- Connected state ------------------------------------------------------------

constexpr const char* kNmName = "org.freedesktop.NetworkManager";
// NetworkManager's root object.
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";

// A property of a NetworkManager object; nullptr when it cannot be read.
GVariant* NmProperty(GDBusConnection* bus, const char* path, const char* iface, const char* name) {
  // NO_AUTO_START keeps the query from starting NetworkManager when it is not running; the call
  // times out after two seconds.
  GVariant* reply = g_dbus_connection_call_sync(bus, kNmName, path, "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", iface, name), G_VARIANT_TYPE("(v)"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // The inner variant carries its own reference, which the caller must release.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

bool IsModemType(const std::string& type) {
  return type == "gsm" || type == "cdma" || type == "bluetooth" || type == "pppoe" || type == "adsl" ||
         type == "wimax";
}

// NetworkManager's view; false when it does not run (or does not know).
bool FromNetworkManager(ConnectionState& state) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!bus) return false;
  GVariant* nmState = NmProperty(bus, kNmPath, "org.freedesktop.NetworkManager", "State");
  bool known = false;
  if (nmState && g_variant_is_of_type(nmState, G_VARIANT_TYPE_UINT32)) {
    const guint32 value = g_variant_get_uint32(nmState);
    known = value != 0;  // NM_STATE_UNKNOWN
    state.connected = value >= 50;  // CONNECTED_LOCAL, CONNECTED_SITE, CONNECTED_GLOBAL
  }
  if (nmState) g_variant_unref(nmState);
  // Active connections are examined only when connected: each connection's Type marks modem or
  // lan, and loopback marks neither.
  if (known && state.connected) {
    GVariant* active = NmProperty(bus, kNmPath, "org.freedesktop.NetworkManager", "ActiveConnections");
    if (active && g_variant_is_of_type(active, G_VARIANT_TYPE("ao"))) {
      GVariantIter iter;
      const char* path = nullptr;
      g_variant_iter_init(&iter, active);
      // "&o" borrows the path from active, which stays alive for the whole loop.
      while (g_variant_iter_next(&iter, "&o", &path)) {
        GVariant* type = NmProperty(bus, path, "org.freedesktop.NetworkManager.Connection.Active", "Type");
        if (type && g_variant_is_of_type(type, G_VARIANT_TYPE_STRING)) {
          const std::string name = g_variant_get_string(type, nullptr);
          if (IsModemType(name)) {
            state.modem = true;
          } else if (name != "loopback") {
            state.lan = true;
          }
        }
        if (type) g_variant_unref(type);
      }
    }
    if (active) g_variant_unref(active);
  }
  g_object_unref(bus);
  return known;
}

bool IsModemInterface(const std::string& name) {
  // "ww" already covers every "wwan" name.
  return name.starts_with("ppp") || name.starts_with("ww") || name.starts_with("wwan");
}

// The default routes of the kernel (IPv4 and IPv6), and the kind of their interfaces.
void FromRoutes(ConnectionState& state) {
  // Any interface other than lo with a default route counts as connected.
  auto note = [&](const std::string& iface) {
    if (iface == "lo") return;
    state.connected = true;
    (IsModemInterface(iface) ? state.modem : state.lan) = true;
  };
  std::ifstream v4("/proc/net/route");
  std::string line;
  // Only the IPv4 file has a heading line; ipv6_route has none to skip.
  std::getline(v4, line);  // the heading
  while (std::getline(v4, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags;
    if (!(fields >> iface >> destination >> gateway >> flags)) continue;
    // Destination 00000000 is the default route, and flag bit 1 marks the route as up.
    if (destination == "00000000" && (std::strtoul(flags.c_str(), nullptr, 16) & 1)) note(iface);
  }
  std::ifstream v6("/proc/net/ipv6_route");
  while (std::getline(v6, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refs, use, flags, iface;
    if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refs >> use >> flags >>
          iface)) {
      continue;
    }
    // The default route is ::/0; bit 0x0200 marks a reject route.
    if (destination == std::string(32, '0') && prefix == "00" && (std::strtoul(flags.c_str(), nullptr, 16) & 1) &&
        (std::strtoul(flags.c_str(), nullptr, 16) & 0x0200) == 0) {  // not a reject route
      note(iface);
    }
  }
}

bool ProxyConfigured() {
  // Any non-empty proxy variable is enough, and GSettings is not consulted.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // The schema is looked up first because GLib aborts when g_settings_new is given a schema that
  // is not installed.
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
  if (!schema) return false;
  g_settings_schema_unref(schema);
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  gchar* mode = g_settings_get_string(settings, "mode");
  // Only "manual" and "auto" count; "none" and any other mode do not.
  const bool configured = std::strcmp(mode, "manual") == 0 || std::strcmp(mode, "auto") == 0;
  g_free(mode);
  g_object_unref(settings);
  return configured;
}

// ---- ICMP echo ------------------------------------------------------------------

uint16_t Checksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  // A ones' complement sum of 16-bit words, with an odd last byte taken as the high byte. Carries
  // are folded back in: 0x1A003 becomes 0xA003 + 1 = 0xA004.
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size & 1) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// Owns the descriptor and closes it on every return path of Ping.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Whether a packet read from a raw socket answers our request (id, sequence 0): an
// echo reply, or an error report that quotes our request.
bool AnswersRaw(const uint8_t* packet, size_t size, uint16_t id) {
  if (size < 20) return false;
  // The IP header length is counted in 4-byte words: 5 means 20 bytes.
  const size_t ipHeader = static_cast<size_t>(packet[0] & 0x0f) * 4;
  if (size < ipHeader + 8) return false;
  const uint8_t* icmp = packet + ipHeader;
  const auto idAt = [](const uint8_t* p) { return static_cast<uint16_t>(p[4] << 8 | p[5]); };
  // The echo identifier sits at bytes 4 and 5 of the ICMP header.
  if (icmp[0] == ICMP_ECHOREPLY) return idAt(icmp) == id;
  if (icmp[0] == ICMP_DEST_UNREACH || icmp[0] == ICMP_TIME_EXCEEDED || icmp[0] == ICMP_PARAMETERPROB ||
      icmp[0] == ICMP_REDIRECT || icmp[0] == ICMP_SOURCE_QUENCH) {
    const uint8_t* quoted = icmp + 8;
    // Requires room for at least a minimal quoted IP header plus the 8-byte ICMP header.
    if (size < ipHeader + 8 + 20) return false;
    const size_t quotedHeader = static_cast<size_t>(quoted[0] & 0x0f) * 4;
    if (size < ipHeader + 8 + quotedHeader + 8) return false;
    const uint8_t* request = quoted + quotedHeader;
    return request[0] == ICMP_ECHO && idAt(request) == id;
  }
  return false;
}

}  // namespace

ConnectionState QueryConnection() {
  ConnectionState state;
  // State is reset so that values NetworkManager partly set do not mix with the route findings.
  if (!FromNetworkManager(state)) {
    state = {};
    FromRoutes(state);
  }
  // The proxy check runs whichever source gave the connection state.
  state.proxy = ProxyConfigured();
  return state;
}

bool Ping(const std::string& host, int timeoutMs) {
  addrinfo hints{};
  // IPv4 only; the first address found is used.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  sockaddr_in target{};
  std::memcpy(&target, found->ai_addr, sizeof target);
  ::freeaddrinfo(found);

  bool raw = false;
  // The datagram ICMP socket works unprivileged where the system permits it; the raw socket is the
  // fallback.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = true;
  }
  if (fd < 0) return false;
  Socket socket(fd);

  const uint16_t id = static_cast<uint16_t>(::getpid() ^ reinterpret_cast<uintptr_t>(&socket));
  // An 8-byte echo header plus one payload byte, with the checksum field zero while the sum is
  // computed.
  uint8_t request[9] = {ICMP_ECHO, 0, 0, 0, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0, 'h'};
  const uint16_t sum = Checksum(request, sizeof request);
  request[2] = static_cast<uint8_t>(sum >> 8);
  request[3] = static_cast<uint8_t>(sum);
  if (::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0) return false;

  // A negative timeout counts as 0, which returns false at the first check.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or interrupted poll simply loops, and the deadline check ends the wait.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t packet[1500];
    const ssize_t n = ::recv(fd, packet, sizeof packet, 0);
    if (n <= 0) continue;
    // A datagram socket hands over only the replies to its own requests.
    if (!raw ? (n >= 8 && packet[0] == ICMP_ECHOREPLY) : AnswersRaw(packet, static_cast<size_t>(n), id)) return true;
  }
}

std::string HostName() {
  char name[256] = {};
  // One byte is held back so a truncated name still ends in a terminator.
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

std::string LocalAddress() {
  char name[65] = {};
  if (::gethostname(name, 64) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return {};
  // The last IPv4 address in the resolved list is kept; the result is empty when none converts.
  std::string last;
  for (addrinfo* a = found; a; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) last = text;
  }
  ::freeaddrinfo(found);
  return last;
}

}  // namespace quorvane::platform
