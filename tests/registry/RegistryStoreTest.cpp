// The registry store itself: roots, paths, letter case, types, lists, and what a
// missing or damaged store file does.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/RegistryStore.h"
#include "support/ConsoleRun.h"

namespace quorvane::platform {
namespace {

using testing::TempDir;

// The store file lies in a "sub" directory that does not exist yet, so the first write must create
// the directory too. Every test gets a fresh temporary directory.
class RegistryStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir / "sub/registry.sqlite3";
  RegistryStore store{file};
};

// The root itself (an empty path) counts as existing even with no file. A missing key under it
// gives NoKey, while a missing value directly on the root gives NoValue. Reader takes the root as
// text and returns "" for anything absent. None of these calls, including the refused SetValue,
// creates the file.
TEST_F(RegistryStoreTest, ReadsOfAMissingStoreCreateNothing) {
  RegistryValue v;
  std::vector<std::string> names;
  EXPECT_FALSE(store.KeyExists(RegistryRoot::CurrentUser, "Software"));
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, ""));
  EXPECT_EQ(store.GetValue(RegistryRoot::CurrentUser, "Software", "x", v), RegistryStatus::NoKey);
  EXPECT_EQ(store.GetValue(RegistryRoot::CurrentUser, "", "x", v), RegistryStatus::NoValue);
  EXPECT_EQ(store.SubkeyNames(RegistryRoot::CurrentUser, "", names), RegistryStatus::Ok);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(store.SubkeyNames(RegistryRoot::CurrentUser, "Software", names), RegistryStatus::NoKey);
  EXPECT_EQ(store.SetValue(RegistryRoot::CurrentUser, "Software", "x", RegistryValue::String("y")),
            RegistryStatus::NoKey);
  EXPECT_EQ(store.Reader()("HKEY_LOCAL_MACHINE", "Software", "x"), "");
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Every missing level of A\B\C is created, but only C gets the default value. The new file is
// readable and writable by its owner only. Strings are stored with their terminating zero, and
// Text() returns them without it.
TEST_F(RegistryStoreTest, CreatesEveryLevelAndSetsTheDefaultValue) {
  ASSERT_EQ(store.CreateKey(RegistryRoot::CurrentUser, "A\\B\\C", RegistryValue::String("dflt")),
            RegistryStatus::Ok);
  EXPECT_TRUE(std::filesystem::exists(file));
  // The user's own: nobody else may read it, whatever the umask.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "A"));
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "A\\B"));
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "\\a\\b\\c"));
  EXPECT_FALSE(store.KeyExists(RegistryRoot::LocalMachine, "A"));  // roots are separate trees
  RegistryValue v;
  ASSERT_EQ(store.GetValue(RegistryRoot::CurrentUser, "A\\B\\C", "", v), RegistryStatus::Ok);
  EXPECT_EQ(v.type, RegistryType::String);
  EXPECT_EQ(v.Text(), "dflt");
  EXPECT_EQ(v.data, std::string("dflt\0", 5));  // the terminating zero is stored
  // The levels above got no default value.
  EXPECT_EQ(store.GetValue(RegistryRoot::CurrentUser, "A\\B", "", v), RegistryStatus::NoValue);
  // Creating an existing key keeps its subkeys and values.
  ASSERT_EQ(store.CreateKey(RegistryRoot::CurrentUser, "a"), RegistryStatus::Ok);
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "A\\B\\C"));
}

// A single leading or trailing backslash is ignored, and an empty path or "\" means the root. A
// doubled backslash makes an empty segment, so such a path never matches. Letter case is ignored.
TEST_F(RegistryStoreTest, PathRules) {
  ASSERT_EQ(store.CreateKey(RegistryRoot::Users, "\\Top\\Sub\\"), RegistryStatus::Ok);
  struct Case {
    const char* path;
    bool exists;
  } cases[] = {
      {"Top", true},         {"\\Top", true},      {"Top\\", true},       {"\\Top\\Sub\\", true},
      {"\\\\Top", false},    {"Top\\\\Sub", false}, {"Top\\\\", false},   {"Sub", false},
      {"", true},            {"\\", true},         {"TOP\\sUB", true},
  };
  for (const Case& c : cases) EXPECT_EQ(store.KeyExists(RegistryRoot::Users, c.path), c.exists) << c.path;
  // Creating a path with an empty segment returns NoKey and leaves nothing behind, not even its
  // first level "x".
  EXPECT_EQ(store.CreateKey(RegistryRoot::Users, "x\\\\y"), RegistryStatus::NoKey);
  EXPECT_FALSE(store.KeyExists(RegistryRoot::Users, "x"));
}

