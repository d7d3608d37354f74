// The file and folder commands end to end through the console, on real folders.

#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "FilesTestSupport.h"

namespace quorvane::testing::files {
namespace {

// ---- Existence ----------------------------------------------------------------------

TEST(FileExists, FindsFilesFoldersAndPatterns) {
  // A folder counts as existing. A pattern counts when it matches a file, whatever the letter
  // case, and not in an empty folder. Backslashes act as separators, and a leading C: stands for
  // the root.
  TempDir dir;
  MakeFile(dir / "data/a.txt");
  fs::create_directories(dir / "empty");
  struct Case {
    std::string arg;
    const char* expected;
  } cases[] = {
      {dir / "data/a.txt", "true"},
      {dir / "data", "true"},             // a folder counts
      {dir / "data/*.*", "true"},         // a pattern that matches
      {dir / "data/*.TXT", "true"},
      {dir / "data/*.doc", "false"},
      {dir / "empty/*", "false"},
      {dir / "missing.txt", "false"},
      {"data\\a.txt", "true"},            // relative, Windows separators
      {"C:" + dir.path() + "\\data\\a.txt", "true"},  // C: is the root
  };
  // All cases run in one console run, each writing its own variable r0, r1 and so on, so a failure
  // names the case by its argument.
  std::string script;
  for (size_t i = 0; i < std::size(cases); ++i) {
    script += "quorvane.fileexists " + Lit(cases[i].arg) + ",r" + std::to_string(i) + "\n";
  }
  ConsoleResult r = RunIn(dir, script);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Var(r, "r" + std::to_string(i)), cases[i].expected) << cases[i].arg;
  }
}

TEST(FolderExists, OnlyForFolders) {
  // folderexists is true only for folders. "D:\" resolves through QUORVANE_DRIVE_D, which is set
  // to dir in the console's environment only.
  TempDir dir;
  MakeFile(dir / "f");
  fs::create_directories(dir / "d");
  ConsoleResult r = RunIn(dir, "quorvane.folderexists \"d\",a\nquorvane.folderexists \"f\",b\n"
                               "quorvane.folderexists \"nope\",c\nquorvane.folderexists \"D:\\\",e\n",
                          {"QUORVANE_DRIVE_D=" + dir.path()});
  EXPECT_EQ(Var(r, "a"), "true");
  EXPECT_EQ(Var(r, "b"), "false");
  EXPECT_EQ(Var(r, "c"), "false");
  EXPECT_EQ(Var(r, "e"), "true");
}

// ---- Lists ----------------------------------------------------------------------------

TEST(FileList, NamesInFileSystemOrder) {
  // The expected order is the listing order of the two .txt files, with the folder folder.txt left
  // out. getfilelist gives bare names with CR LF after each one and accepts a trailing separator
  // on the folder. No match gives an empty list, and the _del form joins the names with the given
  // separator.
  TempDir dir;
  MakeFile(dir / "f/one.txt");
  MakeFile(dir / "f/two.txt");
  MakeFile(dir / "f/other.doc");
  fs::create_directories(dir / "f/folder.txt");  // folders are left out
  std::vector<std::string> txt;
  for (const std::string& n : ListedNames(dir / "f")) {
    if (n.ends_with(".txt") && !fs::is_directory(dir / ("f/" + n))) txt.push_back(n);
  }
  // Guards the txt[0] and txt[1] used below.
  ASSERT_EQ(txt.size(), 2u);
  ConsoleResult r = RunIn(dir,
                          "quorvane.getfilelist \"f\",\"*.txt\",a\n"
                          "quorvane.getfilelist \"f\\\",\"*.none\",b\n"
                          "quorvane.getfilelist_del \"f\",\"*.txt\",c,\"|\"\n"
                          "quorvane.getfilelist_del \"f\",\"*.none\",d,\"|\"\n");
  EXPECT_EQ(Var(r, "a"), txt[0] + "\r\n" + txt[1] + "\r\n");
  EXPECT_EQ(Var(r, "b"), "");
  EXPECT_EQ(Var(r, "c"), txt[0] + "|" + txt[1]);
  EXPECT_EQ(Var(r, "d"), "");
}

