// Keyboard focus and text selection as scripts and keys move them: which
// objects Selection.setFocus accepts, the order of the focus events, the
// selection a focused field gets, replaceSel and replaceText, the focus lost
// when its object is hidden or removed, and the tab order (by place on the
// stage, or by tabIndex) driven through an injected-input script; and what
// the pointer meets: enabled, menus tracking a press, drop targets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include <unistd.h>

#include "movie/input/InputRouter.h"
#include "movie/player.h"
#include "support/InjectedInput.h"
#include "support/MovieRun.h"
#include "support/SwfBuilder.h"

namespace {

namespace fs = std::filesystem;
using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::PushArg;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TracesOfScript;

// target.method(args...), its result left on the stack.
ActionBuilder& Call(ActionBuilder& a, const std::string& target, const std::string& method,
                    const std::vector<PushArg>& args = {}) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push(static_cast<int>(args.size())).Push(target).GetVariable().Push(method).Op(0x52);
  return a;
}

ActionBuilder& Set(ActionBuilder& a, const std::string& target, const std::string& name, PushArg value) {
  return a.Push(target).GetVariable().Push(name).Push(value).SetMember();
}

// trace(prefix + a + sep + b) of the function's parameters a and b.
ActionBuilder TraceParams(const std::string& prefix, bool two) {
  ActionBuilder body;
  body.Push(prefix).Push("a").GetVariable().Op(0x47);
  if (two) body.Push(">").Op(0x47).Push("b").GetVariable().Op(0x47);
  body.Trace();
  return body;
}

// A text field named name at (x, y), 80x20, of the given type.
void Field(ActionBuilder& a, const std::string& name, int depth, int x, int y, const char* type) {
  Call(a, "_root", "createTextField", {name, depth, x, y, 80, 20}).Pop();
  Set(a, name, "type", type);
}

struct MovieRun {
  Player player;
  std::vector<std::string> traces;
  explicit MovieRun(const ActionBuilder& frame) {
    player.SetTraceSink([this](const std::string& s) { traces.push_back(s); });
    SwfBuilder movie(8);
    movie.DoAction(frame).ShowFrame();
    std::string error;
    EXPECT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
    player.AdvanceFrame();
  }
  std::string Take() {
    std::string all;
    for (const auto& t : traces) all += (all.empty() ? "" : "|") + t;
    traces.clear();
    return all;
  }
};

// Selection.setFocus takes text fields and clips that are focusEnabled or act
// as buttons; the old holder hears onKillFocus(new), the new one
// onSetFocus(old), then Selection's listeners onSetFocus(old, new). Focusing
// the focused field again selects its whole text and tells no one.
TEST(Focus, ScriptsMoveTheFocusWithItsEvents) {
  ActionBuilder a;
  Field(a, "t", 1, 0, 0, "dynamic");
  Set(a, "t", "text", "abcd");
  Call(a, "_root", "createEmptyMovieClip", {"c", 2}).Pop();
  Call(a, "_root", "createEmptyMovieClip", {"b", 3}).Pop();
  a.Push("t").GetVariable().Push("onSetFocus").DefineFunction("", {"a"}, TraceParams("t set ", false)).SetMember();
  a.Push("t").GetVariable().Push("onKillFocus").DefineFunction("", {"a"}, TraceParams("t kill ", false)).SetMember();
  a.Push("b").GetVariable().Push("onRelease").DefineFunction("", {}, ActionBuilder()).SetMember();
  a.Push("l").Push({0, "Object"}).Op(0x40).SetVariable();
  a.Push("l").GetVariable().Push("onSetFocus").DefineFunction("", {"a", "b"}, TraceParams("sel ", true)).SetMember();
  a.Push("l").GetVariable().Push(1).Push("Selection").GetVariable().Push("addListener").Op(0x52).Pop();
  Call(a, "Selection", "setFocus", {"c"}).Trace();  // a plain clip: refused
  Set(a, "c", "focusEnabled", 1);
  Call(a, "Selection", "setFocus", {"c"}).Trace();
  Call(a, "Selection", "setFocus", {"b"}).Trace();  // acts as a button
  Call(a, "Selection", "setFocus", {"t"}).Trace();
  Call(a, "t", "replaceSel", {"X"}).Pop();
  a.Push("t.text").GetVariable().Trace();
  Call(a, "Selection", "getCaretIndex").Trace();
  Call(a, "Selection", "setFocus", {"t"}).Trace();  // again: no events
  Call(a, "Selection", "getBeginIndex").Trace();
  Call(a, "Selection", "getEndIndex").Trace();
  Set(a, "t", "_visible", false);
  Call(a, "Selection", "getFocus").Trace();
  Call(a, "Selection", "getEndIndex").Trace();
  MovieRun run(a);
  EXPECT_EQ(run.Take(),
            "false|sel null>_level0.c|true|sel _level0.c>_level0.b|true|t set _level0.b|sel _level0.b>_level0.t|"
            "true|X|1|true|0|1|sel _level0.t>null|null|-1");

  ActionBuilder b;
  Field(b, "t", 1, 0, 0, "input");
  Set(b, "t", "text", "hello");
  b.Push("l").Push({0, "Object"}).Op(0x40).SetVariable();
  b.Push("l").GetVariable().Push("onSetFocus").DefineFunction("", {"a", "b"}, TraceParams("sel ", true)).SetMember();
  b.Push("l").GetVariable().Push(1).Push("Selection").GetVariable().Push("addListener").Op(0x52).Pop();
  Call(b, "Selection", "setFocus", {"t"}).Pop();
  Call(b, "t", "removeTextField").Pop();
  Call(b, "Selection", "getFocus").Trace();
  MovieRun removed(b);
  EXPECT_EQ(removed.Take(), "sel null>_level0.t|sel _level0.t>null|null");
}

