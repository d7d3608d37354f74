#pragma once
// What the machine knows about its network: whether and how it is connected, an
// ICMP echo, its own address, and the mail servers of a domain (MX records from
// our own DNS query). Each call blocks until it has its answer or its time-out;
// the commands run them on a worker thread while the main loop goes on.

#include <string>
#include <vector>

namespace quorvane::platform {

struct ConnectionState {
  bool connected = false;
  bool lan = false;    // a wired, wireless or other local connection
  bool modem = false;  // a mobile-broadband, dial-up, DSL or Bluetooth modem connection
  bool proxy = false;  // a proxy server is configured (desktop or environment settings)
};

// From NetworkManager over the system bus where it runs, else from the default routes.
ConnectionState QueryConnection();

// One ICMP echo request to host (a name or an address); true when any reply arrives
// within timeoutMs (an error report from a router on the way counts). False on a
// time-out, a name that does not resolve, or when the system allows us neither an
// ICMP datagram socket nor a raw socket.
bool Ping(const std::string& host, int timeoutMs);

// The last IPv4 address the host's own name resolves to, dotted; empty when it does
// not resolve.
std::string LocalAddress();

// The host's own name, in full (the name a mail client greets a server with).
std::string HostName();

// The domain's mail servers by preference, lowest first; empty when the lookup fails.
// The query goes to the first name server of /etc/resolv.conf, or to QUORVANE_DNS
// (HOST:PORT) when it is set.
std::vector<std::string> MailServersOf(const std::string& domain);

}  // namespace quorvane::platform
