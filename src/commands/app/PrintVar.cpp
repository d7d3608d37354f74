// Printing a text: one job, one line below the other, through the main window's
// printing (the print dialog first when asked).

#include "bridge/Bridge.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "platform/Services.h"
#include "commands/ProjectorOptions.h"

namespace quorvane::commands {
namespace {

void PrintVar(Context& c, bridge::Args& a) {
  const std::string text = a.value(1);
  const bool dialog = a.value(2) == "true";
  c.platform.window->PrintText(SplitLines(text), dialog);
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.printvar", PrintVar},
};

}  // namespace

std::span<const bridge::CommandDef> PrintCommands() { return kCommands; }

}  // namespace quorvane::commands
