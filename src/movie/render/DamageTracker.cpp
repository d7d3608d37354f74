/*
 * Finds which parts of the frame changed since the last call, so only those rows need redrawing.
 * Update walks every level of the stage in the renderer's order and records, for each object (and
 * each object used as a mask), an Entry: a fingerprint of everything that decides its pixels and
 * the device box it can paint. Fingerprints chain down the tree through Scope seeds, so a change
 * in an ancestor changes every descendant's print, except below a cached or filtered object, whose
 * subtree is hashed from its own seed and whole-pixel origin. Update then compares this frame's
 * entries with the last frame's and turns added, changed and removed boxes into full-width row
 * rectangles.
 */
#include "movie/render/DamageTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "movie/display/BitmapGraphic.h"
#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"
#include "movie/display/Video.h"
#include "movie/player.h"
#include "movie/render/DisplayMatrix.h"
#include "movie/render/Filters.h"

namespace quorvane::movie::render {

using display::DisplayObject;

namespace {

// A deeper subtree is left out of the walk and so never causes damage.
constexpr int kMaxNesting = 80;  // deeper than the renderer draws
// Seed for objects drawn as one picture, so their contents' prints do not depend on anything above
// them.
constexpr uint64_t kLayerSeed = 0x6c61796572ull;
// Past this share of the frame one whole redraw is cheaper than the pieces.
constexpr double kWholeShare = 0.6;
// More rectangles than this collapse into their single bounding rectangle.
constexpr int kMaxRectangles = 48;
// Blend modes that need a layer parent (the renderer's numbering).
constexpr uint8_t kBlendLayer = 2, kBlendAlpha = 11, kBlendErase = 12;

// Combines v into the running hash h, then spreads the bits so that nearby inputs give unrelated
// results.
uint64_t Mix(uint64_t h, uint64_t v) {
  uint64_t z = h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Running fingerprint: each Add folds one value into h, so order matters and the same values in
// another order give another print.
struct Hasher {
  uint64_t h;
  explicit Hasher(uint64_t seed) : h(seed) {}
  void Add(uint64_t v) { h = Mix(h, v); }
  // Hashes the double's bit pattern, so 0.0 and -0.0 give different prints.
  void Add(double d) {
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    Add(v);
  }
  // Hashes the address itself: the same object or the same shared pixels, not equal contents.
  void Add(const void* p) { Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
  void Add(int v) { Add(static_cast<uint64_t>(static_cast<int64_t>(v))); }
  void Add(bool v) { Add(static_cast<uint64_t>(v)); }
  // The translation is taken relative to (ox, oy), so moving a whole subtree together with its
  // origin leaves the print unchanged.
  void AddMatrix(const cairo_matrix_t& m, double ox, double oy) {
    for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0 - ox, m.y0 - oy}) Add(v);
  }
  void AddCxform(const Cxform& c) {
    for (double v : {c.rm, c.gm, c.bm, c.am, c.ra, c.ga, c.ba, c.aa}) Add(v);
  }
  void AddColor(const swf::Rgba& c) { Add(static_cast<uint64_t>(c.r) << 24 | c.g << 16 | c.b << 8 | c.a); }
  void AddFill(const swf::FillStyle& f) {
    Add(static_cast<int>(f.kind));
    AddColor(f.color);
    for (double v : {f.matrix.a, f.matrix.b, f.matrix.c, f.matrix.d}) Add(v);
    // Both translation components are packed into one 64-bit value, each cut to 32 bits.
    Add(static_cast<uint64_t>(static_cast<uint32_t>(f.matrix.tx)) << 32 | static_cast<uint32_t>(f.matrix.ty));
    Add(static_cast<int>(f.gradient.spread) << 8 | static_cast<int>(f.gradient.interpolation));
    Add(f.gradient.focalPoint);
    for (const auto& stop : f.gradient.stops) Add(static_cast<int>(stop.ratio)), AddColor(stop.color);
    Add(static_cast<int>(f.bitmapId) << 2 | f.repeat << 1 | f.smooth);
  }
  void AddLine(const swf::LineStyle& l) {
    Add(static_cast<int>(l.width));
    AddColor(l.color);
    Add(static_cast<int>(l.startCap) | static_cast<int>(l.endCap) << 2 | static_cast<int>(l.join) << 4 |
        l.noHScale << 6 | l.noVScale << 7 | l.pixelHinting << 8 | l.noClose << 9 | l.fill.has_value() << 10);
    Add(l.miterLimit);
    if (l.fill) AddFill(*l.fill);
  }
  void AddPoint(const display::DrawingPoint& p) { Add(p.x), Add(p.y); }
  void AddFilter(const swf::Filter& f) {
    Add(static_cast<int>(f.kind));
    Add(static_cast<uint64_t>(f.color) << 32 | f.highlightColor);
    for (double v : {f.alpha, f.highlightAlpha, f.blurX, f.blurY, f.angle, f.distance, f.strength, f.divisor, f.bias,
                     f.defaultAlpha, f.scaleX, f.scaleY})
      Add(v);
    for (int v : {f.quality, f.matrixX, f.matrixY, f.mapX, f.mapY, f.componentX, f.componentY, int(f.mode)}) Add(v);
    Add(static_cast<uint64_t>(f.inner) | f.knockout << 1 | f.compositeSource << 2 | f.onTop << 3 | f.clamp << 4 |
        f.preserveAlpha << 5);
    Add(static_cast<uint64_t>(f.defaultColor));
    for (const auto& s : f.stops) Add(static_cast<uint64_t>(s.rgb) << 8 | s.ratio), Add(s.alpha);
    for (double v : f.kernel) Add(v);
    for (double v : f.matrix) Add(v);
    // A displacement map reads a BitmapData's pixels, which scripts change in place.
    Add(f.map.get());
    // The generation makes the print change when the map's pixels are edited in place, although
    // the pointer stays the same.
    if (f.map) Add(static_cast<const display::BitmapPixels*>(f.map.get())->generation);
  }
};

// The device box of a local rectangle, grown by grow device pixels; nullopt when not finite.
std::optional<DeviceBox> Map(const cairo_matrix_t& m, double x0, double y0, double x1, double y1, double grow) {
  // All four corners are mapped, so rotation and skew still give a box that covers the whole
  // shape.
  double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  for (int k = 0; k < 4; ++k) cairo_matrix_transform_point(&m, &xs[k], &ys[k]);
  // Rounds outward to whole pixels; e.g. x from 0.5 to 10.2 with grow 2 gives floor(-1.5) = -2 and
  // ceil(12.2) = 13.
  DeviceBox b{std::floor(*std::min_element(xs, xs + 4) - grow), std::floor(*std::min_element(ys, ys + 4) - grow),
              std::ceil(*std::max_element(xs, xs + 4) + grow), std::ceil(*std::max_element(ys, ys + 4) + grow)};
  // Infinite or NaN corners (a huge or broken matrix) give nullopt, which callers treat as
  // unbounded.
  if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) return std::nullopt;
  return b;
}

// How far past its path a stroke in this style can paint, in device pixels:
// half its width (at least the one-pixel hairline) times what a miter or a
// square cap adds, with the larger of the object's and the stage's scale
// (lines that keep their width scale with the stage).
double StrokeReach(const swf::LineStyle& l, const cairo_matrix_t& m, double stageScale) {
  // The larger column length of the matrix is its biggest axis scale; the 1.0 floor keeps a
  // shrunken object from underestimating the reach.
  double scale = std::max({std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy), stageScale, 1.0});
  // Width is in twips; e.g. 40 twips at scale 1.5 is max(1, 3) / 2 = 1.5 pixels.
  double half = std::max(1.0, l.width / 20.0 * scale) / 2;
  double corner = l.join == swf::JoinStyle::Miter ? std::max(1.0, l.miterLimit) : 1.0;
  // With a miter limit of 3 that is 1.5 * 3 = 4.5 pixels; round or bevel joins still take the
  // square-cap factor, 1.5 * 1.414 ≈ 2.12.
  return half * std::max(corner, M_SQRT2);
}

}  // namespace

