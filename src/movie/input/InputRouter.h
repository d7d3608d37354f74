#pragma once
// Pointer and keyboard input reaching the movie. The window feeds events in window
// pixels (mapped to stage pixels through the viewport's scale mode) or in stage
// pixels; the router finds the object under the pointer, moves buttons between
// their up, over and down states and runs their actions, sends clips their mouse
// events (onPress, onRelease, onReleaseOutside, onRollOver, onRollOut, onDragOver,
// onDragOut, onMouseDown/Up/Move and the matching clip events), broadcasts to
// Mouse and Key listeners, drags clips started with startDrag, and edits the
// focused input text field (typing, selection, clipboard keys, tab order).
//
//   movie::input::InputRouter input(player);
//   renderer.SetHighlightSource(&input);
//   input.SetViewport(movie::render::Viewport::For(player, width, height));  // on every resize
//   input.PointerMove(x, y);  input.PointerDown();  input.PointerUp();       // window pixels
//   input.KeyDown(movie::input::KeyCodeFromKeysym(keyval), gdk_keyval_to_unicode(keyval), mods);
//   input.KeyUp(code, mods);
//   cursor = input.Cursor();   // Hand over buttons, IBeam over text fields
//
// Every call runs the scripts it triggers before it returns. Key events go to
// the Key object (avm1::builtins::KeyObject), which scripts read.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "movie/avm1/Events.h"
#include "movie/display/HitTest.h"
#include "movie/render/TextPainter.h"
#include "movie/render/Viewport.h"

namespace quorvane::movie {
class Player;
namespace avm1 {
class Value;
}
namespace display {
class Button;
class EditText;
class MovieClip;
class Stage;
struct InputTargets;
}  // namespace display
}  // namespace quorvane::movie

namespace quorvane::movie::input {

enum class CursorKind { Arrow, Hand, IBeam };

struct Modifiers {
  bool shift = false, control = false, alt = false;
};

class InputRouter final : public render::HighlightSource {
 public:
  explicit InputRouter(Player& player);
  ~InputRouter() override;
  InputRouter(const InputRouter&) = delete;
  InputRouter& operator=(const InputRouter&) = delete;

  // Where the stage sits in the window (size and scale mode).
  void SetViewport(const render::Viewport& viewport);
  const render::Viewport& GetViewport() const { return viewport_; }

  // Pointer in window pixels.
  void PointerMove(double x, double y);
  // Only the primary button (1) drives buttons and clips; others are ignored.
  void PointerDown(int button = 1);
  void PointerUp(int button = 1);
  // The pointer left the window: hovered objects roll out.
  void PointerLeave();
  // The mouse wheel turned by delta notches (positive away from the user): Mouse
  // listeners get onMouseWheel and the text field under the pointer scrolls.
  void PointerWheel(int delta);
  // Pointer in stage pixels; every call is a move event (onMouseMove), even to
  // the same place, and takes the focus highlight (see PointerTakesFocus).
  // PointerMove only reports changes.
  void StagePointerMove(double x, double y);
  double StageMouseX() const { return mouseX_; }
  double StageMouseY() const { return mouseY_; }

  // Keys: keyCode as Key.getCode() reports it (KeyCodeFromKeysym), ch the character typed (0 for none).
  void KeyDown(int keyCode, uint32_t ch = 0, Modifiers mods = {});
  void KeyUp(int keyCode, Modifiers mods = {});
  // A key reported apart from what it types: it reaches the Key object, key
  // listeners, the key-press conditions of special keys and Space, and the
  // focus (Tab), but edits no field; text then comes through TextInput (with
  // the key-press conditions of its characters) and edits through Edit.
  void PressKey(int keyCode, uint32_t ch = 0, Modifiers mods = {});
  // Text committed by an input method (UTF-8), typed into the focused field;
  // control characters are not typed, and a printable character a button's
  // key-press condition takes is not typed either.
  void TextInput(const std::string& utf8);
  // Text an input method is composing (UTF-8; empty when it ends) with the
  // caret at cursor UTF-16 units into it (-1: at its end): it stands in the
  // focused input field in place of the selection or of the composition
  // before it, read as the field's text but told to nobody; what ends up
  // typed comes through TextInput, and what is left when the focus goes stays.
  void Compose(const std::string& utf8, int cursor = -1);
  // The caret of the focused input field in window pixels (x, top and height),
  // where an input method opens its candidate list; nullopt while no input
  // field has the focus.
  struct CaretBox {
    double x = 0, y = 0, height = 0;
  };
  std::optional<CaretBox> FocusedCaret();
  // Editing commands on the focused field.
  enum class EditCommand { MoveLeft, MoveRight, LineStart, LineEnd, SelectAll, Copy, Cut, Paste, Backspace, Delete, Enter };
  void Edit(EditCommand command);
  // The window lost the keyboard: every key counts as released and a focused
  // button or clip loses the focus (rolling out).
  void KeyboardLost();

  // The cursor the window should show over the current pointer position.
  CursorKind Cursor() const;
  bool WantsHandCursor() const { return Cursor() == CursorKind::Hand; }

