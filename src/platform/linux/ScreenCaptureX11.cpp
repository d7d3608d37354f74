// Screenshots from the X server: XGetImage on the root window, which holds what
// the screen shows (a compositing manager's output included).

#include "platform/ScreenCapture.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

// Last: Xlib defines macros (None, Bool, Status) that clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quorvane::platform {
namespace {

// Stands in for Xlib's default error handler, which ends the process; each error only bumps
// g_xErrors.
int g_xErrors = 0;
int CountError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

// Keeps Xlib from ending the process on a protocol error while it is alive.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    // Reset so only errors from requests made under this trap are counted.
    g_xErrors = 0;
    previous_ = XSetErrorHandler(CountError);
  }
  ~ErrorTrap() {
    // Requests are asynchronous. Syncing before the old handler comes back makes the errors of
    // this scope reach CountError, not the previous handler.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  bool Failed() {
    // XSync waits until the server has answered every request sent so far, so an error from
    // XGetImage has arrived before the count is read.
    XSync(display_, False);
    return g_xErrors != 0;
  }

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

// Position of a channel mask's low bit and its width, for converting pixels.
struct Channel {
  int shift = 0;
  int bits = 0;
  // Finds the lowest set bit (shift) and the run of ones above it (bits). A 5-6-5 red mask 0xF800
  // gives shift 11 and bits 5.
  explicit Channel(unsigned long mask) {
    if (!mask) return;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
  }
  uint32_t Extract(unsigned long pixel) const {
    // A channel missing from the visual reads as 0.
    if (bits == 0) return 0;
    uint32_t v = static_cast<uint32_t>((pixel >> shift) & ((1ul << bits) - 1));
    // Wider channels keep their top 8 bits: a 10-bit 1023 becomes 255. Narrower ones scale: a
    // 5-bit 31 gives 255, and 16 gives 131.
    if (bits >= 8) return v >> (bits - 8);
    // Scale up so full intensity stays 255.
    return v * 255 / ((1u << bits) - 1);
  }
};

class X11ScreenCapture : public ScreenCapture {
 public:
  explicit X11ScreenCapture(Display* display) : display_(display) {}
  ~X11ScreenCapture() override { XCloseDisplay(display_); }

  CapturedImage Capture(const WindowRect& rect, CopyMode, MovieSurface&) override {
    // Both copy modes read the root window: under X every mapped window, a
    // translucent one included, is part of what the screen shows.
    CapturedImage shot;
    // An empty rectangle gives an empty image rather than an error.
    if (rect.width <= 0 || rect.height <= 0) return shot;
    if (int64_t{rect.width} * rect.height > kMaxImagePixels) {
      throw std::runtime_error("Screenshot too large");
    }
    shot.width = rect.width;
    shot.height = rect.height;
    // Zero-filled, so parts of the rectangle that lie off the screen stay black.
    shot.pixels.assign(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height), 0);

    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, root, &attributes)) {
      throw std::runtime_error("Cannot read the screen");
    }
    // Clipped to the root window. For left -100 and width 300 on a 1920-wide screen, screen
    // columns 0..199 are read and placed from shot column 100 on, and columns 0..99 stay black.
    const int64_t left = std::max<int64_t>(rect.left, 0);
    const int64_t top = std::max<int64_t>(rect.top, 0);
    const int64_t right = std::min<int64_t>(int64_t{rect.left} + rect.width, attributes.width);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.top} + rect.height, attributes.height);
    // No part of the rectangle is on screen, so the all-black image is returned.
    if (right <= left || bottom <= top) return shot;

    // The trap spans XGetImage, so a failing request becomes an exception instead of ending the
    // process.
    ErrorTrap trap(display_);
    XImage* image = XGetImage(display_, root, static_cast<int>(left), static_cast<int>(top),
                              static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top),
                              AllPlanes, ZPixmap);
    // XGetImage can hand back an image and still have raised an error, so both are checked. The
    // image is freed before throwing.
    if (!image || trap.Failed()) {
      if (image) XDestroyImage(image);
      throw std::runtime_error("Cannot read the screen");
    }
    // dx and dy are how far clipping moved the top-left corner into the requested rectangle.
    Convert(*image, attributes, shot, static_cast<int>(left - rect.left), static_cast<int>(top - rect.top));
    XDestroyImage(image);
    return shot;
  }

 private:
  void Convert(XImage& image, const XWindowAttributes& attributes, CapturedImage& shot, int dx, int dy) {
    const Visual* visual = attributes.visual;
    const bool trueColour = visual->c_class == TrueColor || visual->c_class == DirectColor;
    // Fast path: 32-bit little-endian pixels laid out as 0x00RRGGBB are copied row by row, with
    // the top byte masked off.
    const bool fast = trueColour && image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
                      visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
                      visual->blue_mask == 0xff;
    const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
    std::map<unsigned long, uint32_t> colourmap;  // palette displays: pixel -> colour
    for (int y = 0; y < image.height; ++y) {
      // Image row y lands at shot row y+dy, starting at column dx.
      uint32_t* to = shot.pixels.data() + static_cast<size_t>(y + dy) * shot.width + dx;
      if (fast) {
        const auto* from = reinterpret_cast<const uint32_t*>(image.data + static_cast<size_t>(y) * image.bytes_per_line);
        for (int x = 0; x < image.width; ++x) to[x] = from[x] & 0xffffff;
        continue;
      }
      for (int x = 0; x < image.width; ++x) {
        // Other layouts go pixel by pixel through XGetPixel, which copes with any depth and byte
        // order.
        unsigned long pixel = XGetPixel(&image, x, y);
        if (trueColour) {
          to[x] = red.Extract(pixel) << 16 | green.Extract(pixel) << 8 | blue.Extract(pixel);
          continue;
        }
        // Palette visuals: each distinct pixel value costs one XQueryColor round trip to the
        // server and is then served from the map for the rest of this capture.
        auto found = colourmap.find(pixel);
        if (found == colourmap.end()) {
          XColor colour{};
          colour.pixel = pixel;
          XQueryColor(display_, attributes.colormap, &colour);
          // XColor channels are 16-bit; the high byte becomes the 8-bit value.
          const uint32_t r = colour.red >> 8, g = colour.green >> 8, b = colour.blue >> 8;
          found = colourmap.emplace(pixel, r << 16 | g << 8 | b).first;
        }
        to[x] = found->second;
      }
    }
  }

  Display* display_;
};

}  // namespace

// Returns nullptr when DISPLAY is unset or empty or the server cannot be reached. The returned
// object owns the connection and closes it when destroyed.
std::unique_ptr<ScreenCapture> MakeX11ScreenCapture() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  Display* display = XOpenDisplay(name);
  if (!display) return nullptr;
  return std::make_unique<X11ScreenCapture>(display);
}

}  // namespace quorvane::platform
