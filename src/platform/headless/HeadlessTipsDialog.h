// The tips dialog without a display: written to the event log as "!dialog tips
// TIP" with the first tip shown, and answered from the queue: "no" clears the check
// box, any other answer (or none) leaves it as it was.
#pragma once
#include "platform/EventLog.h"
#include "platform/TipsDialog.h"
#include "platform/headless/HeadlessDialogs.h"

namespace quorvane::platform {

class HeadlessTipsDialog : public TipsDialog {
 public:
  HeadlessTipsDialog(AnswerQueue& answers, EventLog& log) : answers_(answers), log_(log) {}
  bool Show(const std::vector<std::string>& tips, size_t first, bool showOnStartup) override {
    log_.Dialog("tips", tips[first]);
    std::optional<std::string> answer = answers_.Next();
    return answer && *answer == "no" ? false : showOnStartup;
  }

 private:
  AnswerQueue& answers_;
  EventLog& log_;
};

}  // namespace quorvane::platform
