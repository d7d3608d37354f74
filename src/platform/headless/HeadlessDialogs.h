#pragma once
#include <deque>
#include <optional>
#include <string>

#include "platform/Dialogs.h"
#include "platform/EventLog.h"

namespace quorvane::platform {

// Answers for dialogs of a run without a display, taken in order:
// ok, cancel, yes, no, abort, retry, ignore, or a path for file and folder dialogs.
class AnswerQueue {
 public:
  void Push(std::string answer) { answers_.push_back(std::move(answer)); }
  std::optional<std::string> Next();
  bool Empty() const { return answers_.empty(); }

 private:
  std::deque<std::string> answers_;
};

// Dialogs without a display: each one is written to the event log and answered
// from the queue. A dialog with one button takes no answer; with the queue empty
// a dialog is cancelled (the error dialog: Ignore).
class HeadlessDialogs : public Dialogs {
 public:
  HeadlessDialogs(AnswerQueue& answers, EventLog& log) : answers_(answers), log_(log) {}
  Answer MessageBox(DialogKind kind, std::string_view caption, std::string_view text,
                    Buttons buttons) override;
  bool ErrorAbortIgnore(std::string_view text) override;

 private:
  AnswerQueue& answers_;
  EventLog& log_;
};

}  // namespace quorvane::platform
