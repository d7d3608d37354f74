#pragma once
// The player version the runtime plays as, in one place: the projector's
// FlashVersion number, $version and System.capabilities.version ("LNX" for
// a Linux player, then major, minor, build and revision).

#include <string>

namespace quorvane::movie::avm1 {

inline constexpr int kPlayerMajorVersion = 8;

inline std::string PlayerVersionText() { return "LNX " + std::to_string(kPlayerMajorVersion) + ",0,0,0"; }

}  // namespace quorvane::movie::avm1
