// The clipboard, string and Blowfish commands through the console.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/EventLog.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

using Lines = std::vector<std::string>;

// Each run gets a fresh TempDir and points QUORVANE_REGISTRY at a database file inside it, so
// registry state cannot pass from one test to another. The folder is removed when RunScript
// returns, which is after the console has exited.
ConsoleResult RunScript(const std::string& script, const std::string& cwd = {}) {
  TempDir registry;
  return RunConsole(script, {}, {"QUORVANE_REGISTRY=" + (registry / "registry.sqlite3")}, cwd);
}

// Drops the "qvn_" start-up variables and the "!prop" lines. Unlike ConsoleResult::Events it keeps
// empty lines, so a stray blank line in the output fails the comparison.
Lines EventLines(const ConsoleResult& r) {
  Lines out;
  for (const std::string& line : r.lines) {
    if (line.rfind("qvn_", 0) == 0 || line.rfind("!prop ", 0) == 0) continue;
    out.push_back(line);
  }
  return out;
}

// Builds the exact "!error" line a failing command prints: the dialog text with its fields split
// by carriage returns, then escaped by EventLog::Escape. Every script here expects the failure to
// be reported for frame 1.
std::string ErrorLine(const std::string& command, const std::string& arguments, const std::string& message) {
  return "!error " + platform::EventLog::Escape("Quorvane Studio Error Handler\r\rFSCommand: " + command +
                                                "\rParameter(s): " + arguments +
                                                "\rFrame Number: 1\rQVN error: QVN has encountered the "
                                                "following error: " +
                                                message + "\r\rPress IGNORE to continue, or ABORT to end program.");
}

// Each editing command becomes key events, "+" for press and "-" for release, with Control_L held
// around the letter; clear sends Delete alone. copystring takes a quoted literal or a variable
// name ("multi" holds the :set value, which reaches the event line escaped). An empty string gives
// a bare "!clipboard".
TEST(StringsCommands, EditingKeystrokesAndClipboard) {
  ConsoleResult r = RunScript(
      "quorvane.paste\n"
      "quorvane.cut\n"
      "quorvane.copy\n"
      "quorvane.clear\n"
      "quorvane.copystring \"some text\"\n"
      ":set multi line one\\nline two\n"
      "quorvane.copystring multi\n"
      "quorvane.copystring \"\"\n");
  EXPECT_EQ(EventLines(r), (Lines{
                               "!keys +Control_L +v -v -Control_L",
                               "!keys +Control_L +x -x -Control_L",
                               "!keys +Control_L +c -c -Control_L",
                               "!keys +Delete -Delete",
                               "!clipboard some text",
                               "!clipboard line one\\\\nline two",
                               "!clipboard",
                           }));
}

// stringposition counts from 1, ignores case and answers 0 when the text is absent. It counts
// characters, not bytes: "KÖLN" starts at the 11th character of "Grüße aus Köln", but would start
// at byte 13 since ü and ß take two bytes each. stringreplace also ignores case ("the" removes
// both "The" and "the" in r4), and an empty search text leaves the string as it was.
TEST(StringsCommands, ReplaceAndPosition) {
  ConsoleResult r = RunScript(
      "quorvane.stringposition \"HELLO world\",\"WORLD\",p1\n"
      "quorvane.stringposition \"HELLO world\",\"moon\",p2\n"
      "quorvane.stringposition \"Grüße aus Köln\",\"KÖLN\",p3\n"
      "quorvane.stringreplace \"aAa\",\"a\",\"b\",r1\n"
      "quorvane.stringreplace \"Hello\",\"\",\"x\",r2\n"
      ":set src The cat and the CAT\n"
      "quorvane.stringreplace src,\"cat\",\"dog\",r3\n"
      "quorvane.stringreplace src,\"the\",\"\",r4\n");
  EXPECT_EQ(EventLines(r), (Lines{"p1=7", "p2=0", "p3=11", "r1=bbb", "r2=Hello", "r3=The dog and the dog",
                                  "r4= cat and  CAT"}));
}

