/*
 * Turns window events (pointer moves, presses, wheel, keys, typed and composed text, edit
 * commands) into player actions. Pick and PickIn hit-test the stage to find what the pointer is
 * over. Apply drives the roll-over, press, drag and menu transitions of buttons and of clips
 * acting as buttons. BroadcastMouse and BroadcastKey reach clip handlers and listeners, and
 * EditKey, Insert and Compose edit the focused text field. Hover, press, focus and drag targets
 * live in held_, which is the stage's input record, while anchor_ and caret_ hold the field
 * selection as UTF-8 byte offsets converted by LoadSelection and Select. Every public entry point
 * that reaches the scripts ends in Finish, so queued actions run and bound texts update before
 * control returns.
 */
#include "movie/input/InputRouter.h"

#include <algorithm>
#include <cmath>

#include "movie/avm1/Activation.h"
#include "movie/avm1/Utf16.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/KeyClass.h"
#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"
#include "movie/input/KeyCodes.h"
#include "movie/player.h"
#include "movie/swf/Utf8.h"

namespace quorvane::movie::input {

using avm1::Activation;
using avm1::EventHandler;
using avm1::Value;
using display::DisplayObject;
using display::EditText;

namespace {

// Counts characters, not bytes, and relies on DecodeUtf8 moving i past one encoded character each
// call; for example "aé" is 3 bytes but counts 2.
size_t CountChars(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    render::DecodeUtf8(s, i);
    ++n;
  }
  return n;
}

// Null-safe; only Input fields can be edited, while other selectable fields still take selection
// and copying.
bool IsInputField(const EditText* t) { return t && t->type == EditText::Type::Input; }

}  // namespace

// held_ is a reference into the stage's input record, so hover, press, focus and drag targets are
// shared with the stage rather than kept here.
InputRouter::InputRouter(Player& player) : player_(player), held_(player.Vm().stage->input) {
  // Until SetViewport is called, the device area is taken to be exactly the stage size, so device
  // and stage coordinates match one to one.
  viewport_ = render::Viewport::For(player, 0, 0);
  viewport_.width = static_cast<int>(viewport_.stageWidth);
  viewport_.height = static_cast<int>(viewport_.stageHeight);
}

InputRouter::~InputRouter() = default;

display::Stage* InputRouter::StageState() const { return player_.Vm().stage; }

void InputRouter::SetViewport(const render::Viewport& viewport) { viewport_ = viewport; }

// Either function may be empty; Copy, Cut and Paste check before calling, so a missing clipboard
// makes them do nothing.
void InputRouter::SetClipboard(std::function<std::string()> read, std::function<void(const std::string&)> write) {
  clipboardRead_ = std::move(read);
  clipboardWrite_ = std::move(write);
}

// Depth-first walk: each object before its children, children from highest depth down, and levels
// in map order. The nesting cap of 256 bounds recursion in a cyclic or runaway tree.
void InputRouter::ForEachObject(const std::function<void(DisplayObject*)>& fn) const {
  display::Stage* stage = StageState();
  if (!stage) return;
  std::function<void(DisplayObject*, int)> walk = [&](DisplayObject* d, int nesting) {
    if (!d || nesting > 256) return;
    fn(d);
    const std::map<int, DisplayObject*>* children = nullptr;
    if (display::MovieClip* mc = d->AsMovieClip()) children = &mc->Children();
    else if (d->IsButton()) children = &static_cast<display::Button*>(d)->Children();
    if (children) {
      // Children are copied out before recursing, so the walk does not iterate the live map while
      // deeper calls run.
      std::vector<DisplayObject*> kids;
      for (const auto& [depth, c] : *children) kids.push_back(c);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) walk(*it, nesting + 1);
    }
  };
  // Levels are copied first for the same reason, since a callback may change the level map.
  std::vector<display::MovieClip*> levels;
  for (const auto& [n, l] : stage->levels) levels.push_back(l);
  for (auto* l : levels) walk(l, 0);
}

// Checks the object and up to 255 ancestors; one hidden or removed link anywhere up the chain
// hides the object.
bool InputRouter::OnShow(const DisplayObject* obj) const {
  for (int guard = 0; obj && guard < 256; obj = obj->parent, ++guard)
    if (!obj->visible || obj->removed) return false;
  return true;
}

// A full tree walk on each call, used to tell whether a held pointer still refers to an object on
// stage.
bool InputRouter::InTree(const DisplayObject* obj) const {
  if (!obj) return false;
  bool found = false;
  ForEachObject([&](DisplayObject* d) {
    if (d == obj) found = true;
  });
  return found;
}

// Both helpers defer to the stage and assume StageState is not null.
bool InputRouter::HasHandler(DisplayObject* obj, EventHandler handler, uint32_t clipEvent) const {
  return StageState()->HasHandler(obj, handler, clipEvent);
}

bool InputRouter::IsButtonLike(DisplayObject* obj) const { return StageState()->ActsAsButton(obj); }

// Buttons use their own flag, while clips read a trackAsMenu property that defaults to false;
// every other kind of object is never a menu.
bool InputRouter::TrackAsMenu(DisplayObject* obj) const {
  if (obj && obj->IsButton()) return static_cast<display::Button*>(obj)->trackAsMenu;
  if (obj && obj->AsMovieClip()) return StageState()->PlainSwitch(obj, "trackAsMenu", false);
  return false;
}

// Higher levels draw on top, so they are searched first and the first hit wins.
DisplayObject* InputRouter::Pick(double x, double y) {
  display::Stage* stage = StageState();
  if (!stage) return nullptr;
  std::vector<display::MovieClip*> levels;
  for (const auto& [n, l] : stage->levels) levels.push_back(l);
  // Returns the first object found in the first level that has one, or null when the pointer is
  // over nothing that takes it.
  for (auto it = levels.rbegin(); it != levels.rend(); ++it)
    if (DisplayObject* d = PickIn(*it, x, y, 0)) return d;
  return nullptr;
}

