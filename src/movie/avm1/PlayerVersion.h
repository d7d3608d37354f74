#pragma once
// The player version the runtime plays as, in one place. The movie control's
// FlashVersion number names the feature set scripts get (version 8). What
// scripts read as $version, getVersion() and System.capabilities.version is
// the desktop player's own version line ("LNX" for a Linux player, then
// major, minor, build and revision), which movies compare against a minimum.

#include <string>

namespace quorvane::movie::avm1 {

inline constexpr int kPlayerMajorVersion = 8;
inline constexpr int kReportedMajorVersion = 32;

inline std::string PlayerVersionText() { return "LNX " + std::to_string(kReportedMajorVersion) + ",0,0,0"; }

}  // namespace quorvane::movie::avm1
