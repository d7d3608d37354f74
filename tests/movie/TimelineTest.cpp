// Timelines and their clips: scripts whose own clip goes while they run,
// symbols imported from library movies, depths, level names, hit tests, the
// order clips hear mouse events in and how registered classes construct them.

#include <gtest/gtest.h>

#include <filesystem>

#include "movie/input/InputRouter.h"
#include "support/ConsoleRun.h"
#include "support/MovieRun.h"

namespace fs = std::filesystem;

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::TempDir;
using quorvane::testing::CallOn;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TimelineBuilder;

namespace {

constexpr uint8_t kRemoveSprite = 0x25;
constexpr uint8_t kCallFunction = 0x3D;
constexpr uint8_t kNewObject = 0x40;
constexpr uint8_t kNewMethod = 0x53;
constexpr uint8_t kInitObject = 0x43;
constexpr uint8_t kAdd2 = 0x47;

std::vector<std::string> TracesOf(Player& player, const std::vector<uint8_t>& bytes, int frames,
                                  const std::string& path = "") {
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  if (path.empty()) {
    EXPECT_TRUE(player.LoadBytes(bytes, &error)) << error;
  } else {
    EXPECT_TRUE(player.LoadFile(path, &error)) << error;
  }
  for (int i = 0; i < frames; ++i) player.AdvanceFrame();
  player.SetTraceSink(nullptr);
  return traces;
}

// Plays the movie's first frame, then presses and releases the mouse at each
// point (x = y) in turn; what was traced meanwhile.
std::vector<std::string> TracesOfClicks(const std::vector<uint8_t>& bytes, const std::vector<double>& points) {
  Player player;
  TracesOf(player, bytes, 1);
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  quorvane::movie::input::InputRouter router(player);
  for (double at : points) {
    router.PointerMove(at, at);
    router.PointerDown();
    router.PointerUp();
  }
  player.SetTraceSink(nullptr);
  return traces;
}

// The clip's function go() removes the clip with the RemoveSprite action (no
// call) and then runs what follows, tracing before and after it.
struct HaltCase {
  const char* what;
  std::function<void(ActionBuilder&)> step;
  bool ends;  // the script ends after the step
};

}  // namespace

// After a call, a method call or new returns, a script whose own clip was
// removed ends; a method of a missing object is never called and does not
// end it. The script that called the function goes on: its clip is there.
TEST(Timeline, ScriptEndsAfterACallOnceItsOwnClipIsRemoved) {
  const std::vector<HaltCase> cases = {
      {"a function call", [](ActionBuilder& a) { a.Push({0, "missingFunction"}).Op(kCallFunction).Pop(); }, true},
      {"new", [](ActionBuilder& a) { a.Push({0, "MissingClass"}).Op(kNewObject).Pop(); }, true},
      {"a method of an object",
       [](ActionBuilder& a) { a.Push({0, 0}).Op(kInitObject).Push("missingMethod").Op(0x52).Pop(); }, true},
      {"new on a member of an object",
       [](ActionBuilder& a) { a.Push({0, 0}).Op(kInitObject).Push("missingMethod").Op(kNewMethod).Pop(); }, true},
      {"a method of nothing",
       [](ActionBuilder& a) { a.Push({0, "nothing"}).GetVariable().Push("f").Op(0x52).Pop(); }, false},
      {"new on a member of nothing",
       [](ActionBuilder& a) { a.Push({0, "nothing"}).GetVariable().Push("f").Op(kNewMethod).Pop(); }, false},
  };
  for (const auto& c : cases) {
    ActionBuilder body;
    body.TraceText("before");
    body.Push("this").GetVariable().Op(kRemoveSprite);
    body.TraceText("removed");
    c.step(body);
    body.TraceText("after");
    ActionBuilder clipScript;
    clipScript.DefineFunction("go", {}, body);
    TimelineBuilder sprite;
    sprite.DoAction(clipScript).ShowFrame();
    ActionBuilder rootScript;
    // Made by script, so that RemoveSprite takes it.
    CallOn(rootScript, "this", "attachMovie", {"Holder", "c", 5}).Pop();
    ActionBuilder call;
    CallOn(call, "c", "go").Pop();
    call.TraceText("caller goes on").Stop();
    SwfBuilder movie(8);
    movie.DefineSprite(1, sprite).ExportAssets({{1, "Holder"}});
    movie.DoAction(rootScript).ShowFrame().DoAction(call).ShowFrame();
    std::vector<std::string> expected = {"before", "removed"};
    if (!c.ends) expected.push_back("after");
    expected.push_back("caller goes on");
    Player player;
    EXPECT_EQ(TracesOf(player, movie.Build(), 2), expected) << c.what;
  }
}