// Case matching goes beyond ASCII: "STRASSE" finds "Straße". The second SetValue, spelled
// differently, overwrites the same value. Both listings keep the first spelling.
TEST_F(RegistryStoreTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
  ASSERT_EQ(store.CreateKey(RegistryRoot::CurrentUser, "Ärger\\Straße"), RegistryStatus::Ok);
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "äRGER\\STRASSE"));
  ASSERT_EQ(store.SetValue(RegistryRoot::CurrentUser, "ärger", "Größe", RegistryValue::String("1")),
            RegistryStatus::Ok);
  ASSERT_EQ(store.SetValue(RegistryRoot::CurrentUser, "ÄRGER", "GRÖSSE", RegistryValue::String("2")),
            RegistryStatus::Ok);
  RegistryValue v;
  ASSERT_EQ(store.GetValue(RegistryRoot::CurrentUser, "Ärger", "größe", v), RegistryStatus::Ok);
  EXPECT_EQ(v.Text(), "2");
  std::vector<std::string> names;
  ASSERT_EQ(store.ValueNames(RegistryRoot::CurrentUser, "Ärger", names), RegistryStatus::Ok);
  EXPECT_EQ(names, std::vector<std::string>{"Größe"});
  ASSERT_EQ(store.SubkeyNames(RegistryRoot::CurrentUser, "ÄRGER", names), RegistryStatus::Ok);
  EXPECT_EQ(names, std::vector<std::string>{"Straße"});
}

// Each type is written and read back with its exact type and bytes.
TEST_F(RegistryStoreTest, TypesRoundTrip) {
  ASSERT_EQ(store.CreateKey(RegistryRoot::CurrentConfig, "T"), RegistryStatus::Ok);
  const RegistryValue values[] = {
      RegistryValue::String("text"),
      RegistryValue::String("%HOME%\\x", RegistryType::ExpandString),
      RegistryValue::DWord(0xFFFFFFFFu),
      RegistryValue::Binary(std::string("\0\1\2\xff", 4)),
  };
  int i = 0;
  for (const RegistryValue& value : values) {
    std::string name = "v" + std::to_string(i++);
    ASSERT_EQ(store.SetValue(RegistryRoot::CurrentConfig, "T", name, value), RegistryStatus::Ok);
    RegistryValue back;
    ASSERT_EQ(store.GetValue(RegistryRoot::CurrentConfig, "T", name, back), RegistryStatus::Ok);
    EXPECT_EQ(back.type, value.type);
    EXPECT_EQ(back.data, value.data);
  }
  RegistryValue v;
  ASSERT_EQ(store.GetValue(RegistryRoot::CurrentConfig, "T", "v2", v), RegistryStatus::Ok);
  // Number() reads a DWORD as a signed 32-bit value: 0xFFFFFFFF gives -1 and 0x80000000 gives
  // INT32_MIN. An expand string still counts as a string.
  EXPECT_EQ(v.Number(), -1);
  EXPECT_EQ(RegistryValue::DWord(0x80000000u).Number(), INT32_MIN);
  EXPECT_EQ(RegistryValue::DWord(2).Number(), 2);
  EXPECT_TRUE(values[1].IsString());
  EXPECT_FALSE(values[2].IsString());
}

// Subkeys are listed sorted without regard to case: Alpha, mid, zeta. Values keep their creation
// order, with the default value "" first because it was created together with K. Overwriting
// "ZETA" keeps both its place and its spelling "zeta". DeleteValue ignores case, and a second
// delete gives NoValue.
TEST_F(RegistryStoreTest, ListsKeepTheirOrder) {
  ASSERT_EQ(store.CreateKey(RegistryRoot::ClassesRoot, "K", RegistryValue::String("")), RegistryStatus::Ok);
  for (const char* name : {"zeta", "Alpha", "mid"}) {
    ASSERT_EQ(store.CreateKey(RegistryRoot::ClassesRoot, std::string("K\\") + name), RegistryStatus::Ok);
    ASSERT_EQ(store.SetValue(RegistryRoot::ClassesRoot, "K", name, RegistryValue::DWord(1)), RegistryStatus::Ok);
  }
  // Overwriting keeps a value's place.
  ASSERT_EQ(store.SetValue(RegistryRoot::ClassesRoot, "K", "ZETA", RegistryValue::DWord(2)), RegistryStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(store.SubkeyNames(RegistryRoot::ClassesRoot, "K", names), RegistryStatus::Ok);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "mid", "zeta"}));
  ASSERT_EQ(store.ValueNames(RegistryRoot::ClassesRoot, "K", names), RegistryStatus::Ok);
  EXPECT_EQ(names, (std::vector<std::string>{"", "zeta", "Alpha", "mid"}));
  ASSERT_EQ(store.DeleteValue(RegistryRoot::ClassesRoot, "K", "MID"), RegistryStatus::Ok);
  EXPECT_EQ(store.DeleteValue(RegistryRoot::ClassesRoot, "K", "mid"), RegistryStatus::NoValue);
  ASSERT_EQ(store.ValueNames(RegistryRoot::ClassesRoot, "K", names), RegistryStatus::Ok);
  EXPECT_EQ(names, (std::vector<std::string>{"", "zeta", "Alpha"}));
}