// Hidden and system are set through setfileattribs, so the two visible folders are plain and
// other. Their order is taken from the listing, and the file in the folder is never listed.
TEST(FolderList, LeavesOutHiddenSystemAndDotFolders) {
  TempDir dir;
  for (const char* name : {"plain", ".dot", "hidden", "system", "other"}) {
    fs::create_directories(dir / (std::string("f/") + name));
  }
  MakeFile(dir / "f/file");
  ConsoleResult r = RunIn(dir,
                          "quorvane.setfileattribs \"f/hidden\",\"+H\"\n"
                          "quorvane.setfileattribs \"f/system\",\"+S\"\n"
                          "quorvane.getfolderlist \"f\",a\n"
                          "quorvane.getfolderlist_del \"f\",b,\";\"\n");
  std::vector<std::string> visible;
  for (const std::string& n : ListedNames(dir / "f")) {
    if (n == "plain" || n == "other") visible.push_back(n);
  }
  EXPECT_EQ(Var(r, "a"), visible[0] + "\r\n" + visible[1] + "\r\n");
  EXPECT_EQ(Var(r, "b"), visible[0] + ";" + visible[1]);
}

// A name holding CR or LF would read as two entries of a list (here one of them ".."):
// such names are left out of the lists.
TEST(Lists, LeaveOutNamesHoldingLineBreaks) {
  // The names hold CR, LF or CR LF. "*.*" and "*" would match them, and only plain.txt and folder
  // survive.
  TempDir dir;
  for (const char* name : {"a.txt\r\n..", "b\n.txt", "c\r.txt", "plain.txt"}) MakeFile(dir / "f/" + name);
  for (const char* name : {"sub\r\n..", "d\nir", "folder"}) fs::create_directories(dir / "g/" + name);
  struct Case {
    std::string command;
    const char* expected;
  } cases[] = {
      {"quorvane.getfilelist \"f\",\"*.*\",r", "plain.txt\r\n"},
      {"quorvane.getfilelist_del \"f\",\"*\",r,\"|\"", "plain.txt"},
      {"quorvane.getfolderlist \"g\",r", "folder\r\n"},
      {"quorvane.getfolderlist_del \"g\",r,\"|\"", "folder"},
  };
  // Each command runs in its own console, so one result cannot be overwritten by another.
  for (const Case& c : cases) EXPECT_EQ(Var(RunIn(dir, c.command + "\n"), "r"), c.expected) << c.command;
}

// ---- Names -----------------------------------------------------------------------------

// A path with a NUL byte inside would be cut short there by the system and name
// another file: every file command refuses it with "Invalid filename".
TEST(Names, APathHoldingANulByteIsRefused) {
  // Each script must show "Invalid filename", with or without arguments, and leave both files as
  // they were. The only variable a script could write is r, and it stays "<unset>".
  const std::string nul("\0", 1);
  // The list covers commands that write, delete, copy, test and load files, so each of them goes
  // through the same check of the path.
  const std::string cases[] = {
      "quorvane.savetofile \"victim.txt" + nul + ".bak\",\"x\"\n",
      "quorvane.appendtofile \"victim.txt" + nul + ".bak\",\"x\"\n",
      "quorvane.saveutf8_filename \"victim.txt" + nul + ".bak\"\nquorvane.saveutf8 x\n",
      "quorvane.deletefile \"victim.txt" + nul + ".bak\"\n",
      "quorvane.copyfile \"other.txt\",\"victim.txt" + nul + ".bak\"\n",
      "quorvane.deletefolder \"victims" + nul + "x\",\"noask\"\n",
      "quorvane.fileexists \"victim.txt" + nul + ".bak\",r\n",
      "quorvane.blowfishenc_file \"k\",\"other.txt\",\"victim.txt" + nul + ".bak\"\n",
      "quorvane.bmptopng \"other.bmp\",\"victim.txt" + nul + ".png\"\n",
      "quorvane.loadswf \"victim.txt" + nul + ".swf\"\n",
      "quorvane.maskon \"victim.txt" + nul + ".bmp\"\n",
      "quorvane.setwallpaper \"victim.txt" + nul + ".bmp\"\n",
  };
  for (const std::string& script : cases) {
    // A fresh folder per script keeps one command's effects away from the next.
    TempDir dir;
    MakeFile(dir / "victim.txt", "keep");
    MakeFile(dir / "other.txt", "other");
    MakeFile(dir / "victims/inner", "keep");
    ConsoleResult r = RunIn(dir, script);
    EXPECT_TRUE(HasError(r, "Invalid filename") || HasErrorWithoutArguments(r, "Invalid filename"))
        << script << r.out;
    EXPECT_EQ(ReadText(dir / "victim.txt"), "keep") << script;
    EXPECT_EQ(ReadText(dir / "victims/inner"), "keep") << script;
    EXPECT_EQ(Var(r, "r"), "<unset>") << script;
  }
}