  // Clipboard for copy, cut and paste in text fields.
  void SetClipboard(std::function<std::string()> read, std::function<void(const std::string&)> write);

  // Focus (the stage's): the text field that receives keys (nullptr for none).
  display::EditText* FocusedField();
  void SetFocus(display::DisplayObject* target);
  // Selection of the focused field (byte indices into its text).
  void SetSelection(size_t begin, size_t end);

  // render::HighlightSource
  const render::TextHighlight* CurrentHighlight() const override;

 private:
  enum class Transition { RollOver, RollOut, Press, Release, ReleaseOutside, DragOver, DragOut, MenuEnter, MenuLeave };

  display::Stage* StageState() const;
  bool InTree(const display::DisplayObject* obj) const;
  // Whether the object and every parent up to its level are visible.
  bool OnShow(const display::DisplayObject* obj) const;
  display::DisplayObject* Pick(double x, double y);
  display::DisplayObject* PickIn(display::DisplayObject* obj, double x, double y, int nesting);
  bool IsButtonLike(display::DisplayObject* obj) const;
  bool HasHandler(display::DisplayObject* obj, avm1::EventHandler handler, uint32_t clipEvent) const;
  bool TrackAsMenu(display::DisplayObject* obj) const;
  void Apply(display::DisplayObject* target, Transition t);
  void UpdateHover();
  // What the pointer is on: the topmost object under it, or a removed button
  // input still holds while the pointer stays on its area.
  display::DisplayObject* PointerTarget();
  // Drops the removed clips and fields input holds (removed buttons stay held).
  void LetGoOfRemoved();
  void BroadcastMouse(uint32_t clipEvent, avm1::EventHandler handler);
  void BroadcastKey(uint32_t clipEvent, avm1::EventHandler handler);
  void ForEachObject(const std::function<void(display::DisplayObject*)>& fn) const;
  void Finish();
  void MoveDragged();
  // The topmost object under the pointer within obj, leaving out the dragged clip.
  display::DisplayObject* DropTargetIn(display::DisplayObject* obj, display::DisplayObject* dragged, int nesting);

  void HandleKeyDown(int keyCode, uint32_t ch, Modifiers mods, bool edit);
  // Runs the key-press conditions of buttons and clips on show for a button
  // key code (ButtonKeyFor); whether a button took the key.
  bool RunKeyPress(uint8_t key);
  // The button or clip keys go to: the focus, while it shows (given since
  // the pointer last moved); nullptr otherwise.
  display::DisplayObject* KeyboardTarget();
  // The movie's _focusrect (true unless the root's says otherwise).
  bool FocusRectShown();
  // The pointer takes the focus highlight from the keyboard: up to SWF 8 a move
  // (button 0) and a press or release of any but the middle button, from SWF 9
  // a press of the primary button only.
  void PointerTakesFocus(int button, bool press);
  // Text editing.
  void EditKey(display::EditText* field, int keyCode, uint32_t ch, Modifiers mods);
  void Insert(display::EditText* field, const std::string& text);
  // Text the user typed or pasted: what restrict allows of it is inserted.
  void Type(display::EditText* field, const std::string& typed);
  // Takes an input method's composing text out of the field (or, with none,
  // the selection); where it stood.
  size_t EndComposition(display::EditText* field);
  // Replaces the field's bytes [begin, end) as typing does: formats kept, the
  // bound variable and onChanged told.
  void ReplaceText(display::EditText* field, size_t begin, size_t end, const std::string& inserted);
  render::TextLayout LayoutOf(display::EditText* field);
  size_t IndexAtStage(display::EditText* field, double x, double y);
  // The link (address, window) under a stage point of a field; nullopt for none.
  std::optional<std::pair<std::string, std::string>> LinkAtStage(display::EditText* field, double x, double y);
  void ScrollToCaret(display::EditText* field);
  // The field's selection into caret_ and anchor_ (bytes), and back.
  void LoadSelection(display::EditText* field);
  void Select(display::EditText* field, size_t anchor, size_t caret);

  Player& player_;
  // The objects input points at (hovered, pressed, dragged, focused) live in
  // the stage, rooted for the collector.
  display::InputTargets& held_;
  render::Viewport viewport_;
  display::HitTester hits_;
  render::Typesetter text_;
  double mouseX_ = 0, mouseY_ = 0;
  bool mouseDown_ = false;
  bool pointerInside_ = false;
  double dragOffsetX_ = 0, dragOffsetY_ = 0;
  bool selecting_ = false;
  // The key pressed last ran a button's key-press actions: what it types
  // (now or through TextInput before its release) goes into no field.
  bool keyTakenByButton_ = false;
  size_t caret_ = 0, anchor_ = 0;  // working copy of the field's selection
  // The text link the primary button went down on: released over the same
  // link, it opens.
  std::optional<std::pair<std::string, std::string>> pressedLink_;
  mutable render::TextHighlight highlight_;
  std::function<std::string()> clipboardRead_;
  std::function<void(const std::string&)> clipboardWrite_;
};

}  // namespace quorvane::movie::input
