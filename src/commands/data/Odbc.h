#pragma once
// One ODBC connection (unixODBC) with the diagnostics of its last failure: opens a
// connection string, runs statements and reads a whole row set into a ResultTable.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/data/ResultTable.h"

namespace quorvane::commands::data {

// One diagnostic record of the driver manager or the driver.
struct OdbcDiagnostic {
  std::string source;       // the components that report it ("unixODBC", "SQLite"), else the driver
  std::string description;  // the message without the bracketed component names
  std::string sqlState;     // five characters, "HY000"
};

// A failed ODBC call; the records say why (the first one gives the message).
class OdbcError : public std::runtime_error {
 public:
  OdbcError(std::string message, std::vector<OdbcDiagnostic> records)
      : std::runtime_error(std::move(message)), records(std::move(records)) {}
  std::vector<OdbcDiagnostic> records;
};

class OdbcConnection {
 public:
  // Connects with a complete ODBC connection string; throws OdbcError.
  static std::unique_ptr<OdbcConnection> Open(const std::string& connectionString);
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Runs a statement; returns its whole row set, or none when it returns no rows.
  // Throws OdbcError.
  std::optional<ResultTable> Execute(const std::string& sql);
  // The names of the connection's user tables.
  std::vector<std::string> TableNames();

 private:
  struct Handles;
  explicit OdbcConnection(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace quorvane::commands::data
