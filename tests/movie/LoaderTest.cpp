// XML and LoadVars loading local files through the movie's base: the text
// arrives between frames through onData, which parses or decodes it and calls
// onLoad with the outcome.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/imaging/PngEncoder.h"
#include "movie/player.h"
#include "support/MovieRun.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::Register;
using quorvane::testing::SwfBuilder;

namespace fs = std::filesystem;

namespace {

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorvane-loader-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    player_.SetTraceSink([this](const std::string& s) { traces_.push_back(s); });
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  void Play(const ActionBuilder& actions, int frames, uint8_t version = 8) {
    SwfBuilder movie(version);
    movie.DoAction(actions).ShowFrame();
    auto bytes = movie.Build();
    std::ofstream(dir_ / "movie.swf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
    std::string error;
    ASSERT_TRUE(player_.LoadFile((dir_ / "movie.swf").string(), &error)) << error;
    for (int i = 0; i < frames; ++i) player_.AdvanceFrame();
  }

  fs::path dir_;
  Player player_;
  std::vector<std::string> traces_;
};

}  // namespace

TEST_F(LoaderTest, XmlLoadParsesTheFileAtTheEndOfTheFrame) {
  Write("data.xml", "<root a='1'><item>one</item><item>two</item></root>");
  ActionBuilder onLoad;
  onLoad.Push("ok").GetVariable().Trace();
  onLoad.Push("this").GetVariable().Push("firstChild").GetMember().Push("lastChild").GetMember().Trace();
  onLoad.Push("this").GetVariable().Push("loaded").GetMember().Trace();
  ActionBuilder a;
  a.Push({"x", 0, "XML"}).Op(0x40).SetVariable();
  a.Push("x").GetVariable().Push("onLoad").DefineFunction("", {"ok"}, onLoad).SetMember();
  a.Push({"data.xml", 1, "x"}).GetVariable().Push("load").Op(0x52).Trace();
  a.Push("x").GetVariable().Push("loaded").GetMember().Trace();
  a.Stop();
  // The file arrives once the frame's scripts are done.
  Play(a, 1);
  EXPECT_EQ(traces_, (std::vector<std::string>{"true", "false", "true", "<item>two</item>", "true"}));
}

TEST_F(LoaderTest, MissingFileCallsOnLoadWithFalse) {
  ActionBuilder onLoad;
  onLoad.Push("ok").GetVariable().Trace();
  ActionBuilder a;
  a.Push({"v", 0, "LoadVars"}).Op(0x40).SetVariable();
  a.Push("v").GetVariable().Push("onLoad").DefineFunction("", {"ok"}, onLoad).SetMember();
  a.Push({"missing.txt", 1, "v"}).GetVariable().Push("load").Op(0x52).Pop();
  a.Stop();
  Play(a, 2);
  EXPECT_EQ(traces_, (std::vector<std::string>{"false"}));
}

TEST_F(LoaderTest, LoadVarsDecodesAndEncodesPairs) {
  Write("vars.txt", "name=Ann+Lee&city=M%C3%BCnchen&empty=");
  ActionBuilder onLoad;
  onLoad.Push("ok").GetVariable().Trace();
  onLoad.Push("this").GetVariable().Push("name").GetMember().Trace();
  onLoad.Push("this").GetVariable().Push("city").GetMember().Trace();
  onLoad.Push(0).Push("this").GetVariable().Push("toString").Op(0x52).Trace();
  ActionBuilder a;
  a.Push({"v", 0, "LoadVars"}).Op(0x40).SetVariable();
  a.Push("v").GetVariable().Push("onLoad").DefineFunction("", {"ok"}, onLoad).SetMember();
  a.Push({"vars.txt", 1, "v"}).GetVariable().Push("load").Op(0x52).Pop();
  a.Stop();
  Play(a, 2);
  EXPECT_EQ(traces_, (std::vector<std::string>{"true", "Ann Lee", "M\xC3\xBCnchen",
                                                "empty=&city=M%C3%BCnchen&name=Ann%20Lee&onLoad=%5Btype%20Function%5D"}));
}

namespace {

// listener.<event> = function (target, a) { trace("<event> " + target + " " + a); }
void TraceEvent(ActionBuilder& a, const std::string& listener, const std::string& event) {
  ActionBuilder body;
  body.Push(event + " ").Push("target").GetVariable().Op(0x47).Push(" ").Op(0x47);
  body.Push("a").GetVariable().Op(0x47).Trace();
  a.Push(listener).GetVariable().Push(event).DefineFunction("", {"target", "a"}, body).SetMember();
}

// trace(frames and bytes of clip as "current,total,loaded,bytesLoaded,bytesTotal,version,file")
void TraceLoadState(ActionBuilder& a, const std::string& clip) {
  a.Push(clip).GetVariable().Push("_currentframe").GetMember();
  for (const char* property : {"_totalframes", "_framesloaded"})
    a.Push(",").Op(0x47).Push(clip).GetVariable().Push(property).GetMember().Op(0x47);
  for (const char* method : {"getBytesLoaded", "getBytesTotal", "getSWFVersion"}) {
    a.Push(",").Op(0x47);
    CallOn(a, clip, method).Op(0x47);
  }
  // The file name: _url after its last slash.
  a.Push(",").Op(0x47).Push(clip).GetVariable().Push("_url").GetMember().StoreRegister(1).Pop();
  a.Push({"/", 1, Register{1}, "lastIndexOf"}).Op(0x52).Push(1).Op(0x47);
  a.Push({1, Register{1}, "substr"}).Op(0x52).Op(0x47).Trace();
}

}  // namespace

