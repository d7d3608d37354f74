// The MySQL commands against a real MariaDB server on loopback.

#include <gtest/gtest.h>

#include <memory>

#include "files/FilesTestSupport.h"
#include "support/MariaDbServer.h"

namespace quorvane::testing::files {
namespace {

// Runs the MySQL console commands against one MariaDB server that is started on loopback for the
// whole suite and seeded with the shop database and its three-row items table. SetUpTestSuite must
// run before any test, because Run and Connect read the server's port. TearDownTestSuite releases
// the shared server. Run puts a connect line from Connect in front of each script, storing the
// outcome in ok, so every script starts connected to shop as root with an empty password. Tests
// that need another database or compression setting build their own first line from Connect.
class MySql : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<MariaDbServer>();
    // Row 2 holds NULL in both columns. Row 3 has a non-ASCII name and an empty note.
    server->Sql(
        "CREATE DATABASE shop;"
        "CREATE TABLE shop.items (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40), note TEXT);"
        "INSERT INTO shop.items (id, name, note) VALUES (1, 'a', 'x,y'), (2, NULL, NULL), (3, 'caf\xC3\xA9', '');");
  }
  static void TearDownTestSuite() { server.reset(); }

  // A console run whose first line connects to the test server's database "shop".
  static ConsoleResult Run(const std::string& script) {
    TempDir dir;
    return RunIn(dir, Connect("shop") + script);
  }
  static std::string Connect(const std::string& database, const std::string& compression = "false") {
    // The argument order is host, port, compression, user, password, database and then the
    // variable that receives the outcome.
    return "quorvane.mysqlconnect \"127.0.0.1\",\"" + std::to_string(server->port()) + "\",\"" + compression +
           "\",\"root\",\"\",\"" + database + "\",ok\n";
  }
  // Declared inline so that the static member needs no separate definition outside the class.
  static inline std::unique_ptr<MariaDbServer> server;
};

TEST_F(MySql, ConnectsQueriesAndReadsRows) {
  // mysqlgetfield takes the row first and the column second, both counted from 1, so "3","2" reads
  // row 3, column 2.
  ConsoleResult r = Run(
      "quorvane.mysqlisconnected conn\n"
      ":set sql1 SELECT id, name, note FROM items ORDER BY id\n"
      "quorvane.mysqlquery sql1,q\n"
      "quorvane.mysqlgetnumberofrows n\n"
      "quorvane.mysqlgetresults \"\",\"\",all\n"
      "quorvane.mysqlgetresults \"|\",\"#\",piped\n"
      "quorvane.mysqlgetfield \"1\",\"1\",first\n"
      "quorvane.mysqlgetfield \"3\",\"2\",utf\n"
      "quorvane.mysqlgetfield \"2\",\"2\",null\n"
      "quorvane.mysqlgetfield \"1\",\"9\",nofield\n"
      "quorvane.mysqlgetfield \"9\",\"1\",stays\n");  // out of range: the cursor stays on row 1
  EXPECT_TRUE(Boxes(r).empty()) << r.out;
  EXPECT_EQ(Var(r, "ok"), "true");
  EXPECT_EQ(Var(r, "conn"), "true");
  EXPECT_EQ(Var(r, "q"), "true");
  EXPECT_EQ(Var(r, "n"), "3");
  // Empty separators fall back to a comma and a semicolon, and NULL values come out empty.
  EXPECT_EQ(Var(r, "all"), "1,a,x,y;2,,;3,caf\xC3\xA9,");
  EXPECT_EQ(Var(r, "piped"), "1|a|x,y#2||#3|caf\xC3\xA9|");
  EXPECT_EQ(Var(r, "first"), "1");
  EXPECT_EQ(Var(r, "utf"), "caf\xC3\xA9");
  EXPECT_EQ(Var(r, "null"), "");
  // Column 9 lies beyond the three columns. It gives an empty value and no box.
  EXPECT_EQ(Var(r, "nofield"), "");
  EXPECT_EQ(Var(r, "stays"), "1");
}

