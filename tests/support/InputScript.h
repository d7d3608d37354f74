#pragma once
// Pointer and keyboard events read from a conformance folder's input.json and
// delivered to a movie in batches: each batch holds the events up to the next
// {"type": "Wait"} and is delivered after one frame or tick.
//
//   quorvane::testing::InputScript script = quorvane::testing::InputScript::Load(dir / "input.json");
//   movie::input::InputRouter input(player);
//   input.SetViewport(movie::render::Viewport::For(player, stageWidth, stageHeight));
//   player.AdvanceFrame();
//   script.DeliverBatch(input);

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::movie::input {
class InputRouter;
}

namespace quorvane::testing {

struct InputEvent {
  std::string type;     // MouseMove, MouseDown, KeyDown, TextInput, Wait, ...
  double x = 0, y = 0;  // pos
  bool hasPos = false;
  std::string button;   // btn: Left, Middle, Right
  std::string key;      // key: W3C KeyboardEvent.key
  uint32_t codepoint = 0;
  std::string code;     // TextControl code
  std::string text;     // SetClipboardText
  double lines = 0;     // MouseWheel
};

class InputScript {
 public:
  // An empty script when the file is missing or unreadable.
  static InputScript Load(const std::filesystem::path& file);
  static InputScript Parse(const std::string& json);
  bool Empty() const { return events_.empty(); }
  // Delivers the events up to the next Wait (which it consumes).
  void DeliverBatch(movie::input::InputRouter& input);

 private:
  std::vector<InputEvent> events_;
  size_t next_ = 0;
  std::string clipboard_;
  bool pointerPlaced_ = false;  // the pointer was moved onto the stage
};

// The movie key code of a W3C key name ("Tab", "ArrowLeft", "a"); 0 when unknown.
int KeyCodeFromKeyName(const std::string& key);

}  // namespace quorvane::testing