// A movie imports a symbol from a library movie read relative to itself: the
// symbol is placed by the importer's timeline and attached by its name, and
// draws with the library's own characters (the ids of the two movies are
// their own). The library's init actions run once, all of them, on the
// importing clip. A library that cannot be read binds nothing.
TEST(Timeline, ImportedSymbolsComeFromTheLibraryMovie) {
  TempDir tmp;
  const fs::path dir = tmp.path();
  fs::create_directories(dir / "lib");

  auto traceWithThis = [](const std::string& text) {
    ActionBuilder a;
    a.Push(text).Push("this").GetVariable().Op(kAdd2).Trace();
    return a;
  };
  SwfBuilder library(8);
  TimelineBuilder ball;
  ball.PlaceObject2(1, 1).ShowFrame();
  library.DefineShape(1, 0, 0, 40, 30).DefineSprite(2, ball).DefineSprite(3, TimelineBuilder());
  library.ExportAssets({{2, "Ball"}, {3, "Other"}});
  library.DoInitAction(2, traceWithThis("ball init on ")).DoInitAction(3, traceWithThis("other init on "));
  library.ShowFrame();
  ASSERT_TRUE(library.WriteFile((dir / "lib" / "library.swf").string()));

  ActionBuilder check;
  check.Push("ball").GetVariable().Push("_width").GetMember().Trace();
  CallOn(check, "this", "attachMovie", {"ball", "copy", 10}).Pop();
  check.Push("copy").GetVariable().Push("_height").GetMember().Trace();
  check.Push("missing").GetVariable().Trace().Stop();
  SwfBuilder importer(8);
  importer.DefineShape(1, 0, 0, 10, 10);
  importer.ImportAssets("lib/library.swf", {{7, "Ball"}});
  importer.ImportAssets("lib/absent.swf", {{8, "Missing"}});
  importer.PlaceObject2(1, 7, "ball").PlaceObject2(2, 8, "missing").PlaceObject2(3, 1);
  importer.ShowFrame().DoAction(check).ShowFrame();
  ASSERT_TRUE(importer.WriteFile((dir / "main.swf").string()));

  Player player;
  EXPECT_EQ(TracesOf(player, {}, 2, (dir / "main.swf").string()),
            (std::vector<std::string>{"ball init on _level0", "other init on _level0", "40", "30", "undefined"}));
}

// attachMovie builds the symbol's first frame before the class registered
// for it constructs the clip: the constructor sees the children.
TEST(Timeline, AttachedClipHasItsFirstFrameChildrenInItsConstructor) {
  TimelineBuilder symbol;
  symbol.PlaceObject2(1, 2, "child").ShowFrame();
  ActionBuilder ctor;
  ctor.Push("this").GetVariable().Push("child").GetMember().Trace();
  ActionBuilder a;
  a.Push("Ctor").DefineFunction("", {}, ctor).SetVariable();
  a.Push("Ctor").GetVariable().Push({"Sym", 2, "Object"}).GetVariable().Push("registerClass").Op(0x52).Pop();
  CallOn(a, "this", "attachMovie", {"Sym", "made", 1}).Pop();
  a.Stop();
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10).DefineSprite(2, TimelineBuilder().PlaceObject2(1, 1).ShowFrame());
  movie.DefineSprite(3, symbol).ExportAssets({{3, "Sym"}}).DoAction(a).ShowFrame();
  Player player;
  EXPECT_EQ(TracesOf(player, movie.Build(), 1), (std::vector<std::string>{"_level0.made.child"}));
}

