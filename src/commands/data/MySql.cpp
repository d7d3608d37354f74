// MySQL: one client at a time over libmariadb, the whole row set of the last
// statement kept in memory, and its rows, counts and the server's answers read back.

#include <errmsg.h>
#include <mysql.h>

#include <memory>
#include <optional>
#include <string>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "bridge/Numbers.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/data/ResultTable.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;
using data::ResultTable;

// Used when the movie leaves the port empty.
constexpr unsigned kDefaultPort = 3306;
// Passed to MYSQL_OPT_CONNECT_TIMEOUT in seconds.
constexpr unsigned kConnectTimeoutSeconds = 30;

struct MysqlCloser {
  void operator()(MYSQL* mysql) const { mysql_close(mysql); }
};

// The current client: its handle and whether its connection is open.
struct MysqlClient {
  std::unique_ptr<MYSQL, MysqlCloser> handle;
  // Set true only by a successful mysql_real_connect; cleared when a query or a stat call fails
  // with a lost-connection error.
  bool connected = false;
};

// The stored rows of the last statement that returned a row set, and the cursor.
struct MysqlResult {
  ResultTable table;
  // Zero-based row index: MysqlGetField moves it and MysqlGetResults puts it past the last row.
  size_t cursor = 0;
};

struct MysqlState {
  std::optional<MysqlClient> client;
  std::optional<MysqlResult> result;
};

MysqlState& State() {
  // A function-local static holds one client and one result shared by all MySQL commands.
  static MysqlState state;
  return state;
}

MysqlClient& CurrentClient() {
  auto& client = State().client;
  // Thrown before any connect and after mysqlclose.
  if (!client) throw CommandError("There is no MySQL client: connect first with quorvane.mysqlconnect");
  return *client;
}

MysqlResult& CurrentResult() {
  auto& result = State().result;
  // The result is dropped at the start of every query, so a failed query or one without a row set
  // leaves none.
  if (!result) throw CommandError("There is no MySQL result: the last statement returned no rows");
  return *result;
}

// The errors after which the connection is known to be gone.
bool ConnectionLost(unsigned error) {
  return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST || error == CR_CONNECTION_ERROR;
}

data::FieldKind KindOf(const MYSQL_FIELD& field) {
  switch (field.type) {
    case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG: case MYSQL_TYPE_YEAR:
      return data::FieldKind::Integer;
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE: case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL:
      return data::FieldKind::Real;
    default:
      // Any type not listed above is Binary only when its character set number is 63 and
      // BINARY_FLAG is set; otherwise it is Text.
      return field.charsetnr == 63 && (field.flags & BINARY_FLAG) ? data::FieldKind::Binary : data::FieldKind::Text;
  }
}

// Copies a stored row set into the table, text as the server sent it, NULL as none.
ResultTable ReadRows(MYSQL_RES* res) {
  ResultTable table;
  const unsigned fields = mysql_num_fields(res);
  MYSQL_FIELD* info = mysql_fetch_fields(res);
  for (unsigned f = 0; f < fields; ++f) {
    table.fieldNames.emplace_back(info[f].name, info[f].name_length);
    table.fieldKinds.push_back(KindOf(info[f]));
  }
  // Reserves one slot per cell: rows times fields.
  table.Reserve(mysql_num_rows(res) * fields);
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    unsigned long* lengths = mysql_fetch_lengths(res);
    for (unsigned f = 0; f < fields; ++f) {
      // The lengths keep embedded zero bytes, and a NULL is stored apart from an empty text.
      if (row[f]) table.AddCell(std::string_view(row[f], lengths[f]));
      else table.AddNull();
    }
  }
  return table;
}

void MysqlConnect(Context& c, Args& a) {
  std::string host = a.value(1);
  std::string port = a.value(2);
  std::string compression = a.value(3);
  std::string user = a.value(4);
  std::string password = a.value(5);
  std::string database = a.value(6);
  std::string variable = a.result(7);
  if (port.empty()) port = std::to_string(kDefaultPort);
  if (compression.empty()) compression = "false";
  const int portNumber = bridge::StrToIntLenient(port);

  MysqlState& state = State();
  // The old client is closed before the new one is made, even if the new connect then fails; a
  // stored result is left as it is.
  state.client.reset();
  std::unique_ptr<MYSQL, MysqlCloser> handle(mysql_init(nullptr));
  if (!handle) throw CommandError("Out of memory creating the MySQL client");
  // The client is stored before connecting, so after a failed connect mysqlgetlasterror can still
  // read its error.
  state.client = MysqlClient{std::move(handle), false};
  MYSQL* mysql = state.client->handle.get();
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
  // Compression is requested unless the movie says exactly "false"; the server
  // decides whether it is used.
  if (compression != "false") mysql_options(mysql, MYSQL_OPT_COMPRESS, nullptr);
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");  // texts cross the bridge as UTF-8
  // A number outside 1..65535 names no server (0 would quietly mean the default port).
  if (portNumber < 1 || portNumber > 65535) {
    throw CommandError("'" + port + "' is not a port number");
  }
  if (mysql_real_connect(mysql, host.c_str(), user.c_str(), password.c_str(),
                         database.empty() ? nullptr : database.c_str(), unsigned(portNumber), nullptr, 0)) {
    state.client->connected = true;
  }
  c.movie.SetVariable(variable, state.client->connected ? "true" : "false");
}

