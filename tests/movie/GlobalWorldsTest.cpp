// Movies of SWF 6 and earlier and movies of SWF 7 and later see different
// built-ins: each group has its own _global and classes, made when its first
// movie plays. A movie loaded into a level is an instance of its own group's
// MovieClip; objects it makes are not instances of the other group's classes.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/MovieRun.h"
#include "support/SwfBuilder.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TracesOfMovie;
using quorvane::testing::TracesOfScript;

namespace fs = std::filesystem;

namespace {

// A folder of child movies for one test, removed afterwards.
class ChildFolder {
 public:
  explicit ChildFolder(const std::string& test)
      : path_(fs::temp_directory_path() / ("quorvane-worlds-" + test + "-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~ChildFolder() { fs::remove_all(path_); }
  // Writes a one-frame movie of version running the script; returns its full path.
  std::string Child(const std::string& name, uint8_t version, const ActionBuilder& script) const {
    SwfBuilder movie(version);
    movie.DoAction(script).ShowFrame();
    const std::string file = (path_ / name).string();
    EXPECT_TRUE(movie.WriteFile(file));
    return file;
  }

 private:
  fs::path path_;
};

// A root of rootVersion that loads the files into _level1, _level2... on its
// first frame and runs check on its third, when they have played.
std::vector<std::string> PlayWithLevels(uint8_t rootVersion, const std::vector<std::string>& files,
                                        const ActionBuilder& check) {
  ActionBuilder load;
  for (size_t i = 0; i < files.size(); ++i) load.GetUrl(files[i], "_level" + std::to_string(i + 1));
  ActionBuilder last = check;
  last.Stop();
  SwfBuilder root(rootVersion);
  root.DoAction(load).ShowFrame().ShowFrame().DoAction(last).ShowFrame();
  return TracesOfMovie(root, [](quorvane::movie::Player& player) {
    for (int i = 0; i < 3; ++i) player.AdvanceFrame();
  });
}

// left === right, traced.
void TraceSame(ActionBuilder& a, const std::string& level, const std::string& member, const std::string& name) {
  a.Push(level).GetVariable().Push(member).GetMember().Push(name).GetVariable().Op(0x66).Trace();
}

}  // namespace

TEST(GlobalWorlds, MoviesShareBuiltinsOnlyWithinTheirGroup) {
  struct Case {
    uint8_t root, child;
    bool shared;
  };
  const Case cases[] = {{8, 7, true},  {8, 9, true},  {8, 6, false}, {8, 5, false},
                        {6, 5, true},  {6, 4, true},  {6, 7, false}, {5, 8, false}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.root) + " loads " + std::to_string(c.child);
    ChildFolder folder("share" + std::to_string(c.root) + std::to_string(c.child));
    ActionBuilder child;
    child.Push({"C", "Object"}).GetVariable().SetVariable();
    child.Push({"o", 0, "Object"}).Op(0x40).SetVariable();
    child.Push({"a", 3, 2, 1, 3}).Op(0x42).SetVariable();  // [1, 2, 3]
    const std::string file = folder.Child("child.swf", c.child, child);
    ActionBuilder check;
    TraceSame(check, "_level1", "C", "Object");
    check.Push("_level1").GetVariable().Push("o").GetMember().Push("Object").GetVariable().Op(0x54).Trace();
    check.Push("_level1").GetVariable().Push("a").GetMember().Push("Array").GetVariable().Op(0x54).Trace();
    check.Push("_level1").GetVariable().Push("MovieClip").GetVariable().Op(0x54).Trace();
    const std::string expected = c.shared ? "true" : "false";
    EXPECT_EQ(PlayWithLevels(c.root, {file}, check), std::vector<std::string>(4, expected)) << what;
  }
}

TEST(GlobalWorlds, EachGroupHasItsOwnGlobalVariables) {
  ChildFolder folder("vars");
  ActionBuilder six;
  six.Push("_global").GetVariable().Push({"who", "six"}).SetMember();
  six.Push({"seen", "who"}).GetVariable().SetVariable();
  ActionBuilder seven;
  seven.Push("_global").GetVariable().Push({"who", "seven"}).SetMember();
  seven.Push({"g", "_global"}).GetVariable().SetVariable();
  const std::string files[] = {folder.Child("six.swf", 6, six), folder.Child("seven.swf", 7, seven)};
  ActionBuilder check;
  check.Push("who").GetVariable().Trace();
  check.Push("_level1").GetVariable().Push("seen").GetMember().Trace();
  TraceSame(check, "_level2", "g", "_global");
  EXPECT_EQ(PlayWithLevels(8, {files[0], files[1]}, check), (std::vector<std::string>{"seven", "six", "true"}));
}

TEST(GlobalWorlds, ALevelsCodeSeesItsOwnMovieClipClass) {
  // A SWF 8 movie under a SWF 6 root: its own code finds its clip an instance
  // of the MovieClip it knows, and a prototype member the root adds is not seen.
  ChildFolder folder("proto");
  ActionBuilder child;
  ActionBuilder body;
  body.Push("_level1").GetVariable().Push("MovieClip").GetVariable().Op(0x54).Trace();
  body.Push("_level1").GetVariable().Push("fromRoot").GetMember().Op(0x44).Trace();
  child.Push("run").DefineFunction("", {}, body).SetVariable();
  const std::string file = folder.Child("eight.swf", 8, child);
  ActionBuilder check;
  check.Push("MovieClip").GetVariable().Push("prototype").GetMember().Push({"fromRoot", "root"}).SetMember();
  check.Push("_level1").GetVariable().Push("fromRoot").GetMember().Trace();
  check.Push({0, "_level1"}).GetVariable().Push("run").Op(0x52).Pop();
  EXPECT_EQ(PlayWithLevels(6, {file}, check), (std::vector<std::string>{"undefined", "true", "undefined"}));
}

TEST(GlobalWorlds, Swf5TimelineCodeDoesNotKnowGlobalButItsFunctionsDo) {
  ActionBuilder body;
  body.Push("_global").GetVariable().Op(0x44).Return();
  ActionBuilder a;
  a.Push("_global").GetVariable().Op(0x44).Trace();
  a.DefineFunction("kind", {}, body);
  a.Push({0, "kind"}).Op(0x3D).Trace();
  EXPECT_EQ(TracesOfScript(a, 5), (std::vector<std::string>{"undefined", "object"}));
  EXPECT_EQ(TracesOfScript(a, 6), (std::vector<std::string>{"object", "object"}));
}

TEST(GlobalWorlds, TextRendererIsASwf8Class) {
  ActionBuilder a;
  auto renderer = [&a] { a.Push("flash").GetVariable().Push("text").GetMember().Push("TextRenderer").GetMember(); };
  renderer();
  a.Op(0x44).Trace();
  renderer();
  a.Push("maxLevel").GetMember().Trace();
  for (int level : {5, 7}) {
    renderer();
    a.Push({"maxLevel", level}).SetMember();
    renderer();
    a.Push("maxLevel").GetMember().Trace();
  }
  EXPECT_EQ(TracesOfScript(a, 8), (std::vector<std::string>{"function", "4", "4", "7"}));
  EXPECT_EQ(TracesOfScript(a, 7), std::vector<std::string>(4, "undefined"));
}
