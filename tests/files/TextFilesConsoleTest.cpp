// Text files and payload extraction end to end through the console.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "support/SwfBuilder.h"

namespace quorvane::testing::files {
namespace {

// ---- Locale text files --------------------------------------------------------------------

TEST(SaveToFile, WritesTheWholeFile) {
  // The old file is longer than the new text, so finding exactly "short" afterwards shows the file
  // is replaced whole rather than overwritten in place.
  TempDir dir;
  MakeFile(dir / "old.txt", "a much longer old content");
  ConsoleResult r = RunIn(dir,
                          "quorvane.savetofile \"old.txt\",\"short\"\n"
                          "quorvane.savetofile \"empty.txt\",\"\"\n"
                          "quorvane.savetofile \"lines.txt\",\"one\\r\\ntwo\"\n"
                          "quorvane.savetofile \"euro.txt\",\"caf\xC3\xA9 \xE2\x82\xAC\"\n"
                          "quorvane.loadfromfile \"euro.txt\",back\n");
  EXPECT_TRUE(Boxes(r).empty());
  EXPECT_EQ(ReadText(dir / "old.txt"), "short");
  EXPECT_TRUE(fs::exists(dir / "empty.txt"));
  EXPECT_EQ(fs::file_size(dir / "empty.txt"), 0u);
  // The C++ literal doubles its backslashes, so the console receives and writes backslash-r and
  // backslash-n as plain characters.
  EXPECT_EQ(ReadText(dir / "lines.txt"), "one\\r\\ntwo");  // no line-end conversion
  EXPECT_EQ(ReadText(dir / "euro.txt"), "caf\xC3\xA9 \xE2\x82\xAC");
  // Reading the file back through loadfromfile under the default locale returns the same bytes
  // that were saved.
  EXPECT_EQ(Var(r, "back"), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(SaveToFile, UsesTheLocalesCharacterSet) {
  TempDir dir;
  MakeFile(dir / "latin1.txt", "caf\xE9");
  // CHARSET is appended after RunIn's defaults, so it wins, and both the save and the load go
  // through that character set.
  ConsoleResult r = RunIn(dir,
                          "quorvane.savetofile \"out.txt\",\"caf\xC3\xA9 \xE2\x82\xAC\"\n"
                          "quorvane.loadfromfile \"latin1.txt\",back\n",
                          {"CHARSET=ISO-8859-1"});
  // The two-byte sequence becomes a single byte and the character Latin-1 lacks becomes '?'.
  EXPECT_EQ(ReadText(dir / "out.txt"), "caf\xE9 ?");  // the euro sign is not in Latin-1
  // On loading, the single Latin-1 byte is converted back to the two-byte form the script uses.
  EXPECT_EQ(Var(r, "back"), "caf\xC3\xA9");
}

TEST(SaveToFile, CannotCreate) {
  TempDir dir;
  MakeFile(dir / "ro.txt", "kept");
  // With only owner_read the owner cannot write either, so a rewrite and an append must both fail.
  fs::permissions(dir / "ro.txt", fs::perms::owner_read);
  // The console sees single backslashes and no such folder exists; the final saveutf8 writes to
  // ro.txt, which saveutf8_filename chose.
  ConsoleResult r = RunIn(dir,
                          "quorvane.savetofile \"no\\such\\dir\\f.txt\",\"x\"\n"
                          "quorvane.savetofile \"ro.txt\",\"x\"\n"
                          "quorvane.appendtofile \"ro.txt\",\"x\"\n"
                          "quorvane.saveutf8_filename \"ro.txt\"\n"
                          "quorvane.saveutf8 x\n");
  EXPECT_TRUE(HasError(r, "Cannot create file no\\such\\dir\\f.txt"));
  // One box each comes from the missing folder and from savetofile, appendtofile and saveutf8 on
  // ro.txt; saveutf8_filename reports none.
  EXPECT_EQ(Boxes(r).size(), 4u);  // a read-only file is never rewritten
  EXPECT_EQ(ReadText(dir / "ro.txt"), "kept");
}

// A write that fails half-way (here: beyond the file size limit) never costs the old
// file its contents: the new bytes go to a file beside it that only replaces it once
// complete.
TEST(WholeFileWrites, AFailedWriteKeepsTheOldFile) {
  // big exceeds the 2048-byte limit, so each write fails part-way; old exceeds it too, so any
  // truncate-then-write of target.txt would lose content the check can see.
  const std::string big(3000, 'n');
  const std::string old(3600, 'o');
  struct Case {
    const char* command;
    std::string script;
    bool readsArguments;  // saveutf8 takes its whole argument text as the content
  } cases[] = {
      {"savetofile", "quorvane.loadfromfile \"big.txt\",v\nquorvane.savetofile \"target.txt\",v\n", true},
      {"saveutf8", "quorvane.saveutf8_filename \"target.txt\"\nquorvane.saveutf8 " + big + "\n", false},
      {"blowfishenc_file", "quorvane.blowfishenc_file \"k\",\"big.txt\",\"target.txt\"\n", true},
      {"blowfishdec_file", "quorvane.blowfishdec_file \"k\",\"big.txt\",\"target.txt\"\n", true},
  };
  // Each case gets a fresh folder, so leftovers of one command cannot affect another.
  for (const Case& c : cases) {
    TempDir dir;
    MakeFile(dir / "big.txt", big);
    MakeFile(dir / "target.txt", old);
    // This run creates a real tmp folder instead of the link, and that folder is the third name
    // counted at the end.
    ConsoleResult r = RunInWithFileSizeLimit(dir, c.script, 2048);
    const std::string message = "Cannot create file target.txt";
    // saveutf8 reads no arguments, so its error uses the "(No arguments given.)" form; printing
    // out and err helps explain a failure.
    EXPECT_TRUE(c.readsArguments ? HasError(r, message) : HasErrorWithoutArguments(r, message))
        << c.command << "\n" << r.out << r.err;
    EXPECT_EQ(ReadText(dir / "target.txt"), old) << c.command;
    EXPECT_EQ(ListedNames(dir.path()).size(), 3u) << c.command;  // big.txt, target.txt, tmp: nothing left over
  }
}

TEST(WholeFileWrites, ReplaceTheFileWithTheUmasksPermissions) {
  TempDir dir;
  MakeFile(dir / "private.txt", "old");
  // 0600 differs from what a fresh create under a usual umask would give, so the check below tells
  // whether the replacement kept the old permissions.
  fs::permissions(dir / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
  ConsoleResult r = RunIn(dir,
                          "quorvane.savetofile \"private.txt\",\"new\"\n"
                          "quorvane.savetofile \"fresh.txt\",\"new\"\n");
  EXPECT_TRUE(Boxes(r).empty());
  EXPECT_EQ(ReadText(dir / "private.txt"), "new");
  EXPECT_EQ(fs::status(dir / "private.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The umask can only be read by setting it, so it is set to 0 and restored at once; with mask
  // 022, fresh.txt must be 0666 & ~022 = 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "fresh.txt").permissions()), 0666 & ~mask);
}

TEST(LoadFromFile, ReadsBytesAsText) {
  TempDir dir;
  MakeFile(dir / "bad.txt", "ok\xFF!");
  // The pipe has no writer, so opening it for reading would block.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  ConsoleResult r = RunIn(dir,
                          "quorvane.loadfromfile \"bad.txt\",a\n"
                          "quorvane.loadfromfile \"missing.txt\",b\n"
                          "quorvane.loadfromfile \"pipe\",c\n"
                          "quorvane.loadfromfile \"folder\",d\n");
  // The invalid byte becomes one three-byte sequence while the bytes around it are kept.
  EXPECT_EQ(Var(r, "a"), "ok\xEF\xBF\xBD!");
  // A failed load leaves the variable unwritten, so Var reports "<unset>" rather than an empty
  // value.
  EXPECT_EQ(Var(r, "b"), "<unset>");
  EXPECT_EQ(Var(r, "c"), "<unset>");
  EXPECT_TRUE(HasError(r, "Cannot open file missing.txt"));
  EXPECT_TRUE(HasError(r, "Cannot open file pipe"));   // a pipe is not read (it could wait forever)
  EXPECT_TRUE(HasError(r, "Cannot open file folder"));
}

TEST(AppendToFile, AddsToAnExistingFileOnly) {
  TempDir dir;
  MakeFile(dir / "log.txt", "first;");
  // Appends land in script order at the end of the file, with no separator added.
  ConsoleResult r = RunIn(dir,
                          "quorvane.appendtofile \"log.txt\",\"second;\"\n"
                          "quorvane.appendtofile \"log.txt\",\"third\"\n"
                          "quorvane.appendtofile \"absent.txt\",\"x\"\n");
  EXPECT_EQ(ReadText(dir / "log.txt"), "first;second;third");
  EXPECT_TRUE(HasError(r, "Cannot open file absent.txt"));
  // Appending never creates a missing file.
  EXPECT_FALSE(fs::exists(dir / "absent.txt"));
}

// ---- UTF-8 files -----------------------------------------------------------------------

TEST(SaveUtf8, WritesTheArgumentTextItself) {
  TempDir dir;
  // saveutf8 takes the raw rest of the line, so commas, quotes and "@amp@" are written as they
  // stand and not split into arguments.
  ConsoleResult r = RunIn(dir,
                          "quorvane.saveutf8_filename \"u.txt\"\n"
                          "quorvane.saveutf8 a,b\n");
  EXPECT_EQ(ReadText(dir / "u.txt"), "a,b");  // three bytes, the comma included
  // The same folder is reused; the shorter second text shows that the file is truncated, not
  // partly overwritten.
  r = RunIn(dir,
            "quorvane.saveutf8_filename \"u.txt\"\n"
            "quorvane.saveutf8 first text that is long\n"
            "quorvane.saveutf8 x & \"y\" @amp@ name\n");
  EXPECT_EQ(ReadText(dir / "u.txt"), "x & \"y\" @amp@ name");  // the second call replaces the first
}

TEST(SaveUtf8, WritesCharactersBeyondTheBasicPlaneAsFourBytes) {
  TempDir dir;
  // Once as proper UTF-8, once as the two three-byte halves of the pair.
  RunIn(dir, "quorvane.saveutf8_filename \"a.txt\"\nquorvane.saveutf8 \xF0\x9F\x98\x80!\n");
  EXPECT_EQ(ReadText(dir / "a.txt"), "\xF0\x9F\x98\x80!");
  // The six-byte input is stored in the same four-byte form as the file above.
  RunIn(dir, "quorvane.saveutf8_filename \"b.txt\"\nquorvane.saveutf8 \xED\xA0\xBD\xED\xB8\x80!\n");
  EXPECT_EQ(ReadText(dir / "b.txt"), "\xF0\x9F\x98\x80!");
}

TEST(SaveUtf8, WithoutAFileNameCannotCreate) {
  TempDir dir;
  // No saveutf8_filename came first, so the name is empty and the message below has two spaces
  // where the name would go.
  ConsoleResult r = RunIn(dir, "quorvane.saveutf8 text\n");
  // ASSERT stops the test before Boxes(r)[0] is read when there is no box.
  ASSERT_EQ(Boxes(r).size(), 1u);
  EXPECT_NE(Boxes(r)[0].find("QVN error: Cannot create file  (No arguments given.)"), std::string::npos)
      << Boxes(r)[0];
}

TEST(LoadUtf8, DecodesBothFormsAndKeepsTheByteOrderMark) {
  TempDir dir;
  MakeFile(dir / "bom.txt", "\xEF\xBB\xBFhi");
  MakeFile(dir / "pair.txt", "\xED\xA0\xBD\xED\xB8\x80 and \xF0\x9F\x98\x80");
  // broken.txt holds two bytes that are not valid UTF-8; each becomes its own three-byte sequence,
  // as variable c shows.
  MakeFile(dir / "broken.txt", "a\xC0\xAFz");
  ConsoleResult r = RunIn(dir,
                          "quorvane.loadutf8 \"bom.txt\",a\n"
                          "quorvane.loadutf8 \"pair.txt\",b\n"
                          "quorvane.loadutf8 \"broken.txt\",c\n"
                          "quorvane.loadutf8 \"missing.txt\",d\n");
  EXPECT_EQ(Var(r, "a"), "\xEF\xBB\xBFhi");
  // The six-byte pair and the four-byte form both load as the same four bytes.
  EXPECT_EQ(Var(r, "b"), "\xF0\x9F\x98\x80 and \xF0\x9F\x98\x80");
  EXPECT_EQ(Var(r, "c"), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
  EXPECT_TRUE(HasError(r, "Cannot open file missing.txt"));
}

// ---- Extraction ---------------------------------------------------------------------------

struct Payload {
  TempDir dir;
  std::vector<std::string> args;
  std::string movieBytes;
  // The temporary link is prepared first so tests can place files in tmp before the console runs;
  // args hand the movie and three named resources to every run.
  Payload() {
    PrepareTempFolder(dir);
    // The length is given explicitly because the data begins with a zero byte, which a plain
    // C-string constructor would treat as the end.
    MakeFile(dir / "payload/data.bin", std::string("\x00\x01packed\xFF", 9));
    MakeFile(dir / "payload/options.ini", "secret options");
    MakeFile(dir / "payload/control.bin", "control");
    // A movie with one shown frame; its bytes are kept to compare with what FLASHRES extracts.
    SwfBuilder movie(8);
    movie.ShowFrame();
    std::vector<uint8_t> bytes = movie.Build();
    movieBytes.assign(bytes.begin(), bytes.end());
    WriteText(dir / "payload/movie.swf", movieBytes);
    args = {"--movie", dir / "payload/movie.swf", "--resource", "DATA=" + (dir / "payload/data.bin"),
            "--resource", "INIRES=" + (dir / "payload/options.ini"),
            "--resource", "OCXRES=" + (dir / "payload/control.bin")};
  }
};

TEST(Extract, WritesPackedFilesToTheThreePlaces) {
  Payload p;
  fs::create_directories(p.dir / "work");
  // extract writes into the run's own temporary folder (seen as tmp), extract_abs writes to the
  // path as given, and extract_appdir writes into the folder changedir selected; FLASHRES is not
  // passed as a --resource yet yields the movie.
  ConsoleResult r = RunIn(p.dir,
                          "quorvane.extract \"DATA\",\"t.bin\"\n"
                          "quorvane.extract \"data\",\"t2.bin\"\n"  // names ignore letter case
                          "quorvane.extract_abs \"DATA\"," + Lit(p.dir.path() + "\\abs.bin") + "\n"
                          "quorvane.changedir \"work\"\n"
                          "quorvane.extract_appdir \"DATA\",\"app.bin\"\n"
                          "quorvane.extract \"FLASHRES\",\"movie.swf\"\n",
                          {}, p.args);
  EXPECT_TRUE(Boxes(r).empty()) << r.out;
  const std::string data("\x00\x01packed\xFF", 9);
  EXPECT_EQ(ReadText(p.dir / "tmp/t.bin"), data);
  EXPECT_EQ(ReadText(p.dir / "tmp/t2.bin"), data);
  // The backslash in the literal path acts as a separator, so abs.bin lands directly in the test
  // folder.
  EXPECT_EQ(ReadText(p.dir / "abs.bin"), data);
  EXPECT_EQ(ReadText(p.dir / "work/app.bin"), data);
  EXPECT_EQ(ReadText(p.dir / "tmp/movie.swf"), p.movieBytes);
}

TEST(Extract, ReplacesAnExistingFileButNotWhatALinkPointsAt) {
  Payload p;
  MakeFile(p.dir / "tmp/t.bin", "old");
  MakeFile(p.dir / "precious", "keep");
  // link.bin points outside the temporary folder; extraction must replace the link itself, not
  // write through it.
  fs::create_symlink(p.dir / "precious", p.dir / "tmp/link.bin");
  ConsoleResult r = RunIn(p.dir, "quorvane.extract \"DATA\",\"t.bin\"\nquorvane.extract \"DATA\",\"link.bin\"\n",
                          {}, p.args);
  EXPECT_TRUE(Boxes(r).empty());
  // Nine bytes is the packed data's length, so the old content was replaced.
  EXPECT_EQ(ReadText(p.dir / "tmp/t.bin").size(), 9u);
  EXPECT_EQ(ReadText(p.dir / "precious"), "keep");
  EXPECT_FALSE(fs::is_symlink(p.dir / "tmp/link.bin"));
  EXPECT_EQ(ReadText(p.dir / "tmp/link.bin").size(), 9u);
}

TEST(Extract, ReservedNamesStayInside) {
  Payload p;
  // INIRES and OCXRES are supplied as resources, yet each extraction is skipped without any error
  // box.
  ConsoleResult r = RunIn(p.dir,
                          "quorvane.extract \"INIRES\",\"a\"\n"
                          "quorvane.extract_abs \"OCXRES\",\"b\"\n"
                          "quorvane.extract_appdir \"IniRes\",\"c\"\n",  // any letter case
                          {}, p.args);
  EXPECT_TRUE(Boxes(r).empty());
  EXPECT_FALSE(fs::exists(p.dir / "tmp/a"));
  EXPECT_FALSE(fs::exists(p.dir / "b"));
  EXPECT_FALSE(fs::exists(p.dir / "c"));
}

TEST(Extract, FailuresAreReported) {
  Payload p;
  // keep.bin exists so the test can show that a missing resource leaves the target untouched.
  MakeFile(p.dir / "tmp/keep.bin", "mine");
  MakeFile(p.dir / "tmp/ro.bin", "read-only");
  fs::permissions(p.dir / "tmp/ro.bin", fs::perms::owner_read);
  fs::create_directories(p.dir / "tmp/afolder");
  // afolder is a directory and ro.bin is read-only, so neither can be replaced by a file.
  ConsoleResult r = RunIn(p.dir,
                          "quorvane.extract \"NOPE\",\"keep.bin\"\n"
                          "quorvane.extract \"DATA\",\"afolder\"\n"
                          "quorvane.extract_abs \"DATA\",\"no\\such\\dir\\x\"\n"
                          "quorvane.extract \"DATA\",\"ro.bin\"\n",
                          {}, p.args);
  EXPECT_TRUE(HasError(r, "Resource NOPE not found"));
  EXPECT_EQ(ReadText(p.dir / "tmp/keep.bin"), "mine");  // a failed extraction removes nothing
  // The message names the real temporary folder, not the tmp link, while extract_abs reports its
  // path as the movie wrote it.
  EXPECT_TRUE(HasError(r, "Cannot create file " + OwnTempFolder(p.dir.path() + "/shared") + "/afolder"));
  EXPECT_TRUE(HasError(r, "Cannot create file no\\such\\dir\\x"));  // as the movie wrote it
  EXPECT_TRUE(HasError(r, "Cannot create file " + OwnTempFolder(p.dir.path() + "/shared") + "/ro.bin"));
  EXPECT_EQ(ReadText(p.dir / "tmp/ro.bin"), "read-only");  // a read-only file is not replaced
}

}  // namespace
}  // namespace quorvane::testing::files
