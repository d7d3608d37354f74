/*
 * Turns a close request and the shell state into a close outcome, and lists the alpha values of
 * window fades.
 */
#include "shell/CloseDecision.h"

#include <algorithm>

namespace quorvane::shell {

CloseOutcome DecideClose(commands::CloseKeys closeKeys, commands::ShellState& state) {
  CloseOutcome outcome;
  // Later rules override earlier ones. An exit handler label refuses the close and names a jump. A
  // prior exit command allows the close and minimises, whatever was decided before, and leaves any
  // jumpLabel set.
  if (closeKeys == commands::CloseKeys::NoKeys && state.closeByKey) outcome.allow = false;
  if (closeKeys == commands::CloseKeys::AltF4) outcome.allow = false;
  state.closeByKey = false;
  if (!state.exitHandlerLabel.empty()) {
    outcome.allow = false;
    outcome.jumpLabel = state.exitHandlerLabel;
  }
  if (state.exitCommandIssued) {
    outcome.minimize = true;
    outcome.allow = true;
  }
  return outcome;
}

// Alpha is a byte: levels above 255 fade to 255, which also bounds the loops.
std::vector<int> FadeInSequence(int alphaLevel, int step) {
  // With alphaLevel 10 and step 4 this yields 1, 5, 9. A step below 1 yields just 1, and a level
  // of 1 or less yields nothing.
  std::vector<int> values;
  alphaLevel = std::min(alphaLevel, 255);
  if (alphaLevel <= 1) return values;
  if (step < 1) step = alphaLevel;
  int v = 1;
  do {
    values.push_back(v);
    v += step;
    if (v > alphaLevel) v = alphaLevel;
  } while (v < alphaLevel);
  return values;
}

std::vector<int> FadeOutSequence(int alphaLevel, int step) {
  // With alphaLevel 10 and step 4 this yields 10, 6, 2; the final 1 is never included.
  std::vector<int> values;
  alphaLevel = std::min(alphaLevel, 255);
  if (alphaLevel <= 1) return values;
  if (step < 1) step = alphaLevel;
  int v = alphaLevel;
  do {
    values.push_back(v);
    v -= step;
    if (v < 1) v = 1;
  } while (v > 1);
  return values;
}

}  // namespace quorvane::shell
