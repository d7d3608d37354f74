#pragma once
// Key codes as movies see them (Key.getCode(): the Windows virtual-key numbers),
// from X11 keysyms (what GDK key events carry), and the key numbers of button
// and clip key-press conditions.

#include <cstdint>

namespace quorvane::movie::input {

enum KeyCode : int {
  kKeyBackspace = 8, kKeyTab = 9, kKeyEnter = 13, kKeyShift = 16, kKeyControl = 17, kKeyAlt = 18,
  kKeyCapsLock = 20, kKeyEscape = 27, kKeySpace = 32, kKeyPageUp = 33, kKeyPageDown = 34, kKeyEnd = 35,
  kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40, kKeyInsert = 45, kKeyDelete = 46,
};

// The movie key code of an X11 keysym; 0 when the key has none.
int KeyCodeFromKeysym(uint32_t keysym);
// The character an X11 keysym types (Latin-1 and Unicode keysyms); 0 for none.
uint32_t CharFromKeysym(uint32_t keysym);
// The key number of button and clip key-press conditions: 1-19 for the special
// keys, the character code otherwise; 0 when the key has none.
uint8_t ButtonKeyFor(int keyCode, uint32_t ch);

}  // namespace quorvane::movie::input