// replaceSel puts text over the selection of a field, focused or not, and
// leaves a caret after it; replaceText replaces a range of the text and
// ignores a range outside it. Setting the text keeps the selection within it.
TEST(Focus, ReplaceSelAndReplaceText) {
  ActionBuilder a;
  Field(a, "t", 1, 0, 0, "input");
  Set(a, "t", "text", "abcd");
  Call(a, "t", "replaceSel", {"<"}).Pop();  // never focused: a caret at 0
  a.Push("t.text").GetVariable().Trace();
  Call(a, "Selection", "setFocus", {"t"}).Pop();
  Call(a, "Selection", "setSelection", {1, 3}).Pop();
  Call(a, "t", "replaceSel", {"XYZ"}).Pop();
  a.Push("t.text").GetVariable().Trace();
  Call(a, "Selection", "getCaretIndex").Trace();
  Set(a, "t", "text", "ab");
  Call(a, "Selection", "getCaretIndex").Trace();
  Call(a, "t", "replaceText", {0, 1, "Q"}).Pop();
  a.Push("t.text").GetVariable().Trace();
  Call(a, "t", "replaceText", {5, 6, "no"}).Pop();
  Call(a, "t", "replaceText", {1, 0, "no"}).Pop();
  a.Push("t.text").GetVariable().Trace();
  MovieRun run(a);
  EXPECT_EQ(run.Take(), "<abcd|<XYZcd|4|2|Qb|Qb");
}

// Tab goes through the input fields, buttons and button-like or tabEnabled
// clips by their place (top to bottom, then left to right); a dynamic field
// never takes part. Once any of them has a tabIndex, only those with one do,
// in index order as 32-bit integers, -1 meaning none. The keys come from an
// injected-input script, one batch after each frame.
// A Selection listener tracing "focus " and the new focus on each change.
void TraceFocusChanges(ActionBuilder& a) {
  a.Push("l").Push({0, "Object"}).Op(0x40).SetVariable();
  ActionBuilder show;
  show.Push("focus ").Push(0).Push("Selection").GetVariable().Push("getFocus").Op(0x52).Op(0x47).Trace();
  a.Push("l").GetVariable().Push("onSetFocus").DefineFunction("", {}, show).SetMember();
  a.Push("l").GetVariable().Push(1).Push("Selection").GetVariable().Push("addListener").Op(0x52).Pop();
}

TEST(Focus, TabOrderByPlaceThenByTabIndex) {
  ActionBuilder a;
  Field(a, "low", 1, 0, 60, "input");
  Field(a, "right", 2, 200, 10, "input");
  Field(a, "left", 3, 10, 10, "input");
  Field(a, "shown", 4, 0, 0, "dynamic");
  Set(a, "shown", "tabEnabled", true);
  Call(a, "_root", "createEmptyMovieClip", {"clip", 5}).Pop();
  Set(a, "clip", "tabEnabled", true);
  Set(a, "clip", "_y", 30);
  TraceFocusChanges(a);
  ActionBuilder second;
  Set(second, "low", "tabIndex", 4294967295.0);  // -1: no index
  Set(second, "right", "tabIndex", 2);
  Set(second, "left", "tabIndex", 4294967291.0);  // -5
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(second).ShowFrame();
  ActionBuilder stop;
  stop.Stop();
  movie.DoAction(stop).ShowFrame();

  fs::path dir = fs::temp_directory_path() / ("quorvane-focus-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "input.json");
    f << R"([
      {"type": "KeyDown", "key": "Tab"}, {"type": "KeyUp", "key": "Tab"},
      {"type": "KeyDown", "key": "Tab"}, {"type": "KeyDown", "key": "Tab"},
      {"type": "KeyDown", "key": "Tab"}, {"type": "KeyDown", "key": "Tab"},
      {"type": "Wait"},
      {"type": "KeyDown", "key": "Tab"}, {"type": "KeyDown", "key": "Tab"},
      {"type": "KeyDown", "key": "LeftShift"}, {"type": "KeyDown", "key": "Tab"}
    ])";
  }
  auto script = quorvane::testing::ReadInjectedInput(dir / "input.json");
  fs::remove_all(dir);
  ASSERT_EQ(script.batches.size(), 2u);
  EXPECT_EQ(script.batches[0].size(), 6u);

  Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  ASSERT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  quorvane::movie::input::InputRouter router(player);
  for (int i = 0; i < 3; ++i) {
    player.AdvanceFrame();
    script.RunNextBatch(router);
  }
  std::string all;
  for (const auto& t : traces) all += (all.empty() ? "" : "|") + t;
  EXPECT_EQ(all,
            "focus _level0.left|focus _level0.right|focus _level0.clip|focus _level0.low|focus _level0.left|"
            "focus _level0.right|focus _level0.left|focus _level0.right");
}

