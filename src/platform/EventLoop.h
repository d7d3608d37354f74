#pragma once
#include <functional>

namespace quorvane::platform {

// The main thread's message loop. Everything the movie sees runs on it.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Handles everything pending without blocking ("let the application process messages").
  virtual void ProcessPending() = 0;
  // Runs the loop for ms milliseconds (or until Quit).
  virtual void RunFor(int ms) = 0;
  // Runs the loop until done() is true, ms pass, or Quit; returns done().
  virtual bool RunUntil(const std::function<bool()>& done, int ms) = 0;
  // Runs the loop until Quit.
  virtual void Run() = 0;
  virtual void Quit() = 0;
  virtual bool Quitting() const = 0;
  // Calls fn on the main thread after ms milliseconds (0: as soon as possible).
  // Safe to call from any thread.
  virtual void Post(std::function<void()> fn, int ms = 0) = 0;
  // Calls fn on the main thread when the process is asked to end (SIGINT, SIGTERM).
  virtual void OnQuitSignal(std::function<void()> fn) = 0;
  // Milliseconds of a monotonic clock.
  virtual long long NowMs() const = 0;
};

}  // namespace quorvane::platform