// ---- Searching ----------------------------------------------------------------------

TEST(FindFile, FolderMatchesComeBeforeSubfolders) {
  // The expected list holds t's own .txt matches in listing order, the folder match.txt included,
  // then sub/inner.txt. They are joined by ";" with no trailing separator. Backslashes in the
  // search text act as separators, and no match gives "".
  TempDir dir;
  MakeFile(dir / "t/sub/inner.txt");
  MakeFile(dir / "t/top.txt");
  MakeFile(dir / "t/skip.doc");
  fs::create_directories(dir / "t/match.txt");
  std::vector<std::string> expected;
  for (const std::string& n : ListedNames(dir / "t")) {
    if (n.ends_with(".txt")) expected.push_back(dir.path() + "/t/" + n);
  }
  expected.push_back(dir.path() + "/t/sub/inner.txt");
  std::string joined;
  for (const std::string& e : expected) joined += (joined.empty() ? "" : ";") + e;
  ConsoleResult r = RunIn(dir, "quorvane.findfile " + Lit(dir.path() + "\\t\\*.txt") + ",r\n"
                               "quorvane.findfile \"t\\*.none\",n\n");
  EXPECT_EQ(Var(r, "r"), joined);
  EXPECT_EQ(Var(r, "n"), "");
}

// The search still goes down into subfolders, and the result is relative to the current folder.
TEST(FindFile, WithoutAFolderSearchesTheCurrentFolderAndGivesRelativeNames) {
  TempDir dir;
  MakeFile(dir / "x/only.cfg");
  ConsoleResult r = RunIn(dir, "quorvane.findfile \"*.cfg\",r\n");
  EXPECT_EQ(Var(r, "r"), "x/only.cfg");
}

// ---- Sizes, dates, attributes --------------------------------------------------------

TEST(FolderSize, TotalsOrMinusOne) {
  // 300 + 45 = 345 for the tree, and 0 for an empty folder. A file, a missing folder and a lone
  // backslash each give -1.
  TempDir dir;
  MakeFile(dir / "f/a", std::string(300, 'a'));
  MakeFile(dir / "f/s/b", std::string(45, 'b'));
  fs::create_directories(dir / "empty");
  ConsoleResult r = RunIn(dir,
                          "quorvane.getfoldersize \"f\\\",a\n"
                          "quorvane.getfoldersize \"empty\",b\n"
                          "quorvane.getfoldersize \"f/a\",c\n"
                          "quorvane.getfoldersize \"missing\",d\n"
                          "quorvane.getfoldersize \"\\\",e\n");  // "\" alone: no folder
  EXPECT_EQ(Var(r, "a"), "345");
  EXPECT_EQ(Var(r, "b"), "0");
  EXPECT_EQ(Var(r, "c"), "-1");
  EXPECT_EQ(Var(r, "d"), "-1");
  EXPECT_EQ(Var(r, "e"), "-1");
}

// A pattern gives the size of its first match, and a missing file gives 0.
TEST(FileSize, FirstEntryOrZero) {
  TempDir dir;
  MakeFile(dir / "f.bin", std::string(1234, 'x'));
  ConsoleResult r = RunIn(dir,
                          "quorvane.getfilesize \"f.bin\",a\n"
                          "quorvane.getfilesize \"*.bin\",b\n"
                          "quorvane.getfilesize \"missing\",c\n");
  EXPECT_EQ(Var(r, "a"), "1234");
  EXPECT_EQ(Var(r, "b"), "1234");
  EXPECT_EQ(Var(r, "c"), "0");
}

// 5 GiB plus 7 bytes needs more than 32 bits, so a truncated or signed 32-bit size would show as a
// different number.
TEST(FileSize, BeyondTwoGibibytesIsReportedWhole) {
  TempDir dir;
  {
    std::ofstream f(dir / "big");
  }
  fs::resize_file(dir / "big", (uint64_t{5} << 30) + 7);  // sparse: takes no room
  ConsoleResult r = RunIn(dir, "quorvane.getfilesize \"big\",a\n");
  EXPECT_EQ(Var(r, "a"), std::to_string((uint64_t{5} << 30) + 7));
}

