/*
 * Helpers for menu captions. MenuKey gives the case-folded form without ampersands that FindEntry
 * and RemoveEntry compare. ClickLabel and CutCharacters shape text for display, and
 * BalloonIconNamed maps a word to an icon.
 */
#include "commands/menus/MenuCaptions.h"

#include <glib.h>

namespace quorvane::commands {

std::string MenuKey(std::string_view caption) {
  std::string stripped;
  for (size_t i = 0; i < caption.size(); ++i) {
    // An '&' is dropped and the next character is kept whatever it is, so "Save && &Quit" gives
    // "save & quit". A lone '&' at the end is dropped.
    if (caption[i] == '&') {
      if (++i >= caption.size()) break;
    }
    stripped += caption[i];
  }
  gchar* folded = g_utf8_casefold(stripped.data(), static_cast<gssize>(stripped.size()));
  std::string key = folded ? folded : stripped;
  g_free(folded);
  return key;
}

int FindEntry(const platform::MenuList& list, std::string_view caption, std::string_view exitCaption) {
  const std::string key = MenuKey(caption);
  for (size_t i = 0; i < list.size(); ++i) {
    const platform::MenuEntry& e = list[i];
    // Exit entries are matched against the caption passed in, not their stored one; the first
    // match wins.
    const std::string_view own = e.kind == platform::MenuEntry::Kind::Exit ? exitCaption : e.caption;
    if (MenuKey(own) == key) return static_cast<int>(i);
  }
  return -1;
}

bool RemoveEntry(platform::MenuList& list, std::string_view caption, std::string_view exitCaption) {
  const int at = FindEntry(list, caption, exitCaption);
  if (at < 0) return false;
  list.erase(list.begin() + at);
  return true;
}

std::string ClickLabel(std::string_view caption) {
  std::string label(caption);
  // Only the first '&' is removed: "&&A" gives "&A".
  if (size_t amp = label.find('&'); amp != std::string::npos) label.erase(amp, 1);
  return label;
}

std::string CutCharacters(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; n < count && at < text.size(); ++n) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // A lead byte counts as one character together with the continuation bytes after it, so
    // "héllo" cut to 2 gives "hé", which is three bytes.
    size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    ++at;
    // Continuation bytes belong to the character; a broken sequence ends it early.
    for (size_t k = 1; k < length && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80; ++k) {
      ++at;
    }
  }
  return std::string(text.substr(0, at));
}

std::optional<platform::BalloonIcon> BalloonIconNamed(std::string_view word) {
  // Only these exact lower-case words match.
  if (word == "none") return platform::BalloonIcon::None;
  if (word == "info") return platform::BalloonIcon::Info;
  if (word == "warning") return platform::BalloonIcon::Warning;
  if (word == "error") return platform::BalloonIcon::Error;
  return std::nullopt;
}

}  // namespace quorvane::commands