// A clip's named children enumerate highest depth first; a named graphic is
// listed too and reads as the clip that holds it. Clips placed without a
// name get one, videos and graphics do not.
TEST(Timeline, NamedGraphicsEnumerateAndReadAsTheirClip) {
  ActionBuilder a;
  a.Push("this").GetVariable().Op(0x55);
  a.Label("next").StoreRegister(0).Push(quorvane::testing::Null{}).Op(0x49).If("done");
  a.Push(quorvane::testing::Register{0}).Push("=").Op(kAdd2);
  a.Push("this").GetVariable().Push(quorvane::testing::Register{0}).GetMember().Op(kAdd2).Trace();
  a.Jump("next").Label("done").Stop();
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10).DefineSprite(2, TimelineBuilder().ShowFrame());
  movie.PlaceObject2(1, 1, "box").PlaceObject2(2, 1).PlaceObject2(3, 2).DoAction(a).ShowFrame();
  Player player;
  EXPECT_EQ(TracesOf(player, movie.Build(), 1),
            (std::vector<std::string>{"$version=" + quorvane::movie::avm1::PlayerVersionText(),
                                      "instance1=_level0.instance1", "box=_level0"}));
}

// An interval set on a clip calls the method on the clip now at the clip's
// path: the one placed in its stead after the first was removed.
TEST(Timeline, IntervalOnAClipFollowsTheClipAtItsPath) {
  ActionBuilder a;
  CallOn(a, "this", "createEmptyMovieClip", {"c", 1}).Pop();
  a.Push("c").GetVariable().Push("m").DefineFunction("", {}, ActionBuilder().TraceText("old")).SetMember();
  a.Push({10, "m", "c"}).GetVariable().Push({3, "setInterval"}).Op(kCallFunction).Pop();
  CallOn(a, "c", "removeMovieClip").Pop();
  CallOn(a, "this", "createEmptyMovieClip", {"c", 1}).Pop();
  a.Push("c").GetVariable().Push("m").DefineFunction("", {}, ActionBuilder().TraceText("new")).SetMember();
  a.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  Player player;
  const auto traces = TracesOf(player, movie.Build(), 3);
  ASSERT_FALSE(traces.empty());
  for (const auto& t : traces) EXPECT_EQ(t, "new");
}

// getProperty after a tellTarget that found nothing: from SWF 7 a path
// starts from the root ("" still names nothing); before SWF 7 nothing is read.
TEST(Timeline, PropertyPathsAfterAFailedTellTarget) {
  struct Case {
    uint8_t version;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{8, {"25", "undefined"}}, Case{6, {"undefined", "undefined"}}}) {
    ActionBuilder a;
    CallOn(a, "this", "createEmptyMovieClip", {"c", 1}).Pop();
    a.Push("c").GetVariable().Push({"_x", 25}).SetMember();
    a.SetTarget("nowhere");
    a.Push({"c", 0}).Op(0x22).Trace();
    a.Push({"", 0}).Op(0x22).Trace();
    a.SetTarget("").Stop();
    SwfBuilder movie(c.version);
    movie.DoAction(a).ShowFrame();
    Player player;
    EXPECT_EQ(TracesOf(player, movie.Build(), 1), c.expected) << int(c.version);
  }
}

// loadMovie into _root replaces level 0: the stage takes the new movie's
// size and the old root's variables go.
TEST(Timeline, LoadMovieIntoRootReplacesTheLevel) {
  TempDir tmp;
  const fs::path dir = tmp.path();
  ActionBuilder second;
  second.Push("Stage").GetVariable().Push("width").GetMember().Trace();
  second.Push("marker").GetVariable().Trace().Stop();
  SwfBuilder secondMovie(8, 12, 300, 200);
  secondMovie.DoAction(second).ShowFrame();
  ASSERT_TRUE(secondMovie.WriteFile((dir / "second.swf").string()));
  ActionBuilder first;
  first.SetVar("marker", "old root").Push({"second.swf", "_root"}).GetUrl2(0x40).Stop();
  SwfBuilder firstMovie(8);
  firstMovie.DoAction(first).ShowFrame();
  ASSERT_TRUE(firstMovie.WriteFile((dir / "first.swf").string()));
  Player player;
  EXPECT_EQ(TracesOf(player, {}, 3, (dir / "first.swf").string()), (std::vector<std::string>{"300", "undefined"}));
}

