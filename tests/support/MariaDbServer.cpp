/*
 * Starts a private MariaDB server for tests and runs SQL against it through the command-line
 * client. The constructor builds a data folder in dir_, launches mariadbd on a free loopback port
 * and polls it with mariadb-admin until it answers. If the server exits, it retries on another
 * port. pid_ tracks the running process for the destructor, which stops it. Sql uses port_ for
 * every client call.
 */
#include "support/MariaDbServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvane::testing {

// Binding port 0 lets the kernel choose a free port, which getsockname reads back. The socket is
// closed before returning, so the port is only known free at that moment.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("no free loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

namespace {

// posix_spawnp searches PATH for args[0] and passes the current environment. Throws when the
// program cannot be started and does not wait for the child.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + args[0]);
  }
  return pid;
}

}  // namespace

MariaDbServer::MariaDbServer() {
  const std::string data = dir_ / "data";
  ConsoleResult install = RunFile("mariadb-install-db", {"--no-defaults", "--user=root", "--datadir=" + data,
                                                         "--skip-test-db", "--auth-root-authentication-method=normal"});
  if (install.status != 0) throw std::runtime_error("mariadb-install-db failed: " + install.err);
  // Another test program may take the port between asking and binding: try a few.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = FreeLoopbackPort();
    pid_ = Spawn({"mariadbd", "--no-defaults", "--user=root", "--datadir=" + data, "--port=" + std::to_string(port_),
                  "--bind-address=127.0.0.1", "--socket=" + (dir_ / "sock"), "--pid-file=" + (dir_ / "pid"),
                  "--log-error=" + (dir_ / "err.log"), "--skip-name-resolve"});
    // Polls up to 300 times, 50 ms apart, with each ping allowed up to one second to connect.
    for (int i = 0; i < 300; ++i) {
      if (RunFile("mariadb-admin", {"--no-defaults", "-h127.0.0.1", "-P" + std::to_string(port_), "-uroot",
                                    "--connect-timeout=1", "ping"})
              .status == 0) {
        // Returns with pid_ still set, so the destructor stops the server.
        return;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;  // it ended (the port was taken): try another
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Reached when the server never answered. A process still running is stopped and reaped before
  // throwing with its error log.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  throw std::runtime_error("mariadbd did not start: " + ReadText(dir_ / "err.log"));
}

// Runs before dir_ is destroyed, so the server is stopped before its data folder goes away.
MariaDbServer::~MariaDbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string MariaDbServer::Sql(const std::string& sql, const std::string& database) const {
  std::vector<std::string> args = {"--no-defaults", "-h127.0.0.1", "-P" + std::to_string(port_), "-uroot", "--batch"};
  // A non-empty database name is passed to the client as its default database.
  if (!database.empty()) args.push_back(database);
  ConsoleResult r = RunFile("mariadb", args, sql);
  if (r.status != 0) throw std::runtime_error("mariadb: " + r.err);
  return r.out;
}

}  // namespace quorvane::testing
