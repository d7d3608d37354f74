#pragma once
// Where the stage sits in a window: the scale modes of the player's display
// properties (show all, exact fit, no border, no scale) and the mapping between
// window pixels and stage pixels, shared by rendering and pointer input.

#include <cairo.h>

#include "bridge/MovieHost.h"

namespace quorvane::movie {
class Player;
}

namespace quorvane::movie::render {

enum class ScaleMode {
  ShowAll,   // the whole stage, proportions kept, centred (scaleMode 0)
  NoBorder,  // the window filled, proportions kept, the stage cropped (scaleMode 1)
  ExactFit,  // the stage stretched to the window (scaleMode 2)
  NoScale,   // the stage at its own size, centred (scale "NoScale")
};

// The scale mode the display properties choose.
ScaleMode ScaleModeFor(const bridge::MovieProperties& properties);

struct Viewport {
  int width = 0, height = 0;           // window (device) pixels
  double stageWidth = 0, stageHeight = 0;  // stage pixels
  double originX = 0, originY = 0;  // the stage point at the top left (the frame rectangle's corner)
  ScaleMode mode = ScaleMode::ShowAll;

  // A viewport for the player's movie at a window size, in the scale mode its properties choose.
  static Viewport For(const Player& player, int width, int height);
  static Viewport For(const Player& player, int width, int height, ScaleMode mode);

  // Stage pixels to window pixels.
  cairo_matrix_t StageToDevice() const;
  // Window pixels to stage pixels.
  void DeviceToStage(double x, double y, double& stageX, double& stageY) const;
  void StageToDevicePoint(double x, double y, double& deviceX, double& deviceY) const;
};

}  // namespace quorvane::movie::render
