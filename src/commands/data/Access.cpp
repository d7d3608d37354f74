// Database commands: one connection over ODBC (a Jet data source through the
// provider layer, or any ODBC connection string), one query with its whole row set
// held on our side, field reads, the XML, HTML and delimited exports, BLOBs to files,
// the connection's errors, and compaction of SQLite database files.

#include <sqlite3.h>
#include <strings.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/SessionControl.h"
#include "commands/data/DataSources.h"
#include "commands/data/Odbc.h"
#include "commands/data/ResultTable.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/System.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;
using data::OdbcConnection;
using data::OdbcDiagnostic;
using data::OdbcError;
using data::ResultTable;

// The one connection, the one query and what the commands remember between calls.
struct DatabaseState {
  std::unique_ptr<OdbcConnection> connection;
  std::string connectionString;
  bool readOnly = false;
  bool dbConnected = false;
  std::string sql;
  std::optional<ResultTable> result;
  size_t cursor = 0;
  std::vector<OdbcDiagnostic> errors;  // the records of the connection's last failure
};

DatabaseState& State() {
  static DatabaseState state;
  return state;
}

void Disconnect(DatabaseState& s) {
  s.result.reset();  // closing the connection closes the query on it
  s.connection.reset();
}

// The first steps of every connect: not connected, the old connection closed.
DatabaseState& BeginConnect() {
  DatabaseState& s = State();
  s.dbConnected = false;
  Disconnect(s);
  s.errors.clear();
  return s;
}

void Connect(const std::string& connectionString, const data::OdbcSource& source) {
  DatabaseState& s = State();
  s.connectionString = connectionString;
  try {
    s.connection = OdbcConnection::Open(source.connectionString);
  } catch (const OdbcError& e) {
    s.errors = e.records;
    throw CommandError(e.what());
  }
  s.readOnly = source.readOnly;
  s.dbConnected = s.connection != nullptr;
}

void ConnectJet(Context& c, Args& a, bool relative, bool denyWrite) {
  std::string file = a.value(1);
  std::string password = a.value(2);
  data::JetSettings settings;
  settings.dataSource = relative ? platform::CurrentDirectory() + "/" + file : file;
  settings.denyWrite = denyWrite;
  settings.password = password;
  // The source is worked out from the parts, not by reading the string back, so a
  // ";" in a path or password cannot add items of its own.
  BeginConnect();
  const data::OdbcSource source = data::JetSource(settings.dataSource);
  Connect(data::JetConnectionString(settings), source);
}

void ConnectToDb(Context& c, Args& a) { ConnectJet(c, a, true, false); }
void ConnectToDbAbs(Context& c, Args& a) { ConnectJet(c, a, false, false); }
void ConnectToDbRo(Context& c, Args& a) { ConnectJet(c, a, true, true); }
void ConnectToDbRoAbs(Context& c, Args& a) { ConnectJet(c, a, false, true); }

void ConnectToDbAdo(Context& c, Args& a) {
  std::string text = a.value(1);
  BeginConnect();
  Connect(text, data::SourceOfConnectionString(text));
}

void DbSuccess(Context& c, Args& a) { c.movie.SetVariable(a.result(1), State().dbConnected ? "true" : "false"); }

void CloseDb(Context&, Args&) {
  DatabaseState& s = State();
  Disconnect(s);
  s.dbConnected = false;
}

// True when the statement's first word is SELECT (comments and brackets aside).
bool IsSelect(const std::string& sql) {
  size_t at = sql.find_first_not_of(" \t\r\n(");
  return at != std::string::npos && strncasecmp(sql.c_str() + at, "select", 6) == 0;
}

// Runs the query text on the connection; the record of a failure becomes the
// connection's errors.
std::optional<ResultTable> Run(DatabaseState& s, const std::string& sql) {
  s.sql = sql;
  s.result.reset();
  if (!s.connection) throw CommandError("ADOQuery1: Missing Connection or ConnectionString");
  if (s.readOnly && !IsSelect(sql)) {
    throw CommandError("The Access database is open for reading only (convert it to SQLite with "
                       "quorvane convert-mdb to change it)");
  }
  try {
    return s.connection->Execute(sql);
  } catch (const OdbcError& e) {
    s.errors = e.records;
    throw CommandError(e.what());
  }
}

void SelectFromDb(Context&, Args& a) {
  std::string sql = a.value(1);
  DatabaseState& s = State();
  std::optional<ResultTable> rows = Run(s, sql);
  if (!rows) throw CommandError("ADOQuery1: CommandText does not return a result set");
  s.result = std::move(rows);
  s.cursor = 0;
}

