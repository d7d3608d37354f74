// Desktop input, sound and devices: other programs' windows, the pointer and its
// buttons, joystick control of both, speech, the wave volume, CD trays, one scan
// and the tips dialog.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/SessionControl.h"
#include "commands/imaging/Bitmap.h"
#include "commands/imaging/ImageFiles.h"
#include "commands/system/FileHelpers.h"
#include "platform/Desktop.h"
#include "platform/Joystick.h"
#include "platform/OpticalDrives.h"
#include "platform/RegistryStore.h"
#include "platform/Scanner.h"
#include "platform/Services.h"
#include "platform/Sound.h"
#include "platform/TipsDialog.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;
using platform::MouseButton;

// Window handles are X window ids; the movie passes them as 32-bit numbers.
uint64_t WindowHandle(int number) { return static_cast<uint32_t>(number); }

void GetWindowList(Context& c, Args& a) {
  std::string variable = a.result(1);
  std::string list;
  for (const platform::TopLevelWindow& w : c.platform.desktop->Windows()) {
    list += ";" + w.title + "," + std::to_string(w.id);
  }
  c.movie.SetVariable(variable, list);
}

void SetWindowFocus(Context& c, Args& a) { c.platform.desktop->Focus(WindowHandle(a.lenientInt(1))); }

void SendMessage(Context& c, Args& a) {
  int window = a.strictInt(1);
  int message = a.strictInt(2);
  int wParam = a.strictInt(3);
  int lParam = a.strictInt(4);
  c.platform.desktop->SendMessage(WindowHandle(window), message, wParam, lParam);
}

void SetMousePosition(Context& c, Args& a) {
  int x = a.strictInt(1);
  int y = a.strictInt(2);
  c.platform.desktop->MovePointer(x, y);
}

void GetMousePosition(Context& c, Args& a) {
  std::string xName = a.result(1);
  std::string yName = a.result(2);
  auto [x, y] = c.platform.desktop->Pointer();
  c.movie.SetVariable(xName, std::to_string(x));
  c.movie.SetVariable(yName, std::to_string(y));
}

void Wait50Ms() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

void Click(platform::Desktop& desktop, MouseButton button) {
  desktop.Button(button, true);
  Wait50Ms();
  desktop.Button(button, false);
}

// "LC", "MC", "RC" click once, "LDC" twice, at (x, y); "true" puts the pointer back.
void MouseEvent(Context& c, Args& a) {
  platform::Desktop& desktop = *c.platform.desktop;
  std::pair<int, int> before = desktop.Pointer();
  std::string action = a.value(1);
  struct Kind {
    const char* name;
    MouseButton button;
    int clicks;
  };
  static constexpr Kind kKinds[] = {
      {"LC", MouseButton::Left, 1}, {"MC", MouseButton::Middle, 1}, {"RC", MouseButton::Right, 1},
      {"LDC", MouseButton::Left, 2}};
  for (const Kind& k : kKinds) {
    if (action != k.name) continue;
    int x = a.strictInt(2);
    int y = a.strictInt(3);
    desktop.MovePointer(x, y);
    for (int n = 0; n < k.clicks; ++n) {
      if (n > 0) Wait50Ms();
      Click(desktop, k.button);
    }
  }
  if (a.value(4) == "true") desktop.MovePointer(before.first, before.second);
}

// Joystick 1 moves the pointer over the main window's client area; button 1 is the
// left mouse button, 2 the Space key, 3 "A", 4 "S".
struct JoystickControl {
  bool created = false;  // "joystickon" ran at least once
  std::unique_ptr<platform::Joystick> reader;
};

JoystickControl& TheJoystick() {
  static JoystickControl control;
  return control;
}

void JoystickMoved(platform::Services& services, const platform::JoystickState& s) {
  platform::WindowRect outer = services.window->Bounds();
  platform::WindowSize client = services.window->ClientSize();
  auto share = [](int position, int extent) {
    return static_cast<int>(std::nearbyint(static_cast<double>(position) / platform::kJoystickMax * extent));
  };
  int x = outer.left + share(s.x, client.width);
  int y = outer.top + outer.height - client.height - 3 + share(s.y, client.height);
  services.desktop->MovePointer(x, y);
}

