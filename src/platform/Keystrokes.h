#pragma once
#include <span>
#include <string>

namespace quorvane::platform {

// One key going down or up. The key is named by its X keysym name: "Control_L",
// "v", "Delete", "space".
struct KeyStroke {
  std::string key;
  bool down = true;
};

// Synthesised keyboard input, delivered to whatever window has the keyboard focus.
class Keystrokes {
 public:
  virtual ~Keystrokes() = default;
  // Sends the strokes in order; nothing reports whether they had an effect.
  virtual void Send(std::span<const KeyStroke> strokes) = 0;

  // "+Control_L +v -v -Control_L": "+" for down, "-" for up, in order.
  static std::string Describe(std::span<const KeyStroke> strokes) {
    std::string text;
    for (const KeyStroke& k : strokes) {
      if (!text.empty()) text += ' ';
      text += k.down ? '+' : '-';
      text += k.key;
    }
    return text;
  }
};

}  // namespace quorvane::platform
