#include "commands/system/StringsCaseless.h"

#include <glib.h>

#include <utility>
#include <vector>

namespace quorvane::commands {

namespace {

// A text in folded form, with where each of its characters starts in both forms.
struct FoldedText {
  std::string folded;
  std::vector<size_t> sourceStart;  // per character, its byte offset in the text; then the end
  std::vector<size_t> foldStart;    // per character, its byte offset in folded; then the end
  // For each byte offset of folded (and its end): the character starting there, or -1.
  std::vector<int> charAt;
};

FoldedText Fold(std::string_view text) {
  FoldedText f;
  f.folded.reserve(text.size());
  f.sourceStart.reserve(text.size() + 1);
  f.foldStart.reserve(text.size() + 1);
  size_t i = 0;
  while (i < text.size()) {
    f.sourceStart.push_back(i);
    f.foldStart.push_back(f.folded.size());
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      f.folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      ++i;
      continue;
    }
    gunichar u = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
    if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) {
      f.folded += static_cast<char>(c);  // not UTF-8: the byte stands for itself
      ++i;
      continue;
    }
    int length = g_utf8_skip[c];
    gchar* folded = g_utf8_casefold(text.data() + i, length);
    f.folded += folded;
    g_free(folded);
    i += static_cast<size_t>(length);
  }
  f.sourceStart.push_back(text.size());
  f.foldStart.push_back(f.folded.size());
  f.charAt.assign(f.folded.size() + 1, -1);
  // Where a character folds to nothing, the one after it owns the shared offset.
  for (size_t k = 0; k < f.foldStart.size(); ++k) f.charAt[f.foldStart[k]] = static_cast<int>(k);
  return f;
}

// The first match at or after folded offset from that starts and ends on character
// boundaries: its first and one-past-last character, or {-1, -1}.
std::pair<int, int> FindMatch(const FoldedText& f, const std::string& needle, size_t from) {
  while (from <= f.folded.size()) {
    size_t at = f.folded.find(needle, from);
    if (at == std::string::npos) break;
    int first = f.charAt[at];
    int last = f.charAt[at + needle.size()];
    if (first >= 0 && last >= 0) return {first, last};
    from = at + 1;
  }
  return {-1, -1};
}

}  // namespace

size_t CaselessPosition(std::string_view text, std::string_view find) {
  std::string needle = Fold(find).folded;
  if (needle.empty()) return 0;
  FoldedText f = Fold(text);
  int first = FindMatch(f, needle, 0).first;
  return first < 0 ? 0 : static_cast<size_t>(first) + 1;
}

std::string CaselessReplace(std::string_view text, std::string_view find, std::string_view with) {
  std::string needle = Fold(find).folded;
  if (needle.empty()) return std::string(text);
  FoldedText f = Fold(text);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;  // text bytes already handled
  size_t from = 0;    // folded offset to search from
  while (true) {
    auto [first, last] = FindMatch(f, needle, from);
    if (first < 0) break;
    size_t start = f.sourceStart[static_cast<size_t>(first)];
    out.append(text.substr(copied, start - copied));
    out.append(with);
    copied = f.sourceStart[static_cast<size_t>(last)];
    from = f.foldStart[static_cast<size_t>(last)];
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace quorvane::commands
