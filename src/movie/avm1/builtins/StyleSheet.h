#pragma once
// TextField.StyleSheet: CSS text parsed into style objects ("_css", what
// getStyle hands out) and their TextFormat forms ("_styles", what the sheet's
// transform made of them), which a text field with a styleSheet applies to the
// tags and classes of its HTML text.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "movie/avm1/Object.h"
#include "movie/display/CharFormat.h"

namespace quorvane::movie::avm1 {
class Runtime;
}

namespace quorvane::movie::avm1::builtins {

// One CSS rule as parsed: selector and (property, value) pairs, property names
// turned from "font-size" to "fontSize".
struct CssRule {
  std::string selector;
  std::vector<std::pair<std::string, std::string>> properties;
};

// The rules of CSS text, in order; nothing when the text is malformed (then a
// sheet takes none of it).
std::optional<std::vector<CssRule>> ParseCss(std::string_view css);

// The format a sheet gives a selector ("p", ".note"; in any case): the
// TextFormat its transform made, or nullptr.
const display::CharFormat* StyleSheetFormat(Object* sheet, std::string_view selector);

// Puts TextField.StyleSheet on the TextField class.
void InstallStyleSheet(Runtime& rt, Object* textFieldClass);

}  // namespace quorvane::movie::avm1::builtins
