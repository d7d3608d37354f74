#pragma once
// The Key object: the keyboard as scripts see it. It owns the key state that
// Key.isDown, Key.isToggled, Key.getCode and Key.getAscii report; the input
// layer feeds it the window's key events, and in a run without input every key
// stays up.
//
//   builtins::KeyObject& keys = builtins::KeyObject::Of(rt);
//   keys.Press(65, 'a');   // Key.isDown(65) is true, getCode() 65, getAscii() 97
//   keys.Release(65);
//   keys.ReleaseAll();     // the window lost the keyboard
//
// Every key code has a toggle that each press flips (Key.isToggled), Caps
// Lock's as much as a letter's; the mouse buttons count as the keys 1 (left),
// 2 (right) and 4 (middle) for isDown and isToggled without being the last key.

#include <array>
#include <cstdint>

#include "movie/avm1/Object.h"

namespace quorvane::movie::avm1 {
class Runtime;
}

namespace quorvane::movie::avm1::builtins {

class KeyObject final : public Object {
 public:
  using Object::Object;
  // The runtime's Key object (InstallKey made it).
  static KeyObject& Of(Runtime& rt);

  // keyCode as Key.getCode() reports it; ascii the character typed (0 for none).
  void Press(int keyCode, uint32_t ascii);
  void Release(int keyCode);
  void PressButton(int keyCode);
  void ReleaseButton(int keyCode);
  void ReleaseAll();
  bool IsDown(int keyCode) const;
  bool IsToggled(int keyCode) const;
  int LastCode() const { return lastCode_; }
  uint32_t LastAscii() const { return lastAscii_; }

 private:
  std::array<bool, 256> down_{};
  std::array<bool, 256> toggled_{};
  int lastCode_ = 0;
  uint32_t lastAscii_ = 0;
};

// Makes the Key object with its constants, methods and listener list.
void InstallKey(Runtime& rt);

}  // namespace quorvane::movie::avm1::builtins
