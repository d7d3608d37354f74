/*
 * Carries out power and session actions by making one blocking logind Manager call on a fresh
 * system-bus connection. Errors are dropped, and nothing is returned.
 */
#include "platform/linux/LogindPower.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string>

namespace quorvane::platform {

namespace {

// Each call may block for up to ten seconds.
constexpr int kCallTimeoutMs = 10000;

class LogindPower : public SessionPower {
 public:
  void Request(PowerAction action) override {
    GError* error = nullptr;
    // A new reference to the system bus is taken per request and released at the end.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
      g_clear_error(&error);
      return;
    }
    const char* method = "PowerOff";
    GVariant* parameters = nullptr;
    switch (action) {
      case PowerAction::PowerOff:
      // Both actions map to the "PowerOff" default.
      case PowerAction::Shutdown: break;
      case PowerAction::Reboot: method = "Reboot"; break;
      case PowerAction::Suspend: method = "Suspend"; break;
      case PowerAction::Hibernate: method = "Hibernate"; break;
      case PowerAction::LogOff: {
        method = "TerminateSession";
        const char* session = std::getenv("XDG_SESSION_ID");
        parameters = g_variant_new("(s)", session && *session ? session : "auto");
        break;
      }
    }
    // The power methods take one boolean for interactive authorisation, passed as false;
    // TerminateSession takes the session id instead.
    if (!parameters) parameters = g_variant_new("(b)", FALSE);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    g_object_unref(bus);
  }
};

}  // namespace

std::unique_ptr<SessionPower> MakeLogindPower() { return std::make_unique<LogindPower>(); }

}  // namespace quorvane::platform