// Runs the movie's frames, one input batch after each.
std::string PlayWithInput(const SwfBuilder& movie, const std::string& json, int frames) {
  fs::path dir = fs::temp_directory_path() / ("quorvane-keys-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "input.json") << json;
  auto script = quorvane::testing::ReadInjectedInput(dir / "input.json");
  fs::remove_all(dir);
  Player player;
  std::string all;
  player.SetTraceSink([&](const std::string& s) { all += (all.empty() ? "" : "|") + s; });
  std::string error;
  EXPECT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  quorvane::movie::input::InputRouter router(player);
  for (int i = 0; i < frames; ++i) {
    player.AdvanceFrame();
    script.RunNextBatch(router);
  }
  return all;
}

// A focused clip hears onKeyDown (before Key's listeners) and onKeyUp, and
// Enter or Space press and release it while _focusrect is on; once the pointer
// moves, keys go to the listeners only until the focus is given again. A removed clip left among Key's listeners hears nothing.
TEST(Focus, KeysReachTheFocusedClip) {
  ActionBuilder a;
  Call(a, "_root", "createEmptyMovieClip", {"c", 1}).Pop();
  ActionBuilder code;
  code.Push("key ").Push(0).Push("Key").GetVariable().Push("getCode").Op(0x52).Op(0x47).Trace();
  a.Push("c").GetVariable().Push("onKeyDown").DefineFunction("", {}, code).SetMember();
  ActionBuilder press, release;
  press.TraceText("press");
  release.TraceText("release");
  a.Push("c").GetVariable().Push("onPress").DefineFunction("", {}, press).SetMember();
  a.Push("c").GetVariable().Push("onRelease").DefineFunction("", {}, release).SetMember();
  Call(a, "_root", "createEmptyMovieClip", {"gone", 2}).Pop();
  ActionBuilder heard;
  heard.TraceText("removed clip heard a key");
  a.Push("gone").GetVariable().Push("onKeyDown").DefineFunction("", {}, heard).SetMember();
  a.Push("gone").GetVariable().Push(1).Push("Key").GetVariable().Push("addListener").Op(0x52).Pop();
  Call(a, "gone", "removeMovieClip").Pop();
  ActionBuilder second;
  second.Push("_focusrect").Push(false).SetVariable();
  second.Push("_root").GetVariable().Push("_focusrect").Push(false).SetMember();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(second).ShowFrame();
  ActionBuilder stop;
  stop.Stop();
  movie.DoAction(stop).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "KeyDown", "key": "Enter"},
      {"type": "KeyDown", "key": "Tab"},
      {"type": "KeyDown", "key": "Enter"}, {"type": "KeyUp", "key": "Enter"},
      {"type": "KeyDown", "key": {"Char": "a"}},
      {"type": "MouseMove", "pos": [300, 300]},
      {"type": "KeyDown", "key": "Space"},
      {"type": "Wait"},
      {"type": "KeyDown", "key": "Tab"},
      {"type": "KeyDown", "key": "Space"}
    ])", 3);
  EXPECT_EQ(traced, "key 13|press|release|key 65|key 32");
}

// Scripts and Tab move the highlight with the focus: the button or clip that
// holds it hears onRollOut and the one taking it onRollOver, even when the
// focus goes to its holder again; text fields hear neither. A script's moves
// have them queued after the script; Tab has them before the focus events.
// The pointer's hover shares the highlight: moving the pointer off takes it
// away, a move to the same place leaves it.
TEST(Focus, FocusMovesRollTheHighlight) {
  ActionBuilder a;
  auto on = [&](const std::string& obj, const std::string& handler, const std::string& text) {
    ActionBuilder body;
    body.TraceText(text);
    a.Push(obj).GetVariable().Push(handler).DefineFunction("", {}, body).SetMember();
  };
  Call(a, "_root", "createEmptyMovieClip", {"p", 1}).Pop();
  Call(a, "_root", "createEmptyMovieClip", {"q", 2}).Pop();
  Set(a, "q", "_y", 50);
  Field(a, "t", 3, 0, 100, "dynamic");
  for (const std::string clip : {"p", "q", "t"}) {
    on(clip, "onRollOver", clip + " over");
    on(clip, "onRollOut", clip + " out");
    on(clip, "onSetFocus", clip + " set");
    on(clip, "onKillFocus", clip + " kill");
  }
  Call(a, "Selection", "setFocus", {"p"}).Pop();
  a.TraceText("after p");
  Call(a, "Selection", "setFocus", {"p"}).Pop();
  Call(a, "Selection", "setFocus", {"t"}).Pop();
  Call(a, "Selection", "setFocus", {"q"}).Pop();
  a.TraceText("end");
  ActionBuilder stop;
  stop.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(stop).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "KeyDown", "key": "Tab"}, {"type": "MouseMove", "pos": [300, 300]}, {"type": "Wait"},
      {"type": "KeyDown", "key": "Tab"}, {"type": "MouseMove", "pos": [300, 300]}
    ])", 3);
  EXPECT_EQ(traced,
            "p set|after p|p kill|t set|t kill|q set|end|p over|p out|p over|p out|q over|"
            "q out|p over|q kill|p set|p out|q over|p kill|q set");
}

