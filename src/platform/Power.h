// Ending the desktop session and the machine's power states.
#pragma once
#include <string_view>

namespace quorvane::platform {

enum class PowerAction { PowerOff, Shutdown, Reboot, LogOff, Suspend, Hibernate };

// "poweroff", "shutdown", "reboot", "logoff", "suspend", "hibernate".
std::string_view PowerActionName(PowerAction action);

class SessionPower {
 public:
  virtual ~SessionPower() = default;
  // Asks for the action, never forced; the outcome is not reported (the system may
  // refuse or another program may veto it).
  virtual void Request(PowerAction action) = 0;
};

}  // namespace quorvane::platform
