// Session end and power states through systemd-logind on the system bus
// (DBUS_SYSTEM_BUS_ADDRESS may name another bus): PowerOff for power-off and
// shut-down, Reboot, Suspend, Hibernate, all without interaction, and
// TerminateSession of this session ($XDG_SESSION_ID, else logind's "auto") for
// log-off. A call that fails or is refused changes nothing and is not reported.
#pragma once
#include <memory>

#include "platform/Power.h"

namespace quorvane::platform {

std::unique_ptr<SessionPower> MakeLogindPower();

}  // namespace quorvane::platform
