// The file-system layer on real folders: tree walks, sizes, attributes, copies and
// deletes, including the cases a console script cannot set up.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "FilesTestSupport.h"
#include "platform/FileSystem.h"

namespace quorvane::testing::files {
namespace {

using namespace quorvane::platform;

// Collects the paths FindInTree reports, in callback order. The folder is passed twice, and in
// these tests the reported paths begin with it.
std::vector<std::string> Find(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> found;
  FindInTree(folder, folder, NamePattern(pattern), [&](const std::string& p) { found.push_back(p); });
  return found;
}

// The expected order comes from ListedNames, the folder's own listing order, so no sorting is
// assumed. It lists the root's matches first, folder.txt included because folders whose names
// match are reported too. Each subfolder's matches follow, depth first.
TEST(FindInTree, ListsAFoldersMatchesBeforeItsSubfolders) {
  TempDir dir;
  const std::string root = dir.path() + "/";
  MakeFile(root + "sub/deep/c.txt");
  MakeFile(root + "sub/b.txt");
  MakeFile(root + "a.txt");
  MakeFile(root + "skip.doc");
  fs::create_directories(root + "folder.txt");
  std::vector<std::string> expected;
  // The root's own matches in listing order, then each subfolder's, depth first.
  for (const std::string& name : ListedNames(root)) {
    if (name.ends_with(".txt")) expected.push_back(root + name);
  }
  std::vector<std::string> subs;
  for (const std::string& name : ListedNames(root)) {
    if (fs::is_directory(root + name)) subs.push_back(name);
  }
  for (const std::string& s : subs) {
    if (s == "sub") {
      for (const std::string& n : ListedNames(root + "sub")) {
        if (n.ends_with(".txt")) expected.push_back(root + "sub/" + n);
      }
      expected.push_back(root + "sub/deep/c.txt");
    }
  }
  EXPECT_EQ(Find(root, "*.txt"), expected);
}

// The link is itself reported as a match, but its target is never walked, so exactly three paths
// come back instead of an endless loop through a/loop.
TEST(FindInTree, NeverEntersLinkedFolders) {
  TempDir dir;
  const std::string root = dir.path() + "/";
  MakeFile(root + "a/x.txt");
  fs::create_directory_symlink(root + "a", root + "a/loop");  // a loop back to a
  std::vector<std::string> found = Find(root, "*");
  EXPECT_EQ(found.size(), 3u);  // a, a/x.txt, a/loop
  EXPECT_NE(std::find(found.begin(), found.end(), root + "a/loop"), found.end());
}

// 1000 + 234 + 0 = 1234, and the link to the 1000-byte file adds nothing. Asking for a file or a
// missing path gives no value rather than 0.
TEST(FolderSize, AddsTheFilesBelowTheFolder) {
  TempDir dir;
  MakeFile(dir / "a", std::string(1000, 'a'));
  MakeFile(dir / "s/b", std::string(234, 'b'));
  MakeFile(dir / "s/t/c", "");
  fs::create_symlink(dir / "a", dir / "s/link");  // a link counts nothing
  EXPECT_EQ(FolderSize(dir.path()), 1234u);
  EXPECT_EQ(FolderSize(dir / "s/t"), 0u);
  EXPECT_FALSE(FolderSize(dir / "a").has_value());
  EXPECT_FALSE(FolderSize(dir / "missing").has_value());
}

// A round trip: archive and system are kept as a mark beside the permissions, read-only as the
// missing owner-write bit, and hidden is not written.
TEST(Attributes, KeepArchiveSystemAndHiddenMarksBesideThePermissions) {
  TempDir dir;
  MakeFile(dir / "f");
  FileAttributes a;
  a.archive = true;
  a.system = true;
  a.readOnly = true;
  ASSERT_TRUE(WriteAttributes(dir / "f", a));
  auto back = ReadAttributes(dir / "f");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->archive);
  EXPECT_TRUE(back->system);
  EXPECT_TRUE(back->readOnly);
  EXPECT_FALSE(back->hidden);
  EXPECT_EQ(fs::status(dir / "f").permissions() & fs::perms::owner_write, fs::perms::none);
  ASSERT_TRUE(WriteAttributes(dir / "f", FileAttributes{}));
  back = ReadAttributes(dir / "f");
  EXPECT_FALSE(back->archive || back->system || back->readOnly || back->hidden);
  char buf[8];
  // getxattr fails once the mark is gone, so clearing every flag deletes the mark instead of
  // storing an empty one.
  EXPECT_LT(::getxattr((dir / "f").c_str(), kAttributesXattr, buf, sizeof buf), 0);  // mark removed
}

// Hidden comes from the leading dot of the name, not from a stored mark. A missing file gives no
// value.
TEST(Attributes, ADotNameIsHidden) {
  TempDir dir;
  MakeFile(dir / ".f");
  auto a = ReadAttributes(dir / ".f");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->hidden);
  EXPECT_FALSE(ReadAttributes(dir / "missing").has_value());
}

