// The database commands over ODBC: SQLite files the tests make, the real Access
// files of the shared fixtures (read-only), exports, BLOBs, errors and compaction.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "commands/data/DataSources.h"
#include "files/FilesTestSupport.h"

namespace quorvane::testing::files {
namespace {

// Drives the database commands of console scripts against SQLite files each test builds in a
// temporary folder and against Access files read from the shared fixture folder, then checks the
// variables, error boxes and files each run leaves. Sqlite writes fixtures through the SQLite
// library directly, so the data the commands read does not depend on the code under test, and
// MakePeople builds the three-row table most tests start from. Each RunIn call is a separate run,
// so connections and result sets last only within one script. Inside a script the order matters:
// connect, then select, then read fields or exports. kAccessFolder ends in a slash, so file names
// are appended to it directly.
const std::string kAccessFolder = std::string(QUORVANE_SHARED_DIR) + "/fixtures/access/";

// Runs SQL on a SQLite file through the library itself (the tests' own peer).
void Sqlite(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open creates the file when it does not exist, which is how every fixture starts from
  // an empty folder.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // sqlite3_exec runs each semicolon-separated statement in turn and stops at the first failure,
  // so one call can build a table together with its rows.
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied before sqlite3_free releases it, so the assertion below can still print
  // it.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  // The status is checked only after the handle is freed and closed: on failure ASSERT_EQ returns
  // from the function, and checking it earlier would leave the connection open.
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// data.db in dir: three people, a NULL, a BLOB.
void MakePeople(const TempDir& dir) {
  // Row 1 has a comma inside note, which shows that exports do not quote values. Row 2 holds NULL
  // in note and photo. Row 3 has a non-ASCII name, markup characters in note and a zero-length
  // BLOB, which is not the same as row 2's NULL.
  Sqlite(dir / "data.db",
         "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, note TEXT, photo BLOB);"
         "INSERT INTO people VALUES (1, 'Ann', 'x,y', x'00FF10');"
         "INSERT INTO people VALUES (2, 'Bob', NULL, NULL);"
         "INSERT INTO people VALUES (3, 'Caf\xC3\xA9', '<b>&', x'');");
}

TEST(JetConnectionString, HasTheEighteenItemsInOrderUnescaped) {
  // The password contains a semicolon and a double quote so the test can show that it is copied
  // between the quotes exactly as given.
  commands::data::JetSettings settings{"/app/data.mdb", false, "pa;ss\"word"};
  EXPECT_EQ(commands::data::JetConnectionString(settings),
            "Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";User ID=Admin;Data Source=/app/data.mdb;"
            "Mode=Share Deny None;Extended Properties=\"\";Jet OLEDB:System database=\"\";"
            "Jet OLEDB:Registry Path=\"\";Jet OLEDB:Database Password=\"pa;ss\"word\";Jet OLEDB:Engine Type=5;"
            "Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2;"
            "Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";"
            "Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False;"
            "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False");
  // Only the Mode item changes with denyWrite: true turns Share Deny None into Share Deny Write.
  settings.denyWrite = true;
  EXPECT_NE(commands::data::JetConnectionString(settings).find(";Mode=Share Deny Write;"), std::string::npos);
}

TEST(Database, ConnectsAndReadsFields) {
  TempDir dir;
  MakePeople(dir);
  // dbsuccess reports whether a connection is open: false before connecttodb, true after it, and
  // false again once closedb runs. Field names are matched without regard to case, since NOTE
  // finds note, and records count from 1 in query order.
  ConsoleResult r = RunIn(dir,
                          "quorvane.dbsuccess before\n"
                          "quorvane.connecttodb \"data.db\",\"\"\n"
                          "quorvane.dbsuccess ok\n"
                          ":set sql1 SELECT id, name, note FROM people ORDER BY id\n"
                          "quorvane.selectfromdb sql1\n"
                          "quorvane.getrecordcount n\n"
                          "quorvane.getfieldfromdb \"name\",\"1\",first\n"
                          "quorvane.getfieldfromdb \"NOTE\",\"2\",null\n"
                          "quorvane.getfieldfromdb \"name\",\"3\",utf\n"
                          "quorvane.getfieldfromdb \"id\",\"3\",id\n"
                          "quorvane.closedb\n"
                          "quorvane.dbsuccess after\n");
  EXPECT_TRUE(Boxes(r).empty()) << r.out;
  EXPECT_EQ(Var(r, "before"), "false");
  EXPECT_EQ(Var(r, "ok"), "true");
  EXPECT_EQ(Var(r, "n"), "3");
  EXPECT_EQ(Var(r, "first"), "Ann");
  // Bob's NULL note reads back as an empty string, not as an error.
  EXPECT_EQ(Var(r, "null"), "");
  EXPECT_EQ(Var(r, "utf"), "Caf\xC3\xA9");
  // The integer column comes back as the text 3.
  EXPECT_EQ(Var(r, "id"), "3");
  EXPECT_EQ(Var(r, "after"), "false");
}

TEST(Database, ExportsHaveTheExactLayout) {
  TempDir dir;
  MakePeople(dir);
  // connecttodb_abs takes the full path. The second select matches no row, so the last four reads
  // show what each export makes of an empty result.
  ConsoleResult r = RunIn(dir,
                          "quorvane.connecttodb_abs \"" + dir.path() + "/data.db\",\"\"\n"
                          ":set sql2 SELECT id, name, note FROM people WHERE id < 3 ORDER BY id\n"
                          "quorvane.selectfromdb sql2\n"
                          "quorvane.getxmlfromdb xml\n"
                          "quorvane.gethtmlfromdb html\n"
                          "quorvane.getdelfromdb del,\"\",\"\"\n"
                          "quorvane.getdelfromdb tabbed,\"\t\",\"|\"\n"
                          ":set again |\n"
                          "quorvane.getdelfromdb again\n"  // arguments 2 and 3 read from the last field
                          "quorvane.selectfromdb \"SELECT id FROM people WHERE id > 99\"\n"
                          "quorvane.getrecordcount none\n"
                          "quorvane.getxmlfromdb emptyxml\n"
                          "quorvane.gethtmlfromdb emptyhtml\n"
                          "quorvane.getdelfromdb emptydel,\"\",\"\"\n");
  EXPECT_TRUE(Boxes(r).empty()) << r.out;
  // Lines end in a bare carriage return. Each row becomes a qvsdata element with one child per
  // column, named after the column and indented three spaces per level. Bob's NULL note becomes an
  // empty element.
  EXPECT_EQ(Var(r, "xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<dataroot>\r"
            "   <qvsdata>\r      <id>1</id>\r      <name>Ann</name>\r      <note>x,y</note>\r   </qvsdata>\r"
            "   <qvsdata>\r      <id>2</id>\r      <name>Bob</name>\r      <note></note>\r   </qvsdata>\r"
            "</dataroot>");
  // The HTML export has the same layout with table, tr and td in place of dataroot, qvsdata and
  // column names, and it has no header row.
  EXPECT_EQ(Var(r, "html"),
            "<table>\r   <tr>\r      <td>1</td>\r      <td>Ann</td>\r      <td>x,y</td>\r   </tr>\r"
            "   <tr>\r      <td>2</td>\r      <td>Bob</td>\r      <td></td>\r   </tr>\r</table>");
  // Empty separator arguments fall back to a comma between fields and a semicolon between records.
  // No separator follows the last record, and values are not quoted, so x,y cannot be told apart
  // from two fields.
  EXPECT_EQ(Var(r, "del"), "1,Ann,x,y;2,Bob,");
  EXPECT_EQ(Var(r, "tabbed"), "1\tAnn\tx,y|2\tBob\t");
  // The value of again is a single |, and both separators come out as |: 1|Ann|x,y, then | between
  // the records, then 2|Bob| with Bob's empty note last.
  EXPECT_EQ(Var(r, "again"), "1|Ann|x,y|2|Bob|");
  EXPECT_EQ(Var(r, "none"), "0");
  EXPECT_EQ(Var(r, "emptyxml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<dataroot>\r</dataroot>");
  EXPECT_EQ(Var(r, "emptyhtml"), "<table>\r</table>");
  // An empty result gives an empty delimited string, while the XML and HTML exports keep their
  // outer elements.
  EXPECT_EQ(Var(r, "emptydel"), "");
}

TEST(Database, WritesThroughRunDbQueryAndAdoStrings) {
  TempDir dir;
  // A new file becomes a new database; any ODBC string serves connecttodb_ado, and
  // connecting again closes the first connection and its result set.
  ConsoleResult r = RunIn(dir,
                          "quorvane.connecttodb_ro \"new.db\",\"\"\n"
                          ":set sql3 CREATE TABLE t (k INTEGER, v TEXT)\n"
                          "quorvane.rundbquery sql3\n"
                          ":set sql4 INSERT INTO t VALUES (1, 'one')\n"
                          "quorvane.rundbquery sql4\n"
                          "quorvane.selectfromdb \"SELECT * FROM t\"\n"
                          "quorvane.connecttodb_ado \"Driver=SQLite3;Database=" + dir.path() + "/new.db\"\n"
                          "quorvane.dbsuccess ado\n"
                          "quorvane.getrecordcount closed\n"
                          ":set sql5 INSERT INTO t VALUES (2, 'two')\n"
                          "quorvane.rundbquery sql5\n"
                          "quorvane.connecttodb_ado \"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dir.path() +
                              "/new.db;Mode=Share Deny None\"\n"
                          "quorvane.selectfromdb \"SELECT v FROM t ORDER BY k\"\n"
                          "quorvane.getdelfromdb all,\"\",\"\"\n");
  // The ADO-style string with a Data Source item also opens the SQLite file, and both inserted
  // rows read back in k order.
  EXPECT_EQ(Var(r, "ado"), "true");
  EXPECT_EQ(Var(r, "all"), "one;two");
  ASSERT_EQ(Boxes(r).size(), 1u) << r.out;
  // The single expected box is getrecordcount on the select that the reconnect closed.
  EXPECT_TRUE(HasError(r, "ADOQuery1: Cannot perform this operation on a closed dataset"));
}

TEST(Database, ErrorsAreReportedAndKept) {
  TempDir dir;
  MakePeople(dir);
  MakeFile(dir / "notes.txt", "this is no database at all, just some text\n");
  // Eleven failures in order: a select with no connection, a missing table in a select and in
  // rundbquery, a statement that returns no rows given to selectfromdb, a count on the closed
  // dataset, four bad getfieldfromdb arguments, a BLOB read of a text field, and a text file as
  // the database. The UPDATE that matches no row is not a failure.
  ConsoleResult r = RunIn(dir,
                          "quorvane.dberror_details fresh\n"
                          "quorvane.dberror freshflag\n"
                          "quorvane.selectfromdb \"SELECT 1\"\n"  // no connection
                          "quorvane.connecttodb \"data.db\",\"\"\n"
                          "quorvane.selectfromdb \"SELECT * FROM nope\"\n"
                          "quorvane.dberror flag\n"
                          "quorvane.dberror_details details\n"
                          "quorvane.dbsuccess still\n"
                          "quorvane.rundbquery \"DELETE FROM nope\"\n"
                          "quorvane.rundbquery \"UPDATE people SET name = 'x' WHERE id = 99\"\n"
                          "quorvane.selectfromdb \"DELETE FROM people WHERE id = 99\"\n"
                          "quorvane.getrecordcount closed\n"
                          ":set sql6 SELECT id, name FROM people\n"
                          "quorvane.selectfromdb sql6\n"
                          "quorvane.getfieldfromdb \"nope\",\"1\",x\n"
                          "quorvane.getfieldfromdb \"name\",\"4\",x\n"
                          "quorvane.getfieldfromdb \"name\",\"0\",x\n"
                          "quorvane.getfieldfromdb \"name\",\"one\",x\n"
                          "quorvane.getblobfromdb \"name\",\"1\",\"out.bin\"\n"
                          "quorvane.connecttodb \"notes.txt\",\"\"\n"
                          "quorvane.dbsuccess notdb\n");
  // Before any query runs, dberror_details gives No Errors and dberror gives false.
  EXPECT_EQ(Var(r, "fresh"), "No Errors");
  EXPECT_EQ(Var(r, "freshflag"), "false");
  EXPECT_EQ(Var(r, "flag"), "true");
  // Only the part from the first | onward is compared. It holds the SQLite message with its code
  // in parentheses, followed by the SQLSTATE HY000.
  EXPECT_EQ(Var(r, "details").substr(Var(r, "details").find('|')), "|no such table: nope (1)|HY000");
  EXPECT_EQ(Var(r, "still"), "true");  // a failed query leaves the connection alone
  // x keeps the value <unset> because all four getfieldfromdb calls failed before assigning it.
  EXPECT_EQ(Var(r, "x"), "<unset>");
  EXPECT_EQ(Var(r, "notdb"), "false");
  EXPECT_TRUE(HasError(r, "ADOQuery1: Missing Connection or ConnectionString"));
  EXPECT_TRUE(HasError(r, "no such table: nope (1)"));
  EXPECT_TRUE(HasError(r, "ADOQuery1: CommandText does not return a result set"));
  EXPECT_TRUE(HasError(r, "ADOQuery1: Cannot perform this operation on a closed dataset"));
  EXPECT_TRUE(HasError(r, "ADOQuery1: Field 'nope' not found"));
  // Records outside 1 to 3 are refused with the size of the result, whether they lie above the
  // range (4) or below it (0).
  EXPECT_TRUE(HasError(r, "Record 4 does not exist: the result has 3 records"));
  EXPECT_TRUE(HasError(r, "Record 0 does not exist: the result has 3 records"));
  EXPECT_TRUE(HasError(r, "'one' is not a valid integer value"));
  EXPECT_TRUE(HasError(r, "ADOQuery1: Field 'name' is not a BLOB field"));
  // The file was given relative to dir, but the message names it by its full path.
  EXPECT_TRUE(HasError(r, "Unrecognized database format '" + dir.path() + "/notes.txt'."));
  // A failed rundbquery shows a dialog with the reason followed by the statement, rather than the
  // error text that selectfromdb uses.
  EXPECT_TRUE(r.Has("!dialog message SQL query has failed for the following reason: no such table: nope (1) "
                    "SQL statement: DELETE FROM nope"))
      << r.out;
  EXPECT_EQ(Boxes(r).size(), 11u) << r.out;
  // The refused getblobfromdb does not create its target file.
  EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

TEST(Database, SavesBlobs) {
  TempDir dir;
  MakePeople(dir);
  ConsoleResult r = RunIn(dir,
                          "quorvane.connecttodb \"data.db\",\"\"\n"
                          ":set sql7 SELECT id, photo FROM people ORDER BY id\n"
                          "quorvane.selectfromdb sql7\n"
                          "quorvane.getblobfromdb \"photo\",\"1\",\"one.bin\"\n"
                          "quorvane.getblobfromdb \"photo\",\"2\",\"null.bin\"\n"
                          ":set target sub/three.bin\n"
                          "quorvane.getblobfromdb \"photo\",\"3\",target\n");  // taken as written
  EXPECT_TRUE(Boxes(r).empty()) << r.out;
  // The bytes are written raw. The expected string is built with an explicit length of 3 so that
  // the leading zero byte counts.
  EXPECT_EQ(ReadText(dir / "one.bin"), std::string("\x00\xFF\x10", 3));
  // A NULL BLOB still creates the file, with no bytes in it.
  EXPECT_EQ(ReadText(dir / "null.bin"), "");
  EXPECT_FALSE(fs::exists(dir / "sub"));
  // The third argument is used as the name of the file itself, so the file is called target in dir
  // and no sub folder is made. Its size is 0 because row 3's BLOB has zero length.
  EXPECT_EQ(fs::file_size(dir / "target"), 0u);
}

TEST(Database, CompactsSqliteFiles) {
  TempDir dir;
  MakePeople(dir);
  // 2000 rows of 400 hex characters (200 random bytes each) are inserted and then deleted. This
  // leaves free pages that make the file larger than its data, so compaction has space to reclaim.
  Sqlite(dir / "data.db",
         "CREATE TABLE filler (t TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
         " INSERT INTO filler SELECT hex(randomblob(200)) FROM n; DELETE FROM filler;");
  const auto before = fs::file_size(dir / "data.db");
  const std::string mdb = kAccessFolder + "testV1997.mdb";
  // The fixture is copied so that the compaction attempt works on a file the test owns.
  fs::copy_file(mdb, dir / "copy.mdb");
  // The first call fails on the format. The copy.mdb and missing.db calls fail next. Only the last
  // compactdb on data.db succeeds, and reading the names back shows that the rows survived.
  ConsoleResult r = RunIn(dir,
                          "quorvane.compactdb \"data.db\",\"95\",\"\"\n"
                          "quorvane.compactdb \"copy.mdb\",\"2000\",\"\"\n"
                          "quorvane.compactdb \"missing.db\",\"2000\",\"\"\n"
                          "quorvane.compactdb \"data.db\",\"2000\",\"\"\n"
                          "quorvane.connecttodb \"data.db\",\"\"\n"
                          "quorvane.selectfromdb \"SELECT name FROM people ORDER BY id\"\n"
                          "quorvane.getdelfromdb names,\"\",\"\"\n");
  EXPECT_TRUE(HasError(r, "Format '95' cannot be written: the formats are 97 and 2000"));
  EXPECT_TRUE(HasError(r, "Could not find file 'missing.db'."));
  EXPECT_TRUE(HasErrorText(r, "cannot be compacted"));
  // Three boxes: the unwritable format, the missing file, and copy.mdb, which cannot be compacted.
  EXPECT_EQ(Boxes(r).size(), 3u) << r.out;
  EXPECT_LT(fs::file_size(dir / "data.db"), before);
  EXPECT_EQ(Var(r, "names"), "Ann;Bob;Caf\xC3\xA9");
  EXPECT_TRUE(fs::exists(dir / "tmp/temp.mdb"));  // the compacted copy stays behind
  // The failed compaction leaves copy.mdb byte for byte the same as the fixture.
  EXPECT_EQ(ReadText(dir / "copy.mdb"), ReadText(mdb));
}

// ---- Real Access files ----------------------------------------------------------------------

TEST(AccessFiles, ReadsJet3AndJet4Files) {
  TempDir dir;
  // A Jet 3 file opens through connecttodb_ro_abs and Jet 4 files through connecttodb_abs. The
  // lowercase b finds column B. The DELETE is attempted on a file opened without _ro, and the
  // final reconnect counts the rows it would have removed.
  ConsoleResult r = RunIn(dir,
                          "quorvane.connecttodb_ro_abs \"" + kAccessFolder + "testV1997.mdb\",\"\"\n"
                          "quorvane.dbsuccess ok97\n"
                          ":set sql8 SELECT A, B, E, I FROM Table1\n"
                          "quorvane.selectfromdb sql8\n"
                          "quorvane.getrecordcount n97\n"
                          "quorvane.getdelfromdb rows97,\"\",\"\"\n"
                          "quorvane.getfieldfromdb \"b\",\"2\",field97\n"
                          "quorvane.connecttodb_abs \"" + kAccessFolder + "fixedNumericTestV2000.mdb\",\"\"\n"
                          "quorvane.selectfromdb \"SELECT col1 FROM test\"\n"
                          "quorvane.getxmlfromdb xml2000\n"
                          "quorvane.rundbquery \"DELETE FROM test\"\n"
                          "quorvane.connecttodb_abs \"" + kAccessFolder + "test2V2000.mdb\",\"\"\n"
                          "quorvane.selectfromdb \"SELECT RESERVED_BINARY_DATA FROM MSP_PROJECTS\"\n"
                          "quorvane.getblobfromdb \"RESERVED_BINARY_DATA\",\"1\",\"ole.bin\"\n"
                          "quorvane.connecttodb_abs \"" + kAccessFolder + "fixedNumericTestV2000.mdb\",\"\"\n"
                          "quorvane.selectfromdb \"SELECT col1 FROM test\"\n"
                          "quorvane.getrecordcount stillthere\n");
  EXPECT_EQ(Var(r, "ok97"), "true");
  EXPECT_EQ(Var(r, "n97"), "2");
  // Four columns per record, joined with the default comma and semicolon.
  EXPECT_EQ(Var(r, "rows97"), "a,b,0,0;abcdefg,hijklmnop,333333333,1");
  EXPECT_EQ(Var(r, "field97"), "hijklmnop");
  EXPECT_EQ(Var(r, "xml2000"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<dataroot>\r   <qvsdata>\r      <col1>some data</col1>\r"
            "   </qvsdata>\r</dataroot>");
  // The refused DELETE removed nothing, so the one row of test is still there after reconnecting.
  EXPECT_EQ(Var(r, "stillthere"), "1");
  // An OLE object field comes out as its raw bytes (here an embedded Word document).
  const std::string ole = ReadText(dir / "ole.bin");
  // The whole field is saved, 22970 bytes, and its first four bytes are compared exactly.
  EXPECT_EQ(ole.size(), 22970u);
  EXPECT_EQ(ole.substr(0, 4), std::string("\x15\x1c\x2d\x00", 4));
  EXPECT_NE(ole.find("Word.Document.8"), std::string::npos);
  // The only box is the refused DELETE. Access files are read-only even when opened through
  // connecttodb_abs without _ro.
  ASSERT_EQ(Boxes(r).size(), 1u) << r.out;
  EXPECT_TRUE(r.Has("!dialog message SQL query has failed for the following reason: The Access database is open "
                    "for reading only (convert it to SQLite with quorvane convert-mdb to change it) SQL statement: "
                    "DELETE FROM test"))
      << r.out;
}

TEST(AccessFiles, ConvertToWritableSqlite) {
  TempDir dir;
  // convert-mdb takes the source and then the destination. On success it exits with 0 and reports
  // the path and the number of tables written.
  ConsoleResult convert = RunProgram({"convert-mdb", kAccessFolder + "testV1997.mdb", dir / "t.sqlite3"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(convert.out, "wrote " + (dir / "t.sqlite3") + " (4 tables)\n");
  ConsoleResult again = RunProgram({"convert-mdb", kAccessFolder + "testV1997.mdb", dir / "t.sqlite3"});
  EXPECT_EQ(again.status, 1);  // an existing file is never overwritten
  // A source that is not an Access file fails with status 1 and leaves no destination behind.
  ConsoleResult notAccess = RunProgram({"convert-mdb", dir / "t.sqlite3", dir / "u.sqlite3"});
  EXPECT_EQ(notAccess.status, 1);
  EXPECT_FALSE(fs::exists(dir / "u.sqlite3"));
  // The converted file accepts the UPDATE that the read-only Access file would refuse.
  ConsoleResult r = RunIn(dir,
                          "quorvane.connecttodb \"t.sqlite3\",\"\"\n"
                          "quorvane.rundbquery \"UPDATE Table1 SET B = 'changed' WHERE A = 'a'\"\n"
                          ":set sql9 SELECT A, B, D, E FROM Table1 ORDER BY A\n"
                          "quorvane.selectfromdb sql9\n"
                          "quorvane.getdelfromdb rows,\"\",\"\"\n"
                          ":set sql10 SELECT typeof(E), typeof(F) FROM Table1\n"
                          "quorvane.selectfromdb sql10\n"
                          "quorvane.getdelfromdb types,\"\",\"\"\n");
  EXPECT_TRUE(Boxes(r).empty()) << r.out;
  EXPECT_EQ(Var(r, "rows"), "a,changed,0,0;abcdefg,hijklmnop,222,333333333");
  // In SQLite's storage classes, column E is stored as integer and F as real on both rows.
  EXPECT_EQ(Var(r, "types"), "integer,real;integer,real");
}

}  // namespace
}  // namespace quorvane::testing::files
