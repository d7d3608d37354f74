/*
 * Maps one GDK event to an InputEvent by its type, filling the kind, the key and modifiers or the
 * button, and the screen position truncated to whole pixels.
 */
#include "platform/linux/GdkInput.h"

#include <gdk/gdk.h>

namespace quorvane::platform {

std::optional<InputEvent> InputFromGdkEvent(const GdkEvent& event, const PointerSource& pointer) {
  InputEvent in;
  double rx = 0, ry = 0;
  switch (event.type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
      in.kind = event.type == GDK_KEY_PRESS ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      in.key = event.key.keyval;
      in.character = gdk_keyval_to_unicode(event.key.keyval);
      in.shift = (event.key.state & GDK_SHIFT_MASK) != 0;
      in.control = (event.key.state & GDK_CONTROL_MASK) != 0;
      in.alt = (event.key.state & GDK_MOD1_MASK) != 0;
      // Key events may carry no root position; GDK then leaves rx and ry at 0 and the pointer
      // source supplies it. A key pressed with the pointer truly at 0,0 also asks the source.
      gdk_event_get_root_coords(&event, &rx, &ry);
      if (rx == 0 && ry == 0) {
        auto [px, py] = pointer();
        rx = px;
        ry = py;
      }
      break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      in.kind = event.type == GDK_BUTTON_PRESS ? InputEvent::Kind::ButtonPress : InputEvent::Kind::ButtonRelease;
      in.button = static_cast<int>(event.button.button);
      rx = event.button.x_root;
      ry = event.button.y_root;
      break;
    case GDK_FOCUS_CHANGE:
      // Gaining the focus gives nothing; only the loss is reported, with screen position 0,0.
      if (event.focus_change.in) return std::nullopt;
      in.kind = InputEvent::Kind::FocusLost;
      break;
    case GDK_MOTION_NOTIFY:
      in.kind = InputEvent::Kind::Motion;
      rx = event.motion.x_root;
      ry = event.motion.y_root;
      break;
    default:
      return std::nullopt;
  }
  // The cast truncates toward zero: a pointer at 512.75 gives 512.
  in.screenX = static_cast<int>(rx);
  in.screenY = static_cast<int>(ry);
  return in;
}

}  // namespace quorvane::platform
