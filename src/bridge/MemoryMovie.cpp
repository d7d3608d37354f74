#include "bridge/MemoryMovie.h"

namespace quorvane::bridge {

std::optional<std::string> MemoryMovie::GetVariable(std::string_view name) {
  auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

void MemoryMovie::SetVariable(std::string_view name, std::string_view value) {
  variables_.insert_or_assign(std::string(name), std::string(value));
}

// The same version the SWF runtime reports: AVM1 at the level of player 8.
int MemoryMovie::FlashVersion() const { return 8 << 16; }

}  // namespace quorvane::bridge
