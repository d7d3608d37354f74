#pragma once
#include <stdexcept>
#include <string>

namespace quorvane::bridge {

// An error a command does not handle itself; the bridge turns it into the error dialog.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of a failed variable read; the bridge rewrites it into the
// "Variable `...` does not exist" text.
inline constexpr const char* kUnspecifiedError = "Unspecified error";

}  // namespace quorvane::bridge