void JoystickButtons(platform::Services& services, const platform::JoystickState& s) {
  static constexpr const char* kKeys[] = {nullptr, "space", "a", "s"};
  for (bool down : {true, false}) {
    for (size_t i = 0; i < s.buttons.size(); ++i) {
      if (!s.buttons[i]) continue;
      if (i == 0) {
        services.desktop->Button(MouseButton::Left, down);
      } else {
        platform::KeyStroke stroke{kKeys[i], down};
        services.keystrokes->Send({&stroke, 1});
      }
    }
  }
}

void JoystickOn(Context& c, Args&) {
  JoystickControl& control = TheJoystick();
  control.created = true;
  platform::Services* services = &c.platform;
  platform::JoystickEvents events;
  events.moved = [services](const platform::JoystickState& s) { JoystickMoved(*services, s); };
  events.buttonDown = [services](const platform::JoystickState& s) { JoystickButtons(*services, s); };
  control.reader = platform::CaptureJoystick(std::move(events));
  if (!control.reader) {
    c.platform.dialogs->MessageBox(
        platform::DialogKind::Message, c.session.Title(),
        "This system does not have a joystick connected, or your joystick is not configured correctly.",
        platform::Buttons::Ok);
  }
}

void JoystickOff(Context&, Args&) {
  JoystickControl& control = TheJoystick();
  if (!control.created) throw CommandError("There is no joystick reader");
  if (control.reader) control.reader->Release();
}

void Say(Context&, Args& a) {
  std::string text = a.value(1);
  try {
    platform::Speak(text);
  } catch (const std::runtime_error& e) {
    throw CommandError(e.what());
  }
}

// The wave output as volume 0..255 and balance 0..100 (the left channel's share in
// percent). The balance is kept while both channels are silent.
struct WaveLevel {
  int volume = 0;
  int balance = 50;
};

int& KeptBalance() {
  static int balance = 50;
  return balance;
}

WaveLevel ReadWave() {
  std::optional<platform::ChannelVolume> v = platform::WaveVolume();
  if (!v) return {0, 0};
  int total = v->left + v->right;
  if (total > 0) KeptBalance() = static_cast<int>(std::nearbyint(100.0 * v->left / total));
  return {total / 512, KeptBalance()};
}

// Each channel as a multiple of 512, at most full volume (65535).
void WriteWave(WaveLevel level) {
  auto channel = [&](int share) {
    long long v = std::llround(std::nearbyint(static_cast<double>(level.volume) * share / 100.0)) * 512;
    return static_cast<int>(std::clamp(v, 0LL, 65535LL));
  };
  KeptBalance() = level.balance;
  platform::SetWaveVolume({channel(level.balance), channel(100 - level.balance)});
}

void SetWaveVolume(Context&, Args& a) {
  int volume = ((a.strictInt(1) % 256) + 256) % 256;
  WaveLevel level = ReadWave();
  WriteWave({volume, level.balance});
}

void SetWaveBalance(Context&, Args& a) {
  int balance = a.strictInt(1);
  WaveLevel level = ReadWave();
  WriteWave({level.volume, balance});
}

// Left volume in the low 16 bits, right in the high 16 bits of left + right x 65536.
void SetWaveVolumeAdv(Context&, Args& a) {
  long long left = a.strictInt(1);
  long long right = a.strictInt(2);
  auto both = static_cast<uint32_t>(static_cast<uint64_t>(left + right * 65536));
  platform::SetWaveVolume({static_cast<int>(both & 0xFFFF), static_cast<int>(both >> 16)});
}

void MoveTray(Args& a, bool open) {
  std::string drive = a.value(1);
  try {
    if (drive.empty()) throw platform::TrayError(ENODEV, true);
    platform::MoveTray(drive[0], open);
  } catch (const platform::TrayError& e) {
    std::string text = std::string("MCI-Error: ") + e.what();
    throw CommandError(e.openFailed ? "Cannot open CDAUDIO-Device\r" + text : text);
  }
}