// A movie loaded into a clip or a level runs its first frame as soon as it
// arrives, after every load of that frame told its loader and before the next
// frame's events: the next enterFrame already sees what that frame set, and
// its loader hears onLoadInit afterwards.
TEST(Timeline, LoadedMovieRunsItsFirstFrameOnArrival) {
  TempDir tmp;
  const fs::path dir = tmp.path();
  ActionBuilder child;
  child.Push("_target").GetVariable().Push(" first frame").Op(kAdd2).Trace();
  child.SetVar("v", "set");
  SwfBuilder childMovie(8);
  childMovie.DoAction(child).ShowFrame().ShowFrame();
  ASSERT_TRUE(childMovie.WriteFile((dir / "child.swf").string()));
  ActionBuilder enter;
  enter.Push("enter ").Push("holder").GetVariable().Push("v").GetMember().Op(kAdd2).Trace();
  enter.Push("this").GetVariable().Push("onEnterFrame").Push(quorvane::testing::Undefined{}).SetMember();
  ActionBuilder a;
  CallOn(a, "this", "createEmptyMovieClip", {"holder", 1}).Pop();
  a.Push({"mcl", 0, "MovieClipLoader"}).Op(kNewObject).SetVariable();
  for (const char* event : {"onLoadComplete", "onLoadInit"}) {
    a.Push("mcl").GetVariable().Push(event);
    a.DefineFunction("", {}, ActionBuilder().TraceText(event)).SetMember();
  }
  a.Push("holder").GetVariable();
  a.Push({"child.swf", 2, "mcl"}).GetVariable().Push("loadClip").Op(0x52).Pop();
  a.Push({"child.swf", "_level1"}).GetUrl2(0x40);
  a.Push("this").GetVariable().Push("onEnterFrame").DefineFunction("", {}, enter).SetMember().Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  ASSERT_TRUE(movie.WriteFile((dir / "main.swf").string()));
  Player player;
  EXPECT_EQ(TracesOf(player, {}, 2, (dir / "main.swf").string()),
            (std::vector<std::string>{"onLoadComplete", "/holder first frame", "_level1 first frame", "enter set",
                                      "onLoadInit"}));
}

// The projector keeps the first movie's frame rate when a script loads
// another movie into level 0: only the stage size changes.
TEST(Timeline, LoadMovieIntoRootKeepsTheFrameRate) {
  TempDir tmp;
  const fs::path dir = tmp.path();
  ActionBuilder second;
  second.Push("Stage").GetVariable().Push("height").GetMember().Trace().Stop();
  SwfBuilder secondMovie(8, 1, 300, 200);
  secondMovie.DoAction(second).ShowFrame();
  ASSERT_TRUE(secondMovie.WriteFile((dir / "second.swf").string()));
  ActionBuilder first;
  first.Push({"second.swf", "_root"}).GetUrl2(0x40).Stop();
  SwfBuilder firstMovie(8, 50);
  firstMovie.DoAction(first).ShowFrame();
  ASSERT_TRUE(firstMovie.WriteFile((dir / "first.swf").string()));
  Player player;
  EXPECT_EQ(TracesOf(player, {}, 3, (dir / "first.swf").string()), (std::vector<std::string>{"200"}));
  EXPECT_DOUBLE_EQ(player.FrameDurationMs(), 20.0);
}

