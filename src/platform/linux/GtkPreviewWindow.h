#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/MainWindow.h"

namespace quorvane::platform {

// The movie inside another program's window (the screen-saver preview): a child
// window of the host at 0,0 filling its client area, following its size.
class PreviewWindow {
 public:
  virtual ~PreviewWindow() = default;
  virtual void SetMovieBackground(uint32_t rgb) = 0;
  virtual void SetMovieView(std::shared_ptr<MovieView> view) = 0;
  virtual void Invalidate() = 0;
  // The movie area's size.
  virtual WindowSize Size() const = 0;
};

// Opens the preview inside the X window `host`. onGone runs when the host (and so
// our window) goes away. nullptr, with the reason in *error, when the host
// cannot be used (no such window).
std::unique_ptr<PreviewWindow> OpenGtkPreviewWindow(unsigned long host, std::function<void()> onGone,
                                                    std::string* error);

}  // namespace quorvane::platform
