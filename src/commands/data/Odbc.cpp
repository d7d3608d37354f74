#include "commands/data/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

namespace quorvane::commands::data {

struct OdbcConnection::Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  std::string driverName;
  ~Handles() {
    if (connected) SQLDisconnect(dbc);
    if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

namespace {

// Splits "[unixODBC][Driver Manager]text" into the component names and the text.
OdbcDiagnostic Diagnostic(std::string message, std::string state, const std::string& fallbackSource) {
  OdbcDiagnostic d;
  size_t at = 0;
  while (at < message.size() && message[at] == '[') {
    size_t end = message.find(']', at);
    if (end == std::string::npos) break;
    if (!d.source.empty()) d.source += ' ';
    d.source += message.substr(at + 1, end - at - 1);
    at = end + 1;
  }
  d.description = message.substr(at);
  if (d.source.empty()) d.source = fallbackSource;
  d.sqlState = std::move(state);
  return d;
}

std::vector<OdbcDiagnostic> Diagnostics(SQLSMALLINT type, SQLHANDLE handle, const std::string& driverName) {
  std::vector<OdbcDiagnostic> records;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string text(1024, '\0');
    SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                                 SQLSMALLINT(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(text.size())) {
      text.assign(size_t(length) + 1, '\0');
      rc = SQLGetDiagRec(type, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                         SQLSMALLINT(text.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    text.resize(std::min<size_t>(size_t(length), text.size()));
    records.push_back(Diagnostic(std::move(text), reinterpret_cast<char*>(state), driverName));
  }
  return records;
}

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& driverName, const char* what) {
  std::vector<OdbcDiagnostic> records = Diagnostics(type, handle, driverName);
  std::string message = records.empty() ? std::string(what) : records.front().description;
  throw OdbcError(message, std::move(records));
}

// A statement handle freed with the object.
struct Statement {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  ~Statement() {
    if (handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  }
};

FieldKind KindOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
      return FieldKind::Binary;
    case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: case SQL_BIT:
      return FieldKind::Integer;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_NUMERIC: case SQL_DECIMAL:
      return FieldKind::Real;
    default:
      return FieldKind::Text;
  }
}

// Reads the whole of one column of the current row (long values come in pieces).
// Returns false for NULL.
bool ReadCell(SQLHSTMT stmt, SQLUSMALLINT column, bool binary, std::string& out, char* buffer, size_t size,
              const std::string& driverName) {
  out.clear();
  const SQLSMALLINT target = binary ? SQL_C_BINARY : SQL_C_CHAR;
  const size_t terminator = binary ? 0 : 1;
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(stmt, column, target, buffer, SQLLEN(size), &indicator);
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, stmt, driverName, "Reading a field failed");
    if (indicator == SQL_NULL_DATA) return false;
    if (rc == SQL_SUCCESS) {
      out.append(buffer, indicator == SQL_NO_TOTAL ? ::strnlen(buffer, size) : size_t(indicator));
      return true;
    }
    // Truncated: the buffer is full (less the terminator of text); ask for the rest.
    out.append(buffer, size - terminator);
  }
}

}  // namespace

OdbcConnection::OdbcConnection(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
OdbcConnection::~OdbcConnection() = default;

std::unique_ptr<OdbcConnection> OdbcConnection::Open(const std::string& connectionString) {
  auto h = std::make_unique<Handles>();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h->env))) {
    throw OdbcError("The ODBC driver manager cannot be used", {});
  }
  SQLSetEnvAttr(h->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h->env, &h->dbc))) {
    Fail(SQL_HANDLE_ENV, h->env, "ODBC", "An ODBC connection cannot be made");
  }
  SQLRETURN rc = SQLDriverConnect(h->dbc, nullptr,
                                  reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                                  SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_DBC, h->dbc, "ODBC", "The connection failed");
  h->connected = true;
  char name[256] = {};
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(SQLGetInfo(h->dbc, SQL_DBMS_NAME, name, sizeof name, &length))) h->driverName = name;
  if (h->driverName.empty()) h->driverName = "ODBC";
  return std::unique_ptr<OdbcConnection>(new OdbcConnection(std::move(h)));
}

std::optional<ResultTable> OdbcConnection::Execute(const std::string& sql) {
  const std::string& driver = handles_->driverName;
  Statement stmt;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, handles_->dbc, &stmt.handle))) {
    Fail(SQL_HANDLE_DBC, handles_->dbc, driver, "A statement cannot be made");
  }
  SQLRETURN rc = SQLExecDirect(stmt.handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data())),
                               SQLINTEGER(sql.size()));
  if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, stmt.handle, driver, "The statement failed");
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.handle, &columns))) {
    Fail(SQL_HANDLE_STMT, stmt.handle, driver, "The statement failed");
  }
  if (columns <= 0) return std::nullopt;
  ResultTable table;
  for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
    char name[512] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(stmt.handle, c, reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLength,
                                      &type, &size, &digits, &nullable))) {
      Fail(SQL_HANDLE_STMT, stmt.handle, driver, "The statement's fields cannot be read");
    }
    table.fieldNames.emplace_back(name, std::min<size_t>(size_t(std::max<SQLSMALLINT>(nameLength, 0)), sizeof name - 1));
    table.fieldKinds.push_back(KindOf(type));
  }
  // Small on purpose: drivers may pad the whole buffer (strncpy), and long values
  // come in pieces anyway.
  std::vector<char> buffer(512);
  std::string cell;
  for (;;) {
    rc = SQLFetch(stmt.handle);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, stmt.handle, driver, "Reading a record failed");
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
      const bool binary = table.fieldKinds[c - 1] == FieldKind::Binary;
      if (ReadCell(stmt.handle, c, binary, cell, buffer.data(), buffer.size(), driver)) table.AddCell(cell);
      else table.AddNull();
    }
  }
  return table;
}

std::vector<std::string> OdbcConnection::TableNames() {
  const std::string& driver = handles_->driverName;
  Statement stmt;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, handles_->dbc, &stmt.handle))) {
    Fail(SQL_HANDLE_DBC, handles_->dbc, driver, "A statement cannot be made");
  }
  SQLCHAR tableType[] = "TABLE";
  if (!SQL_SUCCEEDED(SQLTables(stmt.handle, nullptr, 0, nullptr, 0, nullptr, 0, tableType, SQL_NTS))) {
    Fail(SQL_HANDLE_STMT, stmt.handle, driver, "The tables cannot be listed");
  }
  std::vector<std::string> names;
  std::vector<char> buffer(4096);
  std::string name;
  while (SQL_SUCCEEDED(SQLFetch(stmt.handle))) {
    if (ReadCell(stmt.handle, 3, false, name, buffer.data(), buffer.size(), driver)) names.push_back(name);
  }
  return names;
}

}  // namespace quorvane::commands::data