// tm_mon counts from 0, so 2 is March: the date is 7 March 2024 at noon local time, with tm_isdst
// -1 letting mktime decide daylight saving.
TEST(FileDate, ShortDateOrFileNotFound) {
  TempDir dir;
  MakeFile(dir / "f");
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  // Sets both the access and the modification time to that moment.
  utimbuf times{std::mktime(&tm), std::mktime(&tm)};
  ASSERT_EQ(::utime((dir / "f").c_str(), &times), 0);
  fs::create_directories(dir / "d");
  // The C locale's short date is month/day/two-digit year.
  ConsoleResult r = RunIn(dir,
                          "quorvane.getfiledate \"f\",a\n"
                          "quorvane.getfiledate \"d\",b\n"
                          "quorvane.getfiledate \"missing\",c\n",
                          {"LC_ALL=C"});
  EXPECT_EQ(Var(r, "a"), "03/07/24");
  // A folder gives the same "File not found" text as a missing path.
  EXPECT_EQ(Var(r, "b"), "File not found");
  EXPECT_EQ(Var(r, "c"), "File not found");
}

// getfileattribs writes archive, hidden, read-only and system into the four variables, in that
// order. The leading dot makes a file hidden, and the missing owner-write bit makes it read-only.
TEST(FileAttribs, ReadsTheFourFlags) {
  TempDir dir;
  MakeFile(dir / "plain");
  MakeFile(dir / ".dot");
  MakeFile(dir / "ro");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::group_read);
  ConsoleResult r = RunIn(dir,
                          "quorvane.getfileattribs \"plain\",a1,h1,r1,s1\n"
                          "quorvane.getfileattribs \".dot\",a2,h2,r2,s2\n"
                          "quorvane.getfileattribs \"ro\",a3,h3,r3,s3\n"
                          "quorvane.getfileattribs \"missing\",a4,h4,r4,s4\n");
  const char* expected[4][4] = {{"false", "false", "false", "false"},
                                {"false", "true", "false", "false"},
                                {"false", "false", "true", "false"},
                                {"true", "true", "true", "true"}};  // unreadable: all set
  for (int i = 0; i < 4; ++i) {
    std::string n = std::to_string(i + 1);
    EXPECT_EQ(Var(r, "a" + n), expected[i][0]) << i;
    EXPECT_EQ(Var(r, "h" + n), expected[i][1]) << i;
    EXPECT_EQ(Var(r, "r" + n), expected[i][2]) << i;
    EXPECT_EQ(Var(r, "s" + n), expected[i][3]) << i;
  }
}

