#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::platform {

// The desktop clipboard (the CLIPBOARD selection on X11).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's contents with the text (UTF-8, plain text).
  virtual void SetText(std::string_view text) = 0;
  // The clipboard's text, or nullopt when it holds none.
  virtual std::optional<std::string> Text() = 0;
};

}  // namespace quorvane::platform