// DefineButton2 id showing character shown (at depth 1) in every state, with
// an action record for each condition (button state transitions, key << 9).
void ConditionButton(SwfBuilder& movie, uint16_t id, uint16_t shown,
                     const std::vector<std::pair<uint16_t, ActionBuilder>>& records) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0,
                               10, 0,  // offset to the action records
                               0x0f, static_cast<uint8_t>(shown), static_cast<uint8_t>(shown >> 8), 1, 0, 0, 0,
                               0};
  for (size_t i = 0; i < records.size(); ++i) {
    auto code = records[i].second.Bytes();
    const size_t size = i + 1 < records.size() ? code.size() + 4 : 0;
    const uint16_t condition = records[i].first;
    body.insert(body.end(), {static_cast<uint8_t>(size & 0xff), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(condition & 0xff), static_cast<uint8_t>(condition >> 8)});
    body.insert(body.end(), code.begin(), code.end());
  }
  movie.Tag(34, body);
}

// A button showing shape 1 whose key-press condition for key (a character or
// a special key's button code) traces text.
void KeyButton(SwfBuilder& movie, uint16_t id, uint8_t key, const std::string& text) {
  ConditionButton(movie, id, 1, {{static_cast<uint16_t>(key << 9), ActionBuilder().TraceText(text)}});
}

// An input field "t" at (0, y), focused, tracing "changed " and its text on onChanged.
void FocusedFieldTracingChanges(ActionBuilder& a, int y) {
  Field(a, "t", 1, 0, y, "input");
  Call(a, "Selection", "setFocus", {"t"}).Pop();
  ActionBuilder changed;
  changed.Push("changed ").Push("t.text").GetVariable().Op(0x47).Trace();
  a.Push("t").GetVariable().Push("onChanged").DefineFunction("", {}, changed).SetMember();
}

// A key a button's key-press condition takes types nothing into the focused
// field, whether its text comes with the key or after it; other keys type.
TEST(Focus, KeyTakenByAButtonTypesNothing) {
  ActionBuilder a;
  FocusedFieldTracingChanges(a, 100);
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10);
  KeyButton(movie, 2, 'q', "button q");
  movie.PlaceObject2(2, 2, "b");
  ActionBuilder stop;
  stop.Stop();
  movie.DoAction(a).ShowFrame().DoAction(stop).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "KeyDown", "key": {"Char": "q"}}, {"type": "TextInput", "codepoint": "q"},
      {"type": "KeyUp", "key": {"Char": "q"}},
      {"type": "KeyDown", "key": {"Char": "w"}}, {"type": "TextInput", "codepoint": "w"},
      {"type": "KeyUp", "key": {"Char": "w"}}
    ])", 2);
  EXPECT_EQ(traced, "button q|changed w");
}

// A key reported apart from its text leaves a character's key-press
// condition to the text: a dead key followed by a letter types the composed
// character and presses nothing, while a character that does match, even
// arriving after other text of the same key, is taken from the text there.
TEST(Focus, KeyPressOfACharacterComesWithItsText) {
  ActionBuilder a;
  FocusedFieldTracingChanges(a, 100);
  ActionBuilder down;
  down.Push("down ").Push(0).Push("Key").GetVariable().Push("getCode").Op(0x52).Op(0x47).Trace();
  a.Push("l").Push(0).Push("Object").Op(0x40).SetVariable();
  a.Push("l").GetVariable().Push("onKeyDown").DefineFunction("", {}, down).SetMember();
  a.Push("l").GetVariable().Push(1).Push("Key").GetVariable().Push("addListener").Op(0x52).Pop();
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10);
  ConditionButton(movie, 2, 1, {{'e' << 9, ActionBuilder().TraceText("button e")},
                                {'`' << 9, ActionBuilder().TraceText("button grave")}});
  movie.PlaceObject2(2, 2, "b");
  ActionBuilder stop;
  stop.Stop();
  movie.DoAction(a).ShowFrame().DoAction(stop).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "KeyDown", "key": {"Char": "`"}}, {"type": "KeyUp", "key": {"Char": "`"}},
      {"type": "KeyDown", "key": {"Char": "e"}}, {"type": "TextInput", "codepoint": "è"},
      {"type": "KeyUp", "key": {"Char": "e"}},
      {"type": "KeyDown", "key": {"Char": "`"}}, {"type": "KeyUp", "key": {"Char": "`"}},
      {"type": "KeyDown", "key": {"Char": "e"}}, {"type": "TextInput", "codepoint": "~"},
      {"type": "TextInput", "codepoint": "e"}, {"type": "KeyUp", "key": {"Char": "e"}}
    ])", 2);
  EXPECT_EQ(traced, "down 192|down 69|changed \xC3\xA8|down 192|down 69|changed \xC3\xA8~|button e");
}

