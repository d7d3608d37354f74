/*
 * Decides whether a stage point falls on a display object. HitObject walks the display tree,
 * putting each object's local matrix onto its parent's. A clip's children are tried topmost first,
 * each under its mask, then what the clip drew itself. Fields are tested against their bounds.
 * Buttons and other characters go to HitCharacter, which recurses through sprite first frames and
 * button records down to shapes, morphs, glyphs and bitmaps. Fills and strokes are tested with
 * cairo path queries on one scratch context that every test reuses.
 */
#include "movie/display/HitTest.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/render/DisplayMatrix.h"

namespace quorvane::movie::display {

namespace {

using render::Multiply;

// Maps a stage point into the space of m by inverting it; false when m is singular (a zero scale)
// or the result is not finite, in which case callers throw their copied point away.
bool ToLocal(const cairo_matrix_t& m, double& x, double& y) {
  cairo_matrix_t inv = m;
  if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_transform_point(&inv, &x, &y);
  return std::isfinite(x) && std::isfinite(y);
}

// Edges count as inside.
bool InRect(const swf::Rect& r, double x, double y) {
  return x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax;
}

// The parent's matrix of an object: its parents' transforms to the stage.
cairo_matrix_t ParentMatrix(const DisplayObject& obj) {
  // A root's parent matrix is the identity, so its own local matrix is its whole transform.
  if (!obj.parent) {
    cairo_matrix_t id;
    cairo_matrix_init_identity(&id);
    return id;
  }
  return render::StageMatrix(*obj.parent);
}

}  // namespace

// A 1x1 alpha surface is enough because only cairo_in_fill and cairo_in_stroke are asked of it;
// nothing is painted.
HitTester::HitTester() {
  scratchSurface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  scratch_ = cairo_create(scratchSurface_);
}

HitTester::~HitTester() {
  cairo_destroy(scratch_);
  cairo_surface_destroy(scratchSurface_);
}

// One tester, made on the first call and kept for the rest of the process.
HitTester& SharedHitTester() {
  static HitTester tester;
  return tester;
}

void StageToLocal(const DisplayObject& obj, double& x, double& y) {
  cairo_matrix_t m = render::StageMatrix(obj);
  double lx = x, ly = y;
  // A point that cannot be mapped (singular matrix) is left as given.
  if (ToLocal(m, lx, ly)) x = lx, y = ly;
}

void LocalToStage(const DisplayObject& obj, double& x, double& y) {
  cairo_matrix_t m = render::StageMatrix(obj);
  cairo_matrix_transform_point(&m, &x, &y);
}

// Children in reverse of Children() order, each paired with its mask. For example, with a mask at
// depth 1 (clipDepth 3), a child at depth 2 is masked by it, while one at depth 4 is not, since 3
// < 4.
std::vector<std::pair<DisplayObject*, DisplayObject*>> MaskedChildrenTopDown(MovieClip& clip) {
  std::vector<DisplayObject*> kids;
  for (const auto& [d, c] : clip.Children()) kids.push_back(c);
  std::vector<std::pair<DisplayObject*, DisplayObject*>> out;
  for (size_t i = kids.size(); i-- > 0;) {
    DisplayObject* c = kids[i];
    // Clip layers act only as masks and are never hit themselves.
    if (c->clipDepth) continue;
    // The nearest clip layer below that covers this depth masks it.
    DisplayObject* mask = nullptr;
    for (size_t k = i; k-- > 0;)
      if (kids[k]->clipDepth && kids[k]->clipDepth >= c->depth) {
        mask = kids[k];
        break;
      }
    out.emplace_back(c, mask);
  }
  return out;
}

bool HitTester::HitShape(DisplayObject& obj, double stageX, double stageY, bool checkVisible) {
  // A non-finite point is turned away before any matrix work.
  if (!std::isfinite(stageX) || !std::isfinite(stageY)) return false;
  // Clip layers inside the object count; one over the object itself does not (as the player does).
  return HitObject(&obj, ParentMatrix(obj), stageX, stageY, checkVisible, 0);
}

bool HitTester::HitButtonArea(Button& button, double stageX, double stageY) {
  if (!button.movie || !button.character) return false;
  cairo_matrix_t m = render::StageMatrix(button);
  // Uses the records with state bit 8, whatever the button's mouseState, unlike HitObject, which
  // picks the bit from mouseState.
  return HitCharacter(assets_.For(button.movie), *button.character, m, stageX, stageY, 0, 8, 0);
}

bool HitTester::HitObject(DisplayObject* obj, const cairo_matrix_t& parent, double x, double y, bool checkVisible,
                          int nesting) {
  // The nesting cap ends deep or looping trees; removed objects never hit.
  if (!obj || obj->removed || nesting > 64) return false;
  if (checkVisible && !obj->visible) return false;
  cairo_matrix_t m = Multiply(render::LocalMatrix(*obj), parent);
  if (MovieClip* clip = obj->AsMovieClip()) {
    for (const auto& [c, mask] : MaskedChildrenTopDown(*clip)) {
      // A masked child counts only where its mask is hit too. The mask is tested with visibility
      // ignored, so an invisible mask still limits its children.
      if (mask && !HitObject(mask, m, x, y, false, nesting + 1)) continue;
      if (HitObject(c, m, x, y, checkVisible, nesting + 1)) return true;
    }
    // What the drawing methods drew, under the children.
    double lx = x, ly = y;
    // Drawing is tested in the clip's local space after all children missed.
    return !clip->drawing.Empty() && ToLocal(m, lx, ly) && clip->drawing.Hit(lx, ly);
  }
  if (EditText* et = obj->AsEditText()) {
    double lx = x, ly = y;
    if (!ToLocal(m, lx, ly)) return false;
    Bounds b = et->LocalBounds();
    return lx >= b.xMin && lx <= b.xMax && ly >= b.yMin && ly <= b.yMax;
  }
  if (obj->IsButton()) {
    auto* b = static_cast<Button*>(obj);
    // mouseState 2 picks state bit 4, 1 picks 2, and anything else picks 1; only records drawn in
    // that state are hit.
    uint8_t bit = b->mouseState == 2 ? 4 : b->mouseState == 1 ? 2 : 1;
    if (!obj->movie || !obj->character) return false;
    return HitCharacter(assets_.For(obj->movie), *obj->character, m, x, y, 0, bit, nesting);
  }
  if (!obj->movie || !obj->character) return false;
  // The ratio selects the morph shape's in-between form.
  return HitCharacter(assets_.For(obj->movie), *obj->character, m, x, y, obj->ratio, 1, nesting);
}

bool HitTester::HitCharacter(render::MovieAssets& a, const swf::Character& c, const cairo_matrix_t& m, double x,
                             double y, uint16_t ratio, uint8_t buttonStateBit, int nesting) {
  // nesting continues HitObject's count, so this cap of 16 covers display depth plus character
  // depth together.
  if (nesting > 16) return false;
  switch (c.kind) {
    case swf::CharacterKind::Shape:
      if (const auto* s = a.Shape(c.id)) return HitCompiled(*s, m, x, y);
      return false;
    case swf::CharacterKind::MorphShape:
      if (const auto* s = a.Morph(c.id, ratio)) return HitCompiled(*s, m, x, y);
      return false;
    case swf::CharacterKind::Text: {
      double lx = x, ly = y;
      cairo_matrix_t twips;
      // Character coordinates are twips, 20 to a pixel, so 0.05 scales them into the matrix's
      // pixel space.
      cairo_matrix_init_scale(&twips, 0.05, 0.05);
      cairo_matrix_t tm = Multiply(twips, m);
      // Advanced anti-aliased text hits by its bounds on the stage, other static text by its glyphs.
      if (a.AdvancedText(c.id)) {
        double xs[4] = {double(c.bounds.xMin), double(c.bounds.xMax), double(c.bounds.xMin), double(c.bounds.xMax)};
        double ys[4] = {double(c.bounds.yMin), double(c.bounds.yMin), double(c.bounds.yMax), double(c.bounds.yMax)};
        for (int i = 0; i < 4; ++i) cairo_matrix_transform_point(&tm, &xs[i], &ys[i]);
        return x >= *std::min_element(xs, xs + 4) && x <= *std::max_element(xs, xs + 4) &&
               y >= *std::min_element(ys, ys + 4) && y <= *std::max_element(ys, ys + 4);
      }
      // A quick rejection against the bounds in text space comes before the glyph outlines are
      // tested.
      if (!ToLocal(tm, lx, ly) || !InRect(c.bounds, lx, ly)) return false;
      const swf::TextDef* t = a.Text(c.id);
      return t && HitGlyphs(a, *t, tm, x, y);
    }
    case swf::CharacterKind::Bitmap: {
      render::SurfacePtr bmp = a.Bitmap(c.id);
      double lx = x, ly = y;
      if (!bmp || !ToLocal(m, lx, ly)) return false;
      // Pixel columns run from 0 up to but not including the width.
      return lx >= 0 && ly >= 0 && lx < cairo_image_surface_get_width(bmp.get()) &&
             ly < cairo_image_surface_get_height(bmp.get());
    }
    case swf::CharacterKind::Sprite: {
      // Only the first frame's Place tags are tested. A tag placing the sprite inside itself is
      // skipped, and a missing matrix places the child untransformed.
      if (!c.sprite || c.sprite->frames.empty()) return false;
      for (const auto& tag : c.sprite->frames[0]) {
        if (tag.kind != swf::ControlTag::Kind::Place || !tag.place.characterId) continue;
        const swf::Character* ch = a.Movie().FindCharacter(*tag.place.characterId);
        if (!ch || ch == &c) continue;
        swf::Matrix pm = tag.place.matrix ? *tag.place.matrix : swf::Matrix{};
        cairo_matrix_t cm;
        // The translation is converted from twips to pixels; the other four entries are used as
        // they are.
        cairo_matrix_init(&cm, pm.a, pm.b, pm.c, pm.d, pm.tx / 20.0, pm.ty / 20.0);
        if (HitCharacter(a, *ch, Multiply(cm, m), x, y, tag.place.ratio.value_or(0), 1, nesting + 1)) return true;
      }
      return false;
    }
    case swf::CharacterKind::Button: {
      if (!c.button) return false;
      for (const auto& r : c.button->records) {
        // A record takes part only if its states include the requested bit.
        if (!(r.states & buttonStateBit)) continue;
        const swf::Character* ch = a.Movie().FindCharacter(r.characterId);
        if (!ch || ch == &c) continue;
        cairo_matrix_t cm;
        cairo_matrix_init(&cm, r.matrix.a, r.matrix.b, r.matrix.c, r.matrix.d, r.matrix.tx / 20.0, r.matrix.ty / 20.0);
        if (HitCharacter(a, *ch, Multiply(cm, m), x, y, 0, 1, nesting + 1)) return true;
      }
      return false;
    }
    case swf::CharacterKind::EditText: {
      double lx = x, ly = y;
      cairo_matrix_t twips;
      cairo_matrix_init_scale(&twips, 0.05, 0.05);
      // Fields inside sprites or buttons hit by their definition's bounds.
      if (!ToLocal(Multiply(twips, m), lx, ly)) return false;
      return InRect(c.bounds, lx, ly);
    }
    default: return false;
  }
}

bool HitTester::HitGlyphs(render::MovieAssets& a, const swf::TextDef& t, const cairo_matrix_t& textToStage,
                          double x, double y) {
  // Each record may change the font, the pen position and the height; values it leaves out carry
  // over from earlier records.
  cairo_matrix_t tm = Multiply(render::ToCairo(t.matrix), textToStage);
  const render::LoadedFont* font = nullptr;
  double gx = 0, gy = 0, height = 0;
  for (const auto& rec : t.records) {
    if (rec.fontId) font = a.Font(*rec.fontId);
    if (rec.xOffset) gx = *rec.xOffset;
    if (rec.yOffset) gy = *rec.yOffset;
    if (rec.height) height = *rec.height;
    for (const auto& g : rec.glyphs) {
      // A glyph with no outline, or an index past the font's, is not tested but still advances the
      // pen.
      if (font && g.index < font->outlines.size() && !font->outlines[g.index].Empty()) {
        // Outlines are in em units. For example, a height of 240 with an emSquare of 1024 gives a
        // scale of 0.234375.
        double s = height / font->def.emSquare;
        cairo_matrix_t gm;
        cairo_matrix_init(&gm, s, 0, 0, s, gx, gy);
        gm = Multiply(gm, tm);
        double lx = x, ly = y;
        if (ToLocal(gm, lx, ly)) {
          cairo_identity_matrix(scratch_);
          cairo_new_path(scratch_);
          font->outlines[g.index].Append(scratch_);
          cairo_set_fill_rule(scratch_, CAIRO_FILL_RULE_EVEN_ODD);
          bool hit = cairo_in_fill(scratch_, lx, ly);
          // Clearing the path after each query lets the next glyph or shape start from empty.
          cairo_new_path(scratch_);
          if (hit) return true;
        }
      }
      gx += g.advance;
    }
  }
  return false;
}

bool HitTester::HitCompiled(const render::CompiledShape& shape, const cairo_matrix_t& m, double x, double y) {
  cairo_matrix_t twips;
  cairo_matrix_init_scale(&twips, 0.05, 0.05);
  cairo_matrix_t sm = Multiply(twips, m);
  double lx = x, ly = y;
  if (!ToLocal(sm, lx, ly)) return false;
  // Quick reject on the shape's bounds (which include line widths).
  const auto& b = shape.bounds;
  // The square root of the determinant's magnitude is the matrix's average scale. At unit scale
  // through the twips matrix it is 0.05, so the slack of 1/scale is 20 twips, one stage pixel.
  double scale = std::sqrt(std::fabs(sm.xx * sm.yy - sm.xy * sm.yx));
  double slack = scale > 0 ? 1.0 / scale : 0;
  // All-zero bounds are not used to reject, and the commands decide instead.
  if (!(b.xMin == 0 && b.xMax == 0 && b.yMin == 0 && b.yMax == 0) &&
      (lx < b.xMin - slack || lx > b.xMax + slack || ly < b.yMin - slack || ly > b.yMax + slack))
    return false;
  cairo_identity_matrix(scratch_);
  // Each command is its own path, and the first fill or stroke that contains the point ends the
  // search.
  for (const auto& cmd : shape.commands) {
    cairo_new_path(scratch_);
    cmd.path.Append(scratch_);
    if (!cmd.stroke) {
      cairo_set_fill_rule(scratch_, shape.nonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      if (cairo_in_fill(scratch_, lx, ly)) return true;
    } else {
      // A stroke is at least one stage pixel wide, so hairlines stay hittable.
      double width = std::max<double>(cmd.line.width, scale > 0 ? 1.0 / scale : 20.0);
      cairo_set_line_width(scratch_, width);
      // The start cap stands for both ends of the stroke; joins are always tested as round.
      cairo_set_line_cap(scratch_, cmd.line.startCap == swf::CapStyle::None     ? CAIRO_LINE_CAP_BUTT
                                   : cmd.line.startCap == swf::CapStyle::Square ? CAIRO_LINE_CAP_SQUARE
                                                                                : CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(scratch_, CAIRO_LINE_JOIN_ROUND);
      if (cairo_in_stroke(scratch_, lx, ly)) return true;
    }
  }
  cairo_new_path(scratch_);
  return false;
}

}  // namespace quorvane::movie::display