// Only clips acting as buttons, buttons, and hittable text fields are returned; a plain shape or
// non-button clip is never a target itself, only a place to search below. Recursion stops at
// nesting 128.
DisplayObject* InputRouter::PickIn(DisplayObject* obj, double x, double y, int nesting) {
  if (!obj || obj->removed || !obj->visible || nesting > 128) return nullptr;
  if (display::MovieClip* clip = obj->AsMovieClip()) {
    // A level never acts as a button, whatever handlers it has: what is
    // under the pointer is looked for among its children. A movie loaded
    // into a clip does, as any clip.
    if (clip->parent && IsButtonLike(clip) && StageState()->Enabled(clip)) {
      // When a hitArea object is set, only that object's shape counts, not the clip's own drawing.
      if (auto* area = dynamic_cast<DisplayObject*>(clip->hitArea))
        return hits_.HitShape(*area, x, y, false) ? clip : nullptr;
      return hits_.HitShape(*clip, x, y, true) ? clip : nullptr;
    }
    // A masked child is searched only when the pointer also lies inside its mask, so content cut
    // away by a mask does not take the pointer.
    for (const auto& [c, mask] : display::MaskedChildrenTopDown(*clip)) {
      if (mask && !hits_.HitShape(*mask, x, y, false)) continue;
      if (DisplayObject* hit = PickIn(c, x, y, nesting + 1)) return hit;
    }
    return nullptr;
  }
  if (obj->IsButton()) {
    auto* b = static_cast<display::Button*>(obj);
    // A disabled button, or one whose hit area misses, hides its nested objects too.
    if (!StageState()->Enabled(b) || !hits_.HitButtonArea(*b, x, y)) return nullptr;
    // Buttons and clips among the shown state's objects take the pointer
    // before the button holding them.
    if (b->mouseState == 0) {
      // Only while mouseState is 0 (the state roll-out leaves) are nested buttons and clips
      // searched, topmost first.
      const auto& kids = b->Children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (it->second->IsButton() || it->second->AsMovieClip())
          if (DisplayObject* hit = PickIn(it->second, x, y, nesting + 1)) return hit;
    }
    return obj;
  }
  if (EditText* et = obj->AsEditText()) {
    // A field that cannot be selected still takes clicks on its links.
    if (hits_.HitShape(*et, x, y, true) && (et->selectable || LinkAtStage(et, x, y))) return et;
  }
  // Shapes, videos and other display objects never take the pointer.
  return nullptr;
}

// The button path sets mouseState first, runs the action records for the transition's condition,
// then queues the handler method and runs the queue. The clip path instead jumps to a label frame
// and queues the matching clip event with the handler.
void InputRouter::Apply(DisplayObject* target, Transition t) {
  display::Stage* stage = StageState();
  if (!target || !stage) return;
  if (target->IsButton()) {
    auto* b = static_cast<display::Button*>(target);
    bool menu = TrackAsMenu(b);
    uint8_t state = b->mouseState;
    uint16_t cond = 0;
    EventHandler handler{};
    // mouseState ends at 0 after roll-out, 1 after roll-over or release, and 2 after press. A
    // trackAsMenu button dragged out drops straight to 0, and MenuEnter and MenuLeave reuse the
    // DragOver and DragOut handlers.
    switch (t) {
      case Transition::RollOver: state = 1, cond = swf::kCondIdleToOverUp, handler = EventHandler::RollOver; break;
      case Transition::RollOut: state = 0, cond = swf::kCondOverUpToIdle, handler = EventHandler::RollOut; break;
      case Transition::Press: state = 2, cond = swf::kCondOverUpToOverDown, handler = EventHandler::Press; break;
      case Transition::Release: state = 1, cond = swf::kCondOverDownToOverUp, handler = EventHandler::Release; break;
      case Transition::ReleaseOutside:
        state = 0, cond = swf::kCondOutDownToIdle, handler = EventHandler::ReleaseOutside;
        break;
      case Transition::DragOut:
        if (menu)
          state = 0, cond = swf::kCondOverDownToIdle;
        else
          state = 1, cond = swf::kCondOverDownToOutDown;
        handler = EventHandler::DragOut;
        break;
      case Transition::DragOver: state = 2, cond = swf::kCondOutDownToOverDown, handler = EventHandler::DragOver; break;
      case Transition::MenuEnter: state = 2, cond = swf::kCondIdleToOverDown, handler = EventHandler::DragOver; break;
      case Transition::MenuLeave: state = 0, cond = swf::kCondOverDownToIdle, handler = EventHandler::DragOut; break;
    }
    // The state is stored before scripts run, so actions and handlers see the new state.
    b->mouseState = state;
    // The button's own action records run before its handler method.
    player_.RunButtonActions(b, cond);
    stage->QueueClipEvent(b, 0, handler);
    stage->RunQueue();
    return;
  }
  // Targets that are neither buttons nor clips, such as text fields, get no transition.
  display::MovieClip* clip = target->AsMovieClip();
  if (!clip) return;
  EventHandler handler{};
  const char* label = nullptr;
  switch (t) {
    case Transition::RollOver: handler = EventHandler::RollOver, label = "_over"; break;
    case Transition::RollOut: handler = EventHandler::RollOut, label = "_up"; break;
    case Transition::Press: handler = EventHandler::Press, label = "_down"; break;
    case Transition::Release: handler = EventHandler::Release, label = "_over"; break;
    case Transition::ReleaseOutside: handler = EventHandler::ReleaseOutside, label = "_up"; break;
    case Transition::DragOut:
    case Transition::MenuLeave: handler = EventHandler::DragOut, label = "_over"; break;
    case Transition::DragOver:
    case Transition::MenuEnter: handler = EventHandler::DragOver, label = "_down"; break;
  }
  // Finds the clip event flag paired with the handler in kButtonEvents; the last match wins, and 0
  // is left when none matches.
  uint32_t event = 0;
  for (const auto& e : display::kButtonEvents)
    if (e.handler == handler) event = e.clipEvent;
  // Clips acting as buttons show their _up, _over and _down frames.
  if (label && clip->FrameForLabel(label) && clip->FrameForLabel("_up")) clip->GotoLabel(label, false);
  // The handler is queued even when the clip has no label frames to jump to.
  stage->QueueClipEvent(clip, event, handler);
  stage->RunQueue();
}

// Null while the pointer is outside the window; pressed is checked before hovered.
DisplayObject* InputRouter::PointerTarget() {
  if (!pointerInside_) return nullptr;
  // A button taken off the stage keeps the pointer it holds while the pointer
  // stays on the area it left with: a timeline that places the button anew
  // under a still pointer does not start its states over.
  for (DisplayObject* held : {held_.pressed, held_.hovered})
    if (held && held->IsButton() && !InTree(held) &&
        hits_.HitButtonArea(*static_cast<display::Button*>(held), mouseX_, mouseY_))
      return held;
  // Otherwise it is a fresh hit test at the last stage position.
  return Pick(mouseX_, mouseY_);
}

// Buttons are kept even off stage, because PointerTarget may still return them while the pointer
// stays on their area.
void InputRouter::LetGoOfRemoved() {
  // Removed clips and fields are let go of at once; a removed button when the pointer leaves it.
  if (held_.hovered && !held_.hovered->IsButton() && !InTree(held_.hovered)) held_.hovered = nullptr;
  if (held_.pressed && !held_.pressed->IsButton() && !InTree(held_.pressed)) held_.pressed = nullptr;
}