// "\" names the root, so the value sits directly on HKEY_LOCAL_MACHINE. Other roots do not see it,
// and an unknown root name reads "".
TEST_F(RegistryStoreTest, TheRootsTakeValuesWithoutAnyKey) {
  ASSERT_EQ(store.SetValue(RegistryRoot::LocalMachine, "\\", "top", RegistryValue::String("v")), RegistryStatus::Ok);
  EXPECT_EQ(store.Reader()("HKEY_LOCAL_MACHINE", "", "TOP"), "v");
  EXPECT_EQ(store.Reader()("HKEY_CURRENT_USER", "", "top"), "");
  EXPECT_EQ(store.Reader()("HKEY_NOWHERE", "", "top"), "");
}

// A second store object on the same file sees a value written by the first without being reopened.
TEST_F(RegistryStoreTest, ASecondStoreOnTheSameFileSeesEveryWrite) {
  ASSERT_EQ(store.CreateKey(RegistryRoot::CurrentUser, "Shared"), RegistryStatus::Ok);
  RegistryStore other(file);
  ASSERT_EQ(other.SetValue(RegistryRoot::CurrentUser, "Shared", "n", RegistryValue::DWord(7)), RegistryStatus::Ok);
  RegistryValue v;
  ASSERT_EQ(store.GetValue(RegistryRoot::CurrentUser, "shared", "N", v), RegistryStatus::Ok);
  EXPECT_EQ(v.Number(), 7);
}

// The file holds 5000 bytes of 'x' and is not a database. Reads report absence or Failed, writes
// report Failed, and the file is left byte for byte as it was.
TEST(RegistryStoreFile, ADamagedFileFailsWithoutHarm) {
  TempDir dir;
  std::string file = dir / "registry.sqlite3";
  testing::WriteText(file, std::string(5000, 'x'));
  RegistryStore store(file);
  RegistryValue v;
  std::vector<std::string> names;
  EXPECT_FALSE(store.KeyExists(RegistryRoot::CurrentUser, "A"));
  EXPECT_EQ(store.GetValue(RegistryRoot::CurrentUser, "A", "x", v), RegistryStatus::Failed);
  EXPECT_EQ(store.CreateKey(RegistryRoot::CurrentUser, "A"), RegistryStatus::Failed);
  EXPECT_EQ(store.SetValue(RegistryRoot::CurrentUser, "", "x", RegistryValue::DWord(1)), RegistryStatus::Failed);
  EXPECT_EQ(store.SubkeyNames(RegistryRoot::CurrentUser, "", names), RegistryStatus::Failed);
  EXPECT_EQ(testing::ReadText(file), std::string(5000, 'x'));
}

// DefaultPath uses QUORVANE_REGISTRY first. Without it, it uses XDG_DATA_HOME if that is absolute,
// and otherwise HOME/.local/share. Both variables are put back afterwards so that later tests see
// the environment they started with.
TEST(RegistryStoreFile, DefaultPathFollowsTheEnvironment) {
  const char* saved = std::getenv("QUORVANE_REGISTRY");
  std::string keep = saved ? saved : "";
  ::setenv("QUORVANE_REGISTRY", "/some/where.sqlite3", 1);
  EXPECT_EQ(RegistryStore::DefaultPath(), "/some/where.sqlite3");
  ::unsetenv("QUORVANE_REGISTRY");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string keepXdg = xdg ? xdg : "";
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(RegistryStore::DefaultPath(), "/xdg/data/quorvane/registry.sqlite3");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(RegistryStore::DefaultPath(), std::string(std::getenv("HOME")) + "/.local/share/quorvane/registry.sqlite3");
  if (xdg) ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  if (saved) ::setenv("QUORVANE_REGISTRY", keep.c_str(), 1);
}

}  // namespace
}  // namespace quorvane::platform