// A MovieClipLoader tells its listeners (itself included) of each step, the
// load landing at the end of the frame, where the loaded movie runs its own
// first frame once every load of the frame was reported; onLoadInit follows
// with the next frame. A missing file gives only onLoadError.
TEST_F(LoaderTest, MovieClipLoaderReportsEachStepOfALoad) {
  SwfBuilder child(8);
  child.DoAction(ActionBuilder().TraceText("child frame 1")).ShowFrame();
  auto childBytes = child.Build();
  Write("child.swf", std::string(childBytes.begin(), childBytes.end()));
  ActionBuilder a;
  a.Push({1, "holder", 2, "createEmptyMovieClip"}).Op(0x3D).Pop();
  a.Push("holder").GetVariable().Push({"secret", "old"}).SetMember();
  a.Push({"mcl", 0, "MovieClipLoader"}).Op(0x40).SetVariable();
  for (const char* e : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"})
    TraceEvent(a, "mcl", e);
  a.Push("holder").GetVariable().Push({"child.swf", 2, "mcl"}).GetVariable().Push("loadClip").Op(0x52).Trace();
  a.Push({"holder", "nowhere.swf", 2, "mcl"}).GetVariable().Push("loadClip").Op(0x52).Pop();
  a.Push({"nothing", "child.swf", 2, "mcl"}).GetVariable().Push("loadClip").Op(0x52).Trace();
  a.Stop();
  Play(a, 1);
  const std::string size = std::to_string(childBytes.size());
  EXPECT_EQ(traces_, (std::vector<std::string>{"true", "false", "onLoadStart _level0.holder undefined",
                                               "onLoadProgress _level0.holder " + size,
                                               "onLoadComplete _level0.holder 0",
                                               "onLoadError _level0.holder URLNotFound", "child frame 1"}));
  traces_.clear();
  player_.AdvanceFrame();
  EXPECT_EQ(traces_, (std::vector<std::string>{"onLoadInit _level0.holder undefined"}));
  // The variables the clip had went with its old content.
  EXPECT_EQ(player_.GetVariable("holder.secret"), std::nullopt);
}

// What a clip shows scripts of a load: a file that is missing or neither a
// movie nor a picture leaves it without frames (-1 loaded), with -1 bytes in
// all and SWF version -1, and the address as its _url; a picture has one
// frame, its file's bytes and no SWF version. After unloadMovie the clip has
// no frames and no bytes, and the address and version of its parent's movie.
TEST_F(LoaderTest, LoadsLeaveTheirStateInFramesBytesAndVersion) {
  Write("note.swf", "not a movie at all");
  quorvane::commands::imaging::Bitmap bitmap;
  bitmap.width = 3;
  bitmap.height = 2;
  bitmap.pixels.assign(6, 0xff00ff00u);
  const std::vector<uint8_t> png = quorvane::commands::imaging::EncodePng(bitmap, std::nullopt);
  Write("pic.png", std::string(png.begin(), png.end()));
  const std::vector<std::string> clips = {"missing", "note", "pic"};
  ActionBuilder enter;
  for (const auto& clip : clips) TraceLoadState(enter, clip);
  for (const auto& clip : clips) CallOn(enter, clip, "unloadMovie").Pop();
  ActionBuilder a;
  int depth = 1;
  for (const auto& clip : clips) {
    CallOn(a, "this", "createEmptyMovieClip", {clip, depth++}).Pop();
    a.Push({clip == "pic" ? std::string("pic.png") : clip + ".swf", clip}).GetUrl2(0x40);
  }
  a.Push("this").GetVariable().Push("onEnterFrame").DefineFunction("", {}, enter).SetMember().Stop();
  Play(a, 3);
  const std::string size = std::to_string(png.size());
  EXPECT_EQ(traces_, (std::vector<std::string>{
                         "0,0,-1,0,-1,-1,missing.swf", "0,0,-1,0,-1,-1,note.swf",
                         "1,1,1," + size + "," + size + ",-1,pic.png", "0,0,0,0,0,8,movie.swf",
                         "0,0,0,0,0,8,movie.swf", "0,0,0,0,0,8,movie.swf"}));
}

// A clip asked to load a movie that cannot be fetched keeps what it had and
// reports the address asked for as its _url, until a later load lands.
TEST_F(LoaderTest, AFailedLoadLeavesItsAddressInUrl) {
  SwfBuilder child(8);
  child.ShowFrame();
  auto childBytes = child.Build();
  Write("child.swf", std::string(childBytes.begin(), childBytes.end()));
  ActionBuilder onError;
  onError.Push("target").GetVariable().Push("_url").GetMember().Trace();
  onError.Push("target").GetVariable().Push("kept").GetMember().Trace();
  onError.Push("target").GetVariable().Push({"child.swf", 2, "mcl"}).GetVariable().Push("loadClip").Op(0x52).Pop();
  ActionBuilder onInit;
  onInit.Push("target").GetVariable().Push("_url").GetMember().Trace();
  ActionBuilder a;
  a.Push({1, "holder", 2, "createEmptyMovieClip"}).Op(0x3D).Pop();
  a.Push("holder").GetVariable().Push({"kept", "yes"}).SetMember();
  a.Push({"mcl", 0, "MovieClipLoader"}).Op(0x40).SetVariable();
  a.Push("mcl").GetVariable().Push("onLoadError").DefineFunction("", {"target"}, onError).SetMember();
  a.Push("mcl").GetVariable().Push("onLoadInit").DefineFunction("", {"target"}, onInit).SetMember();
  a.Push({"holder", "gone/missing.swf", 2, "mcl"}).GetVariable().Push("loadClip").Op(0x52).Pop();
  a.Stop();
  Play(a, 4);
  const std::string base = "file://" + dir_.string() + "/";
  EXPECT_EQ(traces_, (std::vector<std::string>{base + "gone/missing.swf", "yes", base + "child.swf"}));
}

// A loader tells of each step through its own broadcastMessage(event, target,
// ...), so a script that replaces the method hears every event through it.
TEST_F(LoaderTest, MovieClipLoaderEventsGoThroughBroadcastMessage) {
  SwfBuilder child(8);
  child.ShowFrame();
  auto childBytes = child.Build();
  Write("child.swf", std::string(childBytes.begin(), childBytes.end()));
  ActionBuilder body;
  body.Push("through ").Push("name").GetVariable().Op(0x47).Push(" ").Op(0x47);
  body.Push("target").GetVariable().Op(0x47).Trace();
  ActionBuilder a;
  a.Push({1, "holder", 2, "createEmptyMovieClip"}).Op(0x3D).Pop();
  a.Push({"mcl", 0, "MovieClipLoader"}).Op(0x40).SetVariable();
  TraceEvent(a, "mcl", "onLoadStart");  // the loader's own handler is not reached
  a.Push("mcl").GetVariable().Push("broadcastMessage").DefineFunction("", {"name", "target"}, body).SetMember();
  a.Push("holder").GetVariable().Push({"child.swf", 2, "mcl"}).GetVariable().Push("loadClip").Op(0x52).Pop();
  a.Stop();
  Play(a, 2);
  EXPECT_EQ(traces_, (std::vector<std::string>{"through onLoadStart _level0.holder", "through onLoadProgress _level0.holder",
                                               "through onLoadComplete _level0.holder", "through onLoadInit _level0.holder"}));
}

// A load's callback is called by the player, not by a script: a function of a
// SWF 7 movie runs as its closure though the first movie is SWF 5.
TEST_F(LoaderTest, CallbacksOfANewerMovieUnderAnOldOneRunInTheirOwnScope) {
  Write("data.xml", "<a/>");
  ActionBuilder onLoad;
  onLoad.Push("where").GetVariable().Trace();
  ActionBuilder c;
  c.Push({"where", "child"}).SetVariable();
  c.Push({"x", 0, "XML"}).Op(0x40).SetVariable();
  c.Push("x").GetVariable().Push("onLoad").DefineFunction("", {"ok"}, onLoad).SetMember();
  c.Push({"data.xml", 1, "x"}).GetVariable().Push("load").Op(0x52).Pop();
  c.Stop();
  SwfBuilder child(7);
  child.DoAction(c).ShowFrame();
  auto childBytes = child.Build();
  Write("child.swf", std::string(childBytes.begin(), childBytes.end()));
  ActionBuilder a;
  a.Push({"where", "root"}).SetVariable();
  a.GetUrl("child.swf", "_level2");
  a.Stop();
  Play(a, 3, 5);
  EXPECT_EQ(traces_, (std::vector<std::string>{"child"}));
}

TEST_F(LoaderTest, ALoadedLevelPlaysItsFirstFrameBeforeTheOthersEnterFrame) {
  ActionBuilder c;
  c.Push({"ready", "yes"}).SetVariable();
  SwfBuilder child(8);
  child.DoAction(c).ShowFrame();
  auto childBytes = child.Build();
  Write("child.swf", std::string(childBytes.begin(), childBytes.end()));
  ActionBuilder onEnterFrame;
  onEnterFrame.Push("_level1").GetVariable().Push("ready").GetMember().Trace();
  ActionBuilder a;
  a.Push("_root").GetVariable().Push("onEnterFrame").DefineFunction("", {}, onEnterFrame).SetMember();
  a.GetUrl("child.swf", "_level1");
  a.Stop();
  // The load arrives after frame 1; frame 2's enterFrame finds the child's first frame run.
  Play(a, 3, 6);
  EXPECT_EQ(traces_, (std::vector<std::string>{"yes", "yes"}));
}