void MysqlQuery(Context& c, Args& a) {
  std::string sql = a.value(1);
  std::string variable = a.result(2);
  MysqlClient& client = CurrentClient();
  MysqlState& state = State();
  state.result.reset();
  MYSQL* mysql = client.handle.get();
  // The length is passed, so the statement may contain zero bytes.
  bool ok = mysql_real_query(mysql, sql.data(), sql.size()) == 0;
  if (ok) {
    // mysql_store_result reads the whole row set; it is freed at the end of this block, since
    // ReadRows has copied it.
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> res(mysql_store_result(mysql), mysql_free_result);
    if (res) state.result = MysqlResult{ReadRows(res.get()), 0};
    else ok = mysql_field_count(mysql) == 0;  // no row set is a success only when none was due
  }
  // Only the listed errors mark the connection as gone; other failures keep it connected.
  if (!ok && ConnectionLost(mysql_errno(mysql))) client.connected = false;
  c.movie.SetVariable(variable, ok ? "true" : "false");
}

void MysqlGetResults(Context& c, Args& a) {
  std::string fieldDelimiter = a.value(1);
  std::string rowDelimiter = a.value(2);
  std::string variable = a.result(3);
  // Empty delimiters fall back to "," between fields and ";" between rows.
  if (fieldDelimiter.empty()) fieldDelimiter = ",";
  if (rowDelimiter.empty()) rowDelimiter = ";";
  MysqlResult& result = CurrentResult();
  std::string text = data::DelimitedText(result.table, fieldDelimiter, rowDelimiter);
  result.cursor = result.table.RowCount();  // the walk leaves the cursor past the last row
  c.movie.SetVariable(variable, text);
}

void MysqlGetField(Context& c, Args& a) {
  const int row = a.lenientInt(1);
  const int field = a.lenientInt(2);
  std::string variable = a.result(3);
  MysqlResult& result = CurrentResult();
  const ResultTable& table = result.table;
  // Example with 3 rows: row 2 sets the cursor to 1, while row 0 or 5 leaves it where it was and
  // reads the current row.
  if (row >= 1 && size_t(row) <= table.RowCount()) result.cursor = size_t(row) - 1;
  std::string text;
  // A cursor past the end, a field outside 1..FieldCount or a NULL cell all give an empty text.
  if (result.cursor < table.RowCount() && field >= 1 && size_t(field) <= table.FieldCount()) {
    if (const auto cell = table.Cell(result.cursor, size_t(field) - 1)) text = *cell;
  }
  c.movie.SetVariable(variable, text);
}

void MysqlGetNumberOfRows(Context& c, Args& a) {
  std::string variable = a.result(1);
  c.movie.SetVariable(variable, std::to_string(CurrentResult().table.RowCount()));
}

void MysqlIsConnected(Context& c, Args& a) {
  std::string variable = a.result(1);
  const auto& client = State().client;
  c.movie.SetVariable(variable, client && client->connected ? "true" : "false");
}

void MysqlGetStat(Context& c, Args& a) {
  std::string variable = a.result(1);
  MysqlClient& client = CurrentClient();
  // mysql_stat is skipped when not connected, which gives an empty text.
  const char* stat = client.connected ? mysql_stat(client.handle.get()) : nullptr;
  if (!stat && ConnectionLost(mysql_errno(client.handle.get()))) client.connected = false;
  c.movie.SetVariable(variable, stat ? stat : "");
}

void MysqlGetLastError(Context& c, Args& a) {
  std::string variable = a.result(1);
  c.movie.SetVariable(variable, mysql_error(CurrentClient().handle.get()));
}

void MysqlGetLastInsertedId(Context& c, Args& a) {
  std::string variable = a.result(1);
  const unsigned long long id = mysql_insert_id(CurrentClient().handle.get());
  c.movie.SetVariable(variable, std::to_string(id));
}

// Only the client is closed; the stored result stays readable.
void MysqlClose(Context&, Args&) { State().client.reset(); }

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.mysqlconnect", MysqlConnect},
    {"quorvane.mysqlquery", MysqlQuery},
    {"quorvane.mysqlgetresults", MysqlGetResults},
    {"quorvane.mysqlgetfield", MysqlGetField},
    {"quorvane.mysqlgetnumberofrows", MysqlGetNumberOfRows},
    {"quorvane.mysqlisconnected", MysqlIsConnected},
    {"quorvane.mysqlgetstat", MysqlGetStat},
    {"quorvane.mysqlgetlasterror", MysqlGetLastError},
    {"quorvane.mysqlgetlastinsertedid", MysqlGetLastInsertedId},
    {"quorvane.mysqlclose", MysqlClose},
};

}  // namespace

std::span<const bridge::CommandDef> MySqlCommands() { return kCommands; }

}  // namespace quorvane::commands
