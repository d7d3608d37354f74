#pragma once

#include "commands/ProjectorOptions.h"
#include "commands/ShellState.h"
#include "platform/MainWindow.h"

namespace quorvane::shell {

// What the option list does to the main window, line by line in order (the
// movie's properties and the plain flags are the set-up's own business). The
// options given are the usable ones: lines past a bad number are not applied.
void ApplyWindowOptions(const commands::ProjectorOptions& options, const commands::ShellState& state,
                        platform::MainWindow& window);

}  // namespace quorvane::shell