void RunDbQuery(Context& c, Args& a) {
  std::string sql = a.value(1);
  try {
    Run(State(), sql);
  } catch (const std::exception& e) {
    if (!c.bridge.trapErrors) {
      c.platform.dialogs->MessageBox(platform::DialogKind::Message, c.session.Title(),
                                     std::string("SQL query has failed for the following reason: ") + e.what() +
                                         " SQL statement: " + sql,
                                     platform::Buttons::Ok);
    }
  }
}

// The open result set, or the data-access layer's error for a closed one.
ResultTable& OpenResult() {
  auto& result = State().result;
  if (!result) throw CommandError("ADOQuery1: Cannot perform this operation on a closed dataset");
  return *result;
}

void GetRecordCount(Context& c, Args& a) {
  std::string variable = a.result(1);
  c.movie.SetVariable(variable, std::to_string(OpenResult().RowCount()));
}

// Moves the cursor to record n (1 = first) and returns the named field's index there.
size_t FieldOnRecord(const std::string& field, int row) {
  ResultTable& table = OpenResult();
  const std::optional<size_t> index = table.FieldIndex(field);
  if (!index) throw CommandError("ADOQuery1: Field '" + field + "' not found");
  if (row < 1 || size_t(row) > table.RowCount()) {
    throw CommandError("Record " + std::to_string(row) + " does not exist: the result has " +
                       std::to_string(table.RowCount()) + " records");
  }
  State().cursor = size_t(row) - 1;
  return *index;
}

void GetFieldFromDb(Context& c, Args& a) {
  std::string field = a.value(1);
  const int row = a.strictInt(2);
  std::string variable = a.result(3);
  const size_t index = FieldOnRecord(field, row);
  const auto cell = OpenResult().Cell(State().cursor, index);
  c.movie.SetVariable(variable, std::string(cell.value_or("")));
}

void GetBlobFromDb(Context&, Args& a) {
  std::string field = a.value(1);
  const int row = a.strictInt(2);
  std::string file = a.result(3);
  const size_t index = FieldOnRecord(field, row);
  const ResultTable& table = OpenResult();
  if (table.fieldKinds[index] != data::FieldKind::Binary) {
    throw CommandError("ADOQuery1: Field '" + table.fieldNames[index] + "' is not a BLOB field");
  }
  const auto cell = table.Cell(State().cursor, index);
  if (platform::ReplaceFile(platform::NativePath(file), cell.value_or("")) !=
      platform::ReplaceResult::Written) {
    throw CommandError("Cannot create file " + file);
  }
}

// The walk of the exports: every record in order; the cursor ends past the last.
template <typename EmitRecord>
void EachRecord(const ResultTable& table, EmitRecord emit) {
  for (size_t r = 0; r < table.RowCount(); ++r) emit(r);
  State().cursor = table.RowCount();
}

// The frame of a markup export: what stands around all records, each record and each
// value (a value's tags may carry its field's name). Lines end in CR.
struct MarkupLayout {
  const char* head;
  const char* recordOpen;
  const char* recordClose;
  const char* foot;
  bool namedTags;  // "<NAME>" ... "</NAME>" instead of "<td>" ... "</td>"
};

std::string MarkupExport(const ResultTable& table, const MarkupLayout& layout) {
  size_t names = 0;
  for (const std::string& name : table.fieldNames) names += name.size();
  std::string text;
  text.reserve(table.TextSize() + table.RowCount() * (32 + 2 * names + 20 * table.FieldCount()) + 64);
  static const std::string kCellTag = "td";
  text += layout.head;
  EachRecord(table, [&](size_t r) {
    text += layout.recordOpen;
    for (size_t f = 0; f < table.FieldCount(); ++f) {
      const std::string& tag = layout.namedTags ? table.fieldNames[f] : kCellTag;
      text += "      <";
      text += tag;
      text += '>';
      if (const auto cell = table.Cell(r, f)) text += *cell;
      text += "</";
      text += tag;
      text += ">\r";
    }
    text += layout.recordClose;
  });
  text += layout.foot;
  return text;
}

void GetXmlFromDb(Context& c, Args& a) {
  std::string variable = a.result(1);
  static constexpr MarkupLayout kXml = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<dataroot>\r",
                                        "   <qvsdata>\r", "   </qvsdata>\r", "</dataroot>", true};
  c.movie.SetVariable(variable, MarkupExport(OpenResult(), kXml));
}