// With no button held, the old target rolls out before the new one rolls over. Text fields become
// hovered for the cursor but get no transitions. With the button held, only the pressed object and
// trackAsMenu objects react.
void InputRouter::UpdateHover() {
  LetGoOfRemoved();
  DisplayObject* target = PointerTarget();
  if (!mouseDown_) {
    if (target != held_.hovered) {
      DisplayObject* old = held_.hovered;
      held_.hovered = target;
      if (old && !old->AsEditText()) Apply(old, Transition::RollOut);
      if (target && !target->AsEditText()) Apply(target, Transition::RollOver);
    }
    return;
  }
  // Example while held: press A, move off it and A gets DragOut; move back and A gets DragOver, or
  // MenuEnter if A tracks as a menu.
  if (target == held_.hovered) return;
  DisplayObject* old = held_.hovered;
  held_.hovered = target;
  // A press that landed on nothing leaves held_.pressed null, so no drag transitions are sent.
  if (held_.pressed) {
    if (old == held_.pressed) Apply(held_.pressed, Transition::DragOut);
    if (target == held_.pressed && !TrackAsMenu(held_.pressed)) Apply(held_.pressed, Transition::DragOver);
    if (target == held_.pressed && TrackAsMenu(held_.pressed)) Apply(held_.pressed, Transition::MenuEnter);
  }
  // While held, menu-style objects react as the pointer passes over them even though they were not
  // pressed.
  if (old && old != held_.pressed && TrackAsMenu(old)) Apply(old, Transition::MenuLeave);
  if (target && target != held_.pressed && TrackAsMenu(target)) Apply(target, Transition::MenuEnter);
}

namespace {

// The clips under d in the order mouse events reach them: a clip's children
// (highest depth first) before the clip itself.
void ChildrenFirst(DisplayObject* d, int nesting, std::vector<display::MovieClip*>& out) {
  // Only clips are collected; buttons and other children are skipped along with anything beneath
  // them. Recursion stops at nesting 256.
  display::MovieClip* mc = d ? d->AsMovieClip() : nullptr;
  if (!mc || nesting > 256) return;
  std::vector<DisplayObject*> kids;
  for (const auto& [depth, c] : mc->Children()) kids.push_back(c);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) ChildrenFirst(*it, nesting + 1, out);
  out.push_back(mc);
}

}  // namespace

// Clip handlers run, in ChildrenFirst order, before Mouse listeners hear the event. Only clips
// with a handler for the event are queued.
void InputRouter::BroadcastMouse(uint32_t clipEvent, EventHandler handler) {
  display::Stage* stage = StageState();
  if (!stage) return;
  std::vector<display::MovieClip*> clips;
  for (const auto& [n, level] : stage->levels) ChildrenFirst(level, 0, clips);
  for (display::MovieClip* mc : clips)
    if (HasHandler(mc, handler, clipEvent)) stage->QueueClipEvent(mc, clipEvent, handler);
  stage->RunQueue();
  // Listeners are told after the clip queue has run, so they see what the clip handlers changed.
  stage->Broadcast(avm1::Broadcaster::Mouse, handler);
}

// The reverse of BroadcastMouse: Key listeners hear first, then every clip whose event mask has
// the flag.
void InputRouter::BroadcastKey(uint32_t clipEvent, EventHandler handler) {
  display::Stage* stage = StageState();
  if (!stage) return;
  stage->Broadcast(avm1::Broadcaster::Key, handler);
  ForEachObject([&](DisplayObject* d) {
    // Queued by clip event alone, with no handler method named.
    if (d->AsMovieClip() && (d->clipEventMask & clipEvent)) stage->QueueClipEvent(d, clipEvent, std::nullopt);
  });
  stage->RunQueue();
}

// Runs what the event queued, refreshes text fields bound to variables, then places a drag a
// script started during this event.
void InputRouter::Finish() {
  display::Stage* stage = StageState();
  if (!stage) return;
  stage->RunQueue();
  stage->UpdateBoundTexts();
  // A drag started by these scripts starts from the pointer's current position.
  if (player_.Vm().dragTarget != held_.dragged) MoveDragged();
}

// Converts the field's UTF-16 unit positions to UTF-8 byte offsets in the field text.
void InputRouter::LoadSelection(EditText* field) {
  anchor_ = avm1::Utf8OffsetOfUnit(field->text, field->SelectionAnchor());
  caret_ = avm1::Utf8OffsetOfUnit(field->text, field->SelectionCaret());
}

// Offsets are clamped to the text size and converted back to UTF-16 units. The anchor may lie
// after the caret for a backward selection; for example, in "éa", byte offset 3 becomes unit 2.
void InputRouter::Select(EditText* field, size_t anchor, size_t caret) {
  const std::string& text = field->text;
  anchor_ = std::min(anchor, text.size());
  caret_ = std::min(caret, text.size());
  // Counts UTF-16 units in the first offset bytes of the text.
  auto unit = [&](size_t offset) { return avm1::Utf16Length(std::string_view(text).substr(0, offset)); };
  field->SetSelection(unit(anchor_), unit(caret_));
}

// Called on each pointer move and after scripts run. It drops a drag target that has left the
// tree, places the dragged object, and sets _droptarget.
void InputRouter::MoveDragged() {
  auto& rt = player_.Vm();
  DisplayObject* d = rt.dragTarget;
  if (!d || !InTree(d)) {
    held_.dragged = nullptr;
    return;
  }
  // The pointer is taken into the parent's coordinates, where the object's x and y live, so
  // constraint bounds also apply there.
  double px = mouseX_, py = mouseY_;
  if (d->parent) display::StageToLocal(*d->parent, px, py);
  const bool started = d != held_.dragged;
  // Example: clip x 100 with the pointer at local x 90 gives offset 10; the pointer later at 120
  // puts the clip at 130. Lock-center makes the offset 0.
  if (started) {
    // startDrag: keep the offset between the pointer and the clip as it is now.
    held_.dragged = d;
    dragOffsetX_ = rt.dragLockCenter ? 0 : d->x - px;
    dragOffsetY_ = rt.dragLockCenter ? 0 : d->y - py;
  }
  // On the first call without lock-center the clip stays where it is; it moves from the next
  // pointer move on.
  if (!started || rt.dragLockCenter) {
    d->x = px + dragOffsetX_;
    d->y = py + dragOffsetY_;
    d->transformedByScript = true;
    // dragBounds are read as left, top, right, bottom: indices 0 and 2 bound x, and 1 and 3 bound
    // y.
    if (rt.dragConstrained) {
      d->x = std::clamp(d->x, rt.dragBounds[0], rt.dragBounds[2]);
      d->y = std::clamp(d->y, rt.dragBounds[1], rt.dragBounds[3]);
    }
  }
  // _droptarget: what lies under the pointer besides the dragged clip, named
  // by the object scripts can reach (a shape by the clip holding it).
  if (display::MovieClip* mc = d->AsMovieClip()) {
    // Levels are searched topmost first, and DropTargetIn skips the dragged object with everything
    // under it.
    DisplayObject* under = nullptr;
    std::vector<display::MovieClip*> levels;
    for (const auto& [n, l] : StageState()->levels) levels.push_back(l);
    for (auto it = levels.rbegin(); it != levels.rend() && !under; ++it) under = DropTargetIn(*it, d, 0);
    while (under && !under->IsScriptable()) under = under->parent;
    // An empty string when nothing scriptable lies under the pointer.
    mc->dropTarget = under ? under->SlashPath() : std::string();
  }
}