// A button among another button's objects is a button of its own: the pointer
// meets it first (its actions run on the holder's parent's behalf, so `this`
// is the holding button), while a key both handle goes to the holder, met first.
TEST(Pointer, AButtonInsideAButtonTakesThePointer) {
  auto traceThis = [](const std::string& text) {
    ActionBuilder b;
    b.Push(text).Push("this").GetVariable().Op(0x47).Trace();
    return b;
  };
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 40, 40);
  ConditionButton(movie, 2, 1,
                  {{0x01, traceThis("inner over ")}, {0x04, traceThis("inner press ")},
                   {'k' << 9, ActionBuilder().TraceText("inner key")}});
  ConditionButton(movie, 3, 2,
                  {{0x01, ActionBuilder().TraceText("outer over")}, {0x04, ActionBuilder().TraceText("outer press")},
                   {'k' << 9, ActionBuilder().TraceText("outer key")}});
  movie.PlaceObject2(1, 3, "b");
  ActionBuilder stop;
  stop.Stop();
  movie.DoAction(stop).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "MouseMove", "pos": [20, 20]}, {"type": "MouseDown", "pos": [20, 20]},
      {"type": "MouseUp", "pos": [20, 20]},
      {"type": "KeyDown", "key": {"Char": "k"}}, {"type": "TextInput", "codepoint": "k"}
    ])", 1);
  EXPECT_EQ(traced, "inner over _level0.b|inner press _level0.b|outer key");
}

// An input method's composing text stands in the field (read as its text,
// told to nobody); the text it commits takes its place as typing does, and a
// composition the focus leaves stays as typed, with the caret where it began.
TEST(Focus, ComposedTextStaysWhenTheFocusLeaves) {
  ActionBuilder a;
  FocusedFieldTracingChanges(a, 0);
  ActionBuilder second;
  second.Push("t.text").GetVariable().Push(" ").Op(0x47);
  Call(second, "Selection", "getCaretIndex").Op(0x47).Trace();
  ActionBuilder third;
  third.Push("t.text").GetVariable().Trace();
  Call(third, "Selection", "setFocus", {PushArg(quorvane::testing::Null{})}).Pop();
  Call(third, "t", "replaceSel", {"|"}).Pop();
  third.Push("t.text").GetVariable().Trace();
  third.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(second).ShowFrame().DoAction(third).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "ImePreedit", "text": "", "cursor": null},
      {"type": "ImePreedit", "text": "ab", "cursor": [1, 1]}, {"type": "Wait"},
      {"type": "TextInput", "codepoint": "X"}, {"type": "ImePreedit", "text": "zz", "cursor": null}
    ])", 3);
  EXPECT_EQ(traced, "ab 1|changed X|Xzz|changed Xzz|X|zz");
}

// A button the timeline takes off and places anew under a still pointer
// leaves the pointer with the removed one while the pointer stays on its
// area: no second roll-over, and the press, drag-out, drag-over, release and
// roll-out all belong to the button first met.
TEST(Pointer, AButtonPlacedAnewUnderAStillPointerKeepsItsStates) {
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 40, 40);
  std::vector<std::pair<uint16_t, ActionBuilder>> records;
  for (auto [condition, text] : std::vector<std::pair<uint16_t, const char*>>{
           {0x01, "over"}, {0x02, "out"}, {0x04, "press"}, {0x08, "release"}, {0x10, "drag out"},
           {0x20, "drag over"}, {0x40, "release outside"}})
    records.push_back({condition, ActionBuilder().TraceText(text)});
  ConditionButton(movie, 2, 1, records);
  movie.PlaceObject2(1, 2).ShowFrame();
  for (int i = 0; i < 3; ++i) movie.RemoveObject2(1).PlaceObject2(1, 2).ShowFrame();
  ActionBuilder stop;
  stop.Stop();
  movie.DoAction(stop).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "MouseMove", "pos": [20, 20]}, {"type": "Wait"},
      {"type": "MouseDown", "pos": [20, 20]}, {"type": "Wait"},
      {"type": "MouseMove", "pos": [200, 200]}, {"type": "Wait"},
      {"type": "MouseMove", "pos": [20, 20]}, {"type": "Wait"},
      {"type": "MouseUp", "pos": [20, 20]}, {"type": "MouseMove", "pos": [200, 200]},
      {"type": "MouseMove", "pos": [20, 20]}
    ])", 5);
  EXPECT_EQ(traced, "over|press|drag out|drag over|release|out|over");
}

// restrict limits what the user types or pastes (not what scripts set):
// ranges, '^' switching to refused characters, a refused letter typed in the
// other case when that one is allowed; only refusals allow everything else.
TEST(Focus, RestrictFiltersTypedText) {
  ActionBuilder a;
  Field(a, "t", 1, 0, 0, "input");
  a.Push("t.restrict").GetVariable().Trace();
  Set(a, "t", "restrict", "a-c^b");
  Call(a, "Selection", "setFocus", {"t"}).Pop();
  ActionBuilder second;
  second.Push("t.text").GetVariable().Trace();
  Set(second, "t", "restrict", "^0-9");
  Set(second, "t", "text", "x");
  Call(second, "Selection", "setFocus", {"t"}).Pop();
  ActionBuilder third;
  third.Push("t.text").GetVariable().Trace();
  Set(third, "t", "restrict", "");
  third.Push("t.restrict").GetVariable().Trace();
  third.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(second).ShowFrame().DoAction(third).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "TextInput", "codepoint": "a"}, {"type": "TextInput", "codepoint": "b"},
      {"type": "TextInput", "codepoint": "c"}, {"type": "TextInput", "codepoint": "d"},
      {"type": "TextInput", "codepoint": "A"}, {"type": "TextInput", "codepoint": "B"},
      {"type": "TextInput", "codepoint": "C"},
      {"type": "Wait"},
      {"type": "TextInput", "codepoint": "5"},
      {"type": "SetClipboardText", "text": "a1b2"}, {"type": "TextControl", "code": "Paste"}
    ])", 3);
  EXPECT_EQ(traced, "null|acac|ab|null");
}

