/*
 * Turns X11 keysyms into the movie's key codes, into the characters they type, and into the key
 * numbers of key-press conditions. The three functions are pure lookups with no shared state.
 * KeyCodeFromKeysym gives lower and upper case letters one code, and gives a shifted punctuation
 * key the same code as its unshifted partner. CharFromKeysym supplies the typed character that
 * ButtonKeyFor needs alongside the key code.
 */
#include "movie/input/KeyCodes.h"

namespace quorvane::movie::input {

int KeyCodeFromKeysym(uint32_t k) {
  // Lower-case letters report the upper-case code: 'a' (0x61) gives 0x61 - 0x61 + 0x41 = 65, the
  // same as 'A'.
  if (k >= 'a' && k <= 'z') return static_cast<int>(k - 'a' + 'A');
  if (k >= 'A' && k <= 'Z') return static_cast<int>(k);
  if (k >= '0' && k <= '9') return static_cast<int>(k);
  // Function-key keysyms are contiguous, so the third one (0xffc0) gives 112 + 2 = 114.
  if (k >= 0xffbe && k <= 0xffc9) return static_cast<int>(112 + (k - 0xffbe));  // F1-F12
  // Keypad digits get codes of their own: keypad n gives 96 + n, apart from the main-row digits 48
  // to 57.
  if (k >= 0xffb0 && k <= 0xffb9) return static_cast<int>(96 + (k - 0xffb0));   // keypad digits
  switch (k) {
    case 0xff08: return kKeyBackspace;
    case 0xff09:
    case 0xfe20: return kKeyTab;
    case 0xff0d:
    case 0xff8d: return kKeyEnter;
    case 0xff1b: return kKeyEscape;
    case 0x20: return kKeySpace;
    case 0xff55: return kKeyPageUp;
    case 0xff56: return kKeyPageDown;
    case 0xff57: return kKeyEnd;
    case 0xff50: return kKeyHome;
    case 0xff51: return kKeyLeft;
    case 0xff52: return kKeyUp;
    case 0xff53: return kKeyRight;
    case 0xff54: return kKeyDown;
    case 0xff63: return kKeyInsert;
    case 0xffff: return kKeyDelete;
    case 0xffe1:
    case 0xffe2: return kKeyShift;
    case 0xffe3:
    case 0xffe4: return kKeyControl;
    case 0xffe9:
    case 0xffea:
    case 0xff7e: return kKeyAlt;
    case 0xffe5: return kKeyCapsLock;
    case 0xffaa: return 106;
    case 0xffab: return 107;
    case 0xffad: return 109;
    case 0xffae: return 110;
    case 0xffaf: return 111;
    case ';': case ':': return 186;
    case '=': case '+': return 187;
    case ',': case '<': return 188;
    case '-': case '_': return 189;
    case '.': case '>': return 190;
    case '/': case '?': return 191;
    case '`': case '~': return 192;
    case '[': case '{': return 219;
    case '\\': case '|': return 220;
    case ']': case '}': return 221;
    case '\'': case '"': return 222;
    // Shifted digit-row symbols report the code of the digit they share a key with: '!' gives '1',
    // which is 49.
    case '!': return '1';
    case '@': return '2';
    case '#': return '3';
    case '$': return '4';
    case '%': return '5';
    case '^': return '6';
    case '&': return '7';
    case '*': return '8';
    case '(': return '9';
    case ')': return '0';
    // Keysyms matched by none of the cases above have no movie key code.
    default: return 0;
  }
}

uint32_t CharFromKeysym(uint32_t k) {
  // Latin-1 keysyms equal their code points, so printable ASCII and 0xa0 to 0xff come back
  // unchanged.
  if ((k >= 0x20 && k <= 0x7e) || (k >= 0xa0 && k <= 0xff)) return k;
  if ((k & 0xff000000u) == 0x01000000u) return k & 0x00ffffffu;  // Unicode keysyms
  // Editing keys type their control characters: the Backspace, Tab, Enter, Escape and Delete
  // keysyms give 8, 9, 13, 27 and 127.
  switch (k) {
    case 0xff08: return 8;
    case 0xff09: return 9;
    case 0xff0d:
    case 0xff8d: return 13;
    case 0xff1b: return 27;
    case 0xffff: return 127;
    default: break;
  }
  // Keypad digits type the digit itself: 0xffb5 gives '5'.
  if (k >= 0xffb0 && k <= 0xffb9) return '0' + (k - 0xffb0);
  return 0;
}

uint8_t ButtonKeyFor(int keyCode, uint32_t ch) {
  switch (keyCode) {
    case kKeyLeft: return 1;
    case kKeyRight: return 2;
    case kKeyHome: return 3;
    case kKeyEnd: return 4;
    case kKeyInsert: return 5;
    case kKeyDelete: return 6;
    case kKeyBackspace: return 8;
    case kKeyEnter: return 13;
    case kKeyUp: return 14;
    case kKeyDown: return 15;
    case kKeyPageUp: return 16;
    case kKeyPageDown: return 17;
    case kKeyTab: return 18;
    case kKeyEscape: return 19;
    default: break;
  }
  // Other keys fall back to a printable ASCII character, so 'a' gives 97, while Left gives 1
  // whatever character comes with it. Control characters and characters past 126 give 0.
  if (ch >= 32 && ch <= 126) return static_cast<uint8_t>(ch);
  return 0;
}

}  // namespace quorvane::movie::input
