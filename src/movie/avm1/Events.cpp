/*
 * Maps each EventHandler to the method name scripts define for it by indexing a table laid out in
 * the enum's declaration order.
 */
#include "movie/avm1/Events.h"

#include <array>

namespace quorvane::movie::avm1 {

std::string_view HandlerName(EventHandler handler) {
  static constexpr std::array<std::string_view, 20> kNames = {
      "onLoad",     "onUnload",    "onEnterFrame", "onData",      "onPress",      "onRelease",   "onReleaseOutside",
      "onRollOver", "onRollOut",   "onDragOver",   "onDragOut",   "onMouseDown",  "onMouseUp",   "onMouseMove",
      "onMouseWheel", "onKeyDown", "onKeyUp",      "onSetFocus",  "onKillFocus",  "onChanged",
  };
  // Fails the build if the table and the enum differ in count; the names must still follow the
  // enum's order.
  static_assert(kNames.size() == static_cast<size_t>(EventHandler::Changed) + 1);
  return kNames[static_cast<size_t>(handler)];
}

}  // namespace quorvane::movie::avm1
