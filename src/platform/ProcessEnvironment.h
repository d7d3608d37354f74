#pragma once
#include <optional>
#include <string>

namespace quorvane::platform {

// The environment variables of this process; programs it starts afterwards inherit them.
// The value of a variable, or nullopt when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);
// Sets (or replaces) a variable; false when the system refuses the name.
bool SetEnvironmentValue(const std::string& name, const std::string& value);

}  // namespace quorvane::platform