// Object.registerClass keeps two registries: code of SWF 7 and later names
// symbols exactly, older code in any case. null as the class removes the
// name (by the same rule).
TEST(Timeline, RegisteredClassNamesFollowTheCodesCaseRule) {
  struct Case {
    uint8_t version;
    const char* name;
    const char* removed;  // given again with null, or none
    bool constructed;
  };
  const std::vector<Case> cases = {
      {6, "SYM", nullptr, true}, {7, "SYM", nullptr, false}, {7, "Sym", nullptr, true},
      {6, "Sym", "sYM", false},  {8, "Sym", "SYM", true},    {8, "Sym", "Sym", false},
  };
  auto registerClass = [](ActionBuilder& a, const char* name, bool remove) {
    if (remove) a.Push(quorvane::testing::Null{});
    else a.Push("C").GetVariable();
    a.Push({name, 2, "Object"}).GetVariable().Push("registerClass").Op(0x52).Pop();
  };
  for (const auto& c : cases) {
    ActionBuilder a;
    a.Push("C").DefineFunction("", {}, ActionBuilder().TraceText("constructed")).SetVariable();
    registerClass(a, c.name, false);
    if (c.removed) registerClass(a, c.removed, true);
    CallOn(a, "this", "attachMovie", {"Sym", "made", 1}).Pop();
    a.TraceText("attached").Stop();
    SwfBuilder movie(c.version);
    movie.DefineSprite(1, TimelineBuilder().ShowFrame()).ExportAssets({{1, "Sym"}}).DoAction(a).ShowFrame();
    Player player;
    const std::vector<std::string> expected =
        c.constructed ? std::vector<std::string>{"constructed", "attached"} : std::vector<std::string>{"attached"};
    EXPECT_EQ(TracesOf(player, movie.Build(), 1), expected) << int(c.version) << " " << c.name;
  }
}

// A loaded movie reads the registry of its own version: a SWF 8 parent's
// classes construct the symbols of a SWF 7 child, not those of a SWF 6 one.
TEST(Timeline, LoadedMovieUsesTheRegistryOfItsVersion) {
  for (uint8_t childVersion : {6, 7}) {
    TempDir tmp;
    const fs::path dir = tmp.path();
    ActionBuilder childScript;
    CallOn(childScript, "this", "attachMovie", {"Sym", "made", 1}).Pop();
    childScript.TraceText("attached").Stop();
    SwfBuilder child(childVersion);
    child.DefineSprite(1, TimelineBuilder().ShowFrame()).ExportAssets({{1, "Sym"}}).DoAction(childScript).ShowFrame();
    ASSERT_TRUE(child.WriteFile((dir / "child.swf").string()));
    ActionBuilder a;
    a.Push("C").DefineFunction("", {}, ActionBuilder().TraceText("constructed")).SetVariable();
    a.Push("C").GetVariable().Push({"Sym", 2, "Object"}).GetVariable().Push("registerClass").Op(0x52).Pop();
    CallOn(a, "this", "createEmptyMovieClip", {"holder", 1}).Pop();
    a.Push({"child.swf", "holder"}).GetUrl2(0x40).Stop();
    SwfBuilder parent(8);
    parent.DoAction(a).ShowFrame();
    ASSERT_TRUE(parent.WriteFile((dir / "parent.swf").string()));
    Player player;
    const std::vector<std::string> expected = childVersion >= 7
                                                  ? std::vector<std::string>{"constructed", "attached"}
                                                  : std::vector<std::string>{"attached"};
    EXPECT_EQ(TracesOf(player, {}, 3, (dir / "parent.swf").string()), expected) << int(childVersion);
  }
}

