/*
 * Maps each power action to its fixed lower-case name, one return for each enumerator of the
 * switch.
 */
#include "platform/Power.h"

namespace quorvane::platform {

std::string_view PowerActionName(PowerAction action) {
  switch (action) {
    case PowerAction::PowerOff: return "poweroff";
    case PowerAction::Shutdown: return "shutdown";
    case PowerAction::Reboot: return "reboot";
    case PowerAction::LogOff: return "logoff";
    case PowerAction::Suspend: return "suspend";
    case PowerAction::Hibernate: return "hibernate";
  }
  // Reached only by a value outside the six enumerators, such as one cast from an integer.
  return "";
}

}  // namespace quorvane::platform