// "+" with a letter sets that flag and clears the other three, "-" clears only its own flag. A
// lower-case letter, an unknown letter or a code without a sign changes nothing.
TEST(FileAttribs, CodesReplaceOrRemove) {
  struct Case {
    const char* setup;  // codes applied first, in order
    const char* code;
    const char* expected;  // archive, hidden, read-only, system as "AHRS" letters
  } cases[] = {
      {"+R", "+H", "H"},      // "+" replaces: hidden, no longer read-only
      {"+R", "+h", "R"},      // lower case does nothing
      {"", "+A", "A"},
      {"", "+S", "S"},
      {"+S", "-S", ""},
      {"+A", "-R", "A"},      // "-" keeps the others
      {"+R", "-R", ""},
      {"+H", "-H", ""},
      {"+A", "+X", "A"},      // unknown code: nothing
      {"+A", "A", "A"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MakeFile(dir / "f");
    std::string script;
    // An empty setup adds no line, so the code acts on a fresh file.
    if (*c.setup) script += "quorvane.setfileattribs \"f\"," + Lit(c.setup) + "\n";
    script += "quorvane.setfileattribs \"f\"," + Lit(c.code) + "\n";
    script += "quorvane.getfileattribs \"f\",a,h,r,s\n";
    ConsoleResult r = RunIn(dir, script);
    std::string letters;
    // The letters are built in AHRS order to compare with the expected text.
    if (Var(r, "a") == "true") letters += 'A';
    if (Var(r, "h") == "true") letters += 'H';
    if (Var(r, "r") == "true") letters += 'R';
    if (Var(r, "s") == "true") letters += 'S';
    EXPECT_EQ(letters, c.expected) << c.setup << " then " << c.code;
  }
}

// ---- Copying, deleting, creating ------------------------------------------------------

TEST(CopyFile, OverwritesWithoutAQuestion) {
  // No box appears for any of the four copies. An existing destination is replaced, a destination
  // folder receives the file under its own name, and copying onto itself keeps the content. A
  // missing source creates nothing.
  TempDir dir;
  MakeFile(dir / "src.txt", "fresh");
  MakeFile(dir / "dst.txt", "stale");
  fs::create_directories(dir / "into");
  ConsoleResult r = RunIn(dir,
                          "quorvane.copyfile \"src.txt\",\"dst.txt\"\n"
                          "quorvane.copyfile \"src.txt\",\"into\"\n"
                          "quorvane.copyfile \"src.txt\",\"src.txt\"\n"
                          "quorvane.copyfile \"missing\",\"x\"\n");
  EXPECT_TRUE(Boxes(r).empty());
  EXPECT_EQ(ReadText(dir / "dst.txt"), "fresh");
  EXPECT_EQ(ReadText(dir / "into/src.txt"), "fresh");
  EXPECT_EQ(ReadText(dir / "src.txt"), "fresh");
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(CopyFile, CopiesEveryMatchOfAPattern) {
  // Each match of the pattern is copied into "out", which is created for them. The .doc file does
  // not match and is not copied.
  TempDir dir;
  MakeFile(dir / "s/a.txt", "a");
  MakeFile(dir / "s/b.txt", "b");
  MakeFile(dir / "s/c.doc", "c");
  ConsoleResult r = RunIn(dir, "quorvane.copyfile \"s\\*.txt\",\"out\"\n");
  EXPECT_EQ(ReadText(dir / "out/a.txt"), "a");
  EXPECT_EQ(ReadText(dir / "out/b.txt"), "b");
  EXPECT_FALSE(fs::exists(dir / "out/c.doc"));
}

TEST(CopyFolder, CopiesTheTree) {
  // A destination that does not exist becomes the copy's name, with its missing levels made. An
  // existing folder instead receives the copy inside it, under the source's name.
  TempDir dir;
  MakeFile(dir / "src/a", "1");
  MakeFile(dir / "src/sub/b", "2");
  fs::create_directories(dir / "existing");
  ConsoleResult r = RunIn(dir,
                          "quorvane.copyfolder \"src\",\"new\\copy\"\n"   // a new name, levels made
                          "quorvane.copyfolder \"src\",\"existing\"\n");  // into an existing folder
  EXPECT_TRUE(Boxes(r).empty());
  EXPECT_EQ(ReadText(dir / "new/copy/a"), "1");
  EXPECT_EQ(ReadText(dir / "new/copy/sub/b"), "2");
  EXPECT_EQ(ReadText(dir / "existing/src/sub/b"), "2");
}

// When the copy inside dst already exists, one confirmation is shown. "yes" merges and replaces a,
// "no" leaves the old content.
TEST(CopyFolder, AsksBeforeMergingIntoAnExistingCopy) {
  for (const char* answer : {"yes", "no"}) {
    TempDir dir;
    MakeFile(dir / "src/a", "new");
    MakeFile(dir / "dst/src/a", "old");
    ConsoleResult r = RunIn(dir, "quorvane.copyfolder \"src\",\"dst\"\n", {},
                            {"--answer", answer});
    ASSERT_EQ(Boxes(r).size(), 1u);
    EXPECT_TRUE(Boxes(r)[0].starts_with("!dialog confirmation The folder dst/src already exists."));
    EXPECT_EQ(ReadText(dir / "dst/src/a"), std::string(answer) == "yes" ? "new" : "old");
  }
}

// Copying into itself, onto itself or from an empty name creates nothing and ends with status 0.
TEST(CopyFolder, NeverIntoItself) {
  TempDir dir;
  MakeFile(dir / "src/a");
  ConsoleResult r = RunIn(dir, "quorvane.copyfolder \"src\",\"src\\inner\"\n"
                               "quorvane.copyfolder \"src\",\"src\"\n"
                               "quorvane.copyfolder \"\",\"x\"\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fs::exists(dir / "src/inner"));
  EXPECT_FALSE(fs::exists(dir / "src/src"));
}

// Only a writable file is removed. A folder, a missing name and a read-only file are left alone
// without any box.
TEST(DeleteFile, DeletesOneFileOnly) {
  TempDir dir;
  MakeFile(dir / "f");
  MakeFile(dir / "ro");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directories(dir / "d");
  ConsoleResult r = RunIn(dir, "quorvane.deletefile \"f\"\nquorvane.deletefile \"d\"\n"
                               "quorvane.deletefile \"missing\"\nquorvane.deletefile \"ro\"\n");
  EXPECT_TRUE(Boxes(r).empty());
  EXPECT_FALSE(fs::exists(dir / "f"));
  EXPECT_TRUE(fs::exists(dir / "d"));
  EXPECT_TRUE(fs::exists(dir / "ro"));  // read-only files stay
}

// Only "ask" asks, and only "ok" then deletes; an empty queue counts as cancel. "noask" deletes
// silently, while any other word, differing case included, does nothing. The question shows the
// path as given.
TEST(DeleteFolder, AsksOnlyWhenTold) {
  struct Case {
    const char* mode;
    std::vector<std::string> answers;
    bool deleted;
    bool asked;
  } cases[] = {
      {"noask", {}, true, false},
      {"ask", {"--answer", "ok"}, true, true},
      {"ask", {"--answer", "cancel"}, false, true},
      {"ask", {}, false, true},        // no answer: cancelled
      {"Ask", {}, false, false},       // other words: nothing at all
      {"", {}, false, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MakeFile(dir / "victim/sub/f");
    ConsoleResult r = RunIn(dir, "quorvane.deletefolder \"victim\\\"," + Lit(c.mode) + "\n", {},
                            c.answers);
    EXPECT_EQ(!fs::exists(dir / "victim"), c.deleted) << c.mode;
    std::vector<std::string> boxes = Boxes(r);
    if (c.asked) {
      ASSERT_EQ(boxes.size(), 1u) << c.mode;
      EXPECT_EQ(boxes[0],
                "!dialog confirmation This will delete the following directory and its contents. "
                "victim\\ Are you sure?");
    } else {
      EXPECT_TRUE(boxes.empty()) << c.mode;
    }
  }
}

TEST(MakeFolder, CreatesEveryLevel) {
  TempDir dir;
  // Every level is created, backslashes included. "ab" and "cd\" make nothing while "efg\" makes
  // efg, and an unmapped Q: drive makes nothing. None of these shows a box.
  ConsoleResult r = RunIn(dir,
                          "quorvane.makefolder \"a\\b\\c\\\"\n"
                          "quorvane.makefolder " + Lit(dir.path() + "/x/y") + "\n"
                          "quorvane.makefolder \"Q:\\nowhere\"\n"
                          "quorvane.makefolder \"ab\"\n"      // shorter than three characters
                          "quorvane.makefolder \"cd\\\"\n"
                          "quorvane.makefolder \"efg\\\"\n");
  EXPECT_TRUE(Boxes(r).empty());
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir / "x/y"));
  EXPECT_FALSE(fs::exists(dir / "ab"));
  EXPECT_FALSE(fs::exists(dir / "cd"));
  EXPECT_TRUE(fs::is_directory(dir / "efg"));
  EXPECT_FALSE(fs::exists("/Q:"));  // a drive that does not exist makes nothing
}

// An empty name gives a run-time error box.
TEST(MakeFolder, AnEmptyNameIsAnError) {
  TempDir dir;
  ConsoleResult r = RunIn(dir, "quorvane.makefolder \"\"\n");
  ASSERT_EQ(Boxes(r).size(), 1u);
  EXPECT_NE(Boxes(r)[0].find("QVN error: QVN has encountered the following error: Unable to create directory"),
            std::string::npos);
}

// ---- Path names ----------------------------------------------------------------------

TEST(PathNames, ShortIsUnchangedLongIsCanonical) {
  // shortpathname returns the text unchanged, backslashes included. longpathname gives the
  // canonical absolute path through the link, and returns a missing path unchanged.
  TempDir dir;
  MakeFile(dir / "real/file.txt");
  fs::create_directory_symlink(dir / "real", dir / "link");
  std::string canonical = fs::canonical(dir / "real/file.txt").string();
  ConsoleResult r = RunIn(dir,
                          "quorvane.shortpathname \"link\\file.txt\",a\n"
                          "quorvane.longpathname \"link\\file.txt\",b\n"
                          "quorvane.longpathname \"missing\\x.txt\",c\n");
  EXPECT_EQ(Var(r, "a"), "link\\file.txt");
  EXPECT_EQ(Var(r, "b"), canonical);
  EXPECT_EQ(Var(r, "c"), "missing\\x.txt");
}

// ---- File types, launchers, wallpaper --------------------------------------------------

TEST(Association, TheDefaultApplicationsProgram) {
  // The desktop file and the defaults list are written under dir, and these are the ones the
  // command reads. The extension matches whatever its case, even in a Windows path, and the result
  // is the Exec program without its %f. No extension, or an unknown type, gives "".
  TempDir dir;
  MakeFile(dir / ".local/share/applications/qvn-viewer.desktop",
           "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/cat %f\nMimeType=text/plain;\n");
  MakeFile(dir / ".config/mimeapps.list", "[Default Applications]\ntext/plain=qvn-viewer.desktop\n");
  ConsoleResult r = RunIn(dir,
                          "quorvane.getassociation \"notes.txt\",a\n"
                          "quorvane.getassociation \"C:\\docs\\Notes.TXT\",b\n"
                          "quorvane.getassociation \"noextension\",c\n"
                          "quorvane.getassociation \"file.qvnunknownext\",d\n",
                          {"XDG_DATA_DIRS=/usr/share"});
  EXPECT_EQ(Var(r, "a"), "/bin/cat");
  EXPECT_EQ(Var(r, "b"), "/bin/cat");
  EXPECT_EQ(Var(r, "c"), "");
  EXPECT_EQ(Var(r, "d"), "");
}

TEST(Shortcut, WritesADesktopEntryAtTheGivenPath) {
  TempDir dir;
  MakeFile(dir / "bin/tool", "#!/bin/sh\n");
  fs::permissions(dir / "bin/tool", fs::perms::owner_all);
  MakeFile(dir / "doc.pdf");
  fs::create_directories(dir / "links");
  // An executable target gets a quoted absolute Exec, a Path for the working folder and a Name
  // with its % kept as written, and the entry is made executable. Any other file is opened through
  // xdg-open and named after itself. The output name is used exactly as given.
  ConsoleResult r = RunIn(dir,
                          "quorvane.makeshortcut \"bin\\tool\",\"bin\",\"My 100% tool\",\"\",\"3\","
                          "\"links\\tool.desktop\"\n"
                          "quorvane.makeshortcut \"doc.pdf\",\"\",\"\",\"\",\"0\",\"doc.lnk\"\n");
  EXPECT_TRUE(Boxes(r).empty());
  std::string tool = ReadText(dir / "links/tool.desktop");
  EXPECT_NE(tool.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(tool.find("Type=Application\n"), std::string::npos);
  EXPECT_NE(tool.find("Name=My 100% tool\n"), std::string::npos);
  EXPECT_NE(tool.find("Exec=\"" + dir.path() + "/bin/tool\"\n"), std::string::npos);
  EXPECT_NE(tool.find("Path=" + dir.path() + "/bin\n"), std::string::npos);
  EXPECT_NE((fs::status(dir / "links/tool.desktop").permissions() & fs::perms::owner_exec),
            fs::perms::none);
  std::string doc = ReadText(dir / "doc.lnk");  // the name as given, no extension added
  EXPECT_NE(doc.find("Exec=xdg-open \"" + dir.path() + "/doc.pdf\"\n"), std::string::npos);
  EXPECT_NE(doc.find("Name=doc.pdf\n"), std::string::npos);
  // The entry is checked with desktop-file-validate only where that tool is installed.
  if (fs::exists("/usr/bin/desktop-file-validate")) {
    EXPECT_EQ(std::system(("desktop-file-validate '" + (dir / "links/tool.desktop") + "' >/dev/null").c_str()), 0);
  }
}

// An output folder that does not exist gives neither a box nor a failing status.
TEST(Shortcut, AFileThatCannotBeWrittenIsSilent) {
  TempDir dir;
  ConsoleResult r = RunIn(dir, "quorvane.makeshortcut \"x\",\"\",\"\",\"\",\"0\",\"no\\such\\dir\\x.desktop\"\n");
  EXPECT_TRUE(Boxes(r).empty());
  EXPECT_EQ(r.status, 0);
}

TEST(Wallpaper, SetsTheDesktopsPicture) {
  for (const char* command : {"quorvane.setwallpaper", "quorvane.setwallpaper_alt"}) {
    TempDir dir;
    MakeFile(dir / "pics/sky.png");
    ConsoleResult r = RunIn(dir, std::string(command) + " \"pics\\sky.png\"\n");
    EXPECT_TRUE(Boxes(r).empty());
    std::string settings = ReadText(dir / ".config/glib-2.0/settings/keyfile");
    EXPECT_NE(settings.find("[org/gnome/desktop/background]"), std::string::npos) << command;
    EXPECT_NE(settings.find("picture-uri='file://" + dir.path() + "/pics/sky.png'"), std::string::npos)
        << settings;
  }
}

// With the settings schemas pointed at an empty folder, the command writes no keyfile and stays
// silent.
TEST(Wallpaper, SilentWithoutADesktopSetting) {
  TempDir dir;
  fs::create_directories(dir / "noschemas");
  ConsoleResult r = RunIn(dir, "quorvane.setwallpaper \"x.png\"\n",
                          {"XDG_DATA_DIRS=" + (dir / "noschemas"), "GSETTINGS_SCHEMA_DIR=" + (dir / "noschemas")});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Boxes(r).empty());
  EXPECT_FALSE(fs::exists(dir / ".config/glib-2.0/settings/keyfile"));
}

// ---- Current folder, free space, special folders --------------------------------------

TEST(CurrentDir, ChangesAndReads) {
  TempDir dir;
  fs::create_directories(dir / "inner");
  // changedir accepts a relative folder, and "C:\" leads to "/".
  ConsoleResult r = RunIn(dir,
                          "quorvane.changedir \"inner\"\n"
                          "quorvane.getcurrentdir a\n"
                          "quorvane.changedir \"C:\\\"\n"
                          "quorvane.getcurrentdir b\n");
  EXPECT_EQ(Var(r, "a"), fs::canonical(dir / "inner").string());
  EXPECT_EQ(Var(r, "b"), "/");
}

// Each failure shows one run-time error box whose message ends in "\r", and the current folder
// stays dir. The missing-name texts follow the ENOENT and ENOTDIR cases of InOutErrorText.
TEST(CurrentDir, FailuresAreRunTimeErrors) {
  TempDir dir;
  MakeFile(dir / "file");
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {
      {"missing", "File not found"},
      {"missing\\deeper", "Invalid filename"},
      {"file", "Invalid filename"},
  };
  for (const Case& c : cases) {
    ConsoleResult r = RunIn(dir, std::string("quorvane.changedir ") + Lit(c.path) + "\nquorvane.getcurrentdir a\n");
    ASSERT_EQ(Boxes(r).size(), 1u) << c.path;
    EXPECT_NE(Boxes(r)[0].find(std::string("following error: ") + c.message + "\r"), std::string::npos)
        << Boxes(r)[0];
    EXPECT_EQ(Var(r, "a"), fs::canonical(dir.path()).string());
  }
}

// Free MiB available to ordinary users: available blocks times fragment size, divided by 2^20 and
// rounded down. If statvfs fails, the zeroed struct gives 0.
uint64_t FreeMiB(const std::string& path) {
  struct statvfs st {};
  ::statvfs(path.c_str(), &st);
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize / 1048576;
}

// Drive numbers count from A as 1, so 3 is C, which is the root, and 4 is D, mapped to dir here. 0
// is the current folder's drive.
TEST(FreeSpace, ByDriveNumber) {
  TempDir dir;
  ConsoleResult r = RunIn(dir,
                          "quorvane.getfreespace \"3\",c\n"
                          "quorvane.getfreespace \"C\",letter\n"
                          "quorvane.getfreespace \"0\",current\n"
                          "quorvane.getfreespace \"4\",d\n"
                          "quorvane.getfreespace \"26\",z\n"
                          "quorvane.getfreespace \"259\",wrapped\n",
                          {"QUORVANE_DRIVE_D=" + dir.path()});
  // Free space moves while other programs write: compare within a generous margin.
  auto near = [](const std::string& text, uint64_t expected) {
    // stoll throws on text that is not a number, which fails the test.
    long long v = std::stoll(text);
    return std::llabs(v - static_cast<long long>(expected)) <= 512;
  };
  EXPECT_TRUE(near(Var(r, "c"), FreeMiB("/"))) << Var(r, "c");
  EXPECT_TRUE(near(Var(r, "letter"), FreeMiB(dir.path())));  // "C" reads as 0: the current drive
  EXPECT_TRUE(near(Var(r, "current"), FreeMiB(dir.path())));
  EXPECT_TRUE(near(Var(r, "d"), FreeMiB(dir.path())));
  EXPECT_EQ(Var(r, "z"), "0");  // no such drive
  EXPECT_TRUE(near(Var(r, "wrapped"), FreeMiB("/")));  // one byte: 259 is 3
}

TEST(SpecialFolders, EndWithASeparator) {
  TempDir dir;
  // The desktop folder is only required to end with "/". Favorites and autostart are fixed folders
  // under dir, whose path they start with.
  ConsoleResult r = RunIn(dir, "quorvane.getdesktop a\nquorvane.getfavorites b\nquorvane.getstartup c\n");
  EXPECT_TRUE(Var(r, "a").ends_with("/")) << Var(r, "a");
  EXPECT_EQ(Var(r, "b"), dir.path() + "/.local/share/quorvane/Favorites/");
  EXPECT_EQ(Var(r, "c"), dir.path() + "/.config/autostart/");
}

}  // namespace
}  // namespace quorvane::testing::files
