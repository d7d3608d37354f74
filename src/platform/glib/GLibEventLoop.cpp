/*
 * Drives GLib's default main context. RunUntil blocks in iterations until a predicate holds, a
 * one-shot timer fires or Quit sets quit_. Run also stops on quit_. Post hands a heap-held
 * callback to an idle or timeout source that deletes it. OnQuitSignal sends SIGINT and SIGTERM to
 * a stored callback.
 */
#include "platform/glib/GLibEventLoop.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <memory>

namespace quorvane::platform {

void GLibEventLoop::ProcessPending() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

bool GLibEventLoop::RunUntil(const std::function<bool()>& done, int ms) {
  bool expired = false;
  guint timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms < 0 ? 0 : static_cast<guint>(ms),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  // The condition is checked before any iteration, so an already true condition returns without
  // blocking.
  bool ok = done();
  while (!ok && !expired && !quit_) {
    // A blocking iteration still wakes when the timer fires, so the wait ends after about ms.
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  // A timer that has not fired is removed, so it can no longer write to expired once this frame is
  // gone. A fired timer has already removed itself.
  if (!expired) g_source_remove(timer);
  return ok;
}

void GLibEventLoop::RunFor(int ms) {
  RunUntil([] { return false; }, ms);
}

void GLibEventLoop::Run() {
  while (!quit_) g_main_context_iteration(nullptr, TRUE);
}

void GLibEventLoop::Quit() {
  quit_ = true;
  // Wakes an iteration that is blocked, so Run or RunUntil sees quit_ and returns.
  g_main_context_wakeup(nullptr);
}

void GLibEventLoop::Post(std::function<void()> fn, int ms) {
  auto* task = new std::function<void()>(std::move(fn));
  auto run = [](gpointer data) -> gboolean {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  };
  // The destroy notify deletes the callback after its single run, or when the source is removed
  // without running.
  auto destroy = [](gpointer data) { delete static_cast<std::function<void()>*>(data); };
  if (ms <= 0) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run, task, destroy);
  } else {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), run, task, destroy);
  }
}

void GLibEventLoop::OnQuitSignal(std::function<void()> fn) {
  onQuitSignal_ = std::move(fn);
  auto handler = [](gpointer self) -> gboolean {
    auto* loop = static_cast<GLibEventLoop*>(self);
    if (loop->onQuitSignal_) loop->onQuitSignal_();
    // Keeps the source, so later signals reach the callback too.
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGINT, handler, this);
  g_unix_signal_add(SIGTERM, handler, this);
}

// Monotonic microseconds divided down to milliseconds.
long long GLibEventLoop::NowMs() const { return g_get_monotonic_time() / 1000; }

}  // namespace quorvane::platform
