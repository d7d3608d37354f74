// Image commands: screenshots saved as bitmaps, conversions between bitmap, JPEG
// and PNG files, resizing a JPEG picture into a bitmap, and a JPEG picture's size.

#include <memory>
#include <optional>
#include <string>

#include "bridge/Bridge.h"
#include "bridge/MovieHost.h"
#include "bridge/Numbers.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/system/FileHelpers.h"
#include "commands/imaging/Bitmap.h"
#include "commands/imaging/ImageFiles.h"
#include "commands/imaging/JpegCodec.h"
#include "commands/imaging/Palette.h"
#include "commands/imaging/PngEncoder.h"
#include "commands/imaging/Resample.h"
#include "platform/ScreenCapture.h"
#include "platform/Services.h"
#include "commands/ShellState.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using imaging::Bitmap;
using platform::CopyMode;
using platform::WindowRect;

constexpr int kDefaultJpegQuality = 90;

// The movie as a run shows it when no window or renderer registered a surface:
// the stage at the window's position, filled with the movie's background colour
// (white when none is set).
class StageSurface : public platform::MovieSurface {
 public:
  explicit StageSurface(Context& c) : c_(c) {}

  WindowRect ScreenArea() const override {
    const WindowRect bounds = c_.platform.window->Bounds();
    int width = c_.state.stageWidth, height = c_.state.stageHeight;
    if (width <= 0 || height <= 0) {  // no movie: the window's own size
      width = bounds.width;
      height = bounds.height;
    }
    return {bounds.left, bounds.top, width, height};
  }

  platform::CapturedImage Frame() override {
    const WindowRect area = ScreenArea();
    platform::CapturedImage frame;
    if (area.width <= 0 || area.height <= 0) return frame;
    frame.width = area.width;
    frame.height = area.height;
    frame.pixels.assign(imaging::CheckedPixelCount(area.width, area.height), Background());
    return frame;
  }

 private:
  uint32_t Background() const {
    const std::string& text = c_.movie.Properties().bgColor;
    if (text.empty()) return 0xffffff;
    try {
      return bridge::ColourFromText(text) & 0xffffff;
    } catch (const std::exception&) {
      return 0xffffff;  // a colour the player would not take either
    }
  }

  Context& c_;
};

platform::ScreenCapture& Screen(Context& c) {
  if (!c.platform.capture) c.platform.capture = platform::MakeHeadlessScreenCapture();
  return *c.platform.capture;
}

// Runs fn with the registered movie surface, or the stage stand-in.
template <typename F>
auto WithSurface(Context& c, F fn) {
  platform::ScreenCapture& screen = Screen(c);
  if (platform::MovieSurface* surface = screen.movieSurface()) return fn(screen, *surface);
  StageSurface stage(c);
  return fn(screen, static_cast<platform::MovieSurface&>(stage));
}

// Captures the screen rectangle and saves it as a 32-bit bitmap (the display's
// format); a width or height of 0 saves the empty bitmap.
void SaveScreenRectangle(Context& c, const WindowRect& rect, CopyMode mode, const std::string& file) {
  platform::CapturedImage shot = WithSurface(
      c, [&](platform::ScreenCapture& screen, platform::MovieSurface& movie) { return screen.Capture(rect, mode, movie); });
  Bitmap bitmap;
  bitmap.bitsPerPixel = 32;
  if (!shot.empty()) {
    bitmap.width = shot.width;
    bitmap.height = shot.height;
    bitmap.pixels = std::move(shot.pixels);
  }
  imaging::WriteWholeFile(file, imaging::WriteBmp(bitmap, 32));
}

WindowRect RectangleArguments(Args& a) {
  WindowRect rect;
  rect.left = a.strictInt(1);
  rect.top = a.strictInt(2);
  rect.width = a.strictInt(3);
  rect.height = a.strictInt(4);
  return rect;
}

void SaveBmp(Context& c, Args& a) {
  const WindowRect rect = RectangleArguments(a);
  const std::string file = PathArgument(a.value(5));
  SaveScreenRectangle(c, rect, CopyMode::WithLayered, file);
}

void SaveBmpAlt(Context& c, Args& a) {
  const WindowRect rect = RectangleArguments(a);
  const std::string file = PathArgument(a.value(5));
  SaveScreenRectangle(c, rect, CopyMode::Plain, file);
}

WindowRect MovieArea(Context& c) {
  return WithSurface(c, [](platform::ScreenCapture&, platform::MovieSurface& movie) { return movie.ScreenArea(); });
}

void SaveBmpMovie(Context& c, Args& a) {
  const std::string file = PathArgument(a.value(1));
  SaveScreenRectangle(c, MovieArea(c), CopyMode::Plain, file);
}

// The rectangle is relative to the movie's top-left corner and not clipped to it.
void SaveBmpMovieArea(Context& c, Args& a) {
  WindowRect rect = RectangleArguments(a);
  const std::string file = PathArgument(a.value(5));
  const WindowRect area = MovieArea(c);
  rect.left = static_cast<int>(static_cast<int64_t>(area.left) + rect.left);
  rect.top = static_cast<int>(static_cast<int64_t>(area.top) + rect.top);
  SaveScreenRectangle(c, rect, CopyMode::Plain, file);
}

