/*
 * Gathers every command family's table into one list, in a fixed family order; each span views a
 * table defined next to its own handlers.
 */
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
      HttpCommands(),
      MailCommands(),
      ConnectivityCommands(),
      MySqlCommands(),
      AccessCommands(),
      ScriptCommands(),
      LaunchCommands(),
      SystemInfoCommands(),
      DesktopCommands(),
      DialogCommands(),
      MenuCommands(),
  };
}

}  // namespace quorvane::commands
