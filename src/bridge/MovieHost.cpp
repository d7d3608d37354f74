/*
 * Maps the display enums to the control's names; each function names one value explicitly and
 * gives every other value the default name.
 */
#include "bridge/MovieHost.h"

namespace quorvane::bridge {

std::string_view WindowModeName(WindowMode mode) {
  return mode == WindowMode::Transparent ? "transparent" : "window";
}

std::string_view QualityName(Quality quality) { return quality == Quality::Low ? "Low" : "High"; }

std::string_view StageScaleName(StageScale scale) {
  return scale == StageScale::NoScale ? "NoScale" : "ShowAll";
}

}  // namespace quorvane::bridge