void OpenCdTray(Context&, Args& a) { MoveTray(a, true); }
void CloseCdTray(Context&, Args& a) { MoveTray(a, false); }

void GetCdDrive(Context& c, Args& a) { c.movie.SetVariable(a.result(1), platform::FirstOpticalDrive()); }

// One scan with the default device, saved as a 24-bit BMP. The clipboard is not
// used on the way.
void TwainAcquire(Context&, Args& a) {
  std::string path = PathArgument(a.value(1));
  platform::ScannedPicture picture;
  try {
    picture = platform::ScanPicture();
  } catch (const std::runtime_error& e) {
    throw CommandError(e.what());
  }
  imaging::Bitmap bitmap;
  bitmap.width = picture.width;
  bitmap.height = picture.height;
  bitmap.bitsPerPixel = 24;
  bitmap.pixels = std::move(picture.pixels);
  imaging::WriteWholeFile(path, imaging::WriteBmp(bitmap, 24));
}

// The lines of a text as a string list reads them: CR, LF and CR LF end a line, and
// a break at the very end adds no empty line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch != '\r' && ch != '\n') {
      line += ch;
      continue;
    }
    if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The tips dialog's show-on-start-up flag: HKEY_CURRENT_USER\Software\Quorvane\Tips,
// a value named after the application.
constexpr const char* kTipsKey = "\\Software\\Quorvane\\Tips";

void ShowTips(Context& c, Args& a) {
  std::string text = a.value(1);
  std::string variable = a.result(2);
  for (char& ch : text) {
    if (ch == ';') ch = '\r';
  }
  std::vector<std::string> tips = TextLines(text);
  bool showOnStartup = true;
  if (!tips.empty()) {
    std::random_device seed;
    size_t first = std::uniform_int_distribution<size_t>(0, tips.size() - 1)(seed);
    if (tips[first].empty()) first = 0;
    showOnStartup = c.platform.tips->Show(tips, first, true);
  }
  const std::string name = c.session.Title() + ".TipsOfDay";
  platform::RegistryStore* store = c.platform.registry.get();
  bool stored = showOnStartup;
  if (store) {
    using platform::RegistryRoot;
    store->CreateKey(RegistryRoot::CurrentUser, kTipsKey);
    store->SetValue(RegistryRoot::CurrentUser, kTipsKey, name, platform::RegistryValue::DWord(showOnStartup ? 1 : 0));
    platform::RegistryValue value;
    if (store->GetValue(RegistryRoot::CurrentUser, kTipsKey, name, value) == platform::RegistryStatus::Ok) {
      stored = value.Number() != 0;
    }
  }
  c.movie.SetVariable(variable, stored ? "true" : "false");
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.getwindowlist", GetWindowList},
    {"quorvane.setwindowfocus", SetWindowFocus},
    {"quorvane.sendmessage", SendMessage},
    {"quorvane.setmouseposition", SetMousePosition},
    {"quorvane.getmouseposition", GetMousePosition},
    {"quorvane.mouseevent", MouseEvent},
    {"quorvane.joystickon", JoystickOn},
    {"quorvane.joystickoff", JoystickOff},
    {"quorvane.say", Say},
    {"quorvane.setwavevolume", SetWaveVolume},
    {"quorvane.setwavebalance", SetWaveBalance},
    {"quorvane.setwavevolume_adv", SetWaveVolumeAdv},
    {"quorvane.opencdtray", OpenCdTray},
    {"quorvane.closecdtray", CloseCdTray},
    {"quorvane.getcddrive", GetCdDrive},
    {"quorvane.twain_acquire", TwainAcquire},
    {"quorvane.showtips", ShowTips},
};

}  // namespace

std::span<const bridge::CommandDef> DesktopCommands() { return kCommands; }

}  // namespace quorvane::commands
