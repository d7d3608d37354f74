#include "platform/headless/HeadlessServices.h"

#include "platform/headless/VirtualWindow.h"
#include "platform/linux/GLibEventLoop.h"

namespace quorvane::platform {

Services MakeHeadlessServices(AnswerQueue& answers, EventLog& log) {
  Services s;
  s.loop = std::make_unique<GLibEventLoop>();
  s.dialogs = std::make_unique<HeadlessDialogs>(answers, log);
  s.window = std::make_unique<VirtualWindow>();
  return s;
}

}  // namespace quorvane::platform