// The restrict grammar, case by case: what typing "aB-^\\z5" leaves.
TEST(Focus, RestrictGrammar) {
  struct Case {
    const char* restrict;
    const char* kept;
  };
  for (const Case& c : {Case{"a-", "a"},          // a dash at the end is nothing
                        Case{"-b", "aB-^\\Z5"},  // a dash at the start runs from the first character
                        Case{"b-a", "b"},         // a backward range is its first character
                        Case{"\\^z", "^z"},       // an escaped caret is a character
                        Case{"^a-z", "AB-^\\Z5"}, // a leading caret starts from everything
                        Case{"A-Z^B", "AZ"},      // letters refused in one case come in the other
                        Case{"a\\", "a"}}) {      // a backslash at the end escapes nothing
    SCOPED_TRACE(c.restrict);
    ActionBuilder a;
    Field(a, "t", 1, 0, 0, "input");
    Set(a, "t", "restrict", c.restrict);
    Call(a, "Selection", "setFocus", {"t"}).Pop();
    ActionBuilder second;
    second.Push("t.text").GetVariable().Trace();
    second.Stop();
    SwfBuilder movie(8);
    movie.DoAction(a).ShowFrame().DoAction(second).ShowFrame();
    std::string json = "[";
    for (const char* ch : {"a", "B", "-", "^", "\\\\", "z", "5"})
      json += std::string(json.size() > 1 ? "," : "") + R"({"type": "TextInput", "codepoint": ")" + ch + "\"}";
    EXPECT_EQ(PlayWithInput(movie, json + "]", 2), c.kept);
  }
}

}  // namespace

namespace {

// _focusrect on a clip from SWF 6 on takes the truth of the value as the
// movie's version reads it (a string is a number before SWF 7, then true
// when not empty; an object is true); a level reads a number (an object is
// 0). Before SWF 6 there is one value, the level's, and hasOwnProperty is not
// yet there to ask about it (undefined, which reads as "").
TEST(Focus, FocusRectTakesTheValuesTruthOnClipsAndANumberOnLevels) {
  struct Case {
    uint8_t version;
    PushArg value;
    bool isObject;
    std::string expected;  // clip's, then root's
  };
  const std::vector<Case> cases = {
      {6, "", false, "false true"},         {7, "", false, "false true"},
      {6, "test", false, "false true"},     {7, "test", false, "true true"},
      {6, "0", false, "false false"},       {7, -1, false, "true true"},
      {6, 0, true, "true false"},           {7, 0, true, "true false"},
      {5, "0", false, "0 0 "},
  };
  for (const auto& c : cases) {
    ActionBuilder a;
    a.Push(1).Push("c").Push(2).Push("_root").GetVariable().Push("createEmptyMovieClip").Op(0x52).Pop();
    for (const std::string target : {"c", "_root"}) {
      a.Push(target).GetVariable().Push("_focusrect");
      if (c.isObject) a.Push(0).Push("Object").Op(0x40);
      else a.Push(c.value);
      a.SetMember();
    }
    a.Push("c").GetVariable().Push("_focusrect").GetMember();
    a.Push(" ").Op(0x47).Push("_root").GetVariable().Push("_focusrect").GetMember().Op(0x47);
    if (c.version < 6) {
      a.Push(" ").Op(0x47);
      a.Push("_focusrect").Push(1).Push("MovieClip").GetVariable().Push("prototype").GetMember();
      a.Push("hasOwnProperty").Op(0x52).Op(0x47);
    }
    a.Trace();
    EXPECT_EQ(TracesOfScript(a, c.version), std::vector<std::string>{c.expected}) << int(c.version) << " " << c.expected;
  }
}

}  // namespace


namespace {

// Of objects whose corners meet, Tab stops at the first met only (the lower
// depth); a script may still focus another, and Tab goes on from its place.
TEST(Focus, TabStopsOncePerPlace) {
  ActionBuilder a;
  for (auto [name, depth, x] : {std::tuple{"first", 1, 10}, {"second", 2, 10}, {"apart", 3, 60}}) {
    Call(a, "_root", "createEmptyMovieClip", {name, depth}).Pop();
    Set(a, name, "tabEnabled", true);
    Set(a, name, "focusEnabled", true);
    Set(a, name, "_x", x);
    Set(a, name, "_y", 10);
  }
  TraceFocusChanges(a);
  ActionBuilder second;
  Call(second, "Selection", "setFocus", {"second"}).Pop();
  second.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(second).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "KeyDown", "key": "Tab"}, {"type": "KeyDown", "key": "Tab"}, {"type": "KeyDown", "key": "Tab"},
      {"type": "Wait"}, {"type": "KeyDown", "key": "Tab"}
    ])", 2);
  EXPECT_EQ(traced, "focus _level0.first|focus _level0.apart|focus _level0.first|focus _level0.second|"
                    "focus _level0.apart");
}

