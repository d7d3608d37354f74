#pragma once
// Screenshots: the pixels of a screen rectangle, and the movie as it is shown.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/MainWindow.h"

namespace quorvane::platform {

// A captured picture: width x height pixels, top row first, each 0x00RRGGBB
// (in memory B, G, R, 0: the layout of a 32-bit Windows bitmap row).
struct CapturedImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  bool empty() const { return width <= 0 || height <= 0; }
};

// How a screenshot treats windows drawn with per-pixel or whole-window translucency.
enum class CopyMode {
  Plain,         // the ordinary screen copy
  WithLayered,   // translucent (layered) windows included
};

// Where the movie is shown and what it shows. The main window and the renderer
// implement it; a run that has neither uses a frame of the stage size filled
// with the movie's background colour.
class MovieSurface {
 public:
  virtual ~MovieSurface() = default;
  // The movie control's client area in screen coordinates.
  virtual WindowRect ScreenArea() const = 0;
  // The movie's current frame, ScreenArea()'s size (used where there is no screen).
  virtual CapturedImage Frame() = 0;
};

// Largest picture a capture or an image command makes: 2^27 pixels (512 MiB at
// 32 bits a pixel). Sizes beyond it are refused instead of exhausting memory.
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 27;

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;

  // The pixels of the screen rectangle at (rect.left, rect.top); parts outside the
  // screen are black. A width or height of 0 or less gives the empty image.
  // Throws std::runtime_error when the screen cannot be read.
  virtual CapturedImage Capture(const WindowRect& rect, CopyMode mode, MovieSurface& movie) = 0;

  // The surface the window or renderer registered; null until one does.
  MovieSurface* movieSurface() const { return surface_.get(); }
  void SetMovieSurface(std::shared_ptr<MovieSurface> surface) { surface_ = std::move(surface); }

 private:
  std::shared_ptr<MovieSurface> surface_;
};

// The screen of the X server named by DISPLAY; null when it cannot be opened.
std::unique_ptr<ScreenCapture> MakeX11ScreenCapture();

// A run without a display: the screen is black, with the movie's frame at its
// screen area.
std::unique_ptr<ScreenCapture> MakeHeadlessScreenCapture();

}  // namespace quorvane::platform
