// Pointer and keyboard input through the InputRouter: button states and their
// condition actions, clip mouse events, listeners, dragging, text field editing,
// scale-mode mapping of window coordinates, the hand cursor, and the objects
// input holds across collections.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"
#include "movie/input/InputRouter.h"
#include "movie/input/KeyCodes.h"
#include "render/RenderTestSupport.h"

namespace quorvane::testing::render {
namespace {

using movie::input::CursorKind;
using movie::input::InputRouter;
using movie::render::ScaleMode;
using movie::render::Viewport;
namespace swf = movie::swf;

ActionBuilder Trace(const std::string& text) {
  ActionBuilder a;
  a.TraceText(text);
  return a;
}

// A button at (50, 50): blue up, green over, red down, hit area 100x50.
std::vector<uint8_t> ButtonMovie(bool trackAsMenu = false) {
  SwfBuilder movie(8, 12, 400, 300);
  DefineRect(movie, 1, 0, 0, 100, 50, 0x0000ffff);
  DefineRect(movie, 2, 0, 0, 100, 50, 0x00ff00ff);
  DefineRect(movie, 3, 0, 0, 100, 50, 0xff0000ff);
  DefineRect(movie, 4, 0, 0, 100, 50, 0x000000ff);
  std::vector<ButtonActionSpec> actions;
  actions.push_back({swf::kCondIdleToOverUp, 0, Trace("rollOver")});
  actions.push_back({swf::kCondOverUpToIdle, 0, Trace("rollOut")});
  actions.push_back({swf::kCondOverUpToOverDown, 0, Trace("press")});
  actions.push_back({swf::kCondOverDownToOverUp, 0, Trace("release")});
  actions.push_back({swf::kCondOverDownToOutDown, 0, Trace("dragOut")});
  actions.push_back({swf::kCondOutDownToOverDown, 0, Trace("dragOver")});
  actions.push_back({swf::kCondOutDownToIdle, 0, Trace("releaseOutside")});
  actions.push_back({0, 'k', Trace("key k")});
  actions.push_back({0, 1, Trace("key left")});
  movie.Tag(34, Button2Body(10, trackAsMenu, {{1, 1}, {2, 2}, {4, 3}, {8, 4}}, actions));
  PlaceSpec p;
  p.depth = 1;
  p.characterId = 10;
  p.matrix = Translate(50, 50);
  p.name = "btn";
  Place(movie, p);
  movie.ShowFrame();
  return movie.Build();
}

struct Traced {
  std::vector<std::string> lines;
  std::string Take() {
    std::string all;
    for (const auto& l : lines) all += (all.empty() ? "" : ",") + l;
    lines.clear();
    return all;
  }
};

std::unique_ptr<movie::Player> WithTrace(const std::vector<uint8_t>& swf, Traced& t) {
  auto p = std::make_unique<movie::Player>();
  p->SetTraceSink([&t](const std::string& line) { t.lines.push_back(line); });
  std::string error;
  EXPECT_TRUE(p->LoadBytes(swf, &error)) << error;
  p->AdvanceFrame();
  return p;
}

TEST(Input, ButtonStatesAndConditions) {
  Traced t;
  auto player = WithTrace(ButtonMovie(), t);
  InputRouter input(*player);
  input.SetViewport(Viewport::For(*player, 400, 300));
  input.PointerMove(10, 10);
  EXPECT_EQ(t.Take(), "");
  EXPECT_EQ(input.Cursor(), CursorKind::Arrow);
  input.PointerMove(60, 60);
  EXPECT_EQ(t.Take(), "rollOver");
  EXPECT_TRUE(input.WantsHandCursor());
  {
    Surface s(RenderCopy(*player, 400, 300));
    EXPECT_EQ(PixelAt(s, 60, 60), 0xff00ff00u);  // over state
  }
  input.PointerDown();
  EXPECT_EQ(t.Take(), "press");
  {
    Surface s(RenderCopy(*player, 400, 300));
    EXPECT_EQ(PixelAt(s, 60, 60), 0xffff0000u);  // down state
  }
  input.PointerUp();
  EXPECT_EQ(t.Take(), "release");
  input.PointerDown();
  input.PointerMove(300, 250);
  input.PointerMove(70, 70);
  input.PointerMove(300, 260);
  input.PointerUp();
  EXPECT_EQ(t.Take(), "press,dragOut,dragOver,dragOut,releaseOutside");
  {
    Surface s(RenderCopy(*player, 400, 300));
    EXPECT_EQ(PixelAt(s, 60, 60), 0xff0000ffu);  // up state again
  }
  input.PointerMove(60, 60);
  input.PointerMove(0, 0);
  EXPECT_EQ(t.Take(), "rollOver,rollOut");
}

TEST(Input, ButtonKeyPressConditions) {
  Traced t;
  auto player = WithTrace(ButtonMovie(), t);
  InputRouter input(*player);
  input.KeyDown('K', 'k');
  input.KeyUp('K');
  input.KeyDown(movie::input::kKeyLeft, 0);
  input.KeyDown('J', 'j');
  EXPECT_EQ(t.Take(), "key k,key left");
}

TEST(Input, ScaleModesMapWindowPixelsToTheStage) {
  Traced t;
  auto player = WithTrace(ButtonMovie(), t);
  InputRouter input(*player);
  // Show all in a window twice the stage's size: the button spans 100-300 x 100-200.
  input.SetViewport(Viewport::For(*player, 800, 600));
  input.PointerMove(90, 90);
  EXPECT_EQ(t.Take(), "");
  input.PointerMove(110, 110);
  EXPECT_EQ(t.Take(), "rollOver");
  EXPECT_NEAR(input.StageMouseX(), 55, 1e-9);
  // Exact fit into 800x300: x doubles, y stays.
  input.SetViewport(Viewport::For(*player, 800, 300, ScaleMode::ExactFit));
  input.PointerMove(110, 110);
  EXPECT_NEAR(input.StageMouseX(), 55, 1e-9);
  EXPECT_NEAR(input.StageMouseY(), 110, 1e-9);
  // No scale in a larger window: the stage is centred.
  input.SetViewport(Viewport::For(*player, 600, 500, ScaleMode::NoScale));
  input.PointerMove(150, 150);
  EXPECT_NEAR(input.StageMouseX(), 50, 1e-9);
  EXPECT_NEAR(input.StageMouseY(), 50, 1e-9);
}

TEST(Input, TrackAsMenuButtonsTakeReleaseFromAnotherButton) {
  Traced t;
  auto player = WithTrace(ButtonMovie(true), t);
  InputRouter input(*player);
  input.PointerMove(300, 250);
  input.PointerDown();  // pressed outside
  input.PointerMove(60, 60);
  input.PointerUp();
  std::string got = t.Take();
  EXPECT_NE(got.find("release"), std::string::npos) << got;
}

// Defines a clip holding a red 60x60 square; its placement at depth 1, (100, 100), named "clip".
PlaceSpec RedClip(SwfBuilder& movie) {
  DefineRect(movie, 1, 0, 0, 60, 60, 0xff0000ff);
  TimelineBuilder sprite(8);
  sprite.PlaceObject2(1, 1).ShowFrame();
  movie.DefineSprite(2, sprite);
  PlaceSpec p;
  p.depth = 1;
  p.characterId = 2;
  p.matrix = Translate(100, 100);
  p.name = "clip";
  return p;
}

// A clip with a red square, handlers set by script, and a Mouse listener.
std::vector<uint8_t> ClipMovie() {
  SwfBuilder movie(8, 12, 400, 300);
  PlaceSpec p = RedClip(movie);
  ClipActionSpec down{TestClipEvent::kEventMouseDown, Trace("clipEvent mouseDown")};
  p.clipActions.push_back(down);
  Place(movie, p);
  ActionBuilder a;
  auto handler = [&](const char* name, ActionBuilder body) {
    a.Push("clip").GetVariable().Push(name).DefineFunction("", {}, body).SetMember();
  };
  handler("onPress", Trace("onPress"));
  handler("onRelease", Trace("onRelease"));
  handler("onRollOver", Trace("onRollOver"));
  handler("onRollOut", Trace("onRollOut"));
  handler("onReleaseOutside", Trace("onReleaseOutside"));
  // l = new Object(); l.onMouseUp = ...; Mouse.addListener(l);
  a.Push("l").Push({0, "Object"}).Op(0x40).SetVariable();
  a.Push("l").GetVariable().Push("onMouseUp").DefineFunction("", {}, Trace("listener mouseUp")).SetMember();
  a.Push("l").GetVariable().Push(1).Push("Mouse").GetVariable().Push("addListener").Op(0x52).Pop();
  movie.DoAction(a).ShowFrame();
  return movie.Build();
}

TEST(Input, ClipMouseEventsAndListeners) {
  Traced t;
  auto player = WithTrace(ClipMovie(), t);
  InputRouter input(*player);
  input.PointerMove(130, 130);
  EXPECT_EQ(t.Take(), "onRollOver");
  EXPECT_EQ(input.Cursor(), CursorKind::Hand);
  input.PointerDown();
  EXPECT_EQ(t.Take(), "clipEvent mouseDown,onPress");
  input.PointerUp();
  EXPECT_EQ(t.Take(), "listener mouseUp,onRelease");
  input.PointerDown();
  input.PointerMove(5, 5);
  input.PointerUp();
  EXPECT_EQ(t.Take(), "clipEvent mouseDown,onPress,listener mouseUp,onReleaseOutside");
  input.PointerMove(101, 101);
  input.PointerLeave();
  EXPECT_EQ(t.Take(), "onRollOver,onRollOut");
}

// Presses the red clip at (110,110), whose onPress runs press, drags the
// pointer to (140,130) and (150,160) and lets go; the clip's onRelease stops
// the drag and traces where the clip is.
std::string DraggedPosition(const ActionBuilder& press) {
  SwfBuilder movie(8, 12, 400, 300);
  PlaceSpec p = RedClip(movie);
  Place(movie, p);
  ActionBuilder a;
  ActionBuilder release;
  release.Push(0).Push("this").GetVariable().Push("stopDrag").Op(0x52).Pop();
  release.Push("this").GetVariable().Push("_x").GetMember().Trace();
  release.Push("this").GetVariable().Push("_y").GetMember().Trace();
  a.Push("clip").GetVariable().Push("onPress").DefineFunction("", {}, press).SetMember();
  a.Push("clip").GetVariable().Push("onRelease").DefineFunction("", {}, release).SetMember();
  movie.DoAction(a).ShowFrame();
  Traced t;
  auto player = WithTrace(movie.Build(), t);
  InputRouter input(*player);
  input.PointerMove(110, 110);
  input.PointerDown();
  input.PointerMove(140, 130);
  input.PointerMove(150, 160);
  input.PointerUp();
  return t.Take();
}

TEST(Input, StartDragMovesTheClipWithThePointer) {
  ActionBuilder press;
  press.Push(0).Push("this").GetVariable().Push("startDrag").Op(0x52).Pop();
  EXPECT_EQ(DraggedPosition(press), "140,150");
}

TEST(Input, StartDragKeepsTheClipInsideItsRectangle) {
  // startDrag(true, 100, 100, 120, 125): the edges come last first.
  ActionBuilder press;
  press.Push(125).Push(120).Push(100).Push(100).Push(true).Push(5);
  press.Push("this").GetVariable().Push("startDrag").Op(0x52).Pop();
  EXPECT_EQ(DraggedPosition(press), "120,125");
}

std::vector<uint8_t> TextInputMovie() {
  SwfBuilder movie(8, 12, 400, 300);
  EditTextSpec e;
  e.x = 10, e.y = 10, e.w = 200, e.h = 24;
  e.variable = "name";
  e.border = true;
  movie.Tag(37, EditTextBody(20, e));
  EditTextSpec f = e;
  f.y = 50;
  f.variable = "code";
  f.maxLength = 3;
  movie.Tag(37, EditTextBody(21, f));
  PlaceSpec p;
  p.depth = 1;
  p.characterId = 20;
  p.name = "nameField";
  Place(movie, p);
  p.depth = 2;
  p.characterId = 21;
  p.name = "codeField";
  Place(movie, p);
  ActionBuilder a;
  ActionBuilder changed;
  changed.Push("changed ").Push("name").GetVariable().Op(0x47).Trace();  // Add2
  a.Push("nameField").GetVariable().Push("onChanged").DefineFunction("", {}, changed).SetMember();
  movie.DoAction(a).ShowFrame();
  return movie.Build();
}

void Type(InputRouter& input, const std::string& text) {
  for (char c : text) {
    int code = movie::input::KeyCodeFromKeysym(static_cast<unsigned char>(c));
    input.KeyDown(code, static_cast<unsigned char>(c));
    input.KeyUp(code);
  }
}

TEST(Input, TypingIntoInputFieldsUpdatesTheirVariables) {
  Traced t;
  auto player = WithTrace(TextInputMovie(), t);
  InputRouter input(*player);
  EXPECT_EQ(input.FocusedField(), nullptr);
  input.PointerMove(50, 20);
  EXPECT_EQ(input.Cursor(), CursorKind::IBeam);
  input.PointerDown();
  input.PointerUp();
  ASSERT_NE(input.FocusedField(), nullptr);
  Type(input, "Hi!");
  EXPECT_EQ(player->GetVariable("name").value_or("?"), "Hi!");
  EXPECT_EQ(t.Take(), "changed H,changed Hi,changed Hi!");
  input.KeyDown(movie::input::kKeyBackspace, 8);
  EXPECT_EQ(player->GetVariable("name").value_or("?"), "Hi");
  input.KeyDown(movie::input::kKeyLeft, 0);
  Type(input, "X");
  EXPECT_EQ(player->GetVariable("name").value_or("?"), "HXi");
  movie::input::Modifiers ctrl;
  ctrl.control = true;
  std::string clipboard;
  input.SetClipboard([&] { return std::string("pasted"); }, [&](const std::string& s) { clipboard = s; });
  input.KeyDown('A', 'a', ctrl);
  input.KeyDown('C', 'c', ctrl);
  EXPECT_EQ(clipboard, "HXi");
  input.KeyDown('V', 'v', ctrl);
  EXPECT_EQ(player->GetVariable("name").value_or("?"), "pasted");
  t.Take();
  // Tab moves to the next field, which keeps at most three characters.
  input.KeyDown(movie::input::kKeyTab, 9);
  Type(input, "abcd");
  EXPECT_EQ(player->GetVariable("code").value_or("?"), "abc");
  // A click outside the fields takes the focus away: typing goes nowhere.
  input.PointerMove(350, 250);
  input.PointerDown();
  input.PointerUp();
  EXPECT_EQ(input.FocusedField(), nullptr);
  Type(input, "zz");
  EXPECT_EQ(player->GetVariable("code").value_or("?"), "abc");
  EXPECT_EQ(player->GetVariable("name").value_or("?"), "pasted");
}

// The caret an input method opens its candidates at: in window pixels, inside
// the focused field, moving on as text is typed; none without a focused field.
TEST(Input, FocusedCaretIsWhereTheFocusedFieldTypes) {
  auto player = LoadPlayer(TextInputMovie());
  InputRouter input(*player);
  input.SetViewport(Viewport::For(*player, 800, 600));  // the stage at twice its size
  EXPECT_FALSE(input.FocusedCaret());
  input.PointerMove(100, 40);
  input.PointerDown();
  input.PointerUp();
  const auto empty = input.FocusedCaret();
  ASSERT_TRUE(empty);
  EXPECT_GE(empty->x, 20);
  EXPECT_LT(empty->x, 60);
  EXPECT_GE(empty->y, 20);
  EXPECT_LE(empty->y + empty->height, 68);
  EXPECT_GT(empty->height, 10);
  Type(input, "Hi");
  const auto typed = input.FocusedCaret();
  ASSERT_TRUE(typed);
  EXPECT_GT(typed->x, empty->x + 4);
  EXPECT_DOUBLE_EQ(typed->y, empty->y);
  input.KeyDown(movie::input::kKeyTab, 9);  // the field below (stage y 50)
  const auto next = input.FocusedCaret();
  ASSERT_TRUE(next);
  EXPECT_GE(next->y, 100);
  EXPECT_LT(next->y, 148);
  input.PointerMove(700, 500);
  input.PointerDown();
  input.PointerUp();
  EXPECT_FALSE(input.FocusedCaret());
}

// Typing into an HTML field keeps its formats: the new characters take the
// format of the one before them, and htmlText follows.
TEST(Input, TypingKeepsTheFormatsOfAnHtmlField) {
  SwfBuilder movie(8, 12, 200, 100);
  EditTextSpec e;
  e.html = true;
  e.variable = "v";
  e.text = "<b>AB</b>CD";
  movie.Tag(37, EditTextBody(1, e));
  PlaceSpec p;
  p.depth = 1;
  p.characterId = 1;
  p.name = "f";
  Place(movie, p);
  movie.ShowFrame();
  Traced t;
  auto player = WithTrace(movie.Build(), t);
  auto* field = player->Root()->ChildByName("f", true)->AsEditText();
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->text, "ABCD");
  InputRouter input(*player);
  input.SetFocus(field);
  input.SetSelection(1, 1);
  Type(input, "x");
  input.SetSelection(4, 5);  // "D" replaced
  Type(input, "yz");
  EXPECT_EQ(field->text, "AxBCyz");
  EXPECT_EQ(field->FormatOf(0, 3).bold, std::optional<bool>(true));
  EXPECT_EQ(field->FormatOf(3, 6).bold, std::optional<bool>(false));
  EXPECT_NE(field->htmlText.find("<B>AxB</B>Cyz"), std::string::npos) << field->htmlText;
  EXPECT_EQ(player->GetVariable("v").value_or("?"), field->htmlText);
}

TEST(Input, KeyListenersAndKeyObject) {
  SwfBuilder movie(8, 12, 200, 100);
  ActionBuilder a;
  ActionBuilder onDown;
  onDown.Push("down ").Push(0).Push("Key").GetVariable().Push("getCode").Op(0x52).Op(0x47).Trace();
  onDown.Push(65).Push(1).Push("Key").GetVariable().Push("isDown").Op(0x52).Trace();
  ActionBuilder onUp;
  onUp.Push("up ").Push(0).Push("Key").GetVariable().Push("getAscii").Op(0x52).Op(0x47).Trace();
  a.Push("k").Push({0, "Object"}).Op(0x40).SetVariable();
  a.Push("k").GetVariable().Push("onKeyDown").DefineFunction("", {}, onDown).SetMember();
  a.Push("k").GetVariable().Push("onKeyUp").DefineFunction("", {}, onUp).SetMember();
  a.Push("k").GetVariable().Push(1).Push("Key").GetVariable().Push("addListener").Op(0x52).Pop();
  movie.DoAction(a).ShowFrame();
  Traced t;
  auto player = WithTrace(movie.Build(), t);
  InputRouter input(*player);
  input.KeyDown(65, 'a');
  input.KeyUp(65);
  EXPECT_EQ(t.Take(), "down 65,true,up 97");
}

// Selection's indices count UTF-16 units of the focused field: a script's
// setFocus selects the whole text, setSelection picks a range that typing then
// replaces, and the indices follow the caret. System.setClipboard reaches the host.
TEST(Input, SelectionIndicesFollowTheFocusedField) {
  SwfBuilder movie(8, 12, 200, 100);
  EditTextSpec e;
  e.variable = "v";
  e.text = "h\xc3\xa9llo";  // "héllo": five units, six bytes
  movie.Tag(37, EditTextBody(1, e));
  PlaceSpec p;
  p.depth = 1;
  p.characterId = 1;
  p.name = "f";
  Place(movie, p);
  auto call = [](ActionBuilder& a, const char* method) -> ActionBuilder& {
    return a.Push(0).Push("Selection").GetVariable().Push(method).Op(0x52);
  };
  ActionBuilder indices;  // getBeginIndex() + "," + getEndIndex() + "," + getCaretIndex()
  call(indices, "getBeginIndex").Push(",").Op(0x47);
  call(indices, "getEndIndex").Op(0x47).Push(",").Op(0x47);
  call(indices, "getCaretIndex").Op(0x47).Return();
  ActionBuilder show;
  show.Push(0).Push("indices").Op(0x3D).Trace();
  ActionBuilder a;
  a.DefineFunction("indices", {}, indices);
  a.Push(0).Push("indices").Op(0x3D).Trace();
  a.Push("f").Push(1).Push("Selection").GetVariable().Push("setFocus").Op(0x52).Pop();
  a.Push(0).Push("indices").Op(0x3D).Trace();
  a.Push({3, 1, 2, "Selection"}).GetVariable().Push("setSelection").Op(0x52).Pop();
  a.Push(0).Push("indices").Op(0x3D).Trace();
  a.Push({"copied", 1, "System"}).GetVariable().Push("setClipboard").Op(0x52).Pop();
  a.Push("k").Push({0, "Object"}).Op(0x40).SetVariable();
  a.Push("k").GetVariable().Push("onKeyUp").DefineFunction("", {}, show).SetMember();
  a.Push("k").GetVariable().Push(1).Push("Key").GetVariable().Push("addListener").Op(0x52).Pop();
  movie.DoAction(a).ShowFrame();
  auto player = std::make_unique<movie::Player>();
  Traced t;
  player->SetTraceSink([&t](const std::string& line) { t.lines.push_back(line); });
  std::string clipboard;
  player->Vm().setClipboard = [&clipboard](const std::string& text) { clipboard = text; };
  std::string error;
  ASSERT_TRUE(player->LoadBytes(movie.Build(), &error)) << error;
  player->AdvanceFrame();
  EXPECT_EQ(t.Take(), "-1,-1,-1,0,5,5,1,3,3");
  EXPECT_EQ(clipboard, "copied");
  InputRouter input(*player);
  Type(input, "X");  // replaces "\xc3\xa9l"
  EXPECT_EQ(player->GetVariable("v").value_or("?"), "hXlo");
  EXPECT_EQ(t.Take(), "2,2,2");
  movie::input::Modifiers shift;
  shift.shift = true;
  input.KeyDown(movie::input::kKeyLeft, 0, shift);
  input.KeyUp(movie::input::kKeyLeft, shift);
  EXPECT_EQ(t.Take(), "1,2,1");
}

}  // namespace
}  // namespace quorvane::testing::render

