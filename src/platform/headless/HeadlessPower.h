// Session end of a run without a display: nothing is ended; each request is
// written to the event log as "!power poweroff" (shutdown, reboot, logoff,
// suspend, hibernate).
#pragma once
#include "platform/EventLog.h"
#include "platform/Power.h"

namespace quorvane::platform {

class HeadlessPower : public SessionPower {
 public:
  explicit HeadlessPower(EventLog& log) : log_(log) {}
  void Request(PowerAction action) override { log_.Event("power", PowerActionName(action)); }

 private:
  EventLog& log_;
};

}  // namespace quorvane::platform
