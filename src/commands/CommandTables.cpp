#include "commands/CommandTables.h"

namespace quorvane::commands {

std::vector<std::span<const bridge::CommandDef>> AllCommandTables() {
  return {
      AppControlCommands(),
      ImageCommands(),
      SwfWriterCommands(),
      FileCommands(),
      TextFileCommands(),
      RegistryCommands(),
      StringsCommands(),
      WindowCommands(),
      PrintCommands(),
      DialogCommands(),
      MenuCommands(),
  };
}

}  // namespace quorvane::commands
