#pragma once
#include <atomic>

#include "platform/EventLoop.h"

namespace quorvane::platform {

// The GLib default main context as the message loop (GTK runs on the same one).
class GLibEventLoop : public EventLoop {
 public:
  void ProcessPending() override;
  void RunFor(int ms) override;
  bool RunUntil(const std::function<bool()>& done, int ms) override;
  void Run() override;
  void Quit() override;
  bool Quitting() const override { return quit_; }
  void Post(std::function<void()> fn, int ms = 0) override;
  void OnQuitSignal(std::function<void()> fn) override;
  long long NowMs() const override;

 private:
  std::atomic<bool> quit_{false};
  std::function<void()> onQuitSignal_;
};

}  // namespace quorvane::platform