// getBounds and getRect take a clip or a path from the clip as the target;
// a target that names nothing (undefined reads as the name "undefined")
// gives undefined.
TEST(Timeline, BoundsTargetIsAClipOrAPath) {
  ActionBuilder a;
  auto traceXMin = [&](const char* method, std::initializer_list<quorvane::testing::PushArg> args) {
    if (args.size()) a.Push(args);
    a.Push(static_cast<int>(args.size())).Push("box").GetVariable().Push(method).Op(0x52);
    a.StoreRegister(0).Op(0x44).Push(":").Op(kAdd2);
    a.Push(quorvane::testing::Register{0}).Push("xMin").GetMember().Op(kAdd2).Trace();
  };
  traceXMin("getBounds", {});
  traceXMin("getBounds", {"/"});
  traceXMin("getRect", {"/"});
  traceXMin("getBounds", {"inner"});
  traceXMin("getBounds", {"nothing"});
  traceXMin("getBounds", {quorvane::testing::Undefined{}});
  a.Stop();
  TimelineBuilder box;
  box.PlaceObject2(1, 1).PlaceObject2(2, 2, "inner").MoveObject2(2, 100, 0).ShowFrame();
  SwfBuilder movie(8);
  movie.DefineShape(1, 0, 0, 10, 10).DefineSprite(2, TimelineBuilder().ShowFrame()).DefineSprite(3, box);
  movie.PlaceObject2(1, 3, "box").MoveObject2(1, 600, 0).DoAction(a).ShowFrame();
  Player player;
  EXPECT_EQ(TracesOf(player, movie.Build(), 1),
            (std::vector<std::string>{"object:0", "object:30", "object:30", "object:-5", "undefined:undefined",
                                      "undefined:undefined"}));
}

// An empty clip's box sits at the largest twip coordinate (6710886.35). Put
// into another clip's space it rounds up to 6710886.4 when the first movie is
// of SWF 8 or later, or once code of SWF 8 or later asked for bounds.
TEST(Timeline, EmptyClipBoundsRoundUpOnceSwf8AskedInAnotherSpace) {
  for (uint8_t version : {7, 8}) {
    ActionBuilder a;
    CallOn(a, "this", "createEmptyMovieClip", {"e", 1}).Pop();
    a.Push({"_root", 1, "e"}).GetVariable().Push("getBounds").Op(0x52).Push("xMin").GetMember().Trace();
    a.Push({0, "e"}).GetVariable().Push("getBounds").Op(0x52).Push("xMin").GetMember().Trace();
    a.Stop();
    SwfBuilder movie(version);
    movie.DoAction(a).ShowFrame();
    Player player;
    EXPECT_EQ(TracesOf(player, movie.Build(), 1),
              (std::vector<std::string>{version >= 8 ? "6710886.4" : "6710886.35", "6710886.35"}))
        << int(version);
  }
}

// The focus rectangle setting belongs to the player: a movie loaded into
// _root finds the one the old root left.
TEST(Timeline, FocusRectOutlivesTheMovieItsRootReplaced) {
  TempDir tmp;
  const fs::path dir = tmp.path();
  ActionBuilder second;
  second.Push("_focusrect").GetVariable().Trace().Stop();
  SwfBuilder secondMovie(6);
  secondMovie.DoAction(second).ShowFrame();
  ASSERT_TRUE(secondMovie.WriteFile((dir / "second.swf").string()));
  ActionBuilder first;
  first.Push("_focusrect").GetVariable().Trace();
  first.Push("_root").GetVariable().Push("_focusrect").Push(false).SetMember();
  first.Push({"second.swf", "_root"}).GetUrl2(0x40).Stop();
  SwfBuilder firstMovie(6);
  firstMovie.DoAction(first).ShowFrame();
  ASSERT_TRUE(firstMovie.WriteFile((dir / "first.swf").string()));
  Player player;
  EXPECT_EQ(TracesOf(player, {}, 3, (dir / "first.swf").string()), (std::vector<std::string>{"true", "false"}));
}