// Union of two boxes; an empty box on either side adds nothing.
void DeviceBox::Add(const DeviceBox& o) {
  if (o.Empty()) return;
  if (Empty()) {
    *this = o;
    return;
  }
  x0 = std::min(x0, o.x0), y0 = std::min(y0, o.y0), x1 = std::max(x1, o.x1), y1 = std::max(y1, o.y1);
}

// Disjoint boxes give x1 < x0 or y1 < y0.
DeviceBox DeviceBox::Intersect(const DeviceBox& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

// One frame's walk. Mirrors the renderer's DrawObject, DrawContents and
// DrawList: the same objects in the same order with the same matrices.
struct DamageTracker::Walk {
  // Writes each object's entry into tracker.current_.
  DamageTracker& tracker;
  AssetCache& assets;
  double stageScale;
  cairo_matrix_t base;
  int nesting = 0;

  // What decides the pixels of the objects under a node, and where it lies.
  struct Scope {
    // Seed for the prints of the objects in this scope; it carries the fingerprints of the
    // ancestors and of any mask above them.
    uint64_t seed;
    double ox, oy;  // the whole device pixels fingerprints are taken from
    DeviceBox clip;  // nothing outside shows (the frame, a scrollRect, a mask)
  };
  // print: the fingerprint of the subtree; box: where it can paint; bounded false means the box is
  // unknown and the whole clip must be assumed.
  struct Result {
    uint64_t print = 0;
    DeviceBox box;
    bool bounded = true;
  };

  // Keyed by object and mask flag, so an object used as a mask and drawn normally keeps two
  // separate entries.
  void Record(const DisplayObject* obj, bool mask, const Entry& e) { tracker.current_[{obj, mask ? 1 : 0}] = e; }

  // Applies the skip rules and scripted masks, then hands the object to Body.
  Result Visit(DisplayObject* obj, const cairo_matrix_t& parent, const Cxform& parentCx, bool mask,
               const Scope& scope) {
    if (!obj || obj->removed) return {};
    if (!mask && !obj->visible) return {};
    if (nesting > kMaxNesting) return {};
    // An object that masks another by script is not drawn on its own; it is walked only as the
    // mask of the object it masks.
    if (!mask && obj->masking && !obj->masking->removed) return {};
    // A scripted mask is placed by its own parent's concatenated matrix and the base, not by the
    // masked object's parent.
    if (!mask && obj->maskedBy && !obj->maskedBy->removed) {
      DisplayObject* by = obj->maskedBy;
      display::Matrix2D pm = by->parent ? by->parent->ConcatenatedMatrix() : display::Matrix2D{};
      cairo_matrix_t byParent;
      cairo_matrix_init(&byParent, pm.a, pm.b, pm.c, pm.d, pm.tx, pm.ty);
      ++nesting;
      Result shape = Visit(by, Multiply(byParent, base), Cxform{}, true, scope);
      --nesting;
      Scope inside = scope;
      // The mask's print seeds everything under the masked object, so changing the mask's shape
      // damages the masked content too.
      inside.seed = Mix(scope.seed, shape.print);
      // An unbounded mask leaves the clip unchanged.
      if (shape.bounded) inside.clip = scope.clip.Intersect(shape.box);
      Result r = Body(obj, parent, parentCx, false, inside);
      r.print = Mix(r.print, shape.print);
      // A bounded mask also bounds the result, even when the masked subtree itself is unbounded.
      if (shape.bounded) r.box = r.box.Intersect(shape.box), r.bounded = true;
      return r;
    }
    return Body(obj, parent, parentCx, mask, scope);
  }

  Result Body(DisplayObject* obj, const cairo_matrix_t& parent, const Cxform& parentCx, bool mask,
              const Scope& scope) {
    // own is the object's print as placed in its parent's scope: depth, mask flag and clip depth,
    // then (for a plain object) its full state.
    Hasher own(scope.seed);
    own.Add(obj->depth);
    own.Add(mask);
    own.Add(obj->clipDepth);
    cairo_matrix_t m = Multiply(LocalMatrix(*obj), parent);
    auto nothing = [&]() {
      // Records an entry with no box, so an object that stops drawing still damages its old box
      // through the changed print.
      Record(obj, mask, Entry{own.h, {}, {}, true, 0, {}});
      return Result{own.h, {}, true};
    };
    // A matrix that collapses the object to a line or point draws nothing.
    if (Degenerate(m)) return nothing();
    // Cached bitmaps are drawn at whole pixels, so the fraction of the translation is dropped here
    // as well.
    if (!mask && obj->cacheAsBitmap) m.x0 = std::round(m.x0), m.y0 = std::round(m.y0);
    Cxform cx = mask ? Cxform{} : LocalCxform(*obj).Then(parentCx);
    // Makes an object that draws nothing because of its alpha or blend mode print differently from
    // one hidden by a degenerate matrix.
    own.Add(1);
    // Both the alpha multiplier and the alpha offset at or below zero leave the object fully
    // transparent.
    if (!mask && cx.am <= 0 && cx.aa <= 0) return nothing();
    uint8_t blend = obj->blendMode;
    // Alpha and erase blend modes draw nothing unless the parent uses the layer blend mode.
    if (!mask && (blend == kBlendAlpha || blend == kBlendErase) && !(obj->parent && obj->parent->blendMode == kBlendLayer))
      return nothing();

    // A cached or filtered object is drawn as one picture: everything under it
    // decides its pixels, counted from its own whole device pixel.
    const bool whole = !mask && (obj->cacheAsBitmap || !obj->filters.empty());
    // Whole-pixel origin of a cached or filtered object; an integer move of it leaves its
    // children's prints unchanged.
    const double ox = whole ? std::floor(m.x0) : scope.ox, oy = whole ? std::floor(m.y0) : scope.oy;
    Hasher self(whole ? kLayerSeed : scope.seed);
    if (whole) {
      self.Add(obj->depth);
      // Only the parent's linear part is hashed; the translation is folded into the origin.
      for (double v : {parent.xx, parent.yx, parent.xy, parent.yy}) self.Add(v);  // filters scale with it
    }
    // A cached or filtered object's own state goes into self, other objects' into own.
    Hasher& h = whole ? self : own;
    h.AddMatrix(m, ox, oy);
    h.AddCxform(cx);
    h.Add(static_cast<int>(blend));
    h.Add(obj->cacheAsBitmap);
    if (!mask)
      for (const auto& f : obj->filters) h.AddFilter(f);
    // Character and movie are hashed by address, so swapping either to another character counts as
    // a change.
    h.Add(obj->character);
    h.Add(obj->movie.get());
    h.Add(static_cast<int>(obj->ratio));

    // The children keep the origin; their seed is filled in once this object's print is complete.
    Scope inner{0, ox, oy, scope.clip};
    cairo_matrix_t im = m;
    std::optional<DeviceBox> area;  // scrollRect: what shows
    if (obj->scrollRect) {
      const display::Bounds& s = *obj->scrollRect;
      for (double v : {s.xMin, s.yMin, s.xMax, s.yMax}) h.Add(v);
      // The visible area of the scrollRect, one pixel wider on each side; it clips the children
      // and the final subtree box.
      area = Map(m, 0, 0, s.xMax - s.xMin, s.yMax - s.yMin, 1);
      if (area) inner.clip = inner.clip.Intersect(*area);
      cairo_matrix_t shift;
      cairo_matrix_init_translate(&shift, -s.xMin, -s.yMin);
      // Content is drawn shifted by the scrollRect's corner, so the children and drawing use im,
      // not m.
      im = Multiply(shift, m);
    }
    DeviceBox ownBox;
    bool ownBounded = true;
    auto addOwn = [&](std::optional<DeviceBox> b) {
      if (b)
        ownBox.Add(*b);
      else
        ownBounded = false;
    };
    if (!mask && obj->opaqueBackground) {
      h.Add(static_cast<uint64_t>(*obj->opaqueBackground) + 1);
      display::Bounds a = obj->scrollRect ? display::Bounds{0, 0, obj->scrollRect->xMax - obj->scrollRect->xMin,
                                                            obj->scrollRect->yMax - obj->scrollRect->yMin, true}
                                          : obj->LocalBounds();
      // The background fills the scrollRect size when there is one, otherwise the object's local
      // bounds.
      if (a.valid) addOwn(Map(m, a.xMin, a.yMin, a.xMax, a.yMax, 2));
    }

    // The object's own content, and where its children are walked.
    std::vector<DisplayObject*> kids;
    if (display::MovieClip* clip = obj->AsMovieClip()) {
      if (!clip->drawing.Empty()) addOwn(DrawingBox(clip->drawing, im, h));
      for (const auto& [d, c] : clip->Children()) kids.push_back(c);
    } else if (display::EditText* et = obj->AsEditText()) {
      // Text, scrolling, caret and selection: drawn again every frame.
      h.Add(tracker.frame_);
      // The field's box is taken from FieldBox and mapped with im, so a scrollRect's shift applies
      // to it as well.
      const display::Bounds box = et->FieldBox();
      addOwn(Map(im, box.xMin, box.yMin, box.xMax, box.yMax, 3));
    } else if (obj->IsButton()) {
      auto* button = static_cast<display::Button*>(obj);
      h.Add(static_cast<int>(button->mouseState));
      if (button->mouseState == 0 && !button->Children().empty()) {
        for (const auto& [d, c] : button->Children()) kids.push_back(c);
      } else if (obj->movie && obj->character && obj->character->button) {
        for (const auto& rec : obj->character->button->records) {
          const swf::Character* ch = obj->movie->FindCharacter(rec.characterId);
          // A record that points at the button itself is skipped, so it is not measured again.
          if (!ch || ch == obj->character) continue;
          if (ch->kind == swf::CharacterKind::Sprite || ch->kind == swf::CharacterKind::Button) {
            // Sprites and buttons in records have unknown extent here, so the button is marked
            // unbounded.
            ownBounded = false;
            continue;
          }
          cairo_matrix_t rm;
          // Record translations are in twips; dividing by 20 puts them in the same pixel units as
          // im.
          cairo_matrix_init(&rm, rec.matrix.a, rec.matrix.b, rec.matrix.c, rec.matrix.d, rec.matrix.tx / 20.0,
                            rec.matrix.ty / 20.0);
          rm = Multiply(rm, im);
          double grow = 2;
          for (const auto& f : rec.filters) {
            // Filter reach is measured with base only, not with the button's matrix.
            FilterReach r = ReachOf(f, base);  // filters scale with the stage only
            grow += std::max({r.left, r.top, r.right, r.bottom});
          }
          if (!Degenerate(rm)) addOwn(CharacterBox(*obj, *ch, rm, grow));
        }
      }
    } else if (auto* bitmap = dynamic_cast<display::BitmapGraphic*>(obj)) {
      h.Add(bitmap->pixels.get());
      h.Add(bitmap->pixels ? bitmap->pixels->generation : 0);
      h.Add(bitmap->smoothing);
      display::Bounds b = bitmap->LocalBounds();
      if (b.valid) addOwn(Map(im, b.xMin, b.yMin, b.xMax, b.yMax, 2));
    } else if (auto* video = dynamic_cast<display::Video*>(obj)) {
      const auto& picture = video->Picture();
      h.Add(picture.get());
      // The video's picture generation changes when a new frame is shown, so playing video damages
      // its box every frame.
      h.Add(picture ? picture->generation : 0);
      h.Add(video->smoothing);
      addOwn(Map(im, 0, 0, video->DeclaredWidth(), video->DeclaredHeight(), 2));
    } else if (obj->movie && obj->character) {
      // Any other object with a library character is measured by CharacterBox.
      addOwn(CharacterBox(*obj, *obj->character, im, 2));
    }
    Scope childScope = inner;
    childScope.seed = h.h;

    // all collects the children's prints on top of this object's print, giving the subtree print.
    Hasher all(h.h);
    DeviceBox subtree = ownBox;
    bool bounded = ownBounded;
    ++nesting;
    size_t i = 0;
    VisitList(kids, i, INT32_MAX, im, cx, mask, childScope, all, subtree, bounded);
    --nesting;
    // A scrollRect cuts off anything outside its area, so the subtree becomes bounded even if a
    // child was not.
    if (area) subtree = subtree.Intersect(*area), bounded = true;

    Entry e;
    if (whole) {
      DeviceBox withFilters = subtree;
      if (!withFilters.Empty()) {
        FilterReach reach;
        for (const auto& f : obj->filters) reach.Add(ReachOf(f, base));
        // Filters such as blur and drop shadow paint past the content; the box grows by their
        // reach on each side.
        withFilters = {withFilters.x0 - reach.left, withFilters.y0 - reach.top, withFilters.x1 + reach.right,
                       withFilters.y1 + reach.bottom};
      }
      // The outer print adds the subtree print and how far the whole-pixel origin sits from the
      // enclosing scope's, since the children were hashed relative to the object's own origin.
      Hasher outer(own.h);
      outer.Add(all.h);
      outer.Add(ox - scope.ox), outer.Add(oy - scope.oy);
      e.print = outer.h;
      // Unbounded content damages the whole visible clip.
      e.box = bounded ? withFilters.Intersect(scope.clip) : scope.clip;
      e.reach = e.box;
      // layer is the subtree print, left at 0 when unbounded or scrolled.
      e.layer = bounded && !obj->scrollRect ? all.h : 0;
      // content keeps the subtree box before filter growth and the clip.
      e.content = subtree;
      Record(obj, mask, e);
      return {e.print, e.box, bounded};
    }
    // A plain object's own print covers only its own state; the subtree print goes upward through
    // the returned Result.
    e.print = h.h;
    // box is where this object's own content paints; reach also covers its descendants.
    e.box = ownBounded ? ownBox.Intersect(scope.clip) : scope.clip;
    e.reach = bounded ? subtree.Intersect(scope.clip) : scope.clip;
    Record(obj, mask, e);
    return {all.h, e.reach, bounded};
  }

  // The renderer's DrawList: clip layers mask the objects up to their clip depth.
  void VisitList(const std::vector<DisplayObject*>& kids, size_t& i, int limit, const cairo_matrix_t& m,
                 const Cxform& cx, bool mask, const Scope& scope, Hasher& all, DeviceBox& box, bool& bounded) {
    // Children are taken in list order while their depth is at most limit; i is shared with nested
    // calls, so each child is visited exactly once.
    while (i < kids.size() && kids[i]->depth <= limit) {
      DisplayObject* kid = kids[i++];
      // Plain children, and any child in a scripted mask relation, are visited alone even if they
      // have a clip depth.
      if (kid->clipDepth == 0 || kid->maskedBy || kid->masking) {
        Result r = Visit(kid, m, cx, mask, scope);
        all.Add(r.print);
        box.Add(r.box);
        bounded = bounded && r.bounded;
        continue;
      }
      int clipLimit = kid->clipDepth;
      // Inside a mask the clip layer itself is not drawn; the objects it would clip are visited as
      // further mask content.
      if (mask) {
        VisitList(kids, i, clipLimit, m, cx, mask, scope, all, box, bounded);
        continue;
      }
      // The clip layer is walked as a mask with an identity color transform, since masks use only
      // shape.
      Result shape = Visit(kid, m, Cxform{}, true, scope);
      Scope inside = scope;
      inside.seed = Mix(scope.seed, shape.print);
      // Everything up to the clip depth is walked in a scope seeded by the shape's print and
      // clipped by its box.
      if (shape.bounded) inside.clip = scope.clip.Intersect(shape.box);
      Hasher group(inside.seed);
      DeviceBox groupBox;
      bool groupBounded = true;
      // For example, a clip layer at depth 2 with clip depth 5 groups the following children of
      // depth 3 to 5.
      VisitList(kids, i, clipLimit, m, cx, false, inside, group, groupBox, groupBounded);
      all.Add(shape.print);
      all.Add(group.h);
      // A bounded clip shape bounds its group, so an unbounded child inside it does not make the
      // parent unbounded.
      if (shape.bounded) {
        box.Add(groupBox.Intersect(shape.box));
      } else {
        box.Add(groupBox);
        bounded = bounded && groupBounded;
      }
    }
  }

  // Shapes, morphs, static text and bitmaps placed from the library.
  std::optional<DeviceBox> CharacterBox(const DisplayObject& obj, const swf::Character& c, const cairo_matrix_t& m,
                                        double grow) {
    // Boxes come from the compiled assets of the movie that owns the object.
    MovieAssets& a = assets.For(obj.movie);
    cairo_matrix_t twips;
    // Shape and text coordinates are in twips; scaling by 0.05 turns them into pixels before m
    // applies.
    cairo_matrix_init_scale(&twips, 0.05, 0.05);
    cairo_matrix_t sm = Multiply(twips, m);
    switch (c.kind) {
      case swf::CharacterKind::Shape:
      case swf::CharacterKind::MorphShape: {
        const CompiledShape* s = c.kind == swf::CharacterKind::Shape ? a.Shape(c.id) : a.Morph(c.id, obj.ratio);
        // An asset that cannot be compiled draws nothing, so it has an empty box rather than an
        // unbounded one.
        if (!s) return DeviceBox{};
        double x0 = s->bounds.xMin, y0 = s->bounds.yMin, x1 = s->bounds.xMax, y1 = s->bounds.yMax;
        double stroke = 0;
        for (const auto& cmd : s->commands) {
          if (cmd.stroke) stroke = std::max(stroke, StrokeReach(cmd.line, m, stageScale));
          const auto& d = cmd.path.data;
          // Each path element's header gives the element's length, and its points follow; a zero
          // length stops the scan so it cannot loop forever.
          for (size_t k = 0; k < d.size(); k += d[k].header.length) {
            if (d[k].header.length <= 0) break;
            for (int p = 1; p < d[k].header.length && k + p < d.size(); ++p) {
              x0 = std::min(x0, d[k + p].point.x), x1 = std::max(x1, d[k + p].point.x);
              y0 = std::min(y0, d[k + p].point.y), y1 = std::max(y1, d[k + p].point.y);
            }
          }
        }
        // The bounds cover both the shape's declared bounds and every path point, widened by the
        // widest stroke's reach.
        return Map(sm, x0, y0, x1, y1, grow + stroke);
      }
      case swf::CharacterKind::Text: {
        const swf::TextDef* t = a.Text(c.id);
        if (!t) return DeviceBox{};
        const swf::Rect& r = t->bounds;
        auto plain = Map(sm, r.xMin, r.yMin, r.xMax, r.yMax, grow);
        // Covers the text's bounds both with and without the text's own matrix, so glyphs are
        // inside either way.
        auto moved = Map(Multiply(ToCairo(t->matrix), sm), r.xMin, r.yMin, r.xMax, r.yMax, grow);
        if (!plain || !moved) return std::nullopt;
        plain->Add(*moved);
        return plain;
      }
      case swf::CharacterKind::Bitmap: {
        SurfacePtr b = a.Bitmap(c.id);
        if (!b) return DeviceBox{};
        // Bitmap sizes are already in pixels, so m is used without the twip scale.
        return Map(m, 0, 0, cairo_image_surface_get_width(b.get()), cairo_image_surface_get_height(b.get()), grow);
      }
      case swf::CharacterKind::Sprite:
      case swf::CharacterKind::Button:
        // Nested timelines have unknown extent here; nullopt marks the owner unbounded.
        return std::nullopt;
      default:
        return DeviceBox{};  // sounds, video and data draw nothing
    }
  }

  // What a clip's drawing methods drew (all of it goes into the fingerprint):
  // the points with the widest stroke's reach.
  std::optional<DeviceBox> DrawingBox(const display::Drawing& d, const cairo_matrix_t& m, Hasher& h) {
    // Start inverted, so with no points x1 >= x0 fails and the result is an empty box.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, stroke = 0;
    auto point = [&](const display::DrawingPoint& p) {
      h.AddPoint(p);
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    };
    auto fill = [&](const display::DrawingFill& f) {
      h.AddFill(f.style);
      if (f.bitmap) h.Add(f.bitmap.get()), h.Add(f.bitmap->generation);
      for (const auto& c : f.contours) {
        h.Add(static_cast<uint64_t>(c.size()));
        for (const auto& p : c) point(p);
      }
    };
    for (const auto& f : d.Fills()) fill(f);
    if (d.OpenFill()) fill(*d.OpenFill());
    // Marks whether a fill is still open, so closing one changes the print even when its points
    // stay the same.
    h.Add(d.OpenFill().has_value());
    for (const auto& s : d.Strokes()) {
      h.AddLine(s.style);
      h.Add(static_cast<uint64_t>(s.points.size()));
      stroke = std::max(stroke, StrokeReach(s.style, m, stageScale));
      for (const auto& p : s.points) point(p);
    }
    if (d.CurrentLine()) h.AddLine(*d.CurrentLine());
    // The reach of the line style in use counts even before it has drawn any points.
    if (d.CurrentLine()) stroke = std::max(stroke, StrokeReach(*d.CurrentLine(), m, stageScale));
    if (!(x1 >= x0) || !(y1 >= y0)) return DeviceBox{};
    return Map(m, x0, y0, x1, y1, 2 + stroke);
  }
};

// Walks the stage, then compares the walk with the previous frame's to fill damage_ and whole_.
void DamageTracker::Update(const Player& player, const cairo_matrix_t& base, double stageScale, AssetCache& assets,
                           int width, int height) {
  ++frame_;
  // current_ becomes last frame's entries and is refilled by the walk.
  std::swap(previous_, current_);
  current_.clear();
  const DeviceBox frame{0, 0, static_cast<double>(width), static_cast<double>(height)};
  Walk walk{*this, assets, stageScale, base};
  if (display::MovieClip* root = player.Root()) {
    std::vector<display::MovieClip*> levels;
    for (const auto& [n, clip] : root->stage.levels) levels.push_back(clip);
    // Each level starts with seed 0, origin (0, 0) and the frame as its clip.
    for (display::MovieClip* level : levels) walk.Visit(level, base, Cxform{}, false, {0, 0, 0, frame});
    // The focus rectangle lies inside the focused object's box on the stage.
    display::Stage& stage = root->stage;
    // The focus rectangle has its own entry under the stage with key 2, apart from objects' keys 0
    // and 1.
    if (DisplayObject* focus = stage.focusShown ? stage.Focus() : nullptr) {
      display::Bounds local = focus->LocalBounds();
      display::Matrix2D om = focus->ConcatenatedMatrix();
      cairo_matrix_t fm;
      cairo_matrix_init(&fm, om.a, om.b, om.c, om.d, om.tx, om.ty);
      fm = Multiply(fm, base);
      Hasher h(0x666f637573ull);
      h.AddMatrix(fm, 0, 0);
      for (double v : {local.xMin, local.yMin, local.xMax, local.yMax}) h.Add(v);
      h.Add(focus);
      auto box = local.valid ? Map(fm, local.xMin, local.yMin, local.xMax, local.yMax, 2) : std::nullopt;
      DeviceBox b = box ? box->Intersect(frame) : frame;
      // A focus object without valid bounds damages the whole frame.
      current_[{&stage, 2}] = Entry{h.h, b, b, true, 0, {}};
    }
  }

  damage_.clear();
  // The first update after the tracker becomes invalid has nothing to compare with and redraws the
  // whole frame.
  whole_ = !valid_;
  valid_ = true;
  if (whole_) return;
  cairo_region_t* region = cairo_region_create();
  // Clips each box to the frame and turns it into rows spanning the full width.
  auto add = [&](const DeviceBox& b) {
    DeviceBox c = b.Intersect(frame);
    if (c.Empty()) return;
    // Whole rows: gradients are stepped along each row from where its span
    // starts, so a row begun elsewhere could differ in the last bit.
    cairo_rectangle_int_t r{0, static_cast<int>(std::floor(c.y0)), width, 0};
    r.height = static_cast<int>(std::ceil(c.y1)) - r.y;
    cairo_region_union_rectangle(region, &r);
  };
  // An entry that is new damages its box; one whose print or box changed damages both its old and
  // new boxes, which covers moves.
  for (const auto& [key, now] : current_) {
    auto it = previous_.find(key);
    if (it == previous_.end()) {
      add(now.box);
    } else if (it->second.print != now.print || !(it->second.box == now.box)) {
      add(now.box);
      add(it->second.box);
    }
  }
  // Objects gone since last frame damage where they were.
  for (const auto& [key, was] : previous_)
    if (!current_.count(key)) add(was.box);
  int n = cairo_region_num_rectangles(region);
  double area = 0;
  for (int k = 0; k < n; ++k) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, k, &r);
    area += double(r.width) * r.height;
    damage_.push_back(r);
  }
  // E.g. at 800 by 600, more than 288000 damaged pixels turn into one whole redraw.
  if (area > kWholeShare * width * height) {
    whole_ = true;
    damage_.clear();
  } else if (n > kMaxRectangles) {
    cairo_rectangle_int_t r;
    cairo_region_get_extents(region, &r);
    damage_.assign(1, r);
  }
  cairo_region_destroy(region);
}

// Returns the object's non-mask entry from the latest update, or null when the walk did not record
// one.
const DamageTracker::Entry* DamageTracker::Find(const DisplayObject* obj) const {
  auto it = current_.find({obj, 0});
  return it == current_.end() ? nullptr : &it->second;
}

}  // namespace quorvane::movie::render