// Unlike PickIn, any visible shape counts here, not only buttons and links, and masks limit the
// search as they do in PickIn.
DisplayObject* InputRouter::DropTargetIn(DisplayObject* obj, DisplayObject* dragged, int nesting) {
  // Returning null on the dragged object leaves out its whole subtree.
  if (!obj || obj == dragged || obj->removed || !obj->visible || nesting > 128) return nullptr;
  if (display::MovieClip* clip = obj->AsMovieClip()) {
    for (const auto& [c, mask] : display::MaskedChildrenTopDown(*clip)) {
      if (mask && !hits_.HitShape(*mask, mouseX_, mouseY_, false)) continue;
      if (DisplayObject* hit = DropTargetIn(c, dragged, nesting + 1)) return hit;
    }
    // What scripts drew lies under the clip's children.
    double lx = mouseX_, ly = mouseY_;
    display::StageToLocal(*clip, lx, ly);
    return !clip->drawing.Empty() && clip->drawing.Hit(lx, ly) ? clip : nullptr;
  }
  // A non-clip object is tested by its own shape at the stored pointer position.
  return hits_.HitShape(*obj, mouseX_, mouseY_, true) ? obj : nullptr;
}

// Device coordinates go through the viewport into stage coordinates before any comparison.
void InputRouter::PointerMove(double x, double y) {
  double sx, sy;
  viewport_.DeviceToStage(x, y, sx, sy);
  // The window reports the pointer before each press: only a change is a move.
  if (pointerInside_ && sx == mouseX_ && sy == mouseY_) return;
  StagePointerMove(sx, sy);
}

// Stage-coordinate entry point. Order: focus rectangle, position, drag, text selection, mouseMove
// broadcast, hover, then Finish.
void InputRouter::StagePointerMove(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // Computed before the new position is stored; entering the window counts as a move even at the
  // same point.
  const bool moved = !pointerInside_ || x != mouseX_ || y != mouseY_;
  PointerTakesFocus(0, false);
  mouseX_ = x;
  mouseY_ = y;
  pointerInside_ = true;
  // Without a root movie the position is still recorded, so hover starts right once a movie loads.
  if (!player_.Root()) return;
  if (display::Stage* stage = StageState()) {
    stage->mouseX = x;
    stage->mouseY = y;
  }
  MoveDragged();
  // Dragging after a press in a selectable field keeps the anchor and moves the caret to the
  // character under the pointer.
  if (EditText* f = selecting_ && mouseDown_ ? FocusedField() : nullptr) {
    LoadSelection(f);
    Select(f, anchor_, IndexAtStage(f, x, y));
  }
  BroadcastMouse(swf::kClipMouseMove, EventHandler::MouseMove);  // every move event, even to the same place
  // Hover is re-checked only on a real change of position.
  if (moved) UpdateHover();
  Finish();
}

// Hides the focus rectangle depending on the root movie's version and the button.
void InputRouter::PointerTakesFocus(int button, bool press) {
  display::Stage* stage = StageState();
  display::MovieClip* root = player_.Root();
  if (!stage || !root) return;
  // Up to version 8 any event except a middle-button one hides it, including moves (button 0);
  // later versions hide it only on a left press.
  if (root->SwfVersion() <= 8 ? button != 2 : button == 1 && press) stage->focusShown = false;
}

// The key code a mouse button has for Key.isDown and Key.isToggled (buttons
// numbered 1 left, 2 middle, 3 right); 0 for others.
static int MouseKeyCode(int button) { return button == 1 ? 1 : button == 3 ? 2 : button == 2 ? 4 : 0; }

// Every mouse button updates Key.isDown state, but only the left button presses, focuses and
// selects.
void InputRouter::PointerDown(int button) {
  PointerTakesFocus(button, true);
  // Codes: left 1, right 2, middle 4; other buttons are not recorded.
  if (MouseKeyCode(button)) avm1::builtins::KeyObject::Of(player_.Vm()).PressButton(MouseKeyCode(button));
  if (button != 1 || !player_.Root()) return;
  mouseDown_ = true;
  pointerInside_ = true;
  // onMouseDown handlers run before targets are chosen, so the press lands on what they leave
  // under the pointer.
  BroadcastMouse(swf::kClipMouseDown, EventHandler::MouseDown);
  LetGoOfRemoved();
  DisplayObject* target = PointerTarget();
  if (target != held_.hovered) {
    // The display changed under a still pointer: settle hover first.
    mouseDown_ = false;
    UpdateHover();
    mouseDown_ = true;
  }
  // After settling, the hovered object is what gets pressed.
  target = held_.hovered;
  bool focusTaken = false;
  EditText* field = target ? target->AsEditText() : nullptr;
  // Remembered so PointerUp follows the link only if released over the same one.
  pressedLink_ = field ? LinkAtStage(field, mouseX_, mouseY_) : std::nullopt;
  // A selectable field takes focus and a collapsed selection at the click; selecting_ lets later
  // moves extend it.
  if (EditText* et = field && field->selectable ? field : nullptr) {
    SetFocus(et);
    size_t at = IndexAtStage(et, mouseX_, mouseY_);
    Select(et, at, at);
    selecting_ = true;
  } else if (held_.focused) {
    // Clicking anything other than a selectable field clears an existing focus.
    SetFocus(nullptr);
    focusTaken = true;
  }
  // Text fields are never pressed, so a release over one does not count as a button release.
  if (target && !target->AsEditText()) {
    held_.pressed = target;
    Apply(target, Transition::Press);
    // A press that takes the focus away from another object leaves the
    // pressed one rolled out after its press, as a focus move does.
    if (focusTaken && InTree(target)) {
      Apply(target, Transition::RollOut);
      held_.hovered = nullptr;
    }
  }
  Finish();
}

