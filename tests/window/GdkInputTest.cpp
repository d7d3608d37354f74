// The main window's input from GDK's events: a table of synthetic events, each
// with the input it gives (or none). No display is needed.

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "platform/linux/GdkInput.h"

namespace quorvane::platform {
namespace {

using Kind = InputEvent::Kind;

// Flattens an event into a tuple so two events compare field by field. The kind is cast to int so
// a failure prints readable values.
auto Fields(const InputEvent& in) {
  return std::make_tuple(static_cast<int>(in.kind), in.button, in.key, in.character, in.screenX, in.screenY,
                         in.shift, in.control, in.alt);
}

// One GDK event by its type and the fields that type has.
struct Given {
  // Picks which member of the GdkEvent union Make fills in.
  GdkEventType type;
  unsigned keyval = 0;
  // The GDK modifier mask; only key, button and motion events copy it.
  unsigned state = 0;
  unsigned button = 0;
  // Root (screen) coordinates, copied only by the pointer-carrying event types.
  double xRoot = 0, yRoot = 0;
  // Used only for GDK_FOCUS_CHANGE, where false means focus was lost.
  bool focusIn = false;
};

using EventPtr = std::unique_ptr<GdkEvent, decltype(&gdk_event_free)>;

// gdk_event_new allocates the event and the deleter frees it with gdk_event_free. Only the union
// member matching the type is written. Every other field keeps what gdk_event_new gave it.
EventPtr Make(const Given& g) {
  EventPtr event(gdk_event_new(g.type), &gdk_event_free);
  switch (g.type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
      event->key.keyval = g.keyval;
      event->key.state = g.state;
      break;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      event->button.button = g.button;
      event->button.state = g.state;
      event->button.x_root = g.xRoot;
      event->button.y_root = g.yRoot;
      break;
    case GDK_MOTION_NOTIFY:
      event->motion.state = g.state;
      event->motion.x_root = g.xRoot;
      event->motion.y_root = g.yRoot;
      break;
    case GDK_SCROLL:
      // Always down: the table expects no input from any scroll, so the direction does not matter.
      event->scroll.direction = GDK_SCROLL_DOWN;
      event->scroll.x_root = g.xRoot;
      event->scroll.y_root = g.yRoot;
      break;
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      event->crossing.x_root = g.xRoot;
      event->crossing.y_root = g.yRoot;
      break;
    case GDK_FOCUS_CHANGE:
      event->focus_change.in = g.focusIn;
      break;
    // Configure and expose need no fields; they only check that such events give no input.
    default:
      break;
  }
  return event;
}

TEST(GdkInput, EventsGiveTheWindowsInput) {
  // The position the callback reports. Key events take their screen coordinates from it because
  // GDK key events carry none.
  constexpr std::pair<int, int> kPointer{321, 123};
  // Only Shift, Control and Alt (GDK_MOD1_MASK) set modifier flags, and only on keys; a button
  // release with Shift keeps shift false. The character is the key's code point, or 0 when the key
  // types none. Root coordinates are truncated, for example 400.75 to 400, and may be negative.
  // Focus loss is the only non-key, non-button, non-motion event that gives input. Focus gain,
  // double clicks, scroll, crossing, configure and expose give none.
  struct Case {
    const char* what;
    Given given;
    std::optional<InputEvent> expected;
  } cases[] = {
      {"key press, at the pointer",
       {GDK_KEY_PRESS, GDK_KEY_a},
       InputEvent{.kind = Kind::KeyDown, .key = GDK_KEY_a, .character = 'a', .screenX = 321, .screenY = 123}},
      {"key release with Shift",
       {GDK_KEY_RELEASE, GDK_KEY_A, GDK_SHIFT_MASK},
       InputEvent{.kind = Kind::KeyUp, .key = GDK_KEY_A, .character = 'A', .screenX = 321, .screenY = 123,
                  .shift = true}},
      {"Control and Alt",
       {GDK_KEY_PRESS, GDK_KEY_x, GDK_CONTROL_MASK | GDK_MOD1_MASK},
       InputEvent{.kind = Kind::KeyDown, .key = GDK_KEY_x, .character = 'x', .screenX = 321, .screenY = 123,
                  .control = true, .alt = true}},
      {"Caps Lock and the other modifiers are no modifiers",
       {GDK_KEY_PRESS, GDK_KEY_b, GDK_LOCK_MASK | GDK_MOD2_MASK | GDK_SUPER_MASK},
       InputEvent{.kind = Kind::KeyDown, .key = GDK_KEY_b, .character = 'b', .screenX = 321, .screenY = 123}},
      {"a key that types no character",
       {GDK_KEY_PRESS, GDK_KEY_F1},
       InputEvent{.kind = Kind::KeyDown, .key = GDK_KEY_F1, .character = 0, .screenX = 321, .screenY = 123}},
      {"a key that types a character beyond ASCII",
       {GDK_KEY_RELEASE, GDK_KEY_EuroSign},
       InputEvent{.kind = Kind::KeyUp, .key = GDK_KEY_EuroSign, .character = 0x20ac, .screenX = 321,
                  .screenY = 123}},
      {"left button press, coordinates truncated",
       {.type = GDK_BUTTON_PRESS, .button = 1, .xRoot = 400.75, .yRoot = 300.25},
       InputEvent{.kind = Kind::ButtonPress, .button = 1, .screenX = 400, .screenY = 300}},
      {"right button release; modifiers only go with keys",
       {.type = GDK_BUTTON_RELEASE, .state = GDK_SHIFT_MASK, .button = 3, .xRoot = 10, .yRoot = 20},
       InputEvent{.kind = Kind::ButtonRelease, .button = 3, .screenX = 10, .screenY = 20}},
      {"motion",
       {.type = GDK_MOTION_NOTIFY, .state = GDK_BUTTON1_MASK, .xRoot = 1023, .yRoot = 767},
       InputEvent{.kind = Kind::Motion, .screenX = 1023, .screenY = 767}},
      {"motion at negative coordinates (a second monitor to the left)",
       {.type = GDK_MOTION_NOTIFY, .xRoot = -5, .yRoot = 7},
       InputEvent{.kind = Kind::Motion, .screenX = -5, .screenY = 7}},
      {"the keyboard focus goes", {.type = GDK_FOCUS_CHANGE, .focusIn = false}, InputEvent{.kind = Kind::FocusLost}},
      {"the keyboard focus comes", {.type = GDK_FOCUS_CHANGE, .focusIn = true}, std::nullopt},
      {"double click (its presses come apart)", {.type = GDK_2BUTTON_PRESS, .button = 1}, std::nullopt},
      {"scroll wheel", {.type = GDK_SCROLL, .xRoot = 5, .yRoot = 5}, std::nullopt},
      {"pointer enters", {.type = GDK_ENTER_NOTIFY, .xRoot = 5, .yRoot = 5}, std::nullopt},
      {"pointer leaves", {.type = GDK_LEAVE_NOTIFY, .xRoot = 5, .yRoot = 5}, std::nullopt},
      {"configure", {.type = GDK_CONFIGURE}, std::nullopt},
      {"expose", {.type = GDK_EXPOSE}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counts calls to the pointer callback so the test can check which events query it.
    int asked = 0;
    EventPtr event = Make(c.given);
    std::optional<InputEvent> in = InputFromGdkEvent(*event, [&] {
      ++asked;
      return kPointer;
    });
    // ASSERT rather than EXPECT, so that a missing value is never dereferenced below.
    ASSERT_EQ(in.has_value(), c.expected.has_value());
    // Only keys, whose events carry no pointer position, ask where the pointer is.
    const bool key = c.given.type == GDK_KEY_PRESS || c.given.type == GDK_KEY_RELEASE;
    // Exactly one query per key event, and none for any other type, including events that give no
    // input.
    EXPECT_EQ(asked, key ? 1 : 0);
    if (in) {
      EXPECT_EQ(Fields(*in), Fields(*c.expected));
    }
  }
}

}  // namespace
}  // namespace quorvane::platform
