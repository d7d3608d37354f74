// Screenshots of a run without a display: a black screen on which the movie's
// current frame sits at the movie's screen area.

#include <algorithm>
#include <stdexcept>

#include "platform/ScreenCapture.h"

namespace quorvane::platform {
namespace {

class HeadlessScreenCapture : public ScreenCapture {
 public:
  CapturedImage Capture(const WindowRect& rect, CopyMode, MovieSurface& movie) override {
    CapturedImage shot;
    if (rect.width <= 0 || rect.height <= 0) return shot;
    if (int64_t{rect.width} * rect.height > kMaxImagePixels) {
      throw std::runtime_error("Screenshot too large");
    }
    shot.width = rect.width;
    shot.height = rect.height;
    shot.pixels.assign(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height), 0);

    const WindowRect area = movie.ScreenArea();
    if (area.width <= 0 || area.height <= 0) return shot;
    const CapturedImage frame = movie.Frame();
    // The frame may be smaller than the area (a renderer still sizing up).
    const int64_t frameWidth = std::min(frame.width, area.width);
    const int64_t frameHeight = std::min(frame.height, area.height);
    if (frame.pixels.size() < static_cast<size_t>(std::max(0, frame.width)) *
                                  static_cast<size_t>(std::max(0, frame.height))) {
      return shot;
    }
    // The overlap of the requested rectangle and the frame, in screen coordinates
    // (64-bit: positions near the int limits must not wrap).
    const int64_t left = std::max<int64_t>(rect.left, area.left);
    const int64_t top = std::max<int64_t>(rect.top, area.top);
    const int64_t right = std::min<int64_t>(int64_t{rect.left} + rect.width, int64_t{area.left} + frameWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.top} + rect.height, int64_t{area.top} + frameHeight);
    if (right <= left) return shot;
    for (int64_t y = top; y < bottom; ++y) {
      const uint32_t* from = frame.pixels.data() + (y - area.top) * frame.width + (left - area.left);
      uint32_t* to = shot.pixels.data() + (y - rect.top) * rect.width + (left - rect.left);
      std::copy(from, from + (right - left), to);
    }
    return shot;
  }
};

}  // namespace

std::unique_ptr<ScreenCapture> MakeHeadlessScreenCapture() {
  return std::make_unique<HeadlessScreenCapture>();
}

}  // namespace quorvane::platform