void GetHtmlFromDb(Context& c, Args& a) {
  std::string variable = a.result(1);
  static constexpr MarkupLayout kHtml = {"<table>\r", "   <tr>\r", "   </tr>\r", "</table>", false};
  c.movie.SetVariable(variable, MarkupExport(OpenResult(), kHtml));
}

void GetDelFromDb(Context& c, Args& a) {
  std::string variable = a.result(1);
  std::string fieldDelimiter = a.value(2);
  std::string recordDelimiter = a.value(3);
  if (fieldDelimiter.empty()) fieldDelimiter = ",";
  if (recordDelimiter.empty()) recordDelimiter = ";";
  const ResultTable& table = OpenResult();
  std::string text = data::DelimitedText(table, fieldDelimiter, recordDelimiter);
  State().cursor = table.RowCount();
  c.movie.SetVariable(variable, text);
}

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Writes a compacted copy of a SQLite database file to target.
void VacuumInto(const std::string& source, const std::string& target) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(source.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, SqliteCloser> db(raw);
  if (rc != SQLITE_OK) throw CommandError(std::string("Cannot open the database: ") + sqlite3_errstr(rc));
  sqlite3_busy_timeout(db.get(), 10000);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), "VACUUM INTO ?", -1, &statement, nullptr) != SQLITE_OK) {
    throw CommandError(std::string("Cannot compact the database: ") + sqlite3_errmsg(db.get()));
  }
  sqlite3_bind_text(statement, 1, target.c_str(), -1, SQLITE_TRANSIENT);
  const int step = sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (step != SQLITE_DONE) throw CommandError(std::string("Cannot compact the database: ") + sqlite3_errmsg(db.get()));
}

void CompactDb(Context&, Args& a) {
  std::string file = a.value(1);
  std::string format = a.value(2);
  std::string password = a.value(3);  // SQLite files carry no password
  const std::string path = platform::NativePath(file);
  const std::string temporary = platform::TempFolder() + "temp.mdb";
  platform::DeleteOneFile(temporary);
  if (format != "97" && format != "2000") {
    throw CommandError("Format '" + format + "' cannot be written: the formats are 97 and 2000");
  }
  switch (data::KindOfDatabaseFile(path)) {
    case data::DatabaseFileKind::Sqlite:
      break;
    case data::DatabaseFileKind::Missing:
      throw CommandError("Could not find file '" + file + "'.");
    case data::DatabaseFileKind::Access:
      throw CommandError("Access database files are read only and cannot be compacted (convert the file to SQLite "
                         "with quorvane convert-mdb)");
    default:
      throw CommandError("Unrecognized database format '" + file + "'.");
  }
  VacuumInto(path, temporary);
  // The compacted copy takes the file's place in one step (never delete, then copy).
  if (!platform::CopyOneFile(temporary, path)) throw CommandError("Cannot replace the database file " + file);
}

void DbError(Context& c, Args& a) { c.movie.SetVariable(a.result(1), State().errors.empty() ? "false" : "true"); }

void DbErrorDetails(Context& c, Args& a) {
  std::string variable = a.result(1);
  const auto& errors = State().errors;
  c.movie.SetVariable(variable, errors.empty() ? std::string("No Errors")
                                               : errors.front().source + "|" + errors.front().description + "|" +
                                                     errors.front().sqlState);
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.connecttodb", ConnectToDb},
    {"quorvane.connecttodb_abs", ConnectToDbAbs},
    {"quorvane.connecttodb_ro", ConnectToDbRo},
    {"quorvane.connecttodb_ro_abs", ConnectToDbRoAbs},
    {"quorvane.connecttodb_ado", ConnectToDbAdo},
    {"quorvane.dbsuccess", DbSuccess},
    {"quorvane.closedb", CloseDb},
    {"quorvane.selectfromdb", SelectFromDb},
    {"quorvane.rundbquery", RunDbQuery},
    {"quorvane.getrecordcount", GetRecordCount},
    {"quorvane.getfieldfromdb", GetFieldFromDb},
    {"quorvane.getblobfromdb", GetBlobFromDb},
    {"quorvane.getxmlfromdb", GetXmlFromDb},
    {"quorvane.gethtmlfromdb", GetHtmlFromDb},
    {"quorvane.getdelfromdb", GetDelFromDb},
    {"quorvane.compactdb", CompactDb},
    {"quorvane.dberror", DbError},
    {"quorvane.dberror_details", DbErrorDetails},
};

}  // namespace

std::span<const bridge::CommandDef> AccessCommands() { return kCommands; }

}  // namespace quorvane::commands
