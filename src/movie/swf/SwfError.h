#pragma once
// The one error type of the SWF reader: the message names what is wrong and where.

#include <stdexcept>
#include <string>

namespace quorvane::movie::swf {

class SwfError : public std::runtime_error {
 public:
  explicit SwfError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorvane::movie::swf
