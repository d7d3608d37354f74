#pragma once
#include <string>
#include <vector>

#include "shell/Resources.h"

namespace quorvane::app {

// The two windows a projector shows in place of the main window, on the desktop's
// toolkit:
//
//   if (mode == shell::LaunchMode::About) return RunAboutWindow(resources);

// Shows the About window until its Close button ends the run; 1 without a display.
int RunAboutWindow(const shell::Resources& resources);

// Plays ABOUT_SWF (else FLASHRES) inside the host window named by the arguments
// until the host goes away; returns the exit status.
int RunPreviewWindow(const shell::Resources& resources, const std::vector<std::string>& arguments);

}  // namespace quorvane::app
