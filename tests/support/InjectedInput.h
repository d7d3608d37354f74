#pragma once
// Pointer and keyboard events read from a test folder's input.json and fed to a
// movie through movie::input::InputRouter, one batch after each frame or tick
// (a {"type": "Wait"} event ends a batch). Keys are named as in the suite
// ("Tab", "ArrowLeft", "LeftShift", "a"), text arrives as TextInput code points,
// an input method's composition as ImePreedit text and edit commands as
// TextControl codes.
//
//   auto script = testing::ReadInjectedInput(dir / "input.json");
//   movie::input::InputRouter router(player);
//   player.AdvanceFrame();
//   script.RunNextBatch(router);

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::movie::input {
class InputRouter;
}

namespace quorvane::testing {

struct InjectedEvent {
  std::string type;               // MouseMove, KeyDown, TextInput, ...
  std::string key, code, button;  // KeyDown/KeyUp key, TextControl code, mouse btn
  std::string text;               // TextInput code point, SetClipboardText text (UTF-8)
  double x = 0, y = 0;            // pos, in stage pixels
  double lines = 0;               // MouseWheel
  int cursor = -1;                // ImePreedit: the caret in its text (-1: at its end)
};

class InjectedInput {
 public:
  std::vector<std::vector<InjectedEvent>> batches;
  // Delivers the next batch (nothing once all were delivered).
  void RunNextBatch(movie::input::InputRouter& router);
  bool Empty() const { return batches.empty(); }

 private:
  size_t next_ = 0;
  std::string clipboard_;
  bool clipboardSet_ = false;
};

// The events of an input.json file; an empty script when the file is missing or
// cannot be read as the event list.
InjectedInput ReadInjectedInput(const std::filesystem::path& file);

}  // namespace quorvane::testing
