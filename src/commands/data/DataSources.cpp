/*
 * Builds the Jet connection string of the connect commands, sorts a database file by its first
 * bytes, and turns a connection string into an ODBC one. The Jet provider's Data Source goes
 * through that sort to pick a driver: MDB Tools for an Access file, SQLite otherwise. Other
 * connection strings pass through unchanged. ConvertAccessToSqlite follows the same path: it
 * checks the file's kind, opens it through JetSource and reads each table whole. It writes the
 * tables into a SQLite file built under a temporary name in one transaction, which is renamed only
 * after the commit.
 */
#include "commands/data/DataSources.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bridge/CommandError.h"
#include "commands/data/Odbc.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace quorvane::commands::data {

using bridge::CommandError;

std::string JetConnectionString(const JetSettings& s) {
  // The path and the password go in as they are: no item is quoted or escaped.
  return std::string("Provider=") + kJetProvider + ";Password=\"\";User ID=Admin;Data Source=" + s.dataSource +
         ";Mode=" + (s.denyWrite ? "Share Deny Write" : "Share Deny None") +
         ";Extended Properties=\"\";Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\""
         ";Jet OLEDB:Database Password=\"" + s.password + "\""
         ";Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2"
         ";Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\""
         ";Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False"
         ";Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False";
}

DatabaseFileKind KindOfDatabaseFile(const std::string& path) {
  // Missing only when there is no entry at all; an entry that cannot be opened or is not a
  // readable file is Other.
  if (!platform::EntryExists(path)) return DatabaseFileKind::Missing;
  // O_NONBLOCK keeps the open from waiting on a FIFO or similar special file.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || !platform::IsReadableFile(path)) {
    if (fd >= 0) close(fd);
    return DatabaseFileKind::Other;
  }
  char header[32] = {};
  // Reads at most 32 bytes; a failed read (n < 0) or a read too short for either signature ends as
  // Other.
  const ssize_t n = read(fd, header, sizeof header);
  close(fd);
  // A zero-length file is Empty, which JetSource treats like a new file and hands to the SQLite
  // driver.
  if (n == 0) return DatabaseFileKind::Empty;
  // The 16 bytes include the literal's terminating NUL, so the header text must be followed by a
  // zero byte.
  if (n >= 16 && std::memcmp(header, "SQLite format 3", 16) == 0) return DatabaseFileKind::Sqlite;
  // Jet and ACE files: a page whose bytes 4.. name the engine.
  if (n >= 19 && (std::memcmp(header + 4, "Standard Jet DB", 15) == 0 ||
                  std::memcmp(header + 4, "Standard ACE DB", 15) == 0)) {
    return DatabaseFileKind::Access;
  }
  return DatabaseFileKind::Other;
}

