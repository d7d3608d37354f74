#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace quorvane::platform {

// Writes bytes to folder + name for a short-lived scratch file and returns the path
// written. An existing regular file of ours under that name is replaced; when the
// name is taken by something else (a link, another user's file) a unique name
// beside it is used instead, so a shared temporary folder cannot redirect the write.
// Throws std::runtime_error when nothing can be written.
std::string WriteScratchFile(const std::string& folder, const std::string& name,
                             std::span<const uint8_t> bytes);

}  // namespace quorvane::platform
