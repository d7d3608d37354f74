#pragma once
#include <cstddef>
#include <string>

#include "platform/MainWindow.h"
#include "shell/ProjectorOptions.h"
#include "shell/ShellState.h"

namespace quorvane::shell {

// The border kind of option line 1 ("BT1".."BT6"); any other text keeps sizeable.
platform::BorderStyle BorderFromOption(const std::string& text);

// What option line `index` does to the main window (the movie's properties and the
// plain flags are the set-up's own business). Number and colour lines that are not
// numbers or colours throw the conversion error.
void ApplyWindowOption(size_t index, const ProjectorOptions& options, ShellState& state,
                       platform::MainWindow& window);

}  // namespace quorvane::shell
