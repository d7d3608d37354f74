// Code of one SWF version calling functions of another: the members a version
// sees, a plain call from SWF 5 code running the function on the caller's
// clip with the caller's version, a method call running it on its object's
// clip, and an implicit toString running as the player's own call (the
// function's closure and version).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "movie/player.h"
#include "support/MovieRun.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TimelineBuilder;
using quorvane::testing::TracesOfScript;

namespace fs = std::filesystem;

TEST(CrossVersion, MovieClipMethodsAreSeenFromTheVersionThatIntroducedThem) {
  struct Case {
    uint8_t version;
    std::vector<std::string> expected;
  };
  const char* methods[] = {"getDepth", "createTextField", "setMask", "getNextHighestDepth", "play"};
  const Case cases[] = {
      {5, {"undefined", "undefined", "undefined", "undefined", "function"}},
      {6, {"function", "function", "function", "undefined", "function"}},
      {7, {"function", "function", "function", "function", "function"}},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    for (const char* m : methods) a.Push("_root").GetVariable().Push(m).GetMember().Op(0x44).Trace();
    EXPECT_EQ(TracesOfScript(a, c.version), c.expected) << "SWF " << int(c.version);
  }
}

TEST(CrossVersion, Swf5CodeCallingAFunctionOfASwf6Movie) {
  const fs::path dir = fs::temp_directory_path() / ("quorvane-crossversion-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The SWF 6 movie: where = "loaded"; obj = {toString: function () { return where; }};
  // function show() { trace(where + " " + typeof getDepth); }
  ActionBuilder child;
  child.SetVar("where", "loaded");
  ActionBuilder toText;
  toText.Push("where").GetVariable().Return();
  child.Push({"obj", "toString"}).DefineFunction("", {}, toText).Push(1).Op(0x43).SetVariable();
  ActionBuilder show;
  show.Push("where").GetVariable().Push(" ").Op(0x47).Push("getDepth").GetVariable().Op(0x44).Op(0x47).Trace();
  child.DefineFunction("show", {}, show);
  SwfBuilder childMovie(6);
  childMovie.DoAction(child).ShowFrame();
  ASSERT_TRUE(childMovie.WriteFile((dir / "loaded.swf").string()));

  // The SWF 5 movie loads it into "holder", then calls into it.
  ActionBuilder load;
  load.SetVar("where", "main");
  load.Push({"loaded.swf", "holder"}).GetUrl2(0x40);
  ActionBuilder calls;
  calls.Push("holder").GetVariable().Push("obj").GetMember().Trace();  // implicit toString: its own closure
  calls.Push("g").Push("holder").GetVariable().Push("show").GetMember().SetVariable();
  calls.Push({0, "g"}).Op(0x3D).Pop();                                // plain call: the caller's clip and version
  calls.Push({0, "holder"}).GetVariable().Push("show").Op(0x52).Pop();  // method call: the holder's clip
  calls.Stop();
  SwfBuilder main(5);
  main.DefineSprite(1, TimelineBuilder(5).ShowFrame());
  main.PlaceObject2(1, 1, "holder").DoAction(load).ShowFrame();
  main.ShowFrame();
  main.DoAction(calls).ShowFrame();
  ASSERT_TRUE(main.WriteFile((dir / "main.swf").string()));

  Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  ASSERT_TRUE(player.LoadFile((dir / "main.swf").string(), &error)) << error;
  for (int i = 0; i < 4; ++i) player.AdvanceFrame();
  fs::remove_all(dir);
  EXPECT_EQ(traces, (std::vector<std::string>{"loaded", "main undefined", "loaded function"}));
}