// Releases are ignored unless a left press was seen; selection dragging always stops here.
void InputRouter::PointerUp(int button) {
  PointerTakesFocus(button, false);
  if (MouseKeyCode(button)) avm1::builtins::KeyObject::Of(player_.Vm()).ReleaseButton(MouseKeyCode(button));
  if (button != 1 || !player_.Root()) return;
  bool wasDown = mouseDown_;
  mouseDown_ = false;
  selecting_ = false;
  // A release with no matching press, such as one starting outside the window, sends nothing.
  if (!wasDown) return;
  BroadcastMouse(swf::kClipMouseUp, EventHandler::MouseUp);
  LetGoOfRemoved();
  DisplayObject* target = PointerTarget();
  DisplayObject* pressed = held_.pressed;
  held_.pressed = nullptr;
  if (pressed) {
    // Release over the pressed object is a click; elsewhere a menu-style object backs out and
    // others get ReleaseOutside.
    if (target == pressed) {
      Apply(pressed, Transition::Release);
      held_.hovered = pressed;
    } else if (TrackAsMenu(pressed)) {
      // MenuLeave is sent only to a menu button not already back at state 0.
      if (pressed->IsButton() && static_cast<display::Button*>(pressed)->mouseState != 0)
        Apply(pressed, Transition::MenuLeave);
      held_.hovered = nullptr;
    } else {
      Apply(pressed, Transition::ReleaseOutside);
      held_.hovered = nullptr;
    }
  }
  // A menu object under the pointer that was not pressed still gets Release, so dragging across a
  // menu and letting go picks the item under the pointer.
  if (target && target != pressed && TrackAsMenu(target)) {
    Apply(target, Transition::Release);
    held_.hovered = target;
  }
  // The pressed link is cleared either way; it is followed only when the release lands on an equal
  // url and target pair.
  if (auto link = std::exchange(pressedLink_, std::nullopt)) {
    EditText* field = target ? target->AsEditText() : nullptr;
    if (field && LinkAtStage(field, mouseX_, mouseY_) == link) player_.FollowLink(field, link->first, link->second);
  }
  UpdateHover();
  Finish();
}

// Listeners receive the delta and the object under the pointer, or an empty Value when there is
// none.
void InputRouter::PointerWheel(int delta) {
  if (!player_.Root() || delta == 0) return;
  // Uses a direct hit test, not PointerTarget, so a held off-stage button is not reported.
  DisplayObject* target = pointerInside_ ? Pick(mouseX_, mouseY_) : nullptr;
  Value args[] = {Value(static_cast<double>(delta)),
                  target ? Value(static_cast<avm1::Object*>(target)) : Value()};
  if (display::Stage* stage = StageState()) stage->Broadcast(avm1::Broadcaster::Mouse, EventHandler::MouseWheel, args);
  if (EditText* field = target ? target->AsEditText() : nullptr; field && field->mouseWheelEnabled) {
    render::TextLayout L = LayoutOf(field);
    // Scroll moves opposite to delta and stays within 1 to MaxScroll; for example, scroll 5 with
    // delta 3 becomes 2.
    field->scroll = std::clamp(static_cast<int>(field->scroll) - delta, 1, L.MaxScroll());
  }
  Finish();
}

// Releases every key so none stays down after the window loses input.
void InputRouter::KeyboardLost() {
  avm1::builtins::KeyObject::Of(player_.Vm()).ReleaseAll();
  // A button or clip loses the focus with the window (it rolls out first, as
  // when Tab moves on); a text field keeps it for when the window comes back.
  display::Stage* stage = StageState();
  if (DisplayObject* focus = stage ? stage->Focus() : nullptr; focus && !focus->AsEditText())
    stage->SetFocus(nullptr, display::Stage::FocusCause::Tab);
  if (player_.Root()) Finish();
}

// With pointerInside_ false, PointerTarget yields null, so UpdateHover rolls out whatever was
// hovered.
void InputRouter::PointerLeave() {
  pointerInside_ = false;
  if (!player_.Root()) return;
  UpdateHover();
  Finish();
}

// The hovered object must still be in the tree; the hand cursor follows useHandCursor, and
// selectable fields show an I-beam.
CursorKind InputRouter::Cursor() const {
  DisplayObject* h = held_.hovered;
  if (!h || !InTree(h)) return CursorKind::Arrow;
  if (h->IsButton()) {
    auto* b = static_cast<display::Button*>(h);
    return b->useHandCursor ? CursorKind::Hand : CursorKind::Arrow;
  }
  if (EditText* et = h->AsEditText()) return et->selectable ? CursorKind::IBeam : CursorKind::Arrow;
  if (display::MovieClip* mc = h->AsMovieClip()) return mc->useHandCursor ? CursorKind::Hand : CursorKind::Arrow;
  return CursorKind::Arrow;
}

// ---- keys and text fields ----

void InputRouter::KeyDown(int keyCode, uint32_t ch, Modifiers mods) { HandleKeyDown(keyCode, ch, mods, true); }

// Processes a key for Key and button conditions without editing; the text comes separately through
// TextInput.
void InputRouter::PressKey(int keyCode, uint32_t ch, Modifiers mods) { HandleKeyDown(keyCode, ch, mods, false); }

// Order: Key state, focused object, Key listeners and clip keyDown events, key-press conditions,
// Enter or Space press, then Tab or field editing.
void InputRouter::HandleKeyDown(int keyCode, uint32_t ch, Modifiers mods, bool edit) {
  if (!player_.Root()) return;
  avm1::builtins::KeyObject::Of(player_.Vm()).Press(keyCode, ch);
  // The focused button or clip hears the key first, then Key's listeners.
  if (DisplayObject* target = KeyboardTarget()) StageState()->CallHandler(target, EventHandler::KeyDown);
  // Runs even when no object has focus.
  BroadcastKey(swf::kClipKeyDown, EventHandler::KeyDown);
  // Key-press conditions of buttons and clips. A button on show with the key
  // takes it: Enter and Space then press nothing and Tab moves no focus.
  keyTakenByButton_ = false;
  uint8_t key = ButtonKeyFor(keyCode, ch);
  // A key reported apart from its text leaves the conditions of printable
  // characters to that text: a dead key's composed character is what they see.
  if (!edit && key > ' ') key = 0;
  // keyTakenByButton_ stays set until KeyUp or TextInput, so the text of this key is dropped
  // later.
  if (key) keyTakenByButton_ = RunKeyPress(key);
  // Enter and Space press the focused button or clip while the focus rectangle shows.
  DisplayObject* target = keyTakenByButton_ ? nullptr : KeyboardTarget();
  if (target && (keyCode == kKeyEnter || keyCode == kKeySpace) && FocusRectShown()) {
    Apply(target, Transition::Press);
    // The release is sent only if the press scripts left the object on stage.
    if (InTree(target)) Apply(target, Transition::Release);
  }
  // Shift moves focus backwards; a Tab taken by a button condition moves nothing.
  if (keyCode == kKeyTab) {
    display::Stage* stage = StageState();
    if (stage && !keyTakenByButton_) stage->FocusNextInTabOrder(mods.shift);
  } else if (EditText* f = edit && !keyTakenByButton_ ? FocusedField() : nullptr) {
    EditKey(f, keyCode, ch, mods);
  }
  Finish();
}

