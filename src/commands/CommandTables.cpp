#include "commands/CommandTables.h"

namespace quorvane::commands {

std::vector<std::span<const bridge::CommandDef>> AllCommandTables() {
  return {
      AppControlCommands(),
      RegistryCommands(),
      StringsCommands(),
  };
}

}  // namespace quorvane::commands
