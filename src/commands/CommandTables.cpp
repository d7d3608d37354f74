#include "commands/CommandTables.h"

namespace quorvane::commands {

std::vector<std::span<const bridge::CommandDef>> AllCommandTables() {
  return {
      AppControlCommands(),
      FileCommands(),
      TextFileCommands(),
      RegistryCommands(),
      StringsCommands(),
  };
}

}  // namespace quorvane::commands
