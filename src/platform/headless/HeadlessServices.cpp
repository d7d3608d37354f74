/*
 * Builds the headless service set from the caller's answer queue and event log; both are only
 * referenced, so they must outlive the services. Dialogs and the tips dialog share the one queue,
 * so answers are consumed across both in the order the dialogs appear.
 */
#include "platform/headless/HeadlessServices.h"

#include "platform/headless/HeadlessClipboard.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/headless/HeadlessPower.h"
#include "platform/headless/HeadlessTipsDialog.h"
#include "platform/headless/HeadlessKeystrokes.h"
#include "platform/headless/HeadlessNetDesktop.h"
#include "platform/headless/HeadlessMenus.h"
#include "platform/headless/VirtualWindow.h"
#include "platform/glib/GLibEventLoop.h"

namespace quorvane::platform {

Services MakeHeadlessServices(AnswerQueue& answers, EventLog& log) {
  Services s;
  s.loop = std::make_unique<GLibEventLoop>();
  s.dialogs = std::make_unique<HeadlessDialogs>(answers, log);
  // The desktop receives the window's raw pointer before ownership moves into s.window. Moving the
  // unique_ptr keeps the object at the same address, so the pointer stays valid while s.window
  // lives.
  auto window = std::make_unique<VirtualWindow>();
  s.desktop = std::make_unique<HeadlessDesktop>(log, window.get());
  s.window = std::move(window);
  s.power = std::make_unique<HeadlessPower>(log);
  s.tips = std::make_unique<HeadlessTipsDialog>(answers, log);
  s.capture = MakeHeadlessScreenCapture();
  s.keystrokes = std::make_unique<HeadlessKeystrokes>(log);
  s.clipboard = std::make_unique<HeadlessClipboard>(log);
  s.registry = std::make_unique<RegistryStore>(RegistryStore::DefaultPath());
  s.netDesktop = std::make_unique<HeadlessNetDesktop>(log);
  // Menus are built after s.window is filled, since they hold a reference to it.
  s.menus = std::make_unique<HeadlessMenus>(*s.window, log);
  return s;
}

}  // namespace quorvane::platform