// Collects first, then runs, checking InTree again because earlier actions may remove later
// candidates. Only the first button runs, but every matching clip action is queued whether a
// button took the key or not.
bool InputRouter::RunKeyPress(uint8_t key) {
  std::vector<display::Button*> buttons;
  std::vector<DisplayObject*> clips;
  // ForEachObject's order puts a parent before its children and higher depths first.
  ForEachObject([&](DisplayObject* d) {
    if (d->IsButton()) {
      auto* b = static_cast<display::Button*>(d);
      if (b->def && OnShow(b) && StageState()->Enabled(b))
        for (const auto& a : b->def->actions)
          if (a.keyCode == key) {
            buttons.push_back(b);
            break;
          }
    } else if (d->clipEventMask & swf::kClipKeyPress) {
      clips.push_back(d);
    }
  });
  // The first button with the key takes it: the topmost one.
  bool taken = false;
  // Returns true only when a button took the key; clip key-press actions do not count.
  for (auto* b : buttons)
    if (InTree(b)) {
      taken = true;
      player_.RunButtonActions(b, 0, key);
      break;
    }
  display::Stage* stage = StageState();
  // Each matching clip action runs with its own clip and movie at normal priority.
  for (auto* c : clips) {
    if (!InTree(c)) continue;
    for (const auto& ca : c->clipActions) {
      if (!(ca.events & swf::kClipKeyPress) || ca.keyCode != key) continue;
      display::QueuedAction q;
      q.clip = c;
      q.movie = c->movie;
      q.code = ca.actions;
      stage->Queue(display::Priority::Normal, std::move(q));
    }
  }
  // Clip actions run here so they finish before the caller continues with the key.
  stage->RunQueue();
  return taken;
}

// Maps a platform edit command to the key EditKey handles for it, with no character, so nothing is
// typed by accident.
void InputRouter::Edit(EditCommand command) {
  if (!player_.Root()) return;
  if (EditText* f = FocusedField()) {
    struct Key {
      int code;
      Modifiers mods;
    };
    Key k{};
    switch (command) {
      case EditCommand::MoveLeft: k = {kKeyLeft, {}}; break;
      case EditCommand::MoveRight: k = {kKeyRight, {}}; break;
      case EditCommand::LineStart: k = {kKeyHome, {}}; break;
      case EditCommand::LineEnd: k = {kKeyEnd, {}}; break;
      case EditCommand::SelectAll: k = {'A', {false, true, false}}; break;
      case EditCommand::Copy: k = {'C', {false, true, false}}; break;
      case EditCommand::Cut: k = {'X', {false, true, false}}; break;
      case EditCommand::Paste: k = {'V', {false, true, false}}; break;
      case EditCommand::Backspace: k = {kKeyBackspace, {}}; break;
      case EditCommand::Delete: k = {kKeyDelete, {}}; break;
      case EditCommand::Enter: k = {kKeyEnter, {}}; break;
    }
    // Does nothing when no field has focus, but Finish still runs.
    EditKey(f, k.code, 0, k.mods);
  }
  Finish();
}

// The reverse of KeyDown: clip keyUp events and listeners first, then the focused object.
void InputRouter::KeyUp(int keyCode, Modifiers) {
  if (!player_.Root()) return;
  keyTakenByButton_ = false;
  avm1::builtins::KeyObject::Of(player_.Vm()).Release(keyCode);
  // Clears the taken flag first, so the next key starts fresh.
  BroadcastKey(swf::kClipKeyUp, EventHandler::KeyUp);
  if (DisplayObject* target = KeyboardTarget()) StageState()->CallHandler(target, EventHandler::KeyUp);
  Finish();
}

// Only a shown focus rectangle gives a button or clip keyboard events; a focused text field is
// excluded because it edits instead.
DisplayObject* InputRouter::KeyboardTarget() {
  display::Stage* stage = StageState();
  DisplayObject* focus = stage && stage->focusShown ? stage->Focus() : nullptr;
  if (!focus || !InTree(focus) || focus->AsEditText()) return nullptr;
  return focus;
}

// True when there is no root movie or when its focusRect is unset.
bool InputRouter::FocusRectShown() {
  display::MovieClip* root = player_.Root();
  return !root || root->focusRect.value_or(true);
}

// Replaces any earlier composition with the new one in UTF-16 units, leaving it marked active. A
// negative cursor puts the caret at its end.
void InputRouter::Compose(const std::string& utf8, int cursor) {
  if (!player_.Root()) return;
  EditText* f = FocusedField();
  // An empty composition string with none active does nothing; an empty one ending an active
  // composition removes it.
  if (f && IsInputField(f) && (f->composition.active || !utf8.empty())) {
    size_t at = EndComposition(f);
    if (!utf8.empty()) {
      f->ReplaceUnits(at, at, utf8);
      const size_t length = avm1::Utf16Length(utf8);
      f->composition = {at, length, true};
      // Example: composition "ab" inserted at unit 4 with cursor 1 leaves the caret at unit 5.
      const size_t caret = at + (cursor < 0 ? length : std::min(static_cast<size_t>(cursor), length));
      f->SetSelection(caret, caret);
    }
  }
  Finish();
}

// Removes the active composition, or the selection when there is none, and returns the UTF-16
// position where new text goes with a collapsed selection there.
size_t InputRouter::EndComposition(EditText* field) {
  auto& c = field->composition;
  size_t at;
  // A composition reaching past the text, as after a script changed it, is dropped, and the
  // selection is used instead.
  if (c.active && c.begin + c.length <= field->TextLength()) {
    at = c.begin;
    field->ReplaceUnits(c.begin, c.begin + c.length, "");
  } else {
    // A new composition takes the selection's place.
    at = field->SelectionBegin();
    field->ReplaceUnits(at, field->SelectionEnd(), "");
  }
  c = {};
  field->SetSelection(at, at);
  return at;
}

