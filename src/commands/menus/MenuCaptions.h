// How the menu commands find entries by caption and turn captions into frame
// labels, and the balloon's text limits and icon words.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/Menus.h"

namespace quorvane::commands {

// The caption as menus compare it: accelerator markers removed ("&x" gives "x",
// "&&" gives "&") and letter case folded.
std::string MenuKey(std::string_view caption);

// Index of the first entry whose caption matches (see MenuKey), -1 for none. The
// exit item of the tray menu matches by exitCaption.
int FindEntry(const platform::MenuList& list, std::string_view caption, std::string_view exitCaption);

// Removes the first matching entry; false when none matches.
bool RemoveEntry(platform::MenuList& list, std::string_view caption, std::string_view exitCaption);

// The frame label a click on the item goes to: the caption without its first "&".
std::string ClickLabel(std::string_view caption);

// At most `count` characters (UTF-8) of the text.
std::string CutCharacters(std::string_view text, size_t count);

// "none", "info", "warning", "error" (exactly); nullopt for any other word.
std::optional<platform::BalloonIcon> BalloonIconNamed(std::string_view word);

}  // namespace quorvane::commands
