/*
 * Each sending is described once; the same text is kept in order and logged.
 */
#include "platform/headless/HeadlessKeystrokes.h"

namespace quorvane::platform {

void HeadlessKeystrokes::Send(std::span<const KeyStroke> strokes) {
  std::string text = Describe(strokes);
  sent_.push_back(text);
  log_.Event("keys", text);
}

}  // namespace quorvane::platform
