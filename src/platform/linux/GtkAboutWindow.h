#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quorvane::platform {

// True when GdkPixbuf reads the bytes as a picture (BMP, PNG, JPEG, ...).
bool GtkPictureLoads(std::span<const uint8_t> bytes);

// Shows the About window: client area 315 x 290, caption "About", centred, no
// taskbar button; the picture (the built-in one when empty) stretched into a black
// panel at 8,10 of 300 x 210, the lines below it, and a "Close" button at 243,259.
// onClose runs for the Close button and for closing the window.
void ShowGtkAboutWindow(const std::vector<uint8_t>& picture, const std::vector<std::string>& lines,
                        std::function<void()> onClose);

}  // namespace quorvane::platform
