#pragma once
// The provider layer of the database commands: the Jet connection string the connect
// commands build, and how a connection string becomes an ODBC one. A Jet data source
// is a database file: an Access file (its header says so) opens read-only through
// the MDB Tools driver, anything else (a SQLite file, or a new file) through the
// SQLite driver.

#include <string>

namespace quorvane::commands::data {

inline constexpr const char* kJetProvider = "Microsoft.Jet.OLEDB.4.0";

// The Jet connection string of the connect commands: its 18 items in order.
struct JetSettings {
  std::string dataSource;
  bool denyWrite = false;  // "Share Deny Write" instead of "Share Deny None"
  std::string password;
};
std::string JetConnectionString(const JetSettings& settings);

enum class DatabaseFileKind { Missing, Empty, Sqlite, Access, Other };
// What a file's first bytes say it is.
DatabaseFileKind KindOfDatabaseFile(const std::string& path);

// The ODBC side of a data source.
struct OdbcSource {
  std::string connectionString;
  bool readOnly = false;  // Access files: statements other than SELECT are refused
};
// The ODBC connection string of a Jet data source (a path as the movie writes it);
// throws CommandError for a file that is not a database.
OdbcSource JetSource(const std::string& dataSource);
// Any connection string: the Jet provider with its "Data Source" as JetSource,
// everything else handed to ODBC unchanged.
OdbcSource SourceOfConnectionString(const std::string& text);

// Copies every table of an Access file into a new SQLite file (which must not exist
// yet); throws CommandError. Returns the number of tables copied.
int ConvertAccessToSqlite(const std::string& accessFile, const std::string& sqliteFile);

}  // namespace quorvane::commands::data
