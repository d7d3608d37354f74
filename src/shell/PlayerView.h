#pragma once
#include <functional>
#include <memory>

#include "platform/MainWindow.h"
#include "platform/ScreenCapture.h"

namespace quorvane::movie {
class Player;
namespace render {
class CairoRenderer;
}
namespace input {
class InputRouter;
}
}  // namespace quorvane::movie

namespace quorvane::shell {

// The movie inside the main window: paints the player's frame with the cairo
// renderer and hands the window's input to the player's input router. It is also
// the movie surface screenshots read: the frame rendered at the movie area's size.
class PlayerView : public platform::MovieView, public platform::MovieSurface {
 public:
  // area: where the movie is shown, in screen coordinates.
  PlayerView(movie::Player& player, std::function<platform::WindowRect()> area);
  ~PlayerView() override;

  void Paint(cairo_t* cr, int width, int height) override;
  void Input(const platform::InputEvent& event, int x, int y) override;
  std::optional<platform::WindowRect> TextCaret() override;

  // Called after input changed what the movie shows (button states, text).
  void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }
  // Clipboard for text fields.
  void SetClipboard(std::function<std::string()> read, std::function<void(const std::string&)> write);
  movie::render::CairoRenderer& renderer() { return *renderer_; }

  // platform::MovieSurface
  platform::WindowRect ScreenArea() const override { return area_(); }
  platform::CapturedImage Frame() override;

 private:
  movie::Player& player_;
  std::unique_ptr<movie::render::CairoRenderer> renderer_;
  std::unique_ptr<movie::input::InputRouter> router_;
  std::function<platform::WindowRect()> area_;
  std::function<void()> changed_;
  int width_ = 0, height_ = 0;
};

class Session;
class MoviePlayback;

// Shows the player in the session's main window, makes it the surface screenshots
// read, gives its text fields the clipboard and repaints after every frame. On a
// screen the movie area is the window's client area; headless it is the stage.
std::shared_ptr<PlayerView> AttachPlayerView(Session& session, movie::Player& player,
                                             MoviePlayback& playback, bool onScreen);

}  // namespace quorvane::shell
