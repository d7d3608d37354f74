#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "commands/ProjectorOptions.h"
#include "commands/ShellState.h"

namespace quorvane::shell {

struct CloseOutcome {
  bool allow = true;
  std::string jumpLabel;  // non-empty: the movie's main timeline goes to this label
  bool minimize = false;  // "quorvane.exit": the application is minimised first
};

// Decides a request to close the main window from the close keys of the option
// list and the state; clears closeByKey.
CloseOutcome DecideClose(commands::CloseKeys closeKeys, commands::ShellState& state);

// Window alpha values of the fade-in (the final alphaLevel excluded; the window
// takes alphaLevel afterwards) and of the fade-out. Steps below 1 fade in one step.
std::vector<int> FadeInSequence(int alphaLevel, int step);
std::vector<int> FadeOutSequence(int alphaLevel, int step);

}  // namespace quorvane::shell
