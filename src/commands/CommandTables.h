/*
 * Declares the combined command list and one accessor per command family, twenty in all. Each
 * accessor returns a span over that family's name-to-handler table, and AllCommandTables collects
 * all twenty into one list.
 */
#pragma once
#include <span>
#include <vector>

#include "bridge/Bridge.h"

namespace quorvane::commands {

// Every family's table, in one list; the bridge merges them at start.
std::vector<std::span<const bridge::CommandDef>> AllCommandTables();

// One declaration per family table (each defined next to its handlers).
std::span<const bridge::CommandDef> AppControlCommands();
// The tables defined with the application-control, printing and database commands are static
// constexpr arrays, so the spans they return stay valid for the whole run.
std::span<const bridge::CommandDef> ImageCommands();
std::span<const bridge::CommandDef> SwfWriterCommands();
std::span<const bridge::CommandDef> FileCommands();
std::span<const bridge::CommandDef> TextFileCommands();
std::span<const bridge::CommandDef> RegistryCommands();
std::span<const bridge::CommandDef> StringsCommands();
std::span<const bridge::CommandDef> WindowCommands();
// Defined with the text-printing command; its table holds the single entry quorvane.printvar.
std::span<const bridge::CommandDef> PrintCommands();
std::span<const bridge::CommandDef> HttpCommands();
std::span<const bridge::CommandDef> MailCommands();
std::span<const bridge::CommandDef> ConnectivityCommands();
std::span<const bridge::CommandDef> MySqlCommands();
// Defined with the ODBC database commands, which connect to Jet sources or to any ODBC connection
// string and also compact SQLite files.
std::span<const bridge::CommandDef> AccessCommands();
std::span<const bridge::CommandDef> ScriptCommands();
std::span<const bridge::CommandDef> LaunchCommands();
std::span<const bridge::CommandDef> SystemInfoCommands();
std::span<const bridge::CommandDef> DesktopCommands();
std::span<const bridge::CommandDef> DialogCommands();
std::span<const bridge::CommandDef> MenuCommands();

}  // namespace quorvane::commands
