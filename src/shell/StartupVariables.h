#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::shell {

// Reads a value of the registry store (root, key, value name); empty when missing.
using RegistryReader =
    std::function<std::string(const std::string&, const std::string&, const std::string&)>;

// The movie variables set once at start ("qvn_appdir" ... "qvn_servicepack"), in order.
std::vector<std::pair<std::string, std::string>> StartupVariables(const RegistryReader& registry);

}  // namespace quorvane::shell