// The destination is read-only yet still replaced. The source time is moved 48 hours back so that
// a copied time can be told apart from the time of the copy.
TEST(CopyOneFile, ReplacesTheDestinationAndKeepsTheSourceTime) {
  TempDir dir;
  MakeFile(dir / "src", "new content");
  MakeFile(dir / "dst", "old");
  fs::permissions(dir / "dst", fs::perms::owner_read);  // read-only: still replaced
  auto when = fs::last_write_time(dir / "src") - std::chrono::hours(48);
  fs::last_write_time(dir / "src", when);
  ASSERT_TRUE(CopyOneFile(dir / "src", dir / "dst"));
  EXPECT_EQ(ReadText(dir / "dst"), "new content");
  EXPECT_EQ(fs::last_write_time(dir / "dst"), when);
  EXPECT_EQ(ListedNames(dir.path()).size(), 2u);  // no temporary file left behind
}

// Copying a file onto itself, directly or through a link to it, reports success and must not
// truncate the content.
TEST(CopyOneFile, OntoItselfLeavesTheFileAlone) {
  TempDir dir;
  MakeFile(dir / "f", "keep me");
  fs::create_symlink(dir / "f", dir / "alias");
  EXPECT_TRUE(CopyOneFile(dir / "f", dir / "f"));
  EXPECT_TRUE(CopyOneFile(dir / "f", dir / "alias"));
  EXPECT_EQ(ReadText(dir / "f"), "keep me");
}

