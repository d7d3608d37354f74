/*
 * Logs each dialog before answering it, then takes at most one word from the shared answer queue.
 * Message boxes turn the word into an Answer. File and folder dialogs turn it into absolute paths
 * against the current folder. A dialog whose question goes unanswered is cancelled. The order of
 * calls therefore decides which queued word answers which dialog.
 */
#include "platform/headless/HeadlessDialogs.h"

#include "platform/Paths.h"
#include "platform/System.h"

namespace quorvane::platform {

// Answers come out first in, first out; each call takes one.
std::optional<std::string> AnswerQueue::Next() {
  if (answers_.empty()) return std::nullopt;
  std::string answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

// Only these seven lowercase words are recognised; MessageBox treats anything else as Cancel.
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
  // The caption is not logged, only the dialog kind and the text.
  log_.Dialog(DialogKindName(kind), text);
  // A box with only an OK button takes nothing from the queue, so the next word stays for the next
  // dialog.
  if (buttons == Buttons::Ok) return Answer::Ok;
  std::optional<std::string> word = answers_.Next();
  if (!word) return Answer::Cancel;
  return ParseAnswer(*word).value_or(Answer::Cancel);
}

bool HeadlessDialogs::ErrorAbortIgnore(std::string_view text) {
  log_.Error(text);
  std::optional<std::string> word = answers_.Next();
  // Only "abort" aborts; any other word, or an empty queue, means Ignore.
  return word && *word == "abort";
}

// A path answered for a dialog, made full against the current folder.
static std::string FullPath(const std::string& word) {
  // Callers only pass non-empty words. A relative path is joined to the current folder: "a.txt" in
  // "/home/u" gives "/home/u/a.txt". In "/" the root is not doubled, which gives "/a.txt".
  std::string path = NativePath(word);
  if (path.front() != '/') {
    const std::string here = CurrentDirectory();
    path = (here == "/" ? std::string() : here) + "/" + path;
  }
  return path;
}

std::optional<std::string> HeadlessDialogs::PathAnswer() {
  std::optional<std::string> word = answers_.Next();
  if (!word || *word == "cancel" || word->empty()) return std::nullopt;
  return FullPath(*word);
}

std::optional<std::string> HeadlessDialogs::OpenFile() {
  log_.Dialog("file", DescribeFileDialog(openDialog));
  std::optional<std::string> path = PathAnswer();
  // The default extension is applied only to a chosen path, never to a cancelled dialog.
  if (path) *path = WithDefaultExtension(*path, openDialog.defaultExtension);
  return path;
}

std::optional<std::string> HeadlessDialogs::ChooseFolder() {
  log_.Dialog("folder", folder);
  // Trailing slashes are trimmed but the root keeps its one: "/tmp/x//" gives "/tmp/x", and "/"
  // stays "/".
  std::optional<std::string> path = PathAnswer();
  while (path && path->size() > 1 && path->back() == '/') path->pop_back();
  return path;
}

std::vector<std::string> HeadlessDialogs::ChooseFiles(const FileChoice& choice) {
  log_.Dialog("files", DescribeFileChoice(choice));
  std::optional<std::string> word = answers_.Next();
  std::vector<std::string> paths;
  if (!word || *word == "cancel") return paths;
  // Each piece runs up to the next "|"; when only one file may be chosen, the whole word is one
  // piece. Empty pieces are skipped, so "a||b" gives two paths and "a|" gives one. The "<=" lets a
  // trailing bar produce a final empty piece, which is dropped.
  size_t start = 0;
  while (start <= word->size()) {
    size_t bar = choice.many ? word->find('|', start) : std::string::npos;
    std::string one = word->substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!one.empty()) paths.push_back(FullPath(one));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return paths;
}

}  // namespace quorvane::platform