namespace {

// An ODBC attribute value: in braces when it holds a character that would end or
// open one ("}" doubled inside), so a path can never add items of its own.
std::string OdbcValue(const std::string& value) {
  // Examples: "/data/a.mdb" stays as it is, "/x;y" becomes "{/x;y}" and "a}b" becomes "{a}}b}"; a
  // value starting with a space is braced too.
  if (value.find_first_of(";{}=") == std::string::npos && value.find_first_of(" ") != 0) return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

std::string Trimmed(const std::string& text) {
  // Example: " \tname \t" gives "name"; a text of only blanks and tabs gives an empty string.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

OdbcSource JetSource(const std::string& dataSource) {
  // The kind is judged on the native path, while the error message below quotes the text as given.
  const std::string path = platform::NativePath(dataSource);
  switch (KindOfDatabaseFile(path)) {
    case DatabaseFileKind::Access:
      // Marked read-only, since Access files are opened through the MDB Tools driver.
      return {"Driver=MDBTools;DBQ=" + OdbcValue(path), true};
    case DatabaseFileKind::Missing:
    case DatabaseFileKind::Empty:
    case DatabaseFileKind::Sqlite:
      // Missing is grouped here so that the SQLite driver can create the file on first use.
      return {"Driver=SQLite3;Database=" + OdbcValue(path) + ";Timeout=10000", false};
    case DatabaseFileKind::Other:
      break;
  }
  throw CommandError("Unrecognized database format '" + dataSource + "'.");
}

OdbcSource SourceOfConnectionString(const std::string& text) {
  // ADO's form: items "key=value" split at ";", keys in any letter case.
  std::string provider, dataSource;
  size_t at = 0;
  // The "<=" lets the last item, after the final ";" or the whole text when there is none, be
  // read; the loop ends once end reaches the text's size and at moves past it.
  while (at <= text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    // Split at the first "=", so a value may itself contain "=".
    const size_t eq = item.find('=');
    if (eq != std::string::npos) {
      const std::string key = Trimmed(item.substr(0, eq));
      std::string value = Trimmed(item.substr(eq + 1));
      // Strips one pair of enclosing double quotes, e.g. "\"c:\\a.mdb\"" gives c:\a.mdb.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // Keys may repeat; the last Provider or Data Source item wins.
      if (strcasecmp(key.c_str(), "Provider") == 0) provider = value;
      if (strcasecmp(key.c_str(), "Data Source") == 0) dataSource = value;
    }
    at = end + 1;
  }
  // 20 is the length of each prefix, so any version suffix after it matches.
  if (strncasecmp(provider.c_str(), "Microsoft.Jet.OLEDB.", 20) == 0 ||
      strncasecmp(provider.c_str(), "Microsoft.ACE.OLEDB.", 20) == 0) {
    if (dataSource.empty()) throw CommandError("The connection string names no Data Source");
    return JetSource(dataSource);
  }
  // Any other named provider is refused.
  if (!provider.empty()) throw CommandError("Provider cannot be found. It may not be properly installed.");
  // With no Provider item the whole text is used as the ODBC connection string and the source is
  // writable.
  return {text, false};
}

namespace {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Example: a"b becomes "a""b", so any table or field name works as an SQL identifier.
std::string QuotedName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

const char* SqliteType(FieldKind kind) {
  switch (kind) {
    case FieldKind::Integer: return "INTEGER";
    case FieldKind::Real: return "REAL";
    case FieldKind::Binary: return "BLOB";
    case FieldKind::Text: break;
  }
  return "TEXT";
}

// SQLITE_ROW and SQLITE_DONE count as success so that results of sqlite3_step can pass through
// here too.
void Check(sqlite3* db, int rc, const std::string& what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw CommandError(what + ": " + sqlite3_errmsg(db));
  }
}

}  // namespace

int ConvertAccessToSqlite(const std::string& accessFile, const std::string& sqliteFile) {
  if (KindOfDatabaseFile(accessFile) != DatabaseFileKind::Access) {
    throw CommandError(accessFile + " is not an Access database file");
  }
  // The target is refused if it exists, so nothing already present is overwritten.
  if (platform::EntryExists(sqliteFile)) throw CommandError(sqliteFile + " already exists");
  std::unique_ptr<OdbcConnection> access;
  try {
    // The file was just checked to be Access, so JetSource yields the MDB Tools connection string
    // here.
    access = OdbcConnection::Open(JetSource(accessFile).connectionString);
  } catch (const OdbcError& e) {
    throw CommandError(accessFile + ": " + e.what());
  }
  // The copy goes to a new file beside the target that takes its name only when whole.
  const std::string partial = sqliteFile + ".partial";
  // Removes any partial file left by an earlier run so that the new one can be created.
  platform::DeleteOneFile(partial);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(partial.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                           nullptr);
  // SQLite usually returns a handle even when opening fails, so it is owned at once and Check can
  // read its error message.
  std::unique_ptr<sqlite3, SqliteCloser> db(raw);
  try {
    Check(db.get(), rc, "Cannot create " + sqliteFile);
    // One transaction holds every table and row, and the COMMIT below writes them together.
    Check(db.get(), sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr), "Cannot write " + sqliteFile);
    int tables = 0;
    for (const std::string& name : access->TableNames()) {
      if (strncasecmp(name.c_str(), "MSys", 4) == 0) continue;  // Access's own system tables
      std::optional<ResultTable> rows;
      try {
        rows = access->Execute("SELECT * FROM " + QuotedName(name));
      } catch (const OdbcError& e) {
        throw CommandError("Cannot read table " + name + ": " + e.what());
      }
      // A table that gives no row set is skipped and not counted.
      if (!rows) continue;
      std::string create = "CREATE TABLE " + QuotedName(name) + " (";
      std::string insert = "INSERT INTO " + QuotedName(name) + " VALUES (";
      for (size_t f = 0; f < rows->FieldCount(); ++f) {
        // Columns keep the Access field names, and each gets a SQLite type from its FieldKind.
        create += (f ? ", " : "") + QuotedName(rows->fieldNames[f]) + " " + SqliteType(rows->fieldKinds[f]);
        insert += f ? ", ?" : "?";
      }
      Check(db.get(), sqlite3_exec(db.get(), (create + ")").c_str(), nullptr, nullptr, nullptr),
            "Cannot create table " + name);
      sqlite3_stmt* rawStatement = nullptr;
      Check(db.get(), sqlite3_prepare_v2(db.get(), (insert + ")").c_str(), -1, &rawStatement, nullptr),
            "Cannot fill table " + name);
      std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(rawStatement);
      for (size_t r = 0; r < rows->RowCount(); ++r) {
        for (size_t f = 0; f < rows->FieldCount(); ++f) {
          const auto cell = rows->Cell(r, f);
          // Parameter indexes are 1-based: field 0 binds to ?1.
          const int index = int(f) + 1;
          // SQLITE_STATIC is enough because the cell bytes belong to rows, which outlives every
          // step of the statement.
          if (!cell) sqlite3_bind_null(statement.get(), index);
          else if (rows->fieldKinds[f] == FieldKind::Binary)
            sqlite3_bind_blob64(statement.get(), index, cell->data(), cell->size(), SQLITE_STATIC);
          else sqlite3_bind_text64(statement.get(), index, cell->data(), cell->size(), SQLITE_STATIC, SQLITE_UTF8);
        }
        Check(db.get(), sqlite3_step(statement.get()), "Cannot fill table " + name);
        // The reset lets the statement run again for the next row; its bindings are replaced in
        // the loop.
        sqlite3_reset(statement.get());
      }
      ++tables;
    }
    Check(db.get(), sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), "Cannot write " + sqliteFile);
    // The connection is closed before the rename, so the file is complete when it takes the
    // target's name.
    db.reset();
    if (rename(partial.c_str(), sqliteFile.c_str()) != 0) throw CommandError("Cannot create " + sqliteFile);
    return tables;
  } catch (...) {
    // On any failure the connection is closed and the partial file deleted, so the target is never
    // created; the exception goes on unchanged.
    db.reset();
    platform::DeleteOneFile(partial);
    throw;
  }
}

}  // namespace quorvane::commands::data
