#include "platform/headless/HeadlessServices.h"

#include "platform/headless/HeadlessClipboard.h"
#include "platform/headless/HeadlessKeystrokes.h"
#include "platform/headless/HeadlessMenus.h"
#include "platform/headless/VirtualWindow.h"
#include "platform/glib/GLibEventLoop.h"

namespace quorvane::platform {

Services MakeHeadlessServices(AnswerQueue& answers, EventLog& log) {
  Services s;
  s.loop = std::make_unique<GLibEventLoop>();
  s.dialogs = std::make_unique<HeadlessDialogs>(answers, log);
  s.window = std::make_unique<VirtualWindow>();
  s.capture = MakeHeadlessScreenCapture();
  s.keystrokes = std::make_unique<HeadlessKeystrokes>(log);
  s.clipboard = std::make_unique<HeadlessClipboard>(log);
  s.registry = std::make_unique<RegistryStore>(RegistryStore::DefaultPath());
  s.menus = std::make_unique<HeadlessMenus>(*s.window, log);
  return s;
}

}  // namespace quorvane::platform