namespace quorvane::testing::render {
namespace {

// Buttons of conformance movies, found by sweeping the pointer over the stage,
// go through their states under injected events; the movies trace what they trace without them.
TEST(Input, ConformanceMovieButtonsRespondToThePointer) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(QUORVANE_SHARED_DIR) / "conformance" / "avm1";
  if (!fs::exists(root / "INDEX.tsv")) GTEST_SKIP() << "conformance suite not present";
  for (const char* name : {"button_children", "button_v6", "movieclip_in_removed_button"}) {
    SCOPED_TRACE(name);
    movie::Player player;
    std::string trace;
    player.SetTraceSink([&](const std::string& l) { trace += l + "\n"; });
    std::string error;
    ASSERT_TRUE(player.LoadFile((root / name / "test.swf").string(), &error)) << error;
    player.AdvanceFrame();
    InputRouter input(player);
    auto vp = Viewport::For(player, static_cast<int>(Viewport::For(player, 1, 1).stageWidth),
                            static_cast<int>(Viewport::For(player, 1, 1).stageHeight));
    input.SetViewport(vp);
    movie::display::Button* button = nullptr;
    for (const auto& [d, c] : player.Root()->Children())
      if (c->IsButton()) button = static_cast<movie::display::Button*>(c);
    ASSERT_NE(button, nullptr);
    bool found = false;
    for (int y = 0; y < vp.height && !found; y += 4)
      for (int x = 0; x < vp.width && !found; x += 4) {
        input.PointerMove(x, y);
        found = input.WantsHandCursor();
      }
    ASSERT_TRUE(found);
    EXPECT_EQ(button->mouseState, 1);
    input.PointerDown();
    EXPECT_EQ(button->mouseState, 2);
    movie::render::CairoRenderer renderer;
    ASSERT_NE(renderer.RenderToSurface(player, vp), nullptr);
    input.PointerUp();
    EXPECT_EQ(button->mouseState, 1);
    input.PointerLeave();
    EXPECT_EQ(button->mouseState, 0);
    // The pointer does not change what the movie traces (it has no mouse handlers).
    movie::Player quiet;
    std::string quietTrace;
    quiet.SetTraceSink([&](const std::string& l) { quietTrace += l + "\n"; });
    ASSERT_TRUE(quiet.LoadFile((root / name / "test.swf").string(), &error)) << error;
    quiet.AdvanceFrame();
    EXPECT_EQ(trace, quietTrace);
  }
}

}  // namespace
}  // namespace quorvane::testing::render

