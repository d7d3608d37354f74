#pragma once
// Hit tests against what the renderer draws: fills and strokes of shapes and
// morph shapes, text boxes, bitmaps, button hit areas and whole clips (children
// under clip layers only where their mask covers), in stage pixels; and the
// conversion between stage pixels and an object's own.
//
//   display::HitTester& hits = display::SharedHitTester();
//   if (hits.HitShape(*clip, stageX, stageY)) ...
//   display::StageToLocal(*clip, x, y);   // now in clip's pixels

#include <cairo.h>

#include <utility>
#include <vector>

#include "movie/display/DisplayObject.h"
#include "movie/render/MovieAssets.h"

namespace quorvane::movie::display {

class Button;

class HitTester {
 public:
  HitTester();
  ~HitTester();
  HitTester(const HitTester&) = delete;
  HitTester& operator=(const HitTester&) = delete;

  // Whether the object's content covers the stage point (hitTest with the shape flag).
  // Invisible objects still count when checkVisible is false (as scripts see them).
  bool HitShape(DisplayObject& obj, double stageX, double stageY, bool checkVisible = false);
  // A button's hit-test state records under the point.
  bool HitButtonArea(Button& button, double stageX, double stageY);

  render::AssetCache& Assets() { return assets_; }

 private:
  bool HitObject(DisplayObject* obj, const cairo_matrix_t& parent, double x, double y, bool checkVisible,
                 int nesting);
  bool HitCharacter(render::MovieAssets& a, const swf::Character& c, const cairo_matrix_t& m, double x, double y,
                    uint16_t ratio, uint8_t buttonStateBit, int nesting);
  bool HitCompiled(const render::CompiledShape& shape, const cairo_matrix_t& m, double x, double y);
  bool HitGlyphs(render::MovieAssets& a, const swf::TextDef& t, const cairo_matrix_t& textToStage, double x, double y);

  render::AssetCache assets_;
  cairo_surface_t* scratchSurface_ = nullptr;
  cairo_t* scratch_ = nullptr;
};

// The hit tester shared by scripts (hitTest) and the input layer; main thread only.
HitTester& SharedHitTester();

// Stage pixels to the object's own pixels and back.
void StageToLocal(const DisplayObject& obj, double& x, double& y);
void LocalToStage(const DisplayObject& obj, double& x, double& y);

// A clip's content children from the top down, as the pointer meets them, each
// with the clip layer that masks it (nullptr for none). Clip layers themselves
// are masks, not content.
std::vector<std::pair<DisplayObject*, DisplayObject*>> MaskedChildrenTopDown(MovieClip& clip);

}  // namespace quorvane::movie::display