// With tabEnabled unset, a clip takes part in the tab order when it names a
// button event handler, whatever the value (a property set to undefined
// counts, a deleted one does not), or when it has a tabIndex; other handlers
// do not count.
TEST(Focus, ClipsTakePartByButtonHandlerNamesAndTabIndex) {
  ActionBuilder a;
  struct Clip {
    const char* name;
    const char* handler;  // set to the value, then deleted when asked
    PushArg value;
    bool deleted;
  };
  const Clip clips[] = {{"undefinedRelease", "onRelease", quorvane::testing::Undefined{}, false},
                        {"numberDragOver", "onDragOver", 1, false},
                        {"deletedPress", "onPress", true, true},
                        {"setFocusOnly", "onSetFocus", true, false},
                        {"plain", nullptr, 0, false}};
  int depth = 1;
  for (const Clip& c : clips) {
    Call(a, "_root", "createEmptyMovieClip", {c.name, depth}).Pop();
    Set(a, c.name, "_x", 50 * depth++);
    if (c.handler) Set(a, c.name, c.handler, c.value);
    if (c.deleted) a.Push(c.name).GetVariable().Push(c.handler).Op(0x3A).Pop();
  }
  TraceFocusChanges(a);
  ActionBuilder second;
  Set(second, "plain", "tabIndex", 1);
  Set(second, "undefinedRelease", "tabIndex", 2);
  second.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(second).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "KeyDown", "key": "Tab"}, {"type": "KeyDown", "key": "Tab"}, {"type": "KeyDown", "key": "Tab"},
      {"type": "Wait"}, {"type": "KeyDown", "key": "Tab"}, {"type": "KeyDown", "key": "Tab"}
    ])", 2);
  EXPECT_EQ(traced, "focus _level0.undefinedRelease|focus _level0.numberDragOver|focus _level0.undefinedRelease|"
                    "focus _level0.plain|focus _level0.undefinedRelease");
}

// The focused clip hears a key first, then Key's listeners, then the buttons'
// key-press conditions; a button on show that takes the key leaves Enter and
// Space pressing nothing and Tab moving no focus. A hidden button takes no key.
TEST(Focus, AKeyAButtonTakesPressesNothingAndMovesNoFocus) {
  ActionBuilder a;
  for (auto [name, depth] : {std::pair{"c", 10}, {"d", 11}}) {
    Call(a, "_root", "createEmptyMovieClip", {name, depth}).Pop();
    Set(a, name, "_x", depth * 20);
    for (auto [handler, text] : {std::pair{"onPress", "press "}, {"onKeyDown", "down "}}) {
      ActionBuilder body;
      body.TraceText(text + std::string(name));
      a.Push(name).GetVariable().Push(handler).DefineFunction("", {}, body).SetMember();
    }
  }
  a.Push("l").Push({0, "Object"}).Op(0x40).SetVariable();
  ActionBuilder heard;
  heard.Push("listener ").Push(0).Push("Key").GetVariable().Push("getCode").Op(0x52).Op(0x47).Trace();
  a.Push("l").GetVariable().Push("onKeyDown").DefineFunction("", {}, heard).SetMember();
  a.Push("l").GetVariable().Push(1).Push("Key").GetVariable().Push("addListener").Op(0x52).Pop();
  Set(a, "hidden", "_visible", false);
  Call(a, "Selection", "setFocus", {"c"}).Pop();
  a.Stop();
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10);
  KeyButton(movie, 2, 13, "button enter");
  KeyButton(movie, 3, 18, "hidden tab");
  movie.PlaceObject2(1, 2, "taker").PlaceObject2(2, 3, "hidden");
  movie.DoAction(a).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "KeyDown", "key": "Enter"}, {"type": "KeyDown", "key": "Space"},
      {"type": "KeyDown", "key": "Tab"}
    ])", 1);
  EXPECT_EQ(traced, "down c|listener 13|button enter|down c|listener 32|press c|down c|listener 9");
}

// enabled is a plain value of the Button and MovieClip prototypes: an object
// may shadow it or delete its own again. Only a false value turns the object
// off; undefined leaves it answering the pointer.
TEST(Pointer, EnabledIsAPlainValueAndOnlyFalseTurnsOff) {
  ActionBuilder a;
  ActionBuilder pressed;
  pressed.Push("press ").Push("this").GetVariable().Push("enabled").GetMember().Op(0x47).Trace();
  Call(a, "_root", "createEmptyMovieClip", {"c", 5}).Pop();
  Call(a, "c", "beginFill", {0}).Pop();
  for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {20, 20}, {0, 20}}) Call(a, "c", "lineTo", {x, y}).Pop();
  a.Push("c").GetVariable().Push("onPress").DefineFunction("", {}, pressed).SetMember();
  // The prototype has its own enabled, the object not.
  for (auto [proto, object] : {std::pair{"MovieClip", "c"}, {"Button", "b"}}) {
    a.Push("enabled").Push(1).Push(proto).GetVariable().Push("prototype").GetMember().Push("hasOwnProperty").Op(0x52);
    a.Push(" ").Op(0x47);
    a.Push("enabled").Push(1).Push(object).GetVariable().Push("hasOwnProperty").Op(0x52).Op(0x47).Trace();
  }
  Set(a, "c", "enabled", quorvane::testing::Undefined{});
  ActionBuilder off;
  Set(off, "c", "enabled", false);
  ActionBuilder back;
  back.Push("c").GetVariable().Push("enabled").Op(0x3A).Pop();
  back.Stop();
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10);
  movie.DefineButton2(2, 1, ActionBuilder());
  movie.PlaceObject2(1, 2, "b");
  movie.DoAction(a).ShowFrame().DoAction(off).ShowFrame().DoAction(back).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "MouseMove", "pos": [5, 5]}, {"type": "MouseDown", "pos": [5, 5]}, {"type": "MouseUp", "pos": [5, 5]},
      {"type": "Wait"}, {"type": "MouseDown", "pos": [5, 5]}, {"type": "MouseUp", "pos": [5, 5]},
      {"type": "Wait"}, {"type": "MouseMove", "pos": [6, 6]}, {"type": "MouseDown", "pos": [6, 6]}
    ])", 3);
  EXPECT_EQ(traced, "true false|true false|press undefined|press true");
}

