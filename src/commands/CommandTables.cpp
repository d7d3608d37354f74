#include "commands/CommandTables.h"

namespace quorvane::commands {

std::vector<std::span<const bridge::CommandDef>> AllCommandTables() {
  return {
      AppControlCommands(),
  };
}

}  // namespace quorvane::commands
