#pragma once
#include <string>
#include <vector>

#include "platform/EventLog.h"
#include "platform/Keystrokes.h"

namespace quorvane::platform {

// Keystrokes of a run without a display: each sending is kept and written to the
// event log as "!keys +Control_L +v -v -Control_L".
class HeadlessKeystrokes : public Keystrokes {
 public:
  explicit HeadlessKeystrokes(EventLog& log) : log_(log) {}
  void Send(std::span<const KeyStroke> strokes) override;
  const std::vector<std::string>& sent() const { return sent_; }

 private:
  EventLog& log_;
  std::vector<std::string> sent_;
};

}  // namespace quorvane::platform