// Control characters and DEL are dropped. Each printable ASCII character is offered to key-press
// conditions first. Space and bytes of 0x80 or above go straight to the text.
void InputRouter::TextInput(const std::string& utf8) {
  if (!player_.Root()) return;
  // Text typed while an input method composes takes the composition's place.
  if (EditText* f = FocusedField(); f && f->composition.active) EndComposition(f);
  // The text of a key a button took goes nowhere.
  if (keyTakenByButton_) {
    keyTakenByButton_ = false;
    Finish();
    return;
  }
  // Printable characters meet the key-press conditions one by one; one a
  // button takes is not typed, and what came before it is typed first.
  std::string typed;
  // Types the characters gathered so far into whichever field has focus now, which scripts run by
  // RunKeyPress may have changed.
  auto flush = [&] {
    if (EditText* f = typed.empty() ? nullptr : FocusedField()) Type(f, typed);
    typed.clear();
  };
  for (unsigned char c : utf8) {
    // Example: "ab" where a button takes 'b' types "a" first, then drops 'b'.
    if (c < 0x20 || c == 0x7f) continue;
    // Space is left out, so it is typed without meeting key-press conditions.
    if (c > ' ' && c < 0x7f) {
      flush();
      if (RunKeyPress(c)) continue;
    }
    typed.push_back(static_cast<char>(c));
  }
  flush();
  Finish();
}

// Null when the focus is off stage or is not a text field.
EditText* InputRouter::FocusedField() {
  DisplayObject* focus = held_.focused;
  return focus && InTree(focus) ? focus->AsEditText() : nullptr;
}

void InputRouter::SetFocus(DisplayObject* target) {
  if (display::Stage* stage = StageState()) stage->SetFocus(target, display::Stage::FocusCause::Pointer);
}

void InputRouter::SetSelection(size_t begin, size_t end) {
  if (EditText* f = FocusedField()) Select(f, begin, end);
}

// Fills a single cached highlight and returns its address, so the pointer stays valid only until
// the next call. selBegin is the anchor and may lie after selEnd.
const render::TextHighlight* InputRouter::CurrentHighlight() const {
  EditText* f = held_.focused && InTree(held_.focused) ? held_.focused->AsEditText() : nullptr;
  if (!f) return nullptr;
  // highlight_ must be mutable for this const method to write it.
  highlight_.field = f;
  highlight_.caret = avm1::Utf8OffsetOfUnit(f->text, f->SelectionCaret());
  highlight_.selBegin = avm1::Utf8OffsetOfUnit(f->text, f->SelectionAnchor());
  highlight_.selEnd = highlight_.caret;
  highlight_.showCaret = IsInputField(f);
  return &highlight_;
}

// Fields without a movie lay out with no movie assets.
render::TextLayout InputRouter::LayoutOf(EditText* field) {
  render::MovieAssets* assets = field->movie ? &hits_.Assets().For(field->movie) : nullptr;
  return text_.Layout(*field, assets);
}

namespace {

// A stage point in the coordinates of the field's unscrolled layout.
void LayoutPoint(const EditText& field, const render::TextLayout& L, double& x, double& y) {
  display::StageToLocal(field, x, y);
  const display::Bounds box = field.FieldBox();
  // The first shown line's y, less 2, becomes the top, and hscroll shifts x, so a point at the
  // field's top left maps into the scrolled layout; scroll is clamped to the line count.
  int scroll = std::clamp(static_cast<int>(field.scroll), 1, std::max<int>(1, L.lines.size()));
  double yoff = L.lines.empty() ? 0 : L.lines[scroll - 1].y - 2;
  x += std::max(0.0, field.hscroll) - box.xMin;
  y += yoff - box.yMin;
}

}  // namespace

// The index is clamped to the text's byte size.
size_t InputRouter::IndexAtStage(EditText* field, double x, double y) {
  render::TextLayout L = LayoutOf(field);
  LayoutPoint(*field, L, x, y);
  // Returns a UTF-8 byte offset, the unit Select takes.
  return std::min(L.IndexAt(x, y), field->text.size());
}

// Returns the url and target of the link under the point, or nothing.
std::optional<std::pair<std::string, std::string>> InputRouter::LinkAtStage(EditText* field, double x, double y) {
  // Most fields have no link: that needs no layout.
  if (std::none_of(field->runs.begin(), field->runs.end(),
                   [](const display::FormatRun& r) { return r.format.url && !r.format.url->empty(); }))
    return std::nullopt;
  // Layout happens only when some format run has a non-empty url.
  render::TextLayout L = LayoutOf(field);
  LayoutPoint(*field, L, x, y);
  const render::TextFormat* link = L.LinkAt(x, y);
  if (!link) return std::nullopt;
  return std::make_pair(link->url, link->target);
}

// The caret's device position and height, or nothing unless an input field has focus. Its steps
// undo LayoutPoint, then go stage to device.
std::optional<InputRouter::CaretBox> InputRouter::FocusedCaret() {
  EditText* f = FocusedField();
  if (!IsInputField(f)) return std::nullopt;
  LoadSelection(f);
  render::TextLayout L = LayoutOf(f);
  // An empty layout leaves the caret at the 2, 2 starting point.
  double x = 2, top = 2, bottom = 2;
  if (!L.lines.empty()) L.CaretAt(caret_, x, top, bottom);
  // Back from the scrolled layout to the field, the stage and the window.
  const display::Bounds box = f->FieldBox();
  int scroll = std::clamp(static_cast<int>(f->scroll), 1, std::max<int>(1, L.lines.size()));
  const double yoff = L.lines.empty() ? 0 : L.lines[scroll - 1].y - 2;
  x += box.xMin - std::max(0.0, f->hscroll);
  top += box.yMin - yoff;
  bottom += box.yMin - yoff;
  double x2 = x;
  display::LocalToStage(*f, x, top);
  display::LocalToStage(*f, x2, bottom);
  CaretBox caret;
  double deviceBottom = 0, ignored = 0;
  viewport_.StageToDevicePoint(x, top, caret.x, caret.y);
  viewport_.StageToDevicePoint(x2, bottom, ignored, deviceBottom);
  // Measured from the two device points, never less than 1.
  caret.height = std::max(1.0, deviceBottom - caret.y);
  return caret;
}

void InputRouter::ScrollToCaret(EditText* field) {
  LoadSelection(field);
  render::TextLayout L = LayoutOf(field);
  if (L.lines.empty()) return;
  int line = L.LineOf(caret_) + 1;
  int scroll = std::clamp(static_cast<int>(field->scroll), 1, static_cast<int>(L.lines.size()));
  int visible = L.VisibleLines(scroll);
  // Lines are 1-based, like scroll.
  if (line < scroll) scroll = line;
  if (line >= scroll + visible) scroll = line - visible + 1;
  field->scroll = std::clamp(scroll, 1, L.MaxScroll());
  // Horizontal scrolling applies only to single-line fields without wrap, keeping the caret within
  // the width less 4.
  if (!field->multiline && !field->wordWrap) {
    double x, top, bottom;
    L.CaretAt(caret_, x, top, bottom);
    double inner = L.fieldWidth - 4;
    if (x - 2 - field->hscroll > inner) field->hscroll = x - 2 - inner;
    if (x - 2 < field->hscroll) field->hscroll = std::max(0.0, x - 2);
  }
}