// Encryption is deterministic: the same key and text give equal e1 and e2. Decrypting with another
// key, or decoding text that is not base64, yields some value and no "!error" line (checked last).
// Empty text maps to empty text both ways.
TEST(StringsCommands, TextEncryption) {
  ConsoleResult r = RunScript(
      "quorvane.blowfishenc \"key\",\"hello world\",e1\n"
      "quorvane.blowfishenc \"key\",\"hello world\",e2\n"
      "quorvane.blowfishdec \"key\",e1,d1\n"
      "quorvane.blowfishdec \"other key\",e1,d2\n"
      "quorvane.blowfishenc \"key\",\"\",empty\n"
      "quorvane.blowfishdec \"key\",\"\",emptyback\n"
      "quorvane.blowfishdec \"key\",\"!!not base64**\",junk\n"
      "quorvane.blowfishenc \"key72809\",\"hello world\",weak\n"
      "quorvane.blowfishdec \"key72809\",weak,weakback\n");
  ASSERT_EQ(r.status, 0);
  auto v = r.variables;
  EXPECT_EQ(v["e1"], v["e2"]);
  EXPECT_EQ(v["e1"].size(), 16u);  // 4 * ceil(11 / 3)
  EXPECT_EQ(v["d1"], "hello world");
  EXPECT_NE(v["d2"], "hello world");
  EXPECT_EQ(v["empty"], "");
  EXPECT_EQ(v["emptyback"], "");
  EXPECT_EQ(v["weak"].size(), 16u);  // a key gcrypt flags as weak still encrypts
  EXPECT_EQ(v["weakback"], "hello world");
  EXPECT_EQ(r.out.find("!error"), std::string::npos);
}