// A press that takes the focus away from a field rolls the pressed clip out
// after its press event; a press with no focus to take leaves it over.
TEST(Pointer, APressThatTakesTheFocusRollsThePressedClipOut) {
  ActionBuilder a;
  Field(a, "t", 1, 100, 100, "input");
  Call(a, "_root", "createEmptyMovieClip", {"c", 5}).Pop();
  Call(a, "c", "beginFill", {0}).Pop();
  for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {20, 20}, {0, 20}}) Call(a, "c", "lineTo", {x, y}).Pop();
  for (auto [handler, text] : {std::pair{"onPress", "press"}, {"onRollOut", "out"}})
    a.Push("c").GetVariable().Push(handler).DefineFunction("", {}, ActionBuilder().TraceText(text)).SetMember();
  TraceFocusChanges(a);
  Call(a, "Selection", "setFocus", {"t"}).Pop();
  a.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "MouseMove", "pos": [5, 5]}, {"type": "MouseDown", "pos": [5, 5]}, {"type": "MouseUp", "pos": [5, 5]},
      {"type": "MouseDown", "pos": [5, 5]}, {"type": "MouseUp", "pos": [5, 5]}
    ])", 1);
  EXPECT_EQ(traced, "focus _level0.t|focus null|press|out|press");
}

// A clip or button tracking as a menu hears onDragOver when the pointer comes
// over it pressed, whatever the press began on; trackAsMenu is a button's
// switch and a plain value a clip may be given.
TEST(Pointer, TrackingAsAMenuHearsAPressFromElsewhere) {
  ActionBuilder a;
  Call(a, "_root", "createEmptyMovieClip", {"m", 5}).Pop();
  Call(a, "m", "beginFill", {0}).Pop();
  for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {20, 20}, {0, 20}}) Call(a, "m", "lineTo", {x, y}).Pop();
  Set(a, "m", "_x", 100);
  a.Push("m.trackAsMenu").GetVariable().Trace();
  a.Push("b.trackAsMenu").GetVariable().Trace();
  Set(a, "m", "trackAsMenu", 1);
  a.Push("m.trackAsMenu").GetVariable().Trace();
  ActionBuilder over;
  over.TraceText("drag over");
  a.Push("m").GetVariable().Push("onDragOver").DefineFunction("", {}, over).SetMember();
  a.Stop();
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10);
  movie.DefineButton2(2, 1, ActionBuilder());
  movie.PlaceObject2(1, 2, "b");
  movie.DoAction(a).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "MouseMove", "pos": [50, 50]}, {"type": "MouseDown", "pos": [50, 50]},
      {"type": "MouseMove", "pos": [105, 5]}
    ])", 1);
  EXPECT_EQ(traced, "undefined|false|1|drag over");
}

// _droptarget names the object under the pointer besides the dragged clip, in
// slash syntax: a drawn shape by the clip holding it, the topmost at a place,
// nothing off every object.
TEST(Pointer, DropTargetNamesTheTopmostObjectUnderThePointer) {
  ActionBuilder a;
  auto square = [&](const std::string& clip, int size) {
    Call(a, clip, "beginFill", {0}).Pop();
    for (auto [x, y] : {std::pair{0, 0}, {size, 0}, {size, size}, {0, size}}) Call(a, clip, "lineTo", {x, y}).Pop();
  };
  Call(a, "_root", "createEmptyMovieClip", {"outer", 1}).Pop();
  square("outer", 100);
  Call(a, "outer", "createEmptyMovieClip", {"inner", 1}).Pop();
  square("outer.inner", 40);
  Call(a, "_root", "createEmptyMovieClip", {"d", 2}).Pop();
  square("d", 10);
  Call(a, "d", "startDrag", {true}).Pop();
  ActionBuilder show;
  show.Push("d._droptarget").GetVariable().Trace();
  ActionBuilder last = show;
  last.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(show).ShowFrame().DoAction(show).ShowFrame().DoAction(last).ShowFrame();
  std::string traced = PlayWithInput(movie, R"([
      {"type": "MouseMove", "pos": [20, 20]}, {"type": "Wait"},
      {"type": "MouseMove", "pos": [70, 70]}, {"type": "Wait"},
      {"type": "MouseMove", "pos": [300, 300]}
    ])", 4);
  EXPECT_EQ(traced, "/outer/inner|/outer|");
}

}  // namespace
