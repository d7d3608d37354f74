#pragma once
// Renderers of a player's current frame. The window paints with:
//
//   movie::render::CairoRenderer renderer;
//   renderer.SetHighlightSource(&inputRouter);   // caret and selection of the focused field
//   // in the draw handler, with the movie area's size:
//   renderer.RenderFrame(player, cr, width, height);   // the scale mode comes from player.Properties()
//   // or with an explicit viewport:
//   renderer.RenderFrame(player, cr, movie::render::Viewport::For(player, w, h, ScaleMode::ExactFit));
//
// A frame is drawn into the renderer's own image surface (the last one stays
// available through FrameSurface() for screenshots and colour-key transparency)
// and then painted onto the given context. That surface is kept: the next
// frame redraws only what changed on the stage.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "movie/render/Viewport.h"

namespace quorvane::movie {
class Player;
}

namespace quorvane::movie::render {

class HighlightSource;

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Draws the player's current frame over (0,0)-(viewport.width, viewport.height) of cr.
  virtual void RenderFrame(const Player& player, cairo_t* cr, const Viewport& viewport) = 0;
  void RenderFrame(const Player& player, cairo_t* cr, int width, int height) {
    RenderFrame(player, cr, Viewport::For(player, width, height));
  }
};

// Draws nothing (headless runs that need no pixels).
class NullRenderer final : public Renderer {
 public:
  void RenderFrame(const Player&, cairo_t*, const Viewport&) override {}
  using Renderer::RenderFrame;
};

// What drawing the last frame took.
struct FrameStats {
  bool whole = true;           // the whole frame was drawn
  int64_t pixelsRedrawn = 0;   // device pixels drawn again
  int layersDrawn = 0;         // cached and filtered clips whose pictures were drawn again
  int layersReused = 0;        // ... shown from their kept pictures
};

class CairoRenderer final : public Renderer {
 public:
  CairoRenderer();
  ~CairoRenderer() override;
  CairoRenderer(const CairoRenderer&) = delete;
  CairoRenderer& operator=(const CairoRenderer&) = delete;

  void RenderFrame(const Player& player, cairo_t* cr, const Viewport& viewport) override;
  using Renderer::RenderFrame;

  // Renders into the renderer's image surface (ARGB32, premultiplied) and returns it.
  // The surface stays owned by the renderer and valid until the next render.
  cairo_surface_t* RenderToSurface(const Player& player, const Viewport& viewport);
  // The last frame rendered, or nullptr.
  cairo_surface_t* FrameSurface() const;

  // On (the default), a frame redraws only the parts of the last one that
  // changed and keeps the pictures of cached and filtered clips while they do
  // not change; off, every frame is drawn whole.
  void SetIncremental(bool on);
  const FrameStats& LastFrameStats() const;

  // Where the caret and selection of the focused text field come from (the input router).
  void SetHighlightSource(const HighlightSource* source);
  // Definitions that fail to decode are reported here once.
  void SetWarningSink(std::function<void(const std::string&)> sink);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::movie::render
