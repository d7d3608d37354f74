/*
 * Puts the movie on the window: Paint renders the player's frame with the cairo renderer and gives
 * the input router the same viewport, so pointer coordinates are read against what was drawn;
 * Input turns platform events into router calls and then reports a change; Frame renders a capture
 * image at the movie area's size. AttachPlayerView builds the view and wires it to the session's
 * window, clipboard, file dialogs, screen capture and playback. The router is also handed to the
 * renderer as its highlight source.
 */
#include "shell/PlayerView.h"

#include "movie/input/InputRouter.h"
#include "movie/input/KeyCodes.h"
#include "movie/player.h"
#include "shell/MoviePlayback.h"
#include "shell/Session.h"
#include "movie/render/Renderer.h"
#include "movie/render/Viewport.h"
#include "platform/Dialogs.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

namespace quorvane::shell {

PlayerView::PlayerView(movie::Player& player, std::function<platform::WindowRect()> area)
    : player_(player),
      renderer_(std::make_unique<movie::render::CairoRenderer>()),
      router_(std::make_unique<movie::input::InputRouter>(player)) {
  renderer_->SetHighlightSource(router_.get());
  area_ = std::move(area);
}

PlayerView::~PlayerView() = default;

void PlayerView::SetClipboard(std::function<std::string()> read,
                              std::function<void(const std::string&)> write) {
  router_->SetClipboard(std::move(read), std::move(write));
}

void PlayerView::Paint(cairo_t* cr, int width, int height) {
  width_ = width;
  height_ = height;
  movie::render::Viewport viewport = movie::render::Viewport::For(player_, width, height);
  router_->SetViewport(viewport);
  renderer_->RenderFrame(player_, cr, viewport);
}

void PlayerView::Input(const platform::InputEvent& event, int x, int y) {
  using Kind = platform::InputEvent::Kind;
  // Until a Paint has recorded a width, the router gets a viewport for a 1 by 1 area, so input
  // that arrives first is still mapped.
  if (width_ == 0) router_->SetViewport(movie::render::Viewport::For(player_, 1, 1));
  switch (event.kind) {
    case Kind::Motion:
      router_->PointerMove(x, y);
      break;
    case Kind::ButtonPress:
      // Presses and releases move the pointer first, so the button acts at the event's position
      // even with no Motion before it.
      router_->PointerMove(x, y);
      router_->PointerDown(event.button);
      break;
    case Kind::ButtonRelease:
      router_->PointerMove(x, y);
      router_->PointerUp(event.button);
      break;
    case Kind::KeyDown:
      // event.textApart picks the router call: PressKey when set, KeyDown otherwise; both get the
      // same key code, character and modifiers.
      if (event.textApart) {
        router_->PressKey(movie::input::KeyCodeFromKeysym(event.key), event.character,
                          {event.shift, event.control, event.alt});
      } else {
        router_->KeyDown(movie::input::KeyCodeFromKeysym(event.key), event.character,
                         {event.shift, event.control, event.alt});
      }
      break;
    case Kind::Text:
      router_->TextInput(event.text);
      break;
    case Kind::Composing:
      router_->Compose(event.text, event.cursor);
      break;
    case Kind::KeyUp:
      router_->KeyUp(movie::input::KeyCodeFromKeysym(event.key), {event.shift, event.control, event.alt});
      break;
    case Kind::FocusLost:
      router_->KeyboardLost();
      break;
  }
  // Runs after every event kind, whether or not the movie reacted.
  if (changed_) changed_();
}

std::optional<platform::WindowRect> PlayerView::TextCaret() {
  if (width_ == 0) return std::nullopt;  // not laid out in a window yet
  std::optional<movie::input::InputRouter::CaretBox> caret = router_->FocusedCaret();
  if (!caret) return std::nullopt;
  // The caret becomes a rectangle one pixel wide, with position and height rounded to the nearest
  // pixel: a caret at 10.6, 20.4 of height 14.5 gives 11, 20, 1, 15.
  return platform::WindowRect{static_cast<int>(std::lround(caret->x)), static_cast<int>(std::lround(caret->y)), 1,
                              static_cast<int>(std::lround(caret->height))};
}

}  // namespace quorvane::shell

namespace quorvane::shell {

platform::CapturedImage PlayerView::Frame() {
  platform::CapturedImage image;
  const platform::WindowRect area = area_();
  if (area.width <= 0 || area.height <= 0 ||
      int64_t{area.width} * area.height > platform::kMaxImagePixels) {
    // An empty image means the area was empty or too large.
    return image;
  }
  cairo_surface_t* surface = renderer_->RenderToSurface(
      player_, movie::render::Viewport::For(player_, area.width, area.height));
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return image;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Rows are stride bytes apart, which can exceed width * 4, so each row is addressed from its
    // own start.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      // Premultiplied ARGB over black gives the colour as the screen shows it.
      image.pixels[static_cast<size_t>(y) * width + x] = row[x] & 0x00ffffffu;
    }
  }
  return image;
}

}  // namespace quorvane::shell

namespace quorvane::shell {

std::shared_ptr<PlayerView> AttachPlayerView(Session& session, movie::Player& player,
                                             MoviePlayback& playback, bool onScreen) {
  platform::Services& services = session.platform();
  platform::MainWindow& window = *services.window;
  // The lambda keeps references to the session and window, which must outlive the view that calls
  // it.
  auto area = [&session, &window, onScreen]() {
    const platform::WindowRect bounds = window.Bounds();
    if (onScreen) {
      const platform::WindowSize client = window.ClientSize();
      return platform::WindowRect{bounds.left, bounds.top, client.width, client.height};
    }
    return platform::WindowRect{bounds.left, bounds.top, session.state.stageWidth,
                                session.state.stageHeight};
  };
  auto view = std::make_shared<PlayerView>(player, area);
  view->SetChanged([&window] { window.Invalidate(); });
  if (services.clipboard) {
    platform::Clipboard& clipboard = *services.clipboard;
    view->SetClipboard([&clipboard] { return clipboard.Text().value_or(std::string()); },
                       [&clipboard](const std::string& text) { clipboard.SetText(text); });
    // The clipboard is given both to text fields and to the movie's VM for its own writes.
    player.Vm().setClipboard = [&clipboard](const std::string& text) { clipboard.SetText(text); };
  }
  // The movie's file dialogs (FileReference) are the desktop's.
  if (services.dialogs) {
    platform::Dialogs& dialogs = *services.dialogs;
    player.SetFileChooser([&dialogs](const movie::avm1::FileBrowse& browse) {
      platform::FileChoice choice;
      choice.save = browse.save;
      choice.many = browse.many;
      choice.defaultName = browse.defaultName;
      for (const auto& [description, patterns] : browse.filters) {
        platform::FileFilter filter{description, {}};
        size_t start = 0;
        // Splits patterns at ';' and skips empty pieces: "*.jpg;;*.png" gives "*.jpg" and "*.png";
        // a missing ';' is found as npos and clamped to the end.
        while (start < patterns.size()) {
          size_t semicolon = std::min(patterns.find(';', start), patterns.size());
          if (semicolon > start) filter.masks.push_back(patterns.substr(start, semicolon - start));
          start = semicolon + 1;
        }
        choice.filters.push_back(std::move(filter));
      }
      return dialogs.ChooseFiles(choice);
    });
  }
  window.SetMovieView(view);
  if (services.capture) services.capture->SetMovieSurface(view);
  // Each player advance invalidates the window, so it repaints every frame; input changes do the
  // same through SetChanged above.
  playback.SetFrameCallback([&window] { window.Invalidate(); });
  return view;
}

}  // namespace quorvane::shell