// begin and end are UTF-8 byte offsets; the caret lands after the inserted text before listeners
// hear of the change.
void InputRouter::ReplaceText(EditText* field, size_t begin, size_t end, const std::string& inserted) {
  display::Stage* stage = StageState();
  field->ReplaceBytes(begin, end, inserted);
  Select(field, begin + inserted.size(), begin + inserted.size());
  if (stage) stage->TellTextChanged(field);
}

// Restricted filters by the field's restrict rule; Insert then applies input-only, newline and
// maxChars limits.
void InputRouter::Type(EditText* field, const std::string& typed) {
  // What the field refuses is not typed; nothing typed leaves the selection alone.
  if (std::string allowed = field->Restricted(typed); !allowed.empty()) Insert(field, allowed);
}

// Replaces the selection with input, but only in an input field.
void InputRouter::Insert(EditText* field, const std::string& input) {
  if (!IsInputField(field)) return;
  std::string text = input;
  // Single-line fields drop both CR and LF; multiline fields store every LF as CR.
  if (!field->multiline) text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  for (char& c : text)
    if (c == '\n') c = '\r';
  LoadSelection(field);
  std::string cur = field->text;
  // a and b are the selection bounds in whichever order the anchor and caret lie.
  size_t a = std::min({anchor_, caret_, cur.size()}), b = std::min(std::max(anchor_, caret_), cur.size());
  std::string rest = cur.substr(0, a) + cur.substr(b);
  // maxChars counts characters, not bytes. Example: maxChars 5 and "hello" with "el" selected
  // leaves "hlo", room 2, so typing "xyz" inserts "xy".
  if (field->maxChars > 0) {
    size_t room = static_cast<size_t>(field->maxChars) > CountChars(rest) ? field->maxChars - CountChars(rest) : 0;
    size_t cut = 0, n = 0;
    while (cut < text.size() && n < room) {
      cut = render::NextCharIndex(text, cut);
      ++n;
    }
    text.resize(cut);
  }
  // With nothing to insert and an empty selection, nothing changes and no change is reported.
  if (text.empty() && a == b) return;
  ReplaceText(field, a, b, text);
  ScrollToCaret(field);
}

// Control shortcuts come first, then movement and deletion keys, then the character itself.
// Editing keys are refused by erase and Insert when the field is not an input field.
void InputRouter::EditKey(EditText* field, int keyCode, uint32_t ch, Modifiers mods) {
  const std::string& t = field->text;
  LoadSelection(field);
  // a and b are the selection bounds in byte order, while anchor_ and caret_ keep their direction.
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  bool editable = IsInputField(field);
  // With Shift the anchor stays and the selection grows; without it the selection collapses at
  // pos.
  auto moveTo = [&](size_t pos) {
    pos = std::min(pos, t.size());
    Select(field, mods.shift ? anchor_ : pos, pos);
    ScrollToCaret(field);
  };
  auto erase = [&](size_t from, size_t to) {
    if (!editable || from >= to) return;
    ReplaceText(field, from, to, {});
    ScrollToCaret(field);
  };
  // Control with Alt is left for typing, since that combination can type characters.
  if (mods.control && !mods.alt) {
    switch (keyCode) {
      case 'A':
        Select(field, 0, t.size());
        return;
      case 'C':
        // Copying, like cutting, is refused in password fields.
        if (a < b && clipboardWrite_ && !field->password) clipboardWrite_(t.substr(a, b - a));
        return;
      case 'X':
        if (a < b && clipboardWrite_ && editable && !field->password) {
          clipboardWrite_(t.substr(a, b - a));
          erase(a, b);
        }
        return;
      case 'V':
        // Pasting nothing leaves the selection alone.
        if (clipboardRead_ && editable)
          Type(field, clipboardRead_());
        return;
      default: break;
    }
  }
  switch (keyCode) {
    // Left and Right without Shift collapse a selection to its near edge before moving by one
    // character.
    case kKeyLeft:
      if (a < b && !mods.shift) moveTo(a);
      else moveTo(render::PrevCharIndex(t, caret_));
      return;
    case kKeyRight:
      if (a < b && !mods.shift) moveTo(b);
      else moveTo(render::NextCharIndex(t, caret_));
      return;
    case kKeyHome:
    case kKeyEnd: {
      if (mods.control) {
        moveTo(keyCode == kKeyHome ? 0 : t.size());
        return;
      }
      // Home and End go to the bounds of the caret's layout line, and with Control to the text's
      // ends.
      render::TextLayout L = LayoutOf(field);
      if (L.lines.empty()) return;
      const auto& line = L.lines[L.LineOf(caret_)];
      moveTo(keyCode == kKeyHome ? line.begin : line.end);
      return;
    }
    case kKeyUp:
    // Up and Down keep the caret's x and pick the index at the middle of the next or previous
    // line; past the first or last line they go to the text's start or end.
    case kKeyDown: {
      render::TextLayout L = LayoutOf(field);
      if (L.lines.empty()) return;
      int li = L.LineOf(caret_);
      int target = li + (keyCode == kKeyUp ? -1 : 1);
      if (target < 0) {
        moveTo(0);
        return;
      }
      if (target >= static_cast<int>(L.lines.size())) {
        moveTo(t.size());
        return;
      }
      // x is read from the current caret, so vertical moves keep the horizontal position only
      // approximately.
      double x, top, bottom;
      L.CaretAt(caret_, x, top, bottom);
      const auto& line = L.lines[target];
      moveTo(L.IndexAt(x, line.y + line.Height() / 2));
      return;
    }
    // Without a selection, Backspace erases the character before the caret and Delete the one
    // after it.
    case kKeyBackspace:
      if (a < b) erase(a, b);
      else erase(render::PrevCharIndex(t, caret_), caret_);
      return;
    case kKeyDelete:
      if (a < b) erase(a, b);
      else erase(caret_, render::NextCharIndex(t, caret_));
      return;
    case kKeyEnter:
      // Enter adds a line break only in multiline fields.
      if (field->multiline) Insert(field, "\r");
      return;
    case kKeyEscape:
      return;
    default: break;
  }
  // Only printable Unicode scalar values are typed, and none while Control without Alt is held.
  if (ch >= 32 && ch != 127 && swf::IsScalarValue(ch) && !(mods.control && !mods.alt)) {
    std::string s;
    swf::AppendUtf8(s, ch);
    Type(field, s);
  }
}

}  // namespace quorvane::movie::input
