/*
 * Reads and sets this process's environment variables through getenv and setenv, refusing any name
 * that is empty or holds "=" or a zero byte.
 */
#include "platform/ProcessEnvironment.h"

#include <cstdlib>

namespace quorvane::platform {

std::optional<std::string> EnvironmentValue(const std::string& name) {
  // A name holding "=" or a zero byte cannot name a variable.
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos) return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

bool SetEnvironmentValue(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos) return false;
  // c_str would cut such a value at its zero byte.
  if (value.find('\0') != std::string::npos) return false;
  // The 1 replaces a value that is already set.
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace quorvane::platform