namespace quorvane::testing::render {
namespace {

TEST(Input, MouseWheelScrollsTheFieldUnderThePointerAndReachesListeners) {
  SwfBuilder movie(8, 12, 200, 100);
  EditTextSpec e;
  e.w = 100, e.h = 30;
  e.multiline = true;
  e.wordWrap = true;
  e.readOnly = true;
  e.text = "one\rtwo\rthree\rfour\rfive";
  movie.Tag(37, EditTextBody(5, e));
  movie.PlaceObject2(1, 5, "field");
  ActionBuilder a;
  ActionBuilder onWheel;
  onWheel.Push("wheel ").Push("delta").GetVariable().Op(0x47).Trace();
  a.Push("w").Push({0, "Object"}).Op(0x40).SetVariable();
  a.Push("w").GetVariable().Push("onMouseWheel").DefineFunction("", {"delta"}, onWheel).SetMember();
  a.Push("w").GetVariable().Push(1).Push("Mouse").GetVariable().Push("addListener").Op(0x52).Pop();
  movie.DoAction(a).ShowFrame();
  Traced t;
  auto player = WithTrace(movie.Build(), t);
  InputRouter input(*player);
  auto* field = player->Root()->ChildByName("field", true)->AsEditText();
  ASSERT_NE(field, nullptr);
  input.StagePointerMove(50, 10);
  input.PointerWheel(-2);
  EXPECT_EQ(field->scroll, 3);
  input.PointerWheel(-10);
  EXPECT_EQ(field->scroll, movie::render::MeasureField(*field).maxScroll);
  input.PointerWheel(1);
  EXPECT_EQ(t.Take(), "wheel -2,wheel -10,wheel 1");
  // Keys held when the window loses the keyboard are released.
  input.KeyDown(65, 'a');
  input.KeyboardLost();
  input.KeyUp(66);
}

}  // namespace
}  // namespace quorvane::testing::render

