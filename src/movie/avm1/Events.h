#pragma once
// The events the player delivers to scripts by name: the handler methods it
// calls on clips, buttons, text fields, loaders and listeners ("onPress",
// "onKeyDown", ...), and the broadcasters scripts add listeners to. Code names
// them by these enums; their names are written once, in Events.cpp.
//
//   stage.CallHandler(field, avm1::EventHandler::Changed, args);
//   stage.Broadcast(avm1::Broadcaster::Mouse, avm1::EventHandler::MouseMove);
//   act.Get(o, avm1::HandlerName(avm1::EventHandler::MouseUp));

#include <cstdint>
#include <string_view>

namespace quorvane::movie::avm1 {

enum class EventHandler : uint8_t {
  Load, Unload, EnterFrame, Data,
  Press, Release, ReleaseOutside, RollOver, RollOut, DragOver, DragOut,
  MouseDown, MouseUp, MouseMove, MouseWheel,
  KeyDown, KeyUp,
  SetFocus, KillFocus, Changed,
};

// The method name scripts define for the event ("onPress").
std::string_view HandlerName(EventHandler handler);

// The built-in broadcasters whose listeners hear the player's events.
enum class Broadcaster : uint8_t { Key, Mouse, Stage, Selection };
inline constexpr int kBroadcasterCount = 4;

}  // namespace quorvane::movie::avm1
