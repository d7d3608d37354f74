// The registry commands through the console, on a registry file of their own.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/RegistryStore.h"
#include "registry/RegistryHelpers.h"

namespace quorvane::testing {
namespace {

using platform::RegistryRoot;
using platform::RegistryStatus;
using platform::RegistryStore;
using platform::RegistryType;
using platform::RegistryValue;
using Lines = std::vector<std::string>;

// loadfromreg and savetoreg work on the value in HKEY_CURRENT_USER\Software\<title>, where "2" is
// the root text for that hive. The first load runs before any save and gives an empty result. The
// save creates the key. Reading "NAME" then finds "Name" because value names ignore letter case.
// Saving "name" overwrites that same value, and the listing still spells it "Name". A leading
// backslash and the letter case of the key path do not matter either.
TEST(RegistryCommands, ProjectorKeyPair) {
  RegistryRun reg;
  ConsoleResult r = reg.Run(
      "quorvane.loadfromreg \"Name\",before\n"
      "quorvane.savetoreg \"Name\",\"hello\"\n"
      "quorvane.loadfromreg \"NAME\",after\n"
      "quorvane.savetoreg \"name\",\"again\"\n"
      "quorvane.loadfromreg \"Name\",again\n"
      "quorvane.reggetvaluenames \"2\",\"\\Software\\My App\",names\n"
      "quorvane.regkeyexists \"2\",\"software\\my app\",exists\n",
      {"--title", "My App"});
  // The names list holds only "Name", although the key has an unnamed default value (checked
  // below). reggetvaluenames leaves that default value out.
  EXPECT_EQ(EventLines(r), (Lines{"before=", "after=hello", "again=again", "names=Name", "exists=true"}));
  RegistryStore store(reg.file);
  RegistryValue v;
  ASSERT_EQ(store.GetValue(RegistryRoot::CurrentUser, "Software\\My App", "", v), RegistryStatus::Ok);
  EXPECT_EQ(v.Text(), "");  // creating the key gave it an empty default value
}

// A backslash in the title splits into two levels, Software\Acme\Game. That is why listing
// Software\Acme shows "Game" and a direct read from the deeper key finds "k".
TEST(RegistryCommands, TitleWithBackslashMakesADeeperKey) {
  RegistryRun reg;
  ConsoleResult r = reg.Run(
      "quorvane.savetoreg \"k\",\"v\"\n"
      "quorvane.reggetkeynames \"2\",\"Software\\Acme\",below\n"
      "quorvane.loadfromreg_str \"2\",\"Software\\Acme\\Game\",\"k\",value\n",
      {"--title", "Acme\\Game"});
  EXPECT_EQ(EventLines(r), (Lines{"below=Game", "value=v"}));
}

// savetoreg_str does not create keys. The first write fails and quotes the path exactly as given,
// leading backslash included. regkeyexists then shows that the failed write left no key behind.
// Once regcreatekey has made the key, the same write succeeds. "S" reads the value "s" regardless
// of case, and the empty name reads the default text given to regcreatekey.
TEST(RegistryCommands, WritesNeedAnExistingKey) {
  RegistryRun reg;
  const std::string write = "\"2\",\"\\Software\\Test\",\"s\",\"text\"";
  ConsoleResult r = reg.Run("quorvane.savetoreg_str " + write +
                            "\n"
                            "quorvane.regkeyexists \"2\",\"Software\\Test\",exists\n"
                            "quorvane.regcreatekey \"2\",\"\\Software\\Test\",\"default text\"\n"
                            "quorvane.savetoreg_str " +
                            write +
                            "\n"
                            "quorvane.loadfromreg_str \"2\",\"Software\\Test\",\"S\",value\n"
                            "quorvane.loadfromreg_str \"2\",\"Software\\Test\",\"\",dflt\n");
  // The error line comes first because it is emitted by the first command, and the command order
  // fixes the line order.
  EXPECT_EQ(EventLines(r),
            (Lines{ErrorLine("quorvane.savetoreg_str", write, "Unable to open key \"\\Software\\Test\" for write"),
                   "exists=false", "value=text", "dflt=default text"}));
}

// This test traces how numbers are read back. "-1" reads as -1. A nonzero number reads as True as
// a boolean, and zero reads as False. "a-7x" is parsed leniently to -7. "4294967295" comes back as
// 2147483647, not -1, even though a stored 0xFFFFFFFF reads as -1, so saving limits the number.
// Reads with a mismatched type or a missing value fail with an "access value" error, and they
// leave the target variable at its old text.
TEST(RegistryCommands, IntegerAndBooleanReads) {
  RegistryRun reg;
  const std::string key = "\"2\",\"Software\\N\"";
  ConsoleResult r = reg.Run("quorvane.regcreatekey " + key + ",\n" +
                            "quorvane.savetoreg_int " + key + ",\"all\",\"-1\"\n" +
                            "quorvane.savetoreg_int " + key + ",\"two\",\"2\"\n" +
                            "quorvane.savetoreg_int " + key + ",\"zero\",\"0\"\n" +
                            "quorvane.savetoreg_int " + key + ",\"lenient\",\"a-7x\"\n" +
                            "quorvane.savetoreg_int " + key + ",\"max\",\"4294967295\"\n" +
                            "quorvane.savetoreg_str " + key + ",\"text\",\"12\"\n" +
                            "quorvane.loadfromreg_int " + key + ",\"all\",all\n" +
                            "quorvane.loadfromreg_bool " + key + ",\"two\",two\n" +
                            "quorvane.loadfromreg_bool " + key + ",\"zero\",zero\n" +
                            "quorvane.loadfromreg_int " + key + ",\"lenient\",lenient\n" +
                            "quorvane.loadfromreg_int " + key + ",\"max\",max\n" +
                            ":set text old\n" +
                            "quorvane.loadfromreg_int " + key + ",\"text\",text\n" +
                            "quorvane.loadfromreg_str " + key + ",\"two\",text\n" +
                            "quorvane.loadfromreg_bool " + key + ",\"missing\",text\n" +
                            ":get text\n");
  const std::string path = "Software\\N";
  EXPECT_EQ(EventLines(r),
            (Lines{"all=-1", "two=True", "zero=False", "lenient=-7", "max=2147483647",
                   ErrorLine("quorvane.loadfromreg_int", key + ",\"text\",text",
                             "Unable to open key \"" + path + "\" and access value \"text\""),
                   ErrorLine("quorvane.loadfromreg_str", key + ",\"two\",text",
                             "Unable to open key \"" + path + "\" and access value \"two\""),
                   ErrorLine("quorvane.loadfromreg_bool", key + ",\"missing\",text",
                             "Unable to open key \"" + path + "\" and access value \"missing\""),
                   "text=old"}));
}

// Root texts other than the known digits are unknown roots. The ":set" keeps the trailing space,
// so "root" holds "2 " and not "2". Proof: reading the string value "v" as an int under "2" would
// raise an error, and none appears here. Loads under an unknown root empty their variable without
// an error. Saves under an unknown root are silently dropped. regcreatekey under "7" creates
// nothing.
TEST(RegistryCommands, UnknownRootTexts) {
  RegistryRun reg;
  ConsoleResult r = reg.Run(
      ":set root 2 \n"
      ":set r old\n"
      "quorvane.regcreatekey \"2\",\"K\",\n"
      "quorvane.savetoreg_str \"2\",\"K\",\"v\",\"x\"\n"
      "quorvane.loadfromreg_str \"6\",\"K\",\"v\",r\n"
      "quorvane.loadfromreg_int root,\"K\",\"v\",r2\n"
      "quorvane.loadfromreg_bool \"\",\"K\",\"v\",r3\n"
      "quorvane.savetoreg_str root,\"Nowhere\",\"v\",\"x\"\n"
      "quorvane.savetoreg_int \"0\",\"Nowhere\",\"v\",\"1\"\n"
      "quorvane.regcreatekey \"7\",\"Made\",\n"
      "quorvane.regkeyexists \"7\",\"Made\",made\n"
      // The inspection commands take HKEY_CURRENT_USER for an unknown root.
      "quorvane.regkeyexists \"x\",\"K\",exists\n"
      "quorvane.reggetvaluenames \"22\",\"\\K\",names\n"
      "quorvane.reghassubkeys root,\"\",subkeys\n");
  // "subkeys=true" comes from HKEY_CURRENT_USER itself, which has the subkey K.
  EXPECT_EQ(EventLines(r),
            (Lines{"r=", "r2=", "r3=", "made=false", "exists=true", "names=v", "subkeys=true"}));
}

// Root "3" is used throughout. Subkey names come back sorted without regard to case, so "alpha"
// lands before "Beta" although Beta was created first. Value names keep their creation order, and
// lists are joined with ';'. Top received no default value because it was only an intermediate
// level. The doubled backslash in "Top\\Beta" makes an invalid path, so the read fails.
TEST(RegistryCommands, InspectionCommands) {
  RegistryRun reg;
  ConsoleResult r = reg.Run(
      "quorvane.regcreatekey \"3\",\"Top\\Beta\",\"dflt\"\n"
      "quorvane.regcreatekey \"3\",\"Top\\alpha\\deeper\",\n"
      "quorvane.savetoreg_str \"3\",\"Top\",\"first\",\"1\"\n"
      "quorvane.savetoreg_int \"3\",\"Top\",\"second\",\"2\"\n"
      "quorvane.reggetkeynames \"3\",\"Top\",keys\n"
      "quorvane.reggetvaluenames \"3\",\"Top\",values\n"
      "quorvane.reggetvaluenames \"3\",\"Top\\Beta\",onlydefault\n"
      "quorvane.reggetkeynames \"3\",\"\\Top\\Beta\",nokeys\n"
      "quorvane.reghassubkeys \"3\",\"Top\",has\n"
      "quorvane.reghassubkeys \"3\",\"Top\\alpha\\deeper\",hasnot\n"
      "quorvane.regkeyexists \"3\",\"\\TOP\\ALPHA\",exists\n"
      "quorvane.regkeyexists \"3\",\"Top\\gamma\",missing\n"
      "quorvane.reggetkeynames \"3\",\"\\Top\\gamma\",r\n"
      "quorvane.reggetvaluenames \"3\",\"Top\\gamma\",r\n"
      "quorvane.reghassubkeys \"3\",\"Top\\\\Beta\",r\n");
  // Each failing inspection reports "for read" and quotes the path as given, so the leading
  // backslash appears only where it was written.
  EXPECT_EQ(EventLines(r),
            (Lines{"keys=alpha;Beta", "values=first;second", "onlydefault=", "nokeys=", "has=true",
                   "hasnot=false", "exists=true", "missing=false",
                   ErrorLine("quorvane.reggetkeynames", "\"3\",\"\\Top\\gamma\",r",
                             "Unable to open key \"\\Top\\gamma\" for read"),
                   ErrorLine("quorvane.reggetvaluenames", "\"3\",\"Top\\gamma\",r",
                             "Unable to open key \"Top\\gamma\" for read"),
                   ErrorLine("quorvane.reghassubkeys", "\"3\",\"Top\\\\Beta\",r",
                             "Unable to open key \"Top\\\\Beta\" for read")}));
}

// A key missing under root "1" gives the plain read error.
TEST(RegistryCommands, GeneralReadErrors) {
  RegistryRun reg;
  ConsoleResult r = reg.Run("quorvane.loadfromreg_str \"1\",\"\\Missing\",\"v\",r\n");
  EXPECT_EQ(EventLines(r), (Lines{ErrorLine("quorvane.loadfromreg_str", "\"1\",\"\\Missing\",\"v\",r",
                                            "Unable to open key \"\\Missing\" for read")}));
  // A missing variable is reported before the registry is touched.
  r = reg.Run("quorvane.loadfromreg_str \"1\",nokey,\"v\",r\n");
  // Only the key text is checked with find, because this error line has a different layout from
  // the one ErrorLine builds.
  ASSERT_EQ(EventLines(r).size(), 1u);
  EXPECT_NE(EventLines(r)[0].find("Variable `nokey` (parameter number: 2) does not exist"), std::string::npos);
}

// A bare variable name as the default text is stored as the name itself, "plain", and is not
// looked up. An expression such as "lit"&plain is evaluated, giving "litlooked-up". The path
// "C\\D" has an empty segment, so its creation fails and does not even leave the level "C". Root
// "4" is HKEY_USERS, as the store checks below show.
TEST(RegistryCommands, CreateKeyTakesItsDefaultTextAsWritten) {
  RegistryRun reg;
  ConsoleResult r = reg.Run(
      ":set plain looked-up\n"
      "quorvane.regcreatekey \"4\",\"A\",plain\n"
      "quorvane.regcreatekey \"4\",\"B\",\"lit\"&plain\n"
      "quorvane.regcreatekey \"4\",\"C\\\\D\",\"x\"\n");
  EXPECT_EQ(EventLines(r), Lines{});  // failures of regcreatekey are silent
  RegistryStore store(reg.file);
  RegistryValue v;
  ASSERT_EQ(store.GetValue(RegistryRoot::Users, "A", "", v), RegistryStatus::Ok);
  EXPECT_EQ(v.Text(), "plain");
  ASSERT_EQ(store.GetValue(RegistryRoot::Users, "B", "", v), RegistryStatus::Ok);
  EXPECT_EQ(v.Text(), "litlooked-up");
  EXPECT_FALSE(store.KeyExists(RegistryRoot::Users, "C"));
}

// The store is filled directly so that it can hold types the commands cannot write: an expand
// string and a binary value. The braces close the store before the console process opens the file.
TEST(RegistryCommands, StringReadsAcceptExpandStringsUnexpanded) {
  RegistryRun reg;
  {
    RegistryStore store(reg.file);
    ASSERT_EQ(store.CreateKey(RegistryRoot::ClassesRoot, "E"), RegistryStatus::Ok);
    ASSERT_EQ(store.SetValue(RegistryRoot::ClassesRoot, "E", "path",
                             RegistryValue::String("%HOME%\\bin", RegistryType::ExpandString)),
              RegistryStatus::Ok);
    ASSERT_EQ(store.SetValue(RegistryRoot::ClassesRoot, "E", "bin", RegistryValue::Binary("\x01\x02")),
              RegistryStatus::Ok);
  }
  ConsoleResult r = reg.Run(
      "quorvane.loadfromreg_str \"1\",\"E\",\"path\",path\n"
      "quorvane.loadfromreg_int \"1\",\"E\",\"bin\",bin\n");
  // loadfromreg_str returns the expand string with %HOME% left unexpanded, and its single
  // backslash appears doubled in the event line. Reading the binary value as an int fails like any
  // other type mismatch.
  EXPECT_EQ(EventLines(r), (Lines{"path=%HOME%\\\\bin",
                                  ErrorLine("quorvane.loadfromreg_int", "\"1\",\"E\",\"bin\",bin",
                                            "Unable to open key \"E\" and access value \"bin\"")}));
}

// savetoreg_int replaces the string "x" at Software\T\n with a number. loadfromreg then treats the
// non-string value like a missing one: it empties "out" without an error.
TEST(RegistryCommands, LoadFromRegIgnoresValuesOfOtherTypes) {
  RegistryRun reg;
  ConsoleResult r = reg.Run(
      "quorvane.savetoreg \"n\",\"x\"\n"
      "quorvane.savetoreg_int \"2\",\"Software\\T\",\"n\",\"5\"\n"
      ":set out old\n"
      "quorvane.loadfromreg \"n\",out\n"
      "quorvane.loadfromreg \"other\",out2\n",
      {"--title", "T"});
  EXPECT_EQ(EventLines(r), (Lines{"out=", "out2="}));
}

// Root "1" is not involved here. At start-up the console fills qvn_computercompany,
// qvn_computerowner and qvn_programfiles from these HKEY_LOCAL_MACHINE values in the store, so an
// empty script is enough to see them.
TEST(RegistryCommands, StartupVariablesComeFromTheStore) {
  RegistryRun reg;
  {
    RegistryStore store(reg.file);
    const std::string nt = "Software\\Microsoft\\Windows NT\\CurrentVersion";
    ASSERT_EQ(store.CreateKey(RegistryRoot::LocalMachine, nt), RegistryStatus::Ok);
    ASSERT_EQ(store.CreateKey(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion"),
              RegistryStatus::Ok);
    ASSERT_EQ(store.SetValue(RegistryRoot::LocalMachine, nt, "RegisteredOrganization", RegistryValue::String("Acme")),
              RegistryStatus::Ok);
    ASSERT_EQ(store.SetValue(RegistryRoot::LocalMachine, nt, "RegisteredOwner", RegistryValue::String("Ada")),
              RegistryStatus::Ok);
    ASSERT_EQ(store.SetValue(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion",
                             "ProgramFilesDir", RegistryValue::String("/opt")),
              RegistryStatus::Ok);
  }
  ConsoleResult r = reg.Run("");
  EXPECT_EQ(r.variables["qvn_computercompany"], "Acme");
  EXPECT_EQ(r.variables["qvn_computerowner"], "Ada");
  EXPECT_EQ(r.variables["qvn_programfiles"], "/opt");
}

// With no store file, reads return empty or false, the start-up variables stay empty, and the file
// is not created.
TEST(RegistryCommands, StartingWithoutAStoreCreatesNone) {
  RegistryRun reg;
  ConsoleResult r = reg.Run("quorvane.loadfromreg \"x\",r\nquorvane.regkeyexists \"2\",\"A\",e\n");
  EXPECT_EQ(EventLines(r), (Lines{"r=", "e=false"}));
  EXPECT_EQ(r.variables["qvn_computercompany"], "");
  EXPECT_FALSE(std::filesystem::exists(reg.file));
}

// The file cannot be opened as a database. The commands still report only what they would report
// for a missing key, and the run ends with status 0.
TEST(RegistryCommands, ADamagedStoreReportsTheCommandsOwnErrors) {
  RegistryRun reg;
  WriteText(reg.file, "not a database at all, not at all, not at all, not at all, not at all");
  ConsoleResult r = reg.Run(
      "quorvane.loadfromreg \"x\",r\n"
      "quorvane.savetoreg_str \"2\",\"K\",\"v\",\"x\"\n"
      "quorvane.regkeyexists \"2\",\"K\",e\n",
      {"--title", "T"});
  EXPECT_EQ(EventLines(r), (Lines{"r=",
                                  ErrorLine("quorvane.savetoreg_str", "\"2\",\"K\",\"v\",\"x\"",
                                            "Unable to open key \"K\" for write"),
                                  "e=false"}));
  EXPECT_EQ(r.status, 0);
}

// An unset variable reads as empty. A value with a space and a semicolon survives intact. A name
// containing '=' and an empty name are refused without any error line, so "bad" reads empty.
TEST(EnvironmentCommands, SetThenGet) {
  RegistryRun reg;
  ConsoleResult r = reg.Run(
      "quorvane.getenvvar \"QVN_TEST_UNSET_VARIABLE\",unset\n"
      "quorvane.setenvvar \"QVN_TEST_VAR\",\"a b;c\"\n"
      "quorvane.getenvvar \"QVN_TEST_VAR\",value\n"
      "quorvane.setenvvar \"QVN_TEST_VAR\",\"\"\n"
      "quorvane.getenvvar \"QVN_TEST_VAR\",empty\n"
      "quorvane.setenvvar \"BAD=NAME\",\"x\"\n"
      "quorvane.setenvvar \"\",\"x\"\n"
      "quorvane.getenvvar \"BAD=NAME\",bad\n"
      "quorvane.getenvvar \"HOME\",home\n");
  // HOME is read from the test process, which passes its own environment on to the console it
  // starts.
  EXPECT_EQ(EventLines(r), (Lines{"unset=", "value=a b;c", "empty=", "bad=", "home=" + std::string(std::getenv("HOME"))}));
}

}  // namespace
}  // namespace quorvane::testing