// Only regular files are copied, and the refusal comes before any destination file is created.
TEST(CopyOneFile, RefusesWhatIsNotAFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(CopyOneFile(dir / "pipe", dir / "out"));  // would wait for a writer forever
  EXPECT_FALSE(CopyOneFile("/dev/zero", dir / "out"));   // would never end
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// CopyTree refuses a destination that is the source or lies inside it. IsSameOrInside resolves
// ".." and compares whole components, so "ab" is not inside "a" although the text starts the same.
TEST(CopyTree, RefusesToCopyAFolderIntoItself) {
  TempDir dir;
  MakeFile(dir / "a/f");
  EXPECT_FALSE(CopyTree(dir / "a", dir / "a/inner"));
  EXPECT_FALSE(CopyTree(dir / "a", dir / "a"));
  EXPECT_FALSE(fs::exists(dir / "a/inner"));
  EXPECT_TRUE(IsSameOrInside(dir / "a/b/../c", dir / "a"));
  EXPECT_FALSE(IsSameOrInside(dir / "ab", dir / "a"));
}

// A trailing slash on the folder is accepted. The link inside the tree is removed as a link, and
// the folder it points at keeps its content.
TEST(DeleteTree, RemovesLinksButNeverWhatTheyPointAt) {
  TempDir dir;
  MakeFile(dir / "outside/precious", "data");
  MakeFile(dir / "doomed/f");
  fs::create_directory_symlink(dir / "outside", dir / "doomed/link");
  EXPECT_TRUE(DeleteTree(dir / "doomed/"));
  EXPECT_FALSE(fs::exists(dir / "doomed"));
  EXPECT_EQ(ReadText(dir / "outside/precious"), "data");
}

// Sets the walk hook for one test: when a walk is about to enter the subfolder "sub"
// of tree, it is moved away and a link to outside takes its name.
class SwapSubfolderForLink {
 public:
  // The hook receives the open parent folder and the name of the subfolder about to be entered. It
  // acts once, on "sub": the real folder is renamed out of the tree and a link to outside takes
  // its name.
  explicit SwapSubfolderForLink(const TempDir& dir) {
    SetWalkHook([this, moved = dir / "moved", outside = dir / "outside"](int folderFd,
                                                                          const std::string& name) {
      if (name != "sub" || swapped) return;
      swapped = ::renameat(folderFd, "sub", AT_FDCWD, moved.c_str()) == 0 &&
                ::symlinkat(outside.c_str(), folderFd, "sub") == 0;
    });
  }
  // Clears the hook so that later walks in the process run without it.
  ~SwapSubfolderForLink() { SetWalkHook(nullptr); }
  // Becomes true only if both the rename and the link succeeded; each case checks it, so a hook
  // that did nothing cannot pass the test.
  bool swapped = false;
};

// The walks that change or measure a tree go from open folder to open folder and never
// through a link: a subfolder swapped for a link to another folder between its check
// and the descent cannot lead them there.
TEST(TreeWalks, ASubfolderSwappedForALinkCannotMoveTheWalk) {
  // Each case runs one walk over the same tree while the hook swaps tree/sub for a link just
  // before the walk enters it.
  struct Case {
    const char* walk;
    std::function<void(const TempDir&)> run;
  } cases[] = {
      {"DeleteTree",
       [](const TempDir& dir) {
         // The planted link is removed along with the tree, and nothing behind it is deleted.
         EXPECT_TRUE(DeleteTree(dir / "tree"));
         EXPECT_FALSE(fs::exists(dir / "tree"));
       }},
      {"FolderSize", [](const TempDir& dir) { EXPECT_EQ(FolderSize(dir / "tree"), 2u); }},
      {"CopyTree",
       [](const TempDir& dir) {
         // The copy reports failure for the swapped entry, but f was copied before it, and nothing
         // from outside arrives under copy/sub.
         EXPECT_FALSE(CopyTree(dir / "tree", dir / "copy"));
         EXPECT_EQ(ReadText(dir / "copy/f"), "ab");
         EXPECT_FALSE(fs::exists(dir / "copy/sub/precious"));
       }},
  };
  // A fresh folder for each case, so every walk meets the same untouched tree.
  for (const Case& c : cases) {
    TempDir dir;
    MakeFile(dir / "outside/precious", std::string(1000, 'p'));
    MakeFile(dir / "tree/f", "ab");
    MakeFile(dir / "tree/sub/g", "c");
    SwapSubfolderForLink swap(dir);
    c.run(dir);
    EXPECT_TRUE(swap.swapped) << c.walk;
    EXPECT_EQ(ReadText(dir / "outside/precious"), std::string(1000, 'p')) << c.walk;
    EXPECT_EQ(ListedNames(dir / "outside").size(), 1u) << c.walk;
    EXPECT_EQ(ReadText(dir / "moved/g"), "c") << c.walk;  // the real subfolder, untouched
  }
}

// The sources are made fully open (0777), yet the copies get 0777 minus the umask, so the source
// modes are not carried over.
TEST(CopyTree, CopiesFollowTheUmask) {
  TempDir dir;
  MakeFile(dir / "src/f", "x");
  fs::permissions(dir / "src/f", fs::perms::all);
  fs::permissions(dir / "src", fs::perms::all);
  ASSERT_TRUE(CopyTree(dir / "src", dir / "dst"));
  // umask can only be read by setting it; it returns the old mask, and the next line puts that
  // mask back.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "dst/f").permissions()), 0777 & ~mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "dst").permissions()), 0777 & ~mask);
}

// The stuck file keeps keep/ and therefore top/, while everything else, other/ included, is still
// removed, and DeleteTree reports the failure.
TEST(DeleteTree, KeepsEveryFolderInWhichSomethingFailed) {
  TempDir dir;
  MakeFile(dir / "top/keep/stuck");
  MakeFile(dir / "top/keep/gone");
  MakeFile(dir / "top/other/gone");
  MakeFile(dir / "top/gone");
  // An immutable file cannot be deleted even by the superuser.
  int fd = ::open((dir / "top/keep/stuck").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  // The comma operator sets the immutable flag only if reading the flags worked. Setting it needs
  // both privilege and file-system support, or the test is skipped.
  bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (!immutable) {
    ::close(fd);
    GTEST_SKIP() << "this file system cannot make a file undeletable";
  }
  EXPECT_FALSE(DeleteTree(dir / "top"));
  EXPECT_TRUE(fs::exists(dir / "top/keep/stuck"));
  EXPECT_FALSE(fs::exists(dir / "top/keep/gone"));
  EXPECT_FALSE(fs::exists(dir / "top/other"));
  EXPECT_FALSE(fs::exists(dir / "top/gone"));
  EXPECT_TRUE(fs::exists(dir / "top"));
  // Clears the flag again so that the temporary folder can be removed afterwards.
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
}

// Only regular files are read, embedded NUL bytes included; a folder, a device or a missing path
// gives no value.
TEST(WholeFiles, ReadOnlyRegularFiles) {
  TempDir dir;
  MakeFile(dir / "f", std::string("a\0b", 3));
  EXPECT_EQ(ReadFileBytes(dir / "f"), std::string("a\0b", 3));
  EXPECT_FALSE(ReadFileBytes(dir.path()).has_value());
  EXPECT_FALSE(ReadFileBytes("/dev/zero").has_value());
  EXPECT_FALSE(ReadFileBytes(dir / "missing").has_value());
}

// The new content takes over the old file's 0600 mode and its archive and system marks, and no
// extra entry is left in the folder.
TEST(ReplaceFile, KeepsTheReplacedFilesPermissionsAndMarks) {
  TempDir dir;
  MakeFile(dir / "f", "old");
  FileAttributes marks;
  marks.archive = true;
  marks.system = true;
  ASSERT_TRUE(WriteAttributes(dir / "f", marks));
  fs::permissions(dir / "f", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReplaceFile(dir / "f", "new"), ReplaceResult::Written);
  EXPECT_EQ(ReadText(dir / "f"), "new");
  EXPECT_EQ(fs::status(dir / "f").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  auto back = ReadAttributes(dir / "f");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->archive);
  EXPECT_TRUE(back->system);
  EXPECT_EQ(ListedNames(dir.path()).size(), 1u);
}

// A link is replaced by a regular file, and its target keeps "t". A folder, a pipe or a missing
// parent gives NotCreated and adds nothing: the four entries are target, link, folder and pipe.
TEST(ReplaceFile, ReplacesALinkItselfAndRefusesWhatIsNoFile) {
  TempDir dir;
  MakeFile(dir / "target", "t");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(ReplaceFile(dir / "link", "x"), ReplaceResult::Written);
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadText(dir / "link"), "x");
  EXPECT_EQ(ReadText(dir / "target"), "t");
  EXPECT_EQ(ReplaceFile(dir / "folder", "x"), ReplaceResult::NotCreated);
  EXPECT_EQ(ReplaceFile(dir / "pipe", "x"), ReplaceResult::NotCreated);
  EXPECT_EQ(ReplaceFile(dir / "missing/f", "x"), ReplaceResult::NotCreated);
  EXPECT_EQ(ListedNames(dir.path()).size(), 4u);
}

// New mode fails on any existing entry, even a link, and the link's target is not written. Append
// mode fails on a missing file and does not create it.
TEST(WholeFiles, NewRefusesAnyExistingEntry) {
  TempDir dir;
  MakeFile(dir / "target", "t");
  fs::create_symlink(dir / "target", dir / "link");
  EXPECT_FALSE(WriteFileBytes(dir / "link", "x", WriteMode::New));
  EXPECT_EQ(ReadText(dir / "target"), "t");
  EXPECT_TRUE(WriteFileBytes(dir / "fresh", "x", WriteMode::New));
  EXPECT_FALSE(WriteFileBytes(dir / "absent", "x", WriteMode::Append));
  EXPECT_FALSE(fs::exists(dir / "absent"));
}

}  // namespace
}  // namespace quorvane::testing::files