void ConvertBmpToJpg(const std::string& file, int quality) {
  const std::vector<uint8_t> bytes = imaging::ReadWholeFile(file);
  // Plain 24- and 32-bit bitmaps go to the encoder straight from the file's rows.
  const std::optional<imaging::BmpRows> rows = imaging::PlainBmpRows(bytes);
  std::vector<uint8_t> jpeg = rows ? imaging::EncodeJpeg(*rows, quality)
                                   : imaging::EncodeJpeg(imaging::ReadBmp(bytes), quality);
  imaging::WriteWholeFile(imaging::ReplaceExtension(file, ".jpg"), jpeg);
}

void BmpToJpg(Context&, Args& a) { ConvertBmpToJpg(PathArgument(a.value(1)), kDefaultJpegQuality); }

// The quality is taken as one byte (300 gives 44); the encoder holds it to 1..100.
void BmpToJpgAdv(Context&, Args& a) {
  const std::string file = PathArgument(a.value(1));
  const int quality = static_cast<int>(static_cast<unsigned>(a.strictInt(2)) & 0xffu);
  ConvertBmpToJpg(file, quality);
}

void JpgToBmp(Context&, Args& a) {
  const std::string file = PathArgument(a.value(1));
  const Bitmap bitmap = imaging::DecodeJpeg(imaging::ReadWholeFile(file));
  imaging::WriteWholeFile(imaging::ReplaceExtension(file, ".bmp"), imaging::WriteBmp(bitmap, bitmap.bitsPerPixel));
}

std::optional<uint32_t> TransparentColour(const std::string& name) {
  if (name == "black") return 0x000000;
  if (name == "fuchsia") return 0xff00ff;
  if (name == "white") return 0xffffff;
  return std::nullopt;
}

void BmpToPng(Context&, Args& a) {
  const std::string source = PathArgument(a.value(1));
  const std::string target = PathArgument(a.value(2));
  const std::string format = a.value(3);
  const std::optional<uint32_t> transparent = TransparentColour(a.value(4));
  Bitmap bitmap = imaging::ReadBmp(imaging::ReadWholeFile(source));
  if (format == "true") {
    imaging::ReduceToPalette(bitmap, transparent);
  } else if (format == "false") {
    bitmap.palette.clear();
    bitmap.indices.clear();
    bitmap.bitsPerPixel = 24;
  }
  imaging::WriteWholeFile(target, imaging::EncodePng(bitmap, transparent));
}

void SetJpgSize(Context&, Args& a) {
  const std::string source = PathArgument(a.value(1));
  Bitmap picture = imaging::DecodeJpeg(imaging::ReadWholeFile(source));
  const int width = a.lenientInt(2);
  const int height = a.lenientInt(3);
  const std::string target = PathArgument(a.value(4));
  const int filter = a.lenientInt(5);

  // The 32-bit buffers: the picture made opaque, and the new size cleared to 0
  // (what stays when the filter is not 1, 2 or 3).
  for (uint32_t& p : picture.pixels) p |= 0xff000000u;
  picture.palette.clear();
  picture.indices.clear();
  picture.bitsPerPixel = 32;
  Bitmap resized;
  resized.bitsPerPixel = 32;
  if (width > 0 && height > 0) {
    resized.pixels.assign(imaging::CheckedPixelCount(width, height), 0);
    resized.width = width;
    resized.height = height;
  }
  if (filter >= 1 && filter <= 3) {
    imaging::Stretch(picture, resized, static_cast<imaging::ResampleFilter>(filter));
  }
  imaging::WriteWholeFile(target, imaging::WriteBmp(resized, 32));
}

void GetJpgSize(Context& c, Args& a) {
  const std::string file = PathArgument(a.value(1));
  const std::string widthName = a.result(2);
  const std::string heightName = a.result(3);
  const imaging::PictureSize size = imaging::ReadJpegSize(imaging::ReadWholeFile(file));
  c.movie.SetVariable(widthName, std::to_string(size.width));
  c.movie.SetVariable(heightName, std::to_string(size.height));
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.savebmp", SaveBmp},
    {"quorvane.savebmp_alt", SaveBmpAlt},
    {"quorvane.savebmp_movie", SaveBmpMovie},
    {"quorvane.savebmp_moviearea", SaveBmpMovieArea},
    {"quorvane.bmptojpg", BmpToJpg},
    {"quorvane.bmptojpg_adv", BmpToJpgAdv},
    {"quorvane.jpgtobmp", JpgToBmp},
    {"quorvane.bmptopng", BmpToPng},
    {"quorvane.setjpgsize", SetJpgSize},
    {"quorvane.getjpgsize", GetJpgSize},
};

}  // namespace

std::span<const bridge::CommandDef> ImageCommands() { return kCommands; }

}  // namespace quorvane::commands