// The length of the base64 text of n bytes, 4*((n+2)/3), shows that the ciphertext has as many
// bytes as the text. For example, n=0 gives 0, n=1 gives 4, n=4 gives 8 and n=12 gives 16. The
// allowed characters include the "=" padding.
TEST(StringsCommands, EncryptedLengths) {
  std::string script;
  for (int n = 0; n <= 12; ++n) script += "quorvane.blowfishenc \"k\",\"" + std::string(static_cast<size_t>(n), 'x') + "\",e" + std::to_string(n) + "\n";
  ConsoleResult r = RunScript(script);
  for (int n = 0; n <= 12; ++n) {
    std::string e = r.variables["e" + std::to_string(n)];
    EXPECT_EQ(e.size(), static_cast<size_t>(4 * ((n + 2) / 3))) << n;
    EXPECT_EQ(e.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
  }
}

// 3000 bytes encode to 4*1000 = 4000 base64 characters. old.txt starts at 100000 bytes and must
// end at exactly 4000. A wrong key still decrypts to a file of the same size, with other content.
// The last two commands use one file as both input and output.
TEST(StringsCommands, FileEncryptionRoundTrip) {
  TempDir dir;
  std::string original;
  for (int i = 0; i < 3000; ++i) original += static_cast<char>((i * 7 + i / 256) & 0xFF);
  WriteText(dir / "plain.bin", original);
  WriteText(dir / "old.txt", std::string(100000, 'z'));  // replaced, not overwritten in place
  ConsoleResult r = RunScript(
      "quorvane.blowfishenc_file \"pass\",\"plain.bin\",\"old.txt\"\n"
      "quorvane.blowfishdec_file \"pass\",\"old.txt\",\"back.bin\"\n"
      "quorvane.blowfishdec_file \"wrong\",\"old.txt\",\"wrong.bin\"\n"
      "quorvane.blowfishenc_file \"pass\",\"plain.bin\",\"plain.bin\"\n"
      "quorvane.blowfishdec_file \"pass\",\"plain.bin\",\"plain.bin\"\n",
      dir.path());
  // No line at all, so the wrong-key decryption is not reported as an error.
  EXPECT_EQ(EventLines(r), Lines{});
  std::string encoded = ReadText(dir / "old.txt");
  EXPECT_EQ(encoded.size(), 4000u);
  EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
  EXPECT_EQ(ReadText(dir / "back.bin"), original);
  EXPECT_EQ(ReadText(dir / "wrong.bin").size(), original.size());
  EXPECT_NE(ReadText(dir / "wrong.bin"), original);
  EXPECT_EQ(ReadText(dir / "plain.bin"), original);  // in place, both ways
}

// The file command writes the same base64 text that the string command returns for the same key
// and content.
TEST(StringsCommands, TextAndFileEncryptionAgree) {
  TempDir dir;
  WriteText(dir / "in.txt", "hello world");
  ConsoleResult r = RunScript(
      "quorvane.blowfishenc \"key\",\"hello world\",e\n"
      "quorvane.blowfishenc_file \"key\",\"in.txt\",\"out.txt\"\n",
      dir.path());
  EXPECT_EQ(ReadText(dir / "out.txt"), r.variables["e"]);
}

// Unreadable input (missing file, folder, FIFO) is reported as "Cannot open file", and unwritable
// output (missing parent folder, FIFO) as "Cannot create file". Each message names the path
// exactly as given.
TEST(StringsCommands, FileErrors) {
  TempDir dir;
  WriteText(dir / "in.txt", "data");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // never waited on, either way
  const std::string missing = "\"k\",\"missing.txt\",\"out.txt\"";
  const std::string folderIn = "\"k\",\"folder\",\"out.txt\"";
  const std::string badOut = "\"k\",\"in.txt\",\"no/such/dir/out.txt\"";
  const std::string pipeIn = "\"k\",\"pipe\",\"out.txt\"";
  const std::string pipeOut = "\"k\",\"in.txt\",\"pipe\"";
  ConsoleResult r = RunScript("quorvane.blowfishenc_file " + missing + "\n" +
                        "quorvane.blowfishdec_file " + missing + "\n" +
                        "quorvane.blowfishenc_file " + folderIn + "\n" +
                        "quorvane.blowfishenc_file " + badOut + "\n" +
                        "quorvane.blowfishdec_file " + badOut + "\n" +
                        "quorvane.blowfishdec_file " + pipeIn + "\n" +
                        "quorvane.blowfishenc_file " + pipeOut + "\n",
                        dir.path());
  EXPECT_EQ(EventLines(r),
            (Lines{ErrorLine("quorvane.blowfishenc_file", missing, "Cannot open file missing.txt"),
                   ErrorLine("quorvane.blowfishdec_file", missing, "Cannot open file missing.txt"),
                   ErrorLine("quorvane.blowfishenc_file", folderIn, "Cannot open file folder"),
                   ErrorLine("quorvane.blowfishenc_file", badOut, "Cannot create file no/such/dir/out.txt"),
                   ErrorLine("quorvane.blowfishdec_file", badOut, "Cannot create file no/such/dir/out.txt"),
                   ErrorLine("quorvane.blowfishdec_file", pipeIn, "Cannot open file pipe"),
                   ErrorLine("quorvane.blowfishenc_file", pipeOut, "Cannot create file pipe")}));
  // The cases that name out.txt all fail on their input, so the output file is never created
  // before the input opens.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

// A backslash in a path acts as a folder separator: the C++ literal "sub\\in.txt" is sub\in.txt in
// the script. An absolute output path is used as it is, not joined to the working folder.
TEST(StringsCommands, BackslashPathsAndDrives) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  WriteText(dir / "sub/in.txt", "text");
  ConsoleResult r = RunScript(
      "quorvane.blowfishenc_file \"k\",\"sub\\in.txt\",\"sub\\out.txt\"\n"
      "quorvane.blowfishdec_file \"k\",\"sub\\out.txt\",\"" + dir.path() + "/sub/back.txt\"\n",
      dir.path());
  EXPECT_EQ(EventLines(r), Lines{});
  EXPECT_EQ(ReadText(dir / "sub/back.txt"), "text");
}

}  // namespace
}  // namespace quorvane::testing