TEST_F(MySql, WritesAndReportsInsertIdsAndErrors) {
  // The starting value 5000000000 is above 4294967296, so the inserted id only matches if it is
  // carried in 64 bits.
  ConsoleResult r = Run(
      ":set sql2 CREATE TABLE log (id BIGINT AUTO_INCREMENT PRIMARY KEY, t TEXT) AUTO_INCREMENT=5000000000\n"
      "quorvane.mysqlquery sql2,c\n"
      "quorvane.mysqlquery \"INSERT INTO log (t) VALUES ('one')\",ins\n"
      "quorvane.mysqlgetlastinsertedid id\n"
      "quorvane.mysqlquery \"UPDATE log SET t = 'two'\",upd\n"
      "quorvane.mysqlgetnumberofrows afterupdate\n"
      "quorvane.mysqlquery \"SELEKT nonsense\",bad\n"
      "quorvane.mysqlgetlasterror err\n"
      "quorvane.mysqlquery \"SELECT t FROM log\",sel\n"
      "quorvane.mysqlgetstat stat\n"
      "quorvane.mysqlclose\n"
      "quorvane.mysqlgetresults \"\",\"\",kept\n"
      "quorvane.mysqlisconnected closed\n"
      "quorvane.mysqlquery \"SELECT 1\",noclient\n");
  EXPECT_EQ(Var(r, "c"), "true");
  EXPECT_EQ(Var(r, "ins"), "true");
  EXPECT_EQ(Var(r, "id"), "5000000000");  // 64-bit
  EXPECT_EQ(Var(r, "upd"), "true");
  EXPECT_EQ(Var(r, "bad"), "false");
  // After the syntax error, bad is false and mysqlgetlasterror holds the server's message.
  EXPECT_NE(Var(r, "err").find("You have an error in your SQL syntax"), std::string::npos) << Var(r, "err");
  EXPECT_EQ(Var(r, "sel"), "true");
  EXPECT_NE(Var(r, "stat").find("Uptime:"), std::string::npos) << Var(r, "stat");
  EXPECT_EQ(Var(r, "kept"), "two");  // rows stay readable after the close
  EXPECT_EQ(Var(r, "closed"), "false");
  // noclient keeps <unset> because the query is refused before it assigns anything.
  EXPECT_EQ(Var(r, "noclient"), "<unset>");
  // A statement without rows leaves no result; no client after the close.
  EXPECT_TRUE(HasError(r, "There is no MySQL result: the last statement returned no rows"));
  EXPECT_TRUE(HasError(r, "There is no MySQL client: connect first with quorvane.mysqlconnect"));
  EXPECT_EQ(Boxes(r).size(), 2u) << r.out;
}

TEST_F(MySql, CompressionAndFailedConnections) {
  // Compression on, the library's default ("yes"), and off: all reach the server.
  for (const char* compression : {"true", "yes", "false"}) {
    TempDir dir;
    ConsoleResult r = RunIn(dir, Connect("shop", compression) +
                                     "quorvane.mysqlquery \"SHOW SESSION STATUS LIKE 'Compression'\",q\n"
                                     "quorvane.mysqlgetfield \"1\",\"2\",on\n");
    EXPECT_EQ(Var(r, "ok"), "true") << compression;
    // The session's Compression status is ON for true and for yes, and OFF for false.
    EXPECT_EQ(Var(r, "on"), std::string(compression) == "false" ? "OFF" : "ON") << compression;
  }
  TempDir dir;
  // The first connect names a database the server lacks. The second uses a loopback port where
  // nothing listens.
  ConsoleResult r = RunIn(dir, Connect("nosuchdb") +
                                   "quorvane.mysqlisconnected conn\n"
                                   "quorvane.mysqlgetlasterror err\n"
                                   "quorvane.mysqlconnect \"127.0.0.1\",\"" + std::to_string(FreeLoopbackPort()) +
                                   "\",\"\",\"root\",\"\",\"\",refused\n"
                                   "quorvane.mysqlgetlasterror err2\n");
  EXPECT_EQ(Var(r, "ok"), "false");
  EXPECT_EQ(Var(r, "conn"), "false");
  EXPECT_EQ(Var(r, "err"), "Unknown database 'nosuchdb'");
  EXPECT_EQ(Var(r, "refused"), "false");
  EXPECT_NE(Var(r, "err2").find("Can't connect"), std::string::npos) << Var(r, "err2");
  // Both failed connections show up only through their variables and mysqlgetlasterror, with no
  // box.
  EXPECT_TRUE(Boxes(r).empty());
}

TEST_F(MySql, EmptyPortMeansTheStandardPort) {
  // Nothing of ours listens on 3306 here: the attempt goes there and is refused (or
  // reaches whatever server the machine runs, which knows no such user).
  TempDir dir;
  ConsoleResult r = RunIn(dir,
                          "quorvane.mysqlconnect \"127.0.0.1\",\"\",\"\",\"qvn_nobody\",\"x\",\"\",ok\n"
                          "quorvane.mysqlgetlasterror err\n");
  EXPECT_EQ(Var(r, "ok"), "false");
  const std::string err = Var(r, "err");
  EXPECT_TRUE(err.find("Can't connect to server on '127.0.0.1'") != std::string::npos ||
              err.find("qvn_nobody") != std::string::npos)
      << err;
}

TEST_F(MySql, LargeResults) {
  // seq_1_to_20000 is MariaDB's sequence table, so big gets the numbers 1 to 20000.
  server->Sql("CREATE TABLE big (n INT); INSERT INTO big SELECT seq FROM seq_1_to_20000;", "shop");
  ConsoleResult r = Run(
      "quorvane.mysqlquery \"SELECT n FROM big ORDER BY n\",q\n"
      "quorvane.mysqlgetnumberofrows n\n"
      "quorvane.mysqlgetfield \"20000\",\"1\",last\n");
  // All 20000 rows are counted, and the last one can be read by its row number.
  EXPECT_EQ(Var(r, "n"), "20000");
  EXPECT_EQ(Var(r, "last"), "20000");
}

}  // namespace
}  // namespace quorvane::testing::files