namespace quorvane::testing::render {
namespace {

// What input holds when its object leaves the display and a collection runs.
enum class Held { Hovered, Pressed, Dragged, Focused };

// A clip acting as a button (onRelease starts a drag, every handler traces) and
// an input field without a variable: neither is reachable once taken off.
std::vector<uint8_t> HeldObjectsMovie() {
  SwfBuilder movie(8, 12, 400, 300);
  PlaceSpec p = RedClip(movie);
  Place(movie, p);
  EditTextSpec e;
  e.x = 10, e.y = 250, e.w = 200, e.h = 24;
  movie.Tag(37, EditTextBody(3, e));
  p.depth = 2;
  p.characterId = 3;
  p.matrix = {};
  p.name = "field";
  Place(movie, p);
  ActionBuilder a;
  ActionBuilder release = Trace("onRelease");
  release.Push(0).Push("this").GetVariable().Push("startDrag").Op(0x52).Pop();
  a.Push("clip").GetVariable().Push("onRelease").DefineFunction("", {}, release).SetMember();
  for (const char* name : {"onPress", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOut"})
    a.Push("clip").GetVariable().Push(name).DefineFunction("", {}, Trace(name)).SetMember();
  a.Push("field").GetVariable().Push("onKillFocus").DefineFunction("", {}, Trace("onKillFocus")).SetMember();
  movie.DoAction(a).ShowFrame();
  return movie.Build();
}

TEST(Input, ObjectsInputHoldsSurviveACollectionAfterTheyAreRemoved) {
  struct Case {
    Held held;
    const char* before;  // traced while input takes hold of the object
  };
  for (const Case& c : {Case{Held::Hovered, "onRollOver"}, Case{Held::Pressed, "onRollOver,onPress"},
                        Case{Held::Dragged, "onRollOver,onPress,onRelease"}, Case{Held::Focused, ""}}) {
    SCOPED_TRACE(static_cast<int>(c.held));
    Traced t;
    auto player = WithTrace(HeldObjectsMovie(), t);
    InputRouter input(*player);
    movie::display::MovieClip* root = player->Root();
    movie::display::DisplayObject* clip = root->ChildByName("clip", true);
    movie::display::DisplayObject* field = root->ChildByName("field", true);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(field, nullptr);
    movie::display::DisplayObject* target = c.held == Held::Focused ? field : clip;
    if (c.held == Held::Focused) {
      input.PointerMove(50, 260);
      input.PointerDown();
      input.PointerUp();
      ASSERT_EQ(input.FocusedField(), field);
    } else {
      input.PointerMove(130, 130);
      if (c.held != Held::Hovered) input.PointerDown();
      if (c.held == Held::Dragged) {
        input.PointerUp();
        EXPECT_EQ(player->Vm().dragTarget, clip);
      }
    }
    EXPECT_EQ(t.Take(), c.before);
    // Taken off the display: nothing but input (and a drag) refers to it any more.
    root->RemoveChild(target, false);
    player->Vm().stage->UpdateBoundTexts();
    player->Vm().Collect(player->Vm().stage->Roots());
    // Still there to read: what input holds is rooted.
    const double targetX = target->x;
    // Input goes on without the object, the pointer where it was: no handler
    // of it runs, nothing is hovered or focused.
    if (c.held == Held::Focused)
      input.PointerMove(50, 260);
    else
      input.PointerMove(140, 140);
    input.PointerDown();
    input.PointerMove(300, 20);
    input.PointerUp();
    input.KeyDown('A', 'a');
    input.KeyUp('A');
    EXPECT_EQ(t.Take(), "");
    EXPECT_EQ(input.FocusedField(), nullptr);
    EXPECT_EQ(input.Cursor(), CursorKind::Arrow);
    if (c.held == Held::Dragged) {
      EXPECT_EQ(target->x, targetX);  // the drag holds it, but moves it no more
    }
    player->Vm().Collect(player->Vm().stage->Roots());
    player->AdvanceFrame();
  }
}

}  // namespace
}  // namespace quorvane::testing::render