// swapDepths takes a clip, a target path to one, or a depth: a whole 32-bit
// number (NaN is 0) inside the range scripts may use; undefined, a depth
// outside that range or a clip of another parent leave the clip where it is.
// Dynamic clips are made at any 32-bit depth.
TEST(Timeline, SwapDepthsTakesWholeDepthsScriptsMayUse) {
  const std::vector<std::pair<quorvane::testing::PushArg, std::string>> cases = {
      {999.234, "999"},           {4294967297.1, "1"},          {"not a path", "0"},
      {quorvane::testing::Undefined{}, "5"}, {-16385, "5"},     {2130690045, "5"},
      {2130690044, "2130690044"}, {"../other", "7"},            {"_level0.inner.deep", "5"},
  };
  for (const auto& [arg, expected] : cases) {
    ActionBuilder a;
    CallOn(a, "this", "createEmptyMovieClip", {"c", 5}).Pop();
    CallOn(a, "this", "createEmptyMovieClip", {"other", 7}).Pop();
    CallOn(a, "this", "createEmptyMovieClip", {"inner", 9}).Pop();
    CallOn(a, "inner", "createEmptyMovieClip", {"deep", 1}).Pop();
    CallOn(a, "c", "swapDepths", {arg}).Pop();
    CallOn(a, "c", "getDepth").Trace();
    a.Stop();
    SwfBuilder movie(8);
    movie.DoAction(a).ShowFrame();
    Player player;
    EXPECT_EQ(TracesOf(player, movie.Build(), 1), std::vector<std::string>{expected}) << expected;
  }
  ActionBuilder high;
  CallOn(high, "this", "createEmptyMovieClip", {"high", 2130690032}).Pop();
  CallOn(high, "high", "getDepth").Trace();
  SwfBuilder movie(8);
  movie.DoAction(high).ShowFrame();
  Player player;
  EXPECT_EQ(TracesOf(player, movie.Build(), 1), std::vector<std::string>{"2130690032"});
}

// "_level" and "_flash" followed by a number name a level: the number is read
// as far as it goes and wraps as 32-bit numbers do; a level that is not there
// reads as undefined even when a prototype holds the name.
TEST(Timeline, LevelNamesReadTheirNumberAsFarAsItGoes) {
  ActionBuilder a;
  a.Push("MovieClip").GetVariable().Push("prototype").GetMember().Push({"_level1", 99}).SetMember();
  for (const char* name : {"_level", "_flash0", "_level0a", "_level4294967296", "_level1", "_level2147483648"})
    a.TraceVar(name);
  a.Push("_root").GetVariable().Push("_level-1").GetMember().Trace().Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  Player player;
  EXPECT_EQ(TracesOf(player, movie.Build(), 1), (std::vector<std::string>{"_level0", "_level0", "_level0", "_level0",
                                                                           "undefined", "undefined", "undefined"}));
}

// hitTest against a target path starts from the clip itself, and "" names no
// clip. Against a point (in the coordinates of the clip's level) it uses the
// clip's box on the stage: the box around all four corners once the level is
// rotated, so a point by the middle of an edge is inside.
TEST(Timeline, HitTestBoxesAndPaths) {
  auto square = [](ActionBuilder& a, const std::string& name, int depth, int x) {
    CallOn(a, "this", "createEmptyMovieClip", {name, depth}).Pop();
    a.Push(name).GetVariable().Push({"_x", x}).SetMember();
    CallOn(a, name, "beginFill", {0xff0000}).Pop();
    CallOn(a, name, "moveTo", {0, 0}).Pop();
    for (auto [px, py] : {std::pair{20, 0}, std::pair{20, 20}, std::pair{0, 20}, std::pair{0, 0}})
      CallOn(a, name, "lineTo", {px, py}).Pop();
    CallOn(a, name, "endFill").Pop();
  };
  ActionBuilder a;
  square(a, "c", 1, 100);
  square(a, "d", 2, 110);
  CallOn(a, "c", "hitTest", {"../d"}).Trace();
  CallOn(a, "c", "hitTest", {""}).Trace();
  CallOn(a, "c", "hitTest", {105, 5}).Trace();
  a.Push("_root").GetVariable().Push({"_rotation", 45}).SetMember();
  CallOn(a, "c", "hitTest", {121, 10}).Trace();
  CallOn(a, "c", "hitTest", {200, 200}).Trace();
  a.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  Player player;
  EXPECT_EQ(TracesOf(player, movie.Build(), 1),
            (std::vector<std::string>{"true", "false", "true", "true", "false"}));
}

