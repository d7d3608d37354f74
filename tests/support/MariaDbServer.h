#pragma once
// A real MariaDB server for the database tests: a private data folder made with
// mariadb-install-db, mariadbd on a free loopback port, stopped and removed with the
// object. root@127.0.0.1 logs in without a password.

#include <sys/types.h>

#include <string>

#include "support/ConsoleRun.h"

namespace quorvane::testing {

class MariaDbServer {
 public:
  // Starts the server and waits until it takes connections; throws when it cannot.
  MariaDbServer();
  ~MariaDbServer();
  MariaDbServer(const MariaDbServer&) = delete;
  MariaDbServer& operator=(const MariaDbServer&) = delete;

  int port() const { return port_; }
  // Runs SQL through the mariadb client as root (batch mode); returns its output.
  std::string Sql(const std::string& sql, const std::string& database = {}) const;

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
int FreeLoopbackPort();

}  // namespace quorvane::testing
