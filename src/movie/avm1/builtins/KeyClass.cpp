/*
 * Keeps the keyboard state behind the Key object. PressButton and ReleaseButton track a down flag
 * and a toggle flag for each of 256 key codes, and Press and Release wrap them to also record the
 * last code, plus the character on a press, for getCode and getAscii. Codes outside 0..255 are
 * ignored by every update and read as neither down nor toggled. InstallKey creates the one
 * KeyObject, stores it in rt.keyObject for Of to find, and defines the constants and methods on
 * it.
 */
#include "movie/avm1/builtins/KeyClass.h"

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

constexpr int kCapsLock = 20;

struct KeyConstant {
  const char* name;
  int code;
};
constexpr KeyConstant kKeyConstants[] = {
    {"BACKSPACE", 8}, {"CAPSLOCK", kCapsLock}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40},
    {"END", 35},      {"ENTER", 13},           {"ESCAPE", 27},  {"HOME", 36},      {"INSERT", 45},
    {"LEFT", 37},     {"PGDN", 34},            {"PGUP", 33},    {"RIGHT", 39},     {"SHIFT", 16},
    {"SPACE", 32},    {"TAB", 9},              {"UP", 38},      {"ALT", 18}};

bool InRange(int keyCode) { return keyCode >= 0 && keyCode < 256; }

}  // namespace

// Assumes InstallKey has already stored the object in rt.keyObject.
KeyObject& KeyObject::Of(Runtime& rt) { return static_cast<KeyObject&>(*rt.keyObject); }

void KeyObject::PressButton(int keyCode) {
  if (!InRange(keyCode)) return;
  // A key held down repeats without toggling again.
  if (!down_[keyCode]) toggled_[keyCode] = !toggled_[keyCode];
  down_[keyCode] = true;
}

void KeyObject::ReleaseButton(int keyCode) {
  if (InRange(keyCode)) down_[keyCode] = false;
}

void KeyObject::Press(int keyCode, uint32_t ascii) {
  PressButton(keyCode);
  // The last code is recorded even when keyCode is out of range and PressButton ignored it.
  lastCode_ = keyCode;
  lastAscii_ = ascii;
}

void KeyObject::Release(int keyCode) {
  ReleaseButton(keyCode);
  // lastAscii_ is left as the last press set it.
  lastCode_ = keyCode;
}

// Only the down flags are cleared; every toggle keeps its state.
void KeyObject::ReleaseAll() { down_.fill(false); }

bool KeyObject::IsDown(int keyCode) const { return InRange(keyCode) && down_[keyCode]; }

bool KeyObject::IsToggled(int keyCode) const { return InRange(keyCode) && toggled_[keyCode]; }

void InstallKey(Runtime& rt) {
  auto* key = rt.Make<KeyObject>(rt.objectProto);
  rt.keyObject = key;
  rt.global->DefineValue("Key", Value(static_cast<Object*>(key)), kDontEnum);
  for (const auto& k : kKeyConstants)
    key->DefineValue(k.name, Value(static_cast<double>(k.code)), kDontEnum | kDontDelete | kReadOnly);
  rt.Method(key, "isDown", [](Activation& act, Object*, Args args) -> Value {
    // With no argument the result is false. The code goes through ToInt32, so 65.7 checks key 65.
    return Value(!args.empty() && KeyObject::Of(act.rt()).IsDown(act.ToInt32(args[0])));
  });
  rt.Method(key, "isToggled", [](Activation& act, Object*, Args args) -> Value {
    return Value(!args.empty() && KeyObject::Of(act.rt()).IsToggled(act.ToInt32(args[0])));
  });
  rt.Method(key, "getCode", [](Activation& act, Object*, Args) {
    return Value(static_cast<double>(KeyObject::Of(act.rt()).LastCode()));
  });
  rt.Method(key, "getAscii", [](Activation& act, Object*, Args) {
    return Value(static_cast<double>(KeyObject::Of(act.rt()).LastAscii()));
  });
  InitializeBroadcaster(rt, key);
}

}  // namespace quorvane::movie::avm1::builtins
