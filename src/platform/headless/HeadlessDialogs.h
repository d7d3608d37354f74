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
  // "!dialog file SETTINGS"; the answer is the chosen path ("cancel" cancels).
  std::optional<std::string> OpenFile() override;
  // "!dialog folder SELECTED"; the answer is the chosen folder ("cancel" cancels).
  std::optional<std::string> ChooseFolder() override;
  // "!dialog files CHOICE"; the answer is the chosen path, several paths
  // separated by "|" where many may be chosen ("cancel" cancels).
  std::vector<std::string> ChooseFiles(const FileChoice& choice) override;

 private:
  // The next answer as a full path; nullopt for "cancel" or an empty queue.
  std::optional<std::string> PathAnswer();

  AnswerQueue& answers_;
  EventLog& log_;
};

}  // namespace quorvane::platform
