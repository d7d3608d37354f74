#pragma once
#include <string>
#include <vector>

#include "platform/EventLog.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {

// A console run with its own registry file.
struct RegistryRun {
  TempDir dir;
  std::string file = dir / "registry.sqlite3";

  ConsoleResult Run(const std::string& script, std::vector<std::string> args = {}) const {
    return RunConsole(script, args, {"QUORVANE_REGISTRY=" + file});
  }
};

// The "!error" line the bridge writes for a command's own error message.
inline std::string ErrorLine(const std::string& command, const std::string& arguments,
                             const std::string& message) {
  return "!error " + platform::EventLog::Escape("Quorvane Studio Error Handler\r\rFSCommand: " + command +
                                                "\rParameter(s): " + arguments +
                                                "\rFrame Number: 1\rQVN error: QVN has encountered the "
                                                "following error: " +
                                                message + "\r\rPress IGNORE to continue, or ABORT to end program.");
}

// The "!error" line of a command given no arguments: the message is followed by
// " (No arguments given.)" and has no lead-in.
inline std::string NoArgumentErrorLine(const std::string& command, const std::string& message) {
  return "!error " + platform::EventLog::Escape("Quorvane Studio Error Handler\r\rFSCommand: " + command +
                                                "\rParameter(s): \rFrame Number: 1\rQVN error: " + message +
                                                " (No arguments given.)\r\rPress IGNORE to continue, or ABORT to "
                                                "end program.");
}

// The lines that are not start-up variables.
inline std::vector<std::string> EventLines(const ConsoleResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : r.lines) {
    if (line.rfind("qvn_", 0) == 0 || line.rfind("!prop ", 0) == 0) continue;
    out.push_back(line);
  }
  return out;
}

}  // namespace quorvane::testing