// Mouse events reach clips children first: a clip's children, highest depth
// first, before the clip that holds them; the root's children likewise.
TEST(Timeline, MouseEventsReachChildrenBeforeTheirParent) {
  ActionBuilder a;
  auto listen = [&a](const std::string& path) {
    a.Push(path).GetVariable().Push("onMouseDown");
    a.DefineFunction("", {}, ActionBuilder().Push("this").GetVariable().Push("_name").GetMember().Trace()).SetMember();
  };
  CallOn(a, "this", "createEmptyMovieClip", {"holder", 1}).Pop();
  CallOn(a, "this", "createEmptyMovieClip", {"other", 2}).Pop();
  CallOn(a, "holder", "createEmptyMovieClip", {"low", 1}).Pop();
  CallOn(a, "holder", "createEmptyMovieClip", {"high", 2}).Pop();
  for (const char* path : {"holder", "other", "holder.low", "holder.high"}) listen(path);
  a.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  EXPECT_EQ(TracesOfClicks(movie.Build(), {5}), (std::vector<std::string>{"other", "high", "low", "holder"}));
}

// A level never acts as a button: a press over its content goes to the clip
// with button handlers under the pointer, found by what the drawing methods
// drew in it, and over nothing else it goes nowhere.
TEST(Timeline, LevelIsNeverAButtonDrawnClipsAre) {
  ActionBuilder a;
  auto square = [&a](const std::string& clip, int depth, int from, int to) {
    CallOn(a, "this", "createEmptyMovieClip", {clip, depth}).Pop();
    CallOn(a, clip, "beginFill", {0xFF0000}).Pop();
    CallOn(a, clip, "moveTo", {from, from}).Pop();
    for (auto [x, y] : {std::pair{to, from}, {to, to}, {from, to}, {from, from}}) CallOn(a, clip, "lineTo", {x, y}).Pop();
    CallOn(a, clip, "endFill").Pop();
  };
  auto onPress = [&a](const std::string& clip, const std::string& text) {
    a.Push(clip).GetVariable().Push("onPress").DefineFunction("", {}, ActionBuilder().TraceText(text)).SetMember();
  };
  square("back", 1, 150, 250);
  square("box", 2, 10, 100);
  onPress("_root", "root");
  onPress("box", "box");
  a.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  EXPECT_EQ(TracesOfClicks(movie.Build(), {50, 200, 300}), (std::vector<std::string>{"box"}));
}

// A clip made for a registered class knows its constructor as an object made
// by new does; an onConstruct method runs as each empty clip is made, and
// what it throws stays inside it.
TEST(Timeline, ClipsKnowTheirConstructorAndRunOnConstruct) {
  ActionBuilder ctor;
  ctor.Push("this").GetVariable().Push("__constructor__").GetMember().Push("C").GetVariable().Op(0x66).Trace();
  ActionBuilder a;
  a.Push("C").DefineFunction("", {}, ctor).SetVariable();
  a.Push("C").GetVariable().Push({"Sym", 2, "Object"}).GetVariable().Push("registerClass").Op(0x52).Pop();
  CallOn(a, "this", "attachMovie", {"Sym", "made", 1}).Pop();
  ActionBuilder onConstruct;
  onConstruct.Push("made ").Push("this").GetVariable().Push("_name").GetMember().Op(kAdd2).Trace();
  onConstruct.Push("thrown").Op(0x2A);
  a.Push("MovieClip").GetVariable().Push("prototype").GetMember().Push("onConstruct");
  a.DefineFunction("", {}, onConstruct).SetMember();
  CallOn(a, "this", "createEmptyMovieClip", {"empty", 2}).Pop();
  a.TraceText("after").Stop();
  SwfBuilder movie(8);
  movie.DefineSprite(1, TimelineBuilder().ShowFrame()).ExportAssets({{1, "Sym"}}).DoAction(a).ShowFrame();
  Player player;
  EXPECT_EQ(TracesOf(player, movie.Build(), 1), (std::vector<std::string>{"true", "made empty", "after"}));
}
