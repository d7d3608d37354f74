#pragma once
#include <optional>
#include <string>

#include "platform/Clipboard.h"
#include "platform/EventLog.h"

namespace quorvane::platform {

// The clipboard of a run without a display: kept in the process; every new text is
// also written to the event log as "!clipboard TEXT".
class HeadlessClipboard : public Clipboard {
 public:
  explicit HeadlessClipboard(EventLog& log) : log_(log) {}
  void SetText(std::string_view text) override {
    text_ = std::string(text);
    log_.Event("clipboard", text);
  }
  std::optional<std::string> Text() override { return text_; }

 private:
  EventLog& log_;
  std::optional<std::string> text_;
};

}  // namespace quorvane::platform
