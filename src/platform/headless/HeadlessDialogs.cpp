#include "platform/headless/HeadlessDialogs.h"

namespace quorvane::platform {

std::optional<std::string> AnswerQueue::Next() {
  if (answers_.empty()) return std::nullopt;
  std::string answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

static std::optional<Answer> ParseAnswer(const std::string& word) {
  if (word == "ok") return Answer::Ok;
  if (word == "cancel") return Answer::Cancel;
  if (word == "yes") return Answer::Yes;
  if (word == "no") return Answer::No;
  if (word == "abort") return Answer::Abort;
  if (word == "retry") return Answer::Retry;
  if (word == "ignore") return Answer::Ignore;
  return std::nullopt;
}

Answer HeadlessDialogs::MessageBox(DialogKind kind, std::string_view caption,
                                   std::string_view text, Buttons buttons) {
  log_.Dialog(DialogKindName(kind), text);
  if (buttons == Buttons::Ok) return Answer::Ok;
  std::optional<std::string> word = answers_.Next();
  if (!word) return Answer::Cancel;
  return ParseAnswer(*word).value_or(Answer::Cancel);
}

bool HeadlessDialogs::ErrorAbortIgnore(std::string_view text) {
  log_.Error(text);
  std::optional<std::string> word = answers_.Next();
  return word && *word == "abort";
}

}  // namespace quorvane::platform
