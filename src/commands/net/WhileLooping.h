#pragma once
// Runs a blocking piece of work (a name lookup, a ping, an SMTP exchange) on a
// thread of its own while the main loop keeps running, so the window stays
// responsive and nested commands are served, and returns its result.
//
//   bool answered = RunWhileLooping(*c.platform.loop, [=] { return platform::Ping(host, ms); });

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <utility>

#include "platform/EventLoop.h"

namespace quorvane::commands {

template <typename Work>
auto RunWhileLooping(platform::EventLoop& loop, Work work) -> decltype(work()) {
  using Result = decltype(work());
  struct Shared {
    std::atomic<bool> done{false};
    Result result{};
  };
  auto shared = std::make_shared<Shared>();
  std::thread worker([shared, &loop, work = std::move(work)]() mutable {
    shared->result = work();
    shared->done = true;
    loop.Post([] {});  // wakes the loop
  });
  loop.RunUntil([&] { return shared->done.load(); }, INT_MAX);
  worker.join();  // the run is ending when the loop stopped first; the work has its own time-out
  return std::move(shared->result);
}

}  // namespace quorvane::commands
