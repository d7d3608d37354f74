// Joystick 1: the Linux joystick device (/dev/input/js0; QUORVANE_JOYSTICK names
// another path, a FIFO of joystick events for instance), read on the main loop.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>

namespace quorvane::platform {

struct JoystickState {
  int x = 0, y = 0;            // 0 .. kJoystickMax, centre kJoystickMax / 2
  std::array<bool, 4> buttons{};  // buttons 1 to 4
};
inline constexpr int kJoystickMax = 65534;

struct JoystickEvents {
  std::function<void(const JoystickState&)> moved;
  std::function<void(const JoystickState&)> buttonDown;  // a button went down
};

class Joystick {
 public:
  virtual ~Joystick() = default;
  // Stops reporting (the device is let go).
  virtual void Release() = 0;
};

// Captures joystick 1 and reports its changes on the main loop; nullptr when there
// is no joystick device.
std::unique_ptr<Joystick> CaptureJoystick(JoystickEvents events);

// The device path: QUORVANE_JOYSTICK when set, else /dev/input/js0.
std::string JoystickDevicePath();

}  // namespace quorvane::platform
