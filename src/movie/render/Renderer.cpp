/*
 * Renders a player's display tree with cairo into one reused ARGB frame surface, and reuses the
 * same drawing code to draw into bitmap pixels. Render sets up the frame and asks the
 * DamageTracker which device rectangles changed. It clips to those rectangles and walks each level
 * through DrawObject, which handles masks, scroll rectangles, opaque backgrounds, kept layers,
 * filters and blend groups before DrawContents dispatches on the object's kind. Character drawing
 * descends through DrawCharacter into shapes, static text, buttons, first timeline frames and
 * bitmaps, and a shared nesting counter bounds the recursion. Impl's caches (layers, pixel
 * surfaces, tints, assets) live across frames and are trimmed by Render after drawing;
 * DrawObjectInto, DrawBitmapInto and FilterInto each run on a fresh Impl with culling off.
 */
#include "movie/render/Renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>

#include "movie/display/BitmapGraphic.h"
#include "movie/display/Video.h"
#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"
#include "movie/player.h"
#include "movie/swf/Bitmap.h"
#include "movie/render/DamageTracker.h"
#include "movie/render/DisplayMatrix.h"
#include "movie/render/Filters.h"
#include "movie/render/MovieAssets.h"
#include "movie/render/Paint.h"
#include "movie/render/PixelDrawing.h"
#include "movie/render/TextPainter.h"

namespace quorvane::movie::render {

using display::DisplayObject;

namespace {

// Sprite timelines nest at most this deep (DrawTimelineFrame), and DrawCharacter stops at four
// times it, 64, both counted on the shared nesting counter.
constexpr int kMaxNesting = 16;

// Blend mode numbers as objects and button records store them; 0 and 1 both draw normally, and any
// value from kBlendLayer to kBlendHardLight makes the caller draw into a group that Composite then
// combines with the backdrop.
enum BlendMode : uint8_t {
  kBlendNormal = 1, kBlendLayer = 2, kBlendMultiply = 3, kBlendScreen = 4, kBlendLighten = 5, kBlendDarken = 6,
  kBlendDifference = 7, kBlendAdd = 8, kBlendSubtract = 9, kBlendInvert = 10, kBlendAlpha = 11, kBlendErase = 12,
  kBlendOverlay = 13, kBlendHardLight = 14,
};

// Keeps the linear part and divides the translation by 20, twips to pixels, for placements whose
// matrices store their offset in twips.
cairo_matrix_t TwipsToPixels(const swf::Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx / 20.0, m.ty / 20.0);
  return c;
}

// Accepts exactly six hex digits with an optional leading '#': "#ff8800" gives 0xff8800 and sets
// ok; anything else, such as "fff" or an empty string, gives 0 with ok false, and Render then
// falls back to the movie's background.
uint32_t ParseBgColor(const std::string& s, bool& ok) {
  ok = false;
  std::string v = s;
  if (!v.empty() && v[0] == '#') v = v.substr(1);
  if (v.size() != 6 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return 0;
  ok = true;
  return static_cast<uint32_t>(std::stoul(v, nullptr, 16));
}

// Subtract and invert have no cairo operator: combine the pixels by hand.
void CompositeManually(cairo_t* cr, cairo_pattern_t* group, uint8_t mode) {
  cairo_surface_t* src = nullptr;
  // Only image surfaces expose their pixels; a group of any other kind leaves the destination
  // untouched.
  if (cairo_pattern_get_surface(group, &src) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_t* dst = cairo_get_group_target(cr);
  if (cairo_surface_get_type(src) != CAIRO_SURFACE_TYPE_IMAGE || cairo_surface_get_type(dst) != CAIRO_SURFACE_TYPE_IMAGE)
    return;
  // cairo must finish pending drawing before the bytes are read or written directly, and
  // mark_dirty at the end tells it they changed.
  cairo_surface_flush(src);
  cairo_surface_flush(dst);
  double sox, soy, dox, doy;
  cairo_surface_get_device_offset(src, &sox, &soy);
  cairo_surface_get_device_offset(dst, &dox, &doy);
  int sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
  int dw = cairo_image_surface_get_width(dst), dh = cairo_image_surface_get_height(dst);
  int ss = cairo_image_surface_get_stride(src), ds = cairo_image_surface_get_stride(dst);
  unsigned char* sd = cairo_image_surface_get_data(src);
  unsigned char* dd = cairo_image_surface_get_data(dst);
  if (!sd || !dd) return;
  // A surface's pixel lies at the shared coordinate plus its device offset, so source pixel x
  // covers destination pixel x + (dox - sox); rows and columns that fall outside the destination
  // are skipped.
  int shiftX = static_cast<int>(std::lround(dox - sox)), shiftY = static_cast<int>(std::lround(doy - soy));
  for (int y = 0; y < sh; ++y) {
    int ty = y + shiftY;
    if (ty < 0 || ty >= dh) continue;
    auto* srow = reinterpret_cast<const uint32_t*>(sd + size_t(y) * ss);
    auto* drow = reinterpret_cast<uint32_t*>(dd + size_t(ty) * ds);
    for (int x = 0; x < sw; ++x) {
      int tx = x + shiftX;
      if (tx < 0 || tx >= dw) continue;
      uint32_t s = srow[x];
      uint32_t sa = s >> 24;
      // Where the source is fully transparent the destination stays as it was.
      if (sa == 0) continue;
      uint32_t d = drow[tx];
      uint32_t da = d >> 24;
      uint32_t out = 0;
      // Blue, green and red bytes in turn; alpha comes from the destination and is never changed,
      // and because the pixels are premultiplied each result is clamped to that alpha.
      for (int sh8 = 0; sh8 < 24; sh8 += 8) {
        int sc = (s >> sh8) & 0xff, dc = (d >> sh8) & 0xff;
        int r;
        if (mode == kBlendSubtract) {
          // Destination minus source per channel, floored at 0: 200 - 90 gives 110, 90 - 200 gives
          // 0.
          r = std::max(0, dc - sc);
        } else {
          // Invert the destination where the source covers, weighted by its alpha.
          int inv = static_cast<int>(da) - dc;
          // Inverted and original channel mixed by source alpha, rounded: da 255, dc 200, sa 128
          // gives (55*128 + 200*127 + 127) / 255 = 127.
          r = (inv * static_cast<int>(sa) + dc * (255 - static_cast<int>(sa)) + 127) / 255;
        }
        out |= static_cast<uint32_t>(std::clamp(r, 0, static_cast<int>(da))) << sh8;
      }
      drow[tx] = out | (da << 24);
    }
  }
  cairo_surface_mark_dirty(dst);
}

// Whether a clip or one of its clips holds drawing-API content, which the
// display-list bounds leave out.
bool HoldsDrawing(DisplayObject* obj, int depth) {
  // Only movie clips carry a drawing; any other kind answers no.
  display::MovieClip* clip = obj->AsMovieClip();
  if (!clip) return false;
  // Past 64 levels the answer is yes, which callers read as bounds they cannot rely on.
  if (!clip->drawing.Empty() || depth > 64) return true;
  for (const auto& [d, c] : clip->Children())
    if (HoldsDrawing(c, depth + 1)) return true;
  return false;
}

}  // namespace

class CairoRenderer::Impl {
 public:
  AssetCache assets;
  TintCache tints;
  TextPainter text;
  // The frame surface, kept between calls and drawn over in place so that undamaged pixels survive
  // from the last frame; replaced when the viewport size changes.
  SurfacePtr frame;
  // Not owned; asked during each frame for the text selection to paint in edit fields.
  const HighlightSource* highlight = nullptr;
  // False at low quality: shapes lose antialiasing and bitmaps and video lose smoothing.
  bool smooth = true;
  double stageScale = 1;  // stage pixels to device pixels (non-scaling strokes)
  cairo_matrix_t stageBase{1, 0, 0, 1, 0, 0};  // stage pixels to device pixels
  // Depth of the current drawing recursion; each call that descends raises it and lowers it on the
  // way out, and the guards in DrawObject, DrawCharacter and DrawTimelineFrame read it.
  int nesting = 0;

  // Frames after the first redraw only what changed (see DamageTracker); the
  // settings below, when they change, make the next frame whole again.
  DamageTracker damage;
  // When false every frame is drawn whole and nothing is culled (see Render).
  bool incremental = true;
  // What a frame depends on besides the display list; a frame whose settings differ from the last
  // one is redrawn whole and drops every layer.
  struct FrameSettings {
    int width = 0, height = 0;
    cairo_matrix_t base{1, 0, 0, 1, 0, 0};
    bool smooth = true, transparent = false;
    uint32_t background = 0;
    // base is compared byte for byte, so a matrix that differs only by the sign of a zero still
    // counts as a change and forces a whole frame.
    bool operator==(const FrameSettings& o) const {
      return width == o.width && height == o.height && smooth == o.smooth && transparent == o.transparent &&
             background == o.background && std::memcmp(&base, &o.base, sizeof base) == 0;
    }
  } settings;
  // Objects wholly outside this device box are skipped (culling on): the part being redrawn.
  bool culling = false;
  // In device pixels; Render sets it to the bounding box of the damage clip.
  DeviceBox cullBox;
  // Reset by each Render: whether the frame was whole, the pixels redrawn, and the layers drawn
  // and reused.
  FrameStats stats;
  // Pictures of clips cached as bitmaps and of filtered clips, kept while
  // nothing under them changes; a move by whole device pixels only moves them.
  struct Layer {
    // The DamageTracker's layer fingerprint the picture was drawn for; any other value means the
    // picture is drawn again.
    uint64_t print = 0;
    double ox = 0, oy = 0;  // the object's whole device pixel when drawn
    double x0 = 0, y0 = 0;  // the picture's corner then
    // The picture with filters already applied; its device offset is set again each time it is
    // composited.
    SurfacePtr surface;
    // Set when a frame draws through the layer; layers left unset are erased at the end of a frame
    // that drew.
    bool used = false;
  };
  // Keyed by object address; an entry lasts only while the object keeps being drawn through it.
  std::unordered_map<const DisplayObject*, Layer> layers;
  // Draws obj through its kept layer (drawn again first when it changed);
  // false when it has none (its size is unknown or too large).
  bool DrawLayer(cairo_t* cr, DisplayObject* obj, const cairo_matrix_t& parent, const cairo_matrix_t& m,
                 const Cxform& cx, uint8_t blend);

  cairo_surface_t* Render(const Player& player, const Viewport& vp);
  void DrawObject(cairo_t* cr, DisplayObject* obj, const cairo_matrix_t& parent, const Cxform& parentCx, bool mask);
  void DrawContents(cairo_t* cr, DisplayObject* obj, const cairo_matrix_t& m, const Cxform& cx, bool mask);
  // bounds: the device pixels the drawing covers, nullptr when not known.
  bool DrawFiltered(cairo_t* cr, const double* bounds,
                    const std::vector<swf::Filter>& filters, uint8_t blend,
                    const std::function<void(cairo_t*)>& draw);
  void DrawList(cairo_t* cr, const std::vector<DisplayObject*>& kids, size_t& i, int limit, const cairo_matrix_t& m,
                const Cxform& cx, bool mask);
  void DrawCharacter(cairo_t* cr, MovieAssets& a, const swf::Character& c, const cairo_matrix_t& m, const Cxform& cx,
                     uint16_t ratio, bool mask, uint8_t buttonState);
  void DrawShape(cairo_t* cr, MovieAssets& a, const CompiledShape& shape, const cairo_matrix_t& m, const Cxform& cx,
                 bool mask);
  // Strokes the current path (in device pixels) with a line style; scale is the
  // matrix's own scale, used unless the style keeps its width.
  void Stroke(cairo_t* cr, const swf::LineStyle& l, const cairo_matrix_t& m);
  void DrawDrawing(cairo_t* cr, const display::Drawing& d, const cairo_matrix_t& m, const Cxform& cx, bool mask);
  void DrawPixels(cairo_t* cr, const display::BitmapGraphic& b, const cairo_matrix_t& m, const Cxform& cx, bool mask);
  // A bitmap's pixels at the origin of m, one pixel a unit.
  void PaintBitmap(cairo_t* cr, const SurfacePtr& bmp, const cairo_matrix_t& m, const Cxform& cx, bool mask,
                   bool smoothing);
  // A cairo surface with a bitmap's current pixels, kept while they do not change.
  SurfacePtr SurfaceOf(const std::shared_ptr<display::BitmapPixels>& pixels);
  struct PixelSurface {
    // Guards the address key: a different bitmap at a freed address fails the lock comparison in
    // SurfaceOf and is copied afresh.
    std::weak_ptr<display::BitmapPixels> owner;
    // The bitmap's generation when copied; a different generation means its pixels changed since.
    uint64_t generation = 0;
    SurfacePtr surface;
  };
  // Entries whose bitmap has expired are removed at the end of each Render.
  std::map<const display::BitmapPixels*, PixelSurface> pixelSurfaces;
  void DrawStaticText(cairo_t* cr, MovieAssets& a, const swf::TextDef& t, const cairo_matrix_t& m, const Cxform& cx,
                      bool mask);
  void DrawButton(cairo_t* cr, MovieAssets& a, const swf::Character& c, const cairo_matrix_t& m, const Cxform& cx,
                  uint8_t state, bool mask);
  void DrawTimelineFrame(cairo_t* cr, MovieAssets& a, const swf::Timeline& t, const cairo_matrix_t& m,
                         const Cxform& cx, bool mask);
  // The object's bounds on the device, grown to whole pixels and a margin for
  // antialiasing; exact: as the matrices place them.
  bool DeviceBounds(DisplayObject* obj, const cairo_matrix_t& parent, double b[4], bool exact = false, int depth = 0);
  void DrawFocusRect(cairo_t* cr, display::Stage& stage);
  void Composite(cairo_t* cr, cairo_pattern_t* group, uint8_t mode);
};

cairo_surface_t* CairoRenderer::Impl::Render(const Player& player, const Viewport& vp) {
  // A zero or negative viewport still gets a 1x1 frame.
  int w = std::max(1, vp.width), h = std::max(1, vp.height);
  bool fresh = !frame;
  // A size change replaces the frame and counts as fresh: the old pixels cannot be reused.
  if (!frame || cairo_image_surface_get_width(frame.get()) != w || cairo_image_surface_get_height(frame.get()) != h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // On allocation failure no frame is kept; callers get nullptr and the next call tries again.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      frame.reset();
      return nullptr;
    }
    frame = MakeSurface(s);
    fresh = true;
  }
  const auto& props = player.Properties();
  smooth = props.quality != bridge::Quality::Low;
  bool transparent = props.wmode == bridge::WindowMode::Transparent;
  bool ok = false;
  // The page's bgColor wins when valid, then the main movie's background colour, then white.
  uint32_t bg = ParseBgColor(props.bgColor, ok);
  if (!ok) bg = player.MainMovie() && player.MainMovie()->backgroundColor ? *player.MainMovie()->backgroundColor : 0xffffff;
  cairo_matrix_t base = vp.StageToDevice();
  stageBase = base;
  // Average device scale of the stage, sqrt of the matrix's absolute determinant: a stage scaled 2
  // across and 3 down gives sqrt(6), about 2.45.
  stageScale = std::sqrt(std::fabs(base.xx * base.yy - base.xy * base.yx));
  // The background is stored as 0 in transparent mode, where it is not painted, so changing it
  // then does not force a whole frame.
  FrameSettings now{w, h, base, smooth, transparent, transparent ? 0 : bg};
  // Incremental mode off, a new frame surface or any changed setting throws away what the damage
  // tracker and layers know, so everything is drawn again.
  if (!incremental || !(now == settings) || fresh) {
    damage.Invalidate();
    layers.clear();
  }
  settings = now;
  // Runs after any Invalidate and before the clip is built: it yields the rectangles this frame
  // redraws.
  damage.Update(player, base, stageScale, assets, w, h);
  cairo_t* cr = cairo_create(frame.get());
  culling = incremental;
  cullBox = {0, 0, static_cast<double>(w), static_cast<double>(h)};
  // Partial frames clip every following paint to the damaged rectangles; their bounding box
  // becomes the cull box DrawObject tests against.
  if (!damage.WholeFrame()) {
    for (const cairo_rectangle_int_t& r : damage.Damage()) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    cairo_clip_extents(cr, &cullBox.x0, &cullBox.y0, &cullBox.x1, &cullBox.y1);
  }
  // No damage leaves an empty clip box: nothing is painted or walked, and the layers are left
  // alone.
  bool draw = !cullBox.Empty();
  stats = {damage.WholeFrame(), 0, 0, 0};
  if (damage.WholeFrame())
    stats.pixelsRedrawn = int64_t{w} * h;
  else
    for (const cairo_rectangle_int_t& r : damage.Damage()) stats.pixelsRedrawn += int64_t{r.width} * r.height;
  // SOURCE replaces the damaged pixels even with transparent black, which OVER would leave
  // unchanged; drawing then returns to OVER.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (transparent)
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  else
    cairo_set_source_rgb(cr, ((bg >> 16) & 0xff) / 255.0, ((bg >> 8) & 0xff) / 255.0, (bg & 0xff) / 255.0);
  if (draw) cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // Cleared before the walk so DrawLayer can mark the layers this frame still uses.
  for (auto& [obj, layer] : layers) layer.used = false;
  // Levels are drawn in the order stage.levels holds them, each from the stage base matrix with an
  // identity colour transform.
  if (display::MovieClip* root = draw ? player.Root() : nullptr) {
    std::vector<display::MovieClip*> levels;
    for (const auto& [n, clip] : root->stage.levels) levels.push_back(clip);
    for (display::MovieClip* level : levels) DrawObject(cr, level, base, Cxform{}, false);
    // After every level, so the focus rectangle lies over all content.
    DrawFocusRect(cr, root->stage);
  }
  cairo_destroy(cr);
  // Culling applies only inside Render; the bitmap drawing functions call into Impl and must find
  // it off.
  culling = false;
  cairo_surface_flush(frame.get());
  // Layers of objects that went, hid or stopped caching are dropped; while
  // nothing was redrawn they all stay.
  if (draw) std::erase_if(layers, [](const auto& entry) { return !entry.second.used; });
  // End-of-frame housekeeping for the tint and asset caches; pixel copies whose bitmap no longer
  // exists are then dropped.
  tints.EndFrame();
  assets.Prune();
  for (auto it = pixelSurfaces.begin(); it != pixelSurfaces.end();)
    it = it->second.owner.expired() ? pixelSurfaces.erase(it) : std::next(it);
  return frame.get();
}

void CairoRenderer::Impl::DrawObject(cairo_t* cr, DisplayObject* obj, const cairo_matrix_t& parent,
                                     const Cxform& parentCx, bool mask) {
  // Removed objects draw nothing, invisible ones draw only as part of a mask.
  if (!obj || obj->removed) return;
  if (!mask && !obj->visible) return;
  // Recursion deeper than 64 stops here.
  if (nesting > 64) return;
  // A mask set with setMask shows only as the shape of what it masks.
  if (!mask && obj->masking && !obj->masking->removed) return;
  // Culled only when the tracker has an entry for the object and its reach misses the redrawn box;
  // objects it does not know are never culled here.
  if (!mask && culling)
    if (const DamageTracker::Entry* e = damage.Find(obj); e && !e->reach.Intersects(cullBox)) return;
  // A setMask pair: the object is drawn into one group, the mask into an alpha-only group, and the
  // first is painted through the second.
  if (!mask && obj->maskedBy && !obj->maskedBy->removed) {
    DisplayObject* by = obj->maskedBy;
    obj->maskedBy = nullptr;  // drawn plainly inside the group below
    cairo_push_group(cr);
    DrawObject(cr, obj, parent, parentCx, false);
    cairo_pattern_t* content = cairo_pop_group(cr);
    obj->maskedBy = by;
    // The mask is placed by its own parent's concatenated matrix on the stage, not by the masked
    // object's parent, and then by the stage base.
    display::Matrix2D pm = by->parent ? by->parent->ConcatenatedMatrix() : display::Matrix2D{};
    cairo_matrix_t byParent;
    cairo_matrix_init(&byParent, pm.a, pm.b, pm.c, pm.d, pm.tx, pm.ty);
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    // Raised around the mask so a chain of masks still stops at the depth limit.
    ++nesting;
    DrawObject(cr, by, Multiply(byParent, stageBase), Cxform{}, true);
    --nesting;
    cairo_pattern_t* shape = cairo_pop_group(cr);
    cairo_save(cr);
    // Both groups are device-space pictures, so they are combined under the identity matrix.
    cairo_identity_matrix(cr);
    cairo_set_source(cr, content);
    cairo_mask(cr, shape);
    cairo_restore(cr);
    cairo_pattern_destroy(content);
    cairo_pattern_destroy(shape);
    return;
  }
  cairo_matrix_t local = LocalMatrix(*obj);
  cairo_matrix_t m = Multiply(local, parent);
  // A matrix that flattens the object to a line or point draws nothing.
  if (Degenerate(m)) return;
  // A clip cached as a bitmap is drawn at whole device pixels: the player
  // places its cached image at the nearest pixel.
  if (!mask && obj->cacheAsBitmap) m.x0 = std::round(m.x0), m.y0 = std::round(m.y0);
  Cxform cx = mask ? Cxform{} : LocalCxform(*obj).Then(parentCx);
  // Alpha multiplier and offset both at or below zero leave every pixel transparent, so nothing is
  // drawn.
  if (!mask && cx.am <= 0 && cx.aa <= 0) return;
  uint8_t blend = obj->blendMode;
  // alpha and erase work on a parent's layer; without one they act on a layer
  // of their own, which leaves nothing to show.
  if (!mask && (blend == kBlendAlpha || blend == kBlendErase) && !(obj->parent && obj->parent->blendMode == kBlendLayer))
    return;
  // Layer itself is in the range: it composites with OVER, but its group gives alpha and erase
  // children a layer to act on.
  bool group = !mask && blend >= kBlendLayer && blend <= kBlendHardLight;
  cairo_matrix_t inner = m;
  bool clipped = false;
  // In a mask a scrollRect still moves the object's contents but cuts nothing.
  const std::optional<display::Bounds> noScroll;
  // A reference to an empty optional when masking, so the clip code below sees no scrollRect.
  const std::optional<display::Bounds>& scrollRect = mask ? noScroll : obj->scrollRect;
  // Shift only: a scrollRect from (50, 20) moves a mask's contents 50 left and 20 up without
  // clipping them.
  if (mask && obj->scrollRect) {
    cairo_matrix_t shift;
    cairo_matrix_init_translate(&shift, -obj->scrollRect->xMin, -obj->scrollRect->yMin);
    inner = Multiply(shift, m);
  }
  if (scrollRect || (!mask && obj->opaqueBackground)) {
    // scrollRect shows that part of the object with its corner at the origin.
    display::Bounds area = scrollRect ? display::Bounds{0, 0, scrollRect->xMax - scrollRect->xMin,
                                                        scrollRect->yMax - scrollRect->yMin, true}
                                      : obj->LocalBounds();
    // One save for both the scroll clip and the background fill; every return below restores it
    // when clipped is set.
    cairo_save(cr);
    clipped = true;
    if (scrollRect) {
      cairo_matrix_t shift;
      cairo_matrix_init_translate(&shift, -scrollRect->xMin, -scrollRect->yMin);
      inner = Multiply(shift, m);
      cairo_set_matrix(cr, &m);
      // The rectangle is built under m and clipped under the identity, so the clip follows the
      // object's rotation and scale.
      cairo_rectangle(cr, area.xMin, area.yMin, area.xMax - area.xMin, area.yMax - area.yMin);
      cairo_identity_matrix(cr);
      cairo_clip(cr);
    }
    // The background fills the scroll area, or the object's local bounds, coloured through the
    // object's colour transform.
    if (!mask && obj->opaqueBackground && area.valid && area.xMax > area.xMin && area.yMax > area.yMin) {
      uint32_t bg = *obj->opaqueBackground;
      swf::Rgba c = cx.Apply(swf::Rgba{static_cast<uint8_t>(bg >> 16), static_cast<uint8_t>(bg >> 8),
                                       static_cast<uint8_t>(bg), 255});
      cairo_set_matrix(cr, &m);
      cairo_rectangle(cr, area.xMin, area.yMin, area.xMax - area.xMin, area.yMax - area.yMin);
      cairo_identity_matrix(cr);
      cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
      cairo_fill(cr);
    }
  }
  // Cached and filtered objects try a kept layer first; objects with a scroll rectangle never use
  // one.
  if (!mask && (obj->cacheAsBitmap || !obj->filters.empty()) && !obj->scrollRect &&
      DrawLayer(cr, obj, parent, m, cx, blend)) {
    if (clipped) cairo_restore(cr);
    return;
  }
  if (!mask && !obj->filters.empty()) {
    double b[4];
    // Bounds count only without a scroll rectangle or drawing-API content; exact bounds give the
    // corner to snap.
    bool known = !obj->scrollRect && !HoldsDrawing(obj, 0) && DeviceBounds(obj, parent, b, true);
    if (known) {
      // The player draws a filtered object into an image of its own whose
      // corner is the object's bounds' corner at the nearest whole pixel.
      double sx = std::round(b[0]) - b[0], sy = std::round(b[1]) - b[1];
      inner.x0 += sx, inner.y0 += sy;
      DeviceBounds(obj, parent, b);
      b[0] += sx, b[2] += sx, b[1] += sy, b[3] += sy;
    }
    auto draw = [&](cairo_t* ic) { DrawContents(ic, obj, inner, cx, false); };
    // False when the image would be too large; the object is then drawn below without filters.
    if (DrawFiltered(cr, known ? b : nullptr, obj->filters, blend, draw)) {
      if (clipped) cairo_restore(cr);
      return;
    }
  }
  // Blend groups collect the contents first so Composite can combine them with the backdrop in one
  // step.
  if (group) cairo_push_group(cr);
  DrawContents(cr, obj, inner, cx, mask);
  if (group) Composite(cr, cairo_pop_group(cr), blend);
  if (clipped) cairo_restore(cr);
}

// The object drawn into an image of its own, grown by the filters' reach and
// limited to what can show through the current clip; the filters run on its
// pixels in order and the result is composited with the object's blend mode.
// Filter sizes and offsets are stage pixels: they grow with the stage's scale on
// the device but not with the object's or its parents' scale and rotation.
// False when the image would be too large: the object is then drawn unfiltered.
bool CairoRenderer::Impl::DrawFiltered(cairo_t* cr, const double* b,
                                       const std::vector<swf::Filter>& filters, uint8_t blend,
                                       const std::function<void(cairo_t*)>& draw) {
  FilterReach reach;
  // Reach per side in device pixels, filter sizes scaled by stageBase and summed over all filters.
  for (const auto& f : filters) reach.Add(ReachOf(f, stageBase));
  double c[4];
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // Clip extents in device pixels, read under the identity matrix.
  cairo_clip_extents(cr, &c[0], &c[1], &c[2], &c[3]);
  cairo_restore(cr);
  // Pixels outside the clip still feed blurs and shadows that reach into it.
  double r[4] = {c[0] - reach.right, c[1] - reach.bottom, c[2] + reach.left, c[3] + reach.top};
  if (b) {
    if (b[2] <= b[0] || b[3] <= b[1]) return true;  // nothing drawn, nothing to filter
    // With bounds, the image is also limited to them grown by the reach: clip 0..100 with 4 pixels
    // of reach each side gives -4..104, and bounds 10..20 cut that to 6..24.
    r[0] = std::max(r[0], b[0] - reach.left);
    r[1] = std::max(r[1], b[1] - reach.top);
    r[2] = std::min(r[2], b[2] + reach.right);
    r[3] = std::min(r[3], b[3] + reach.bottom);
  }
  // An infinite or NaN edge cannot size an image, so the caller draws unfiltered.
  if (!std::isfinite(r[0]) || !std::isfinite(r[1]) || !std::isfinite(r[2]) || !std::isfinite(r[3])) return false;
  double x0 = std::floor(r[0]), y0 = std::floor(r[1]), x1 = std::ceil(r[2]), y1 = std::ceil(r[3]);
  // Bounds and clip that do not overlap leave nothing to draw; this counts as handled.
  if (x1 <= x0 || y1 <= y0) return true;
  // Over the bitmap size limits the object is drawn unfiltered instead.
  if (x1 - x0 > swf::kMaxBitmapSide || y1 - y0 > swf::kMaxBitmapSide ||
      (x1 - x0) * (y1 - y0) > static_cast<double>(swf::kMaxBitmapPixels))
    return false;
  int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  // The offset lets the drawing keep device coordinates: device pixel (x0, y0) lands on image
  // pixel (0, 0).
  cairo_surface_set_device_offset(image, -x0, -y0);
  cairo_t* ic = cairo_create(image);
  // Inherits the frame's antialiasing so filtered and unfiltered objects match at low quality.
  cairo_set_antialias(ic, cairo_get_antialias(cr));
  bool wasCulling = culling;
  culling = false;  // pixels outside the redrawn part feed the filters
  draw(ic);
  culling = wasCulling;
  cairo_destroy(ic);
  cairo_surface_flush(image);
  auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
  int stride = cairo_image_surface_get_stride(image) / 4;
  // Filters run in the object's order on cairo's premultiplied pixels, each on the output of the
  // one before.
  for (const auto& f : filters) ApplyFilter(pixels, w, h, stride, f, stageBase);
  cairo_surface_mark_dirty(image);
  // Composite takes and destroys the pattern; the pattern holds its own reference to the image, so
  // the surface is released right after.
  Composite(cr, cairo_pattern_create_for_surface(image), blend);
  cairo_surface_destroy(image);
  return true;
}

// The layer holds the object's content (and filters) over the device pixels
// it covers, drawn where the object was then; a later frame whose fingerprint
// is the same shows it moved by the whole pixels the object moved since.
bool CairoRenderer::Impl::DrawLayer(cairo_t* cr, DisplayObject* obj, const cairo_matrix_t& parent,
                                    const cairo_matrix_t& m, const Cxform& cx, uint8_t blend) {
  const DamageTracker::Entry* e = damage.Find(obj);
  // Only objects the tracker gave a layer fingerprint use layers; the others return false and are
  // drawn directly.
  if (!e || !e->layer) return false;
  if (e->content.Empty()) return true;  // nothing drawn, nothing to filter
  FilterReach reach;
  for (const auto& f : obj->filters) reach.Add(ReachOf(f, stageBase));
  // A filtered object's picture has its bounds' corner on the nearest whole
  // pixel (as DrawObject places it without a layer): the shift is under half a
  // pixel, so the picture gets one pixel to spare on each side.
  double x0 = std::floor(e->content.x0 - reach.left) - 1, y0 = std::floor(e->content.y0 - reach.top) - 1;
  double x1 = std::ceil(e->content.x1 + reach.right) + 1, y1 = std::ceil(e->content.y1 + reach.bottom) + 1;
  // Over the size limits the object is drawn without a layer.
  if (!(x1 - x0 <= swf::kMaxBitmapSide && y1 - y0 <= swf::kMaxBitmapSide &&
        (x1 - x0) * (y1 - y0) <= static_cast<double>(swf::kMaxBitmapPixels)))
    return false;
  // The object's whole device pixel now; its difference from the stored one is how far a reused
  // picture moves.
  const double ox = std::floor(m.x0), oy = std::floor(m.y0);
  // operator[] creates the entry on first use; a failed allocation erases it again.
  Layer& layer = layers[obj];
  layer.used = true;
  // Drawn again when there is no picture yet or the fingerprint changed.
  if (!layer.surface || layer.print != e->layer) {
    int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(image);
      layers.erase(obj);
      return false;
    }
    cairo_surface_set_device_offset(image, -x0, -y0);
    cairo_t* ic = cairo_create(image);
    cairo_set_antialias(ic, cairo_get_antialias(cr));
    cairo_matrix_t dm = m;
    double b[4];
    // The same sub-pixel snap as the filter path in DrawObject, so a layered object looks like a
    // directly drawn one.
    if (!obj->filters.empty() && !HoldsDrawing(obj, 0) && DeviceBounds(obj, parent, b, true)) {
      dm.x0 += std::round(b[0]) - b[0];
      dm.y0 += std::round(b[1]) - b[1];
    }
    bool wasCulling = culling;
    culling = false;  // the layer is drawn whole
    DrawContents(ic, obj, dm, cx, false);
    culling = wasCulling;
    cairo_destroy(ic);
    cairo_surface_flush(image);
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
    int stride = cairo_image_surface_get_stride(image) / 4;
    for (const auto& f : obj->filters) ApplyFilter(pixels, w, h, stride, f, stageBase);
    cairo_surface_mark_dirty(image);
    // Records where the object stood and the picture's corner, so later frames can move the
    // picture.
    layer = {e->layer, ox, oy, x0, y0, MakeSurface(image), true};
    ++stats.layersDrawn;
  } else {
    ++stats.layersReused;
  }
  // The picture moves by the whole pixels the object moved: drawn at ox 10 with corner 5 and now
  // at ox 13, the offset is -8 and the picture starts at device x 8.
  cairo_surface_set_device_offset(layer.surface.get(), -(layer.x0 + ox - layer.ox), -(layer.y0 + oy - layer.oy));
  Composite(cr, cairo_pattern_create_for_surface(layer.surface.get()), blend);
  return true;
}

void CairoRenderer::Impl::DrawContents(cairo_t* cr, DisplayObject* obj, const cairo_matrix_t& m, const Cxform& cx,
                                       bool mask) {
  display::MovieClip* clip = obj->AsMovieClip();
  // Raised for the whole dispatch; DrawObject's limit of 64 reads it.
  ++nesting;
  if (clip) {
    // What the drawing methods drew lies below the clip's children.
    if (!clip->drawing.Empty()) DrawDrawing(cr, clip->drawing, m, cx, mask);
    // Children copied out in the order Children() yields them, which DrawList treats as rising
    // depth, so it can step a shared index and skip clipped ranges.
    std::vector<DisplayObject*> kids;
    kids.reserve(clip->Children().size());
    for (const auto& [d, c] : clip->Children()) kids.push_back(c);
    size_t i = 0;
    DrawList(cr, kids, i, INT32_MAX, m, cx, mask);
  } else if (display::EditText* et = obj->AsEditText()) {
    // Fields without a movie are drawn without its assets.
    MovieAssets* a = obj->movie ? &assets.For(obj->movie) : nullptr;
    const TextHighlight* hl = highlight ? highlight->CurrentHighlight() : nullptr;
    text.DrawField(cr, *et, m, cx, a, hl, mask, smooth);
  } else if (obj->IsButton()) {
    auto* button = static_cast<display::Button*>(obj);
    // Other states, or an up state without children, are drawn from the button character's
    // records.
    if (button->mouseState == 0 && !button->Children().empty()) {
      // The up state's objects live in the display list (their clips animate).
      std::vector<DisplayObject*> kids;
      for (const auto& [d, c] : button->Children()) kids.push_back(c);
      size_t i = 0;
      DrawList(cr, kids, i, INT32_MAX, m, cx, mask);
    } else if (obj->movie && obj->character) {
      DrawButton(cr, assets.For(obj->movie), *obj->character, m, cx, button->mouseState, mask);
    }
  } else if (auto* bitmap = dynamic_cast<display::BitmapGraphic*>(obj)) {
    DrawPixels(cr, *bitmap, m, cx, mask);
  } else if (auto* video = dynamic_cast<display::Video*>(obj)) {
    // The picture is stretched over the stream's declared size.
    const auto& picture = video->Picture();
    if (SurfacePtr frame = SurfaceOf(picture)) {
      cairo_matrix_t scale, vm;
      // Picture pixels to declared size: a 320x240 picture declared 640x480 is scaled by 2 each
      // way.
      cairo_matrix_init_scale(&scale, double(video->DeclaredWidth()) / picture->width,
                              double(video->DeclaredHeight()) / picture->height);
      cairo_matrix_multiply(&vm, &scale, &m);
      // Smoothing needs both the video's own flag and the frame's quality.
      PaintBitmap(cr, frame, vm, cx, mask, video->smoothing && smooth);
    }
  } else if (obj->movie && obj->character) {
    DrawCharacter(cr, assets.For(obj->movie), *obj->character, m, cx, obj->ratio, mask, 0);
  }
  --nesting;
}

void CairoRenderer::Impl::DrawList(cairo_t* cr, const std::vector<DisplayObject*>& kids, size_t& i, int limit,
                                   const cairo_matrix_t& m, const Cxform& cx, bool mask) {
  // Consumes kids from i while their depth is at most limit; the index is shared, so a nested call
  // advances its caller past what it drew.
  while (i < kids.size() && kids[i]->depth <= limit) {
    DisplayObject* kid = kids[i++];
    // An object in a setMask pair is no clip layer any more.
    if (kid->clipDepth == 0 || kid->maskedBy || kid->masking) {
      DrawObject(cr, kid, m, cx, mask);
      continue;
    }
    // A clip layer: the objects up to its clip depth show only inside its shape.
    int clipLimit = kid->clipDepth;
    if (mask) {
      // Inside a mask the clipped objects just add to the shape.
      DrawList(cr, kids, i, clipLimit, m, cx, mask);
      continue;
    }
    double b[4];
    cairo_save(cr);
    // The mask's padded device bounds cut the group to the area that can show; unknown bounds
    // leave it uncut.
    if (DeviceBounds(kid, m, b)) {
      if (b[2] <= b[0] || b[3] <= b[1]) {
        // An empty mask hides everything under it.
        while (i < kids.size() && kids[i]->depth <= clipLimit) ++i;
        cairo_restore(cr);
        continue;
      }
      cairo_identity_matrix(cr);
      cairo_rectangle(cr, b[0], b[1], b[2] - b[0], b[3] - b[1]);
      cairo_clip(cr);
    }
    cairo_push_group(cr);
    DrawList(cr, kids, i, clipLimit, m, cx, mask);
    cairo_pattern_t* content = cairo_pop_group(cr);
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    // The mask is drawn with an identity colour transform into the alpha-only group.
    DrawObject(cr, kid, m, Cxform{}, true);
    cairo_pattern_t* shape = cairo_pop_group(cr);
    cairo_identity_matrix(cr);
    cairo_set_source(cr, content);
    cairo_mask(cr, shape);
    cairo_pattern_destroy(content);
    cairo_pattern_destroy(shape);
    cairo_restore(cr);
  }
}

void CairoRenderer::Impl::DrawCharacter(cairo_t* cr, MovieAssets& a, const swf::Character& c, const cairo_matrix_t& m,
                                        const Cxform& cx, uint16_t ratio, bool mask, uint8_t buttonState) {
  // Stops at nesting 64 whatever the kind.
  if (nesting > kMaxNesting * 4) return;
  switch (c.kind) {
    case swf::CharacterKind::Shape:
      if (const CompiledShape* s = a.Shape(c.id)) DrawShape(cr, a, *s, m, cx, mask);
      break;
    case swf::CharacterKind::MorphShape:
      if (const CompiledShape* s = a.Morph(c.id, ratio)) DrawShape(cr, a, *s, m, cx, mask);
      break;
    case swf::CharacterKind::Text:
      if (const swf::TextDef* t = a.Text(c.id)) DrawStaticText(cr, a, *t, m, cx, mask);
      break;
    case swf::CharacterKind::Sprite:
      if (c.sprite) {
        ++nesting;
        // Sprites drawn as characters, from button records or timelines, show only their first
        // frame.
        DrawTimelineFrame(cr, a, *c.sprite, m, cx, mask);
        --nesting;
      }
      break;
    case swf::CharacterKind::Button:
      ++nesting;
      DrawButton(cr, a, c, m, cx, buttonState, mask);
      --nesting;
      break;
    case swf::CharacterKind::Bitmap:
      if (SurfacePtr bmp = a.Bitmap(c.id)) PaintBitmap(cr, bmp, m, cx, mask, smooth);
      break;
    default: break;  // sounds, video and data draw nothing
  }
}

void CairoRenderer::Impl::DrawShape(cairo_t* cr, MovieAssets& a, const CompiledShape& shape, const cairo_matrix_t& m,
                                    const Cxform& cx, bool mask) {
  cairo_matrix_t twips;
  // Shape coordinates are twips: 0.05 turns them into pixels ahead of m.
  cairo_matrix_init_scale(&twips, 0.05, 0.05);
  cairo_matrix_t sm = Multiply(twips, m);
  if (Degenerate(sm)) return;
  // Fill patterns get sm, so gradients and bitmap fills follow the shape's own coordinates.
  PaintContext ctx{&a, &tints, smooth, nullptr, &sm};
  cairo_save(cr);
  for (const auto& cmd : shape.commands) {
    // A mask is the shape's fills only: its outlines do not widen it.
    if (cmd.path.Empty() || (mask && cmd.stroke)) continue;
    cairo_set_matrix(cr, &sm);
    cairo_pattern_t* pattern;
    if (mask) {
      // Masks paint each fill opaque black; only coverage counts in an alpha group.
      pattern = cairo_pattern_create_rgb(0, 0, 0);
    } else if (!cmd.stroke) {
      pattern = MakeFillPattern(cmd.fill, cx, ctx);
    } else if (cmd.line.fill) {
      pattern = MakeFillPattern(*cmd.line.fill, cx, ctx);
    } else {
      pattern = MakeSolidPattern(cmd.line.color, cx);
    }
    // A fill that makes no pattern is skipped.
    if (!pattern) continue;
    cairo_set_source(cr, pattern);
    // cairo keeps its own reference once the pattern is the source.
    cairo_pattern_destroy(pattern);
    cairo_new_path(cr);
    cmd.path.Append(cr);
    if (!cmd.stroke) {
      cairo_set_fill_rule(cr, shape.nonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr);
      continue;
    }
    // Given m rather than sm: Stroke measures the pixel scale itself and strokes the path cairo
    // already holds in device space.
    Stroke(cr, cmd.line, m);
  }
  cairo_restore(cr);
}

void CairoRenderer::Impl::Stroke(cairo_t* cr, const swf::LineStyle& l, const cairo_matrix_t& m) {
  // The default width scale is the matrix's average scale, sqrt of its absolute determinant.
  double factor = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  if (l.noHScale && l.noVScale)
    factor = stageScale;
  else if (l.noHScale)
    factor = std::hypot(m.xy, m.yy);
  else if (l.noVScale)
    factor = std::hypot(m.xx, m.yx);
  // Twips to pixels, scaled, at least one pixel: 40 twips under scale 1.5 gives 3 pixels, 10 twips
  // under scale 1 still gives 1.
  double width = std::max(1.0, l.width / 20.0 * factor);
  if (l.pixelHinting) width = std::max(1.0, std::round(width));
  // cairo converted the path to device space when it was appended, so the width is set in device
  // pixels under the identity.
  cairo_identity_matrix(cr);
  cairo_set_line_width(cr, width);
  // A stroke scaled unevenly (or skewed) is drawn with the pen the object's
  // matrix makes of it, as thick as the scale across each edge; one whose pen
  // would be under a pixel somewhere keeps the even one-pixel minimum.
  double sx = std::hypot(m.xx, m.yx), sy = std::hypot(m.xy, m.yy);
  // Uneven when the two axis scales differ by more than 0.1% or the axes are not perpendicular.
  bool uneven = std::fabs(sx - sy) > 1e-3 * std::max(sx, sy) || std::fabs(m.xx * m.xy + m.yx * m.yy) > 1e-3 * sx * sy;
  // Scale 4 across and 1 down with a 40-twip line: the thinnest pen side is 2 pixels, so the pen
  // matrix draws vertical edges 8 pixels wide and horizontal ones 2.
  if (uneven && !l.noHScale && !l.noVScale && !l.pixelHinting && l.width / 20.0 * std::min(sx, sy) >= 1) {
    cairo_matrix_t pen = m;
    // Translation dropped: only the pen's shape comes from m.
    pen.x0 = pen.y0 = 0;
    cairo_set_matrix(cr, &pen);
    cairo_set_line_width(cr, l.width / 20.0);
  }
  // The start cap sets cairo's one cap style for all ends of this stroke.
  switch (l.startCap) {
    case swf::CapStyle::Round: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
    case swf::CapStyle::None: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
    case swf::CapStyle::Square: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
  }
  switch (l.join) {
    case swf::JoinStyle::Round: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    case swf::JoinStyle::Bevel: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
    case swf::JoinStyle::Miter:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      // The miter limit is kept at 1 or more.
      cairo_set_miter_limit(cr, std::max(1.0, l.miterLimit));
      break;
  }
  cairo_stroke(cr);
}

SurfacePtr CairoRenderer::Impl::SurfaceOf(const std::shared_ptr<display::BitmapPixels>& pixels) {
  // Missing or invalid bitmaps give no surface, and callers draw nothing.
  if (!pixels || !pixels->Valid()) return nullptr;
  // Creates an empty entry on first sight; a failed allocation leaves it without a surface.
  PixelSurface& entry = pixelSurfaces[pixels.get()];
  // A hit only when the address still belongs to the same live bitmap at the same generation.
  if (entry.surface && entry.owner.lock() == pixels && entry.generation == pixels->generation) return entry.surface;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels->width, pixels->height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // cairo must finish pending work before its bytes are written directly; mark_dirty follows the
  // copy.
  cairo_surface_flush(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Row by row, because cairo's stride can be wider than width * 4 bytes; the words go over
  // unchanged, in the premultiplied ARGB layout cairo uses.
  for (int y = 0; y < pixels->height; ++y)
    std::memcpy(dst + size_t(y) * stride, &pixels->data[size_t(y) * pixels->width], size_t(pixels->width) * 4);
  cairo_surface_mark_dirty(s);
  // The entry holds only a weak owner, so the cache does not keep a bitmap alive.
  entry = {pixels, pixels->generation, MakeSurface(s)};
  return entry.surface;
}

void CairoRenderer::Impl::DrawDrawing(cairo_t* cr, const display::Drawing& d, const cairo_matrix_t& m,
                                      const Cxform& cx, bool mask) {
  cairo_matrix_t twips;
  cairo_matrix_init_scale(&twips, 0.05, 0.05);
  // Drawing coordinates share the shapes' twips scale so fill matrices mean the same in both.
  cairo_matrix_t sm = Multiply(twips, m);
  if (Degenerate(sm)) return;
  cairo_save(cr);
  auto source = [&](const swf::FillStyle& style, const std::shared_ptr<display::BitmapPixels>& bitmap) {
    if (mask) return cairo_pattern_create_rgb(0, 0, 0);
    // Bitmap fills need a surface of the fill's current pixels; other fills need none.
    PaintContext ctx{nullptr, &tints, smooth, style.kind == swf::FillKind::Bitmap ? SurfaceOf(bitmap) : nullptr, &sm};
    return MakeFillPattern(style, cx, ctx);
  };
  auto fill = [&](const display::DrawingFill& f) {
    cairo_pattern_t* pattern = source(f.style, f.bitmap);
    if (!pattern) return;
    cairo_set_matrix(cr, &sm);
    cairo_new_path(cr);
    for (const auto& contour : f.contours) {
      // Contours under three points enclose nothing.
      if (contour.size() < 3) continue;
      // Points are pixels; times 20 gives twips, which sm scales back, so paths and fill matrices
      // share one space.
      cairo_move_to(cr, contour[0].x * 20, contour[0].y * 20);
      for (size_t i = 1; i < contour.size(); ++i) cairo_line_to(cr, contour[i].x * 20, contour[i].y * 20);
      cairo_close_path(cr);
    }
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  };
  // The fill still open is drawn as well, closed.
  for (const auto& f : d.Fills()) fill(f);
  if (d.OpenFill()) fill(*d.OpenFill());
  auto stroke = [&](const display::DrawingStroke& line) {
    // Masks take fills only; lines under two points draw nothing.
    if (line.points.size() < 2 || mask) return;
    cairo_pattern_t* pattern = mask ? cairo_pattern_create_rgb(0, 0, 0)
                               : line.style.fill ? source(*line.style.fill, nullptr)
                                                 : MakeSolidPattern(line.style.color, cx);
    if (!pattern) return;
    cairo_set_matrix(cr, &sm);
    cairo_new_path(cr);
    const auto& pts = line.points;
    cairo_move_to(cr, pts[0].x * 20, pts[0].y * 20);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x * 20, pts[i].y * 20);
    // A line that returns to its start is closed so that corner gets a join instead of two caps.
    if (pts.size() > 2 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) cairo_close_path(cr);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    Stroke(cr, line.style, m);
  };
  for (const auto& line : d.Strokes()) stroke(line);
  // An open fill with a line style also shows its closing edge, from its last point back to its
  // first, in the current line style.
  if (d.OpenFill() && d.CurrentLine()) {
    for (const auto& c : d.OpenFill()->contours)
      if (c.size() >= 3 && (c.back().x != c.front().x || c.back().y != c.front().y))
        stroke({d.CurrentLine()->width / 20.0, *d.CurrentLine(), {c.back(), c.front()}});
  }
  cairo_restore(cr);
}

void CairoRenderer::Impl::DrawPixels(cairo_t* cr, const display::BitmapGraphic& b, const cairo_matrix_t& m,
                                     const Cxform& cx, bool mask) {
  if (SurfacePtr bmp = SurfaceOf(b.pixels)) PaintBitmap(cr, bmp, m, cx, mask, b.smoothing && smooth);
}

void CairoRenderer::Impl::PaintBitmap(cairo_t* cr, const SurfacePtr& bmp, const cairo_matrix_t& m, const Cxform& cx,
                                      bool mask, bool smoothing) {
  cairo_save(cr);
  cairo_set_matrix(cr, &m);
  cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(bmp.get()), cairo_image_surface_get_height(bmp.get()));
  if (mask) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
  } else {
    // An alpha-only transform paints the bitmap itself with that alpha; any colour change paints a
    // tinted copy from the tint cache.
    SurfacePtr src = cx.OnlyAlpha() ? bmp : tints.Get(bmp, cx);
    cairo_set_source_surface(cr, src.get(), 0, 0);
    // NEAREST keeps pixels square when smoothing is off.
    cairo_pattern_set_filter(cairo_get_source(cr), smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Clipped to the bitmap's rectangle so nothing paints beyond its edges.
    cairo_clip(cr);
    if (cx.OnlyAlpha())
      cairo_paint_with_alpha(cr, std::clamp(cx.am, 0.0, 1.0));
    else
      cairo_paint(cr);
  }
  cairo_restore(cr);
}

void CairoRenderer::Impl::DrawStaticText(cairo_t* cr, MovieAssets& a, const swf::TextDef& t, const cairo_matrix_t& m,
                                         const Cxform& cx, bool mask) {
  cairo_matrix_t twips;
  cairo_matrix_init_scale(&twips, 0.05, 0.05);
  // Record offsets and glyph advances are twips in the text's own matrix, which sits inside the
  // object's matrix.
  cairo_matrix_t tm = Multiply(Multiply(ToCairo(t.matrix), twips), m);
  const LoadedFont* font = nullptr;
  swf::Rgba color{0, 0, 0, 255};
  double x = 0, y = 0, height = 0;
  cairo_save(cr);
  // Font, colour, position and height carry over from record to record until a record sets them
  // again.
  for (const auto& rec : t.records) {
    if (rec.fontId) font = a.Font(*rec.fontId);
    if (rec.color) color = *rec.color;
    if (rec.xOffset) x = *rec.xOffset;
    if (rec.yOffset) y = *rec.yOffset;
    if (rec.height) height = *rec.height;
    // Without a font the glyphs cannot be drawn but still advance x, so later records line up.
    if (!font || rec.glyphs.empty()) {
      for (const auto& g : rec.glyphs) x += g.advance;
      continue;
    }
    swf::Rgba c = mask ? swf::Rgba{0, 0, 0, 255} : cx.Apply(color);
    // Glyph outlines are in font units: a 240-twip height on a 1024-unit em square gives a scale
    // of about 0.234.
    double s = height / font->def.emSquare;
    cairo_new_path(cr);
    for (const auto& g : rec.glyphs) {
      if (g.index < font->outlines.size() && !font->outlines[g.index].Empty()) {
        cairo_matrix_t gm;
        cairo_matrix_init(&gm, s, 0, 0, s, x, y);
        // Each glyph gets its own matrix, placed at (x, y) in twips.
        gm = Multiply(gm, tm);
        if (!Degenerate(gm)) {
          cairo_set_matrix(cr, &gm);
          font->outlines[g.index].Append(cr);
        }
      }
      x += g.advance;
    }
    // A fully transparent colour draws nothing; the gathered path is dropped.
    if (c.a == 0) {
      cairo_new_path(cr);
      continue;
    }
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // Every glyph of a record is filled in one step with even-odd.
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void CairoRenderer::Impl::DrawButton(cairo_t* cr, MovieAssets& a, const swf::Character& c, const cairo_matrix_t& m,
                                     const Cxform& cx, uint8_t state, bool mask) {
  if (!c.button) return;
  // State 2 selects record bit 4, state 1 bit 2, any other state bit 1; records without that bit
  // are left out.
  uint8_t bit = state == 2 ? 4 : state == 1 ? 2 : 1;
  // The state's records, lowest depth first (records at one depth keep their order).
  std::vector<const swf::ButtonRecord*> records;
  for (const auto& rec : c.button->records)
    if (rec.states & bit) records.push_back(&rec);
  std::stable_sort(records.begin(), records.end(), [](const auto* x, const auto* y) { return x->depth < y->depth; });
  for (const swf::ButtonRecord* rec : records) {
    const swf::Character* ch = a.Movie().FindCharacter(rec->characterId);
    // A record that names the button itself is skipped, so the button cannot draw itself.
    if (!ch || ch == &c) continue;
    cairo_matrix_t rm = Multiply(TwipsToPixels(rec->matrix), m);
    const swf::ColorTransform& rc = rec->colorTransform;
    // The record's colour transform applies inside the button's; its alpha multiplier is passed
    // scaled by 100.
    Cxform rcx = mask ? Cxform{} : Cxform::From(rc, rc.aMul * 100).Then(cx);
    if (!mask && !rec->filters.empty()) {
      // Raised so filtered records count towards the nesting limits.
      ++nesting;
      bool drawn = DrawFiltered(cr, nullptr, rec->filters, rec->blendMode, [&](cairo_t* ic) {
        DrawCharacter(ic, a, *ch, rm, rcx, 0, false, 0);
      });
      --nesting;
      // Too large to filter: the record falls through and is drawn plain.
      if (drawn) continue;
    }
    bool group = !mask && rec->blendMode >= kBlendLayer && rec->blendMode <= kBlendHardLight;
    if (group) cairo_push_group(cr);
    DrawCharacter(cr, a, *ch, rm, rcx, 0, mask, 0);
    if (group) Composite(cr, cairo_pop_group(cr), rec->blendMode);
  }
}

void CairoRenderer::Impl::DrawTimelineFrame(cairo_t* cr, MovieAssets& a, const swf::Timeline& t,
                                            const cairo_matrix_t& m, const Cxform& cx, bool mask) {
  // Empty timelines and sprites nested past 16 draw nothing.
  if (t.frames.empty() || nesting > kMaxNesting) return;
  struct Slot {
    uint16_t id = 0;
    swf::Matrix matrix;
    swf::ColorTransform cx;
    uint16_t ratio = 0;
  };
  std::map<int, Slot> list;
  // Only the first frame's tags are replayed: removes empty a depth, places create or update it.
  for (const auto& tag : t.frames[0]) {
    if (tag.kind == swf::ControlTag::Kind::Remove) {
      list.erase(tag.depth);
      continue;
    }
    if (tag.kind != swf::ControlTag::Kind::Place) continue;
    const auto& p = tag.place;
    Slot& s = list[p.depth];
    // Fields a place tag leaves out keep their earlier values, so a later tag at the same depth
    // can move an object without naming it again.
    if (p.characterId) s.id = *p.characterId;
    if (p.matrix) s.matrix = *p.matrix;
    if (p.colorTransform) s.cx = *p.colorTransform;
    if (p.ratio) s.ratio = *p.ratio;
  }
  // Drawn from the lowest depth up; a slot whose character is not found is skipped.
  for (const auto& [depth, s] : list) {
    const swf::Character* ch = a.Movie().FindCharacter(s.id);
    if (!ch) continue;
    Cxform scx = mask ? Cxform{} : Cxform::From(s.cx, s.cx.aMul * 100).Then(cx);
    DrawCharacter(cr, a, *ch, Multiply(TwipsToPixels(s.matrix), m), scx, s.ratio, mask, 0);
  }
}

bool CairoRenderer::Impl::DeviceBounds(DisplayObject* obj, const cairo_matrix_t& parent, double b[4], bool exact,
                                       int depth) {
  // Past 64 levels the bounds are unknown.
  if (depth > 64) return false;
  cairo_matrix_t m = Multiply(LocalMatrix(*obj), parent);
  double x0, y0, x1, y1;
  if (display::MovieClip* clip = obj->AsMovieClip()) {
    // Drawing-API content and scroll rectangles are not measured here, so the bounds are unknown.
    if (!clip->drawing.Empty() || clip->scrollRect) return false;  // not tracked here
    bool any = false;
    double acc[4] = {0, 0, 0, 0};
    for (const auto& [d, c] : clip->Children()) {
      double cb[4];
      // One unknown child makes the whole clip unknown.
      if (!DeviceBounds(c, m, cb, exact, depth + 1)) return false;
      if (cb[2] <= cb[0] || cb[3] <= cb[1]) continue;
      if (!any) {
        std::copy(cb, cb + 4, acc);
        any = true;
      } else {
        acc[0] = std::min(acc[0], cb[0]);
        acc[1] = std::min(acc[1], cb[1]);
        acc[2] = std::max(acc[2], cb[2]);
        acc[3] = std::max(acc[3], cb[3]);
      }
    }
    // A clip with no visible children gets the empty box 0, 0, 0, 0, which callers read as nothing
    // drawn.
    std::copy(acc, acc + 4, b);
    return true;
  }
  if (display::EditText* et = obj->AsEditText()) {
    // Auto-sized fields change size with their text, so only fixed boxes count.
    if (et->autoSize != display::EditText::AutoSize::None) return false;
    const display::Bounds box = et->FieldBox();
    x0 = box.xMin, y0 = box.yMin, x1 = box.xMax, y1 = box.yMax;
  } else if (obj->character && (obj->character->kind == swf::CharacterKind::Shape ||
                                obj->character->kind == swf::CharacterKind::Text)) {
    const auto& r = obj->character->bounds;
    // Character bounds are stored in twips.
    x0 = r.xMin / 20.0, y0 = r.yMin / 20.0, x1 = r.xMax / 20.0, y1 = r.yMax / 20.0;
  } else {
    return false;
  }
  double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  // All four corners go through m, so under rotation or skew the result is the box around them.
  for (int k = 0; k < 4; ++k) cairo_matrix_transform_point(&m, &xs[k], &ys[k]);
  b[0] = *std::min_element(xs, xs + 4);
  b[1] = *std::min_element(ys, ys + 4);
  b[2] = *std::max_element(xs, xs + 4);
  b[3] = *std::max_element(ys, ys + 4);
  // Padded bounds: 10.4..20.6 across becomes 8..23, whole pixels plus two for antialiasing.
  if (!exact) b[0] = std::floor(b[0]) - 2, b[1] = std::floor(b[1]) - 2, b[2] = std::ceil(b[2]) + 2, b[3] = std::ceil(b[3]) + 2;
  return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]);
}

// The yellow rectangle over everything that marks the button or clip holding
// the keyboard focus while the keyboard has it (Tab or a script gave it since
// the pointer last took over): three pixels wide, inside the object's bounds
// on the stage.
void CairoRenderer::Impl::DrawFocusRect(cairo_t* cr, display::Stage& stage) {
  DisplayObject* focus = stage.focusShown ? stage.Focus() : nullptr;
  // Text fields and objects that turn the rectangle off get none.
  if (!focus || focus->AsEditText() || !focus->ShowsFocusRect()) return;
  // An object in a removed branch is not on the stage.
  for (DisplayObject* d = focus; d; d = d->parent)
    if (d->removed) return;
  display::MovieClip* level = focus->Level();
  // Only objects under a level still on the stage get one.
  if (std::none_of(stage.levels.begin(), stage.levels.end(), [&](const auto& l) { return l.second == level; })) return;
  display::Bounds local = focus->LocalBounds();
  if (!local.valid) return;
  display::Matrix2D om = focus->ConcatenatedMatrix();
  cairo_matrix_t m;
  cairo_matrix_init(&m, om.a, om.b, om.c, om.d, om.tx, om.ty);
  m = Multiply(m, stageBase);
  double xs[4] = {local.xMin, local.xMax, local.xMin, local.xMax}, ys[4] = {local.yMin, local.yMin, local.yMax, local.yMax};
  for (int k = 0; k < 4; ++k) cairo_matrix_transform_point(&m, &xs[k], &ys[k]);
  double x0 = std::round(*std::min_element(xs, xs + 4)), y0 = std::round(*std::min_element(ys, ys + 4));
  double x1 = std::round(*std::max_element(xs, xs + 4)), y1 = std::round(*std::max_element(ys, ys + 4));
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || x1 <= x0 || y1 <= y0)
    return;
  // Three stage pixels, rounded, at least one: stage scale 1.5 gives 4.5, which rounds to 5.
  double side = std::max(1.0, std::round(3 * stageScale));
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // No antialiasing, so the edges fall on whole pixels.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  // Even-odd with an inner rectangle leaves a frame; a box too small for the hole is filled solid.
  if (x1 - x0 > 2 * side && y1 - y0 > 2 * side) cairo_rectangle(cr, x0 + side, y0 + side, x1 - x0 - 2 * side, y1 - y0 - 2 * side);
  cairo_set_source_rgb(cr, 1, 1, 0);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Takes ownership of group and destroys it on every path.
void CairoRenderer::Impl::Composite(cairo_t* cr, cairo_pattern_t* group, uint8_t mode) {
  cairo_save(cr);
  // Under the identity, a surface pattern's pixels land where its device offset puts them, which
  // DrawFiltered and DrawLayer rely on.
  cairo_identity_matrix(cr);
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  switch (mode) {
    case kBlendMultiply: op = CAIRO_OPERATOR_MULTIPLY; break;
    case kBlendScreen: op = CAIRO_OPERATOR_SCREEN; break;
    case kBlendLighten: op = CAIRO_OPERATOR_LIGHTEN; break;
    case kBlendDarken: op = CAIRO_OPERATOR_DARKEN; break;
    case kBlendDifference: op = CAIRO_OPERATOR_DIFFERENCE; break;
    case kBlendAdd: op = CAIRO_OPERATOR_ADD; break;
    case kBlendAlpha: op = CAIRO_OPERATOR_DEST_IN; break;
    case kBlendErase: op = CAIRO_OPERATOR_DEST_OUT; break;
    case kBlendOverlay: op = CAIRO_OPERATOR_OVERLAY; break;
    case kBlendHardLight: op = CAIRO_OPERATOR_HARD_LIGHT; break;
    case kBlendSubtract:
    case kBlendInvert:
      CompositeManually(cr, group, mode);
      cairo_pattern_destroy(group);
      cairo_restore(cr);
      return;
    // Normal, layer and any other value composite with OVER.
    default: break;
  }
  cairo_set_operator(cr, op);
  cairo_set_source(cr, group);
  cairo_paint(cr);
  cairo_pattern_destroy(group);
  cairo_restore(cr);
}

CairoRenderer::CairoRenderer() : impl_(std::make_unique<Impl>()) {}
CairoRenderer::~CairoRenderer() = default;

void CairoRenderer::RenderFrame(const Player& player, cairo_t* cr, const Viewport& viewport) {
  cairo_surface_t* s = impl_->Render(player, viewport);
  // Nothing is copied when no frame could be made or no target is given.
  if (!s || !cr) return;
  cairo_save(cr);
  // SOURCE copies the frame's alpha too, replacing the target's pixels in the viewport rectangle.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_rectangle(cr, 0, 0, viewport.width, viewport.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

cairo_surface_t* CairoRenderer::RenderToSurface(const Player& player, const Viewport& viewport) {
  // The surface stays owned by the renderer; the next render draws over it or replaces it on a
  // size change.
  return impl_->Render(player, viewport);
}

// Null before the first successful render.
cairo_surface_t* CairoRenderer::FrameSurface() const { return impl_->frame.get(); }

// Read at the next Render; turning it off makes every frame whole.
void CairoRenderer::SetIncremental(bool on) { impl_->incremental = on; }

const FrameStats& CairoRenderer::LastFrameStats() const { return impl_->stats; }

// Not owned; it is dereferenced during later renders while set.
void CairoRenderer::SetHighlightSource(const HighlightSource* source) { impl_->highlight = source; }

// Handed to the asset cache, which reports its warnings through it.
void CairoRenderer::SetWarningSink(std::function<void(const std::string&)> sink) { impl_->assets.warn = std::move(sink); }

}  // namespace quorvane::movie::render

// Drawing into BitmapData pixels, through the same drawing code as frames.
namespace quorvane::movie::render {

namespace {

// A cairo surface over a bitmap's own words (the layouts match).
cairo_surface_t* WrapPixels(display::BitmapPixels& p) {
  // No copy: cairo draws straight into the bitmap's words with a stride of width * 4, so the
  // pixels must stay in place while the surface lives.
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p.data.data()), CAIRO_FORMAT_ARGB32,
                                             p.width, p.height, p.width * 4);
}

void DrawWith(display::BitmapPixels& target, const PixelDrawOptions& o,
              const std::function<void(CairoRenderer::Impl&, cairo_t*, const cairo_matrix_t&, const Cxform&)>& draw) {
  // Invalid targets are left as they are.
  if (!target.Valid()) return;
  cairo_surface_t* s = WrapPixels(target);
  cairo_t* cr = cairo_create(s);
  // The clip is in target pixels and set before any drawing.
  if (o.clip) {
    cairo_rectangle(cr, o.clip->xMin, o.clip->yMin, o.clip->xMax - o.clip->xMin, o.clip->yMax - o.clip->yMin);
    cairo_clip(cr);
  }
  // A fresh renderer state per call: no caches carry over, culling is off and the stage base is
  // the identity.
  CairoRenderer::Impl impl;
  impl.smooth = o.smoothing;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_matrix_t m;
  cairo_matrix_init(&m, o.matrix.a, o.matrix.b, o.matrix.c, o.matrix.d, o.matrix.tx, o.matrix.ty);
  // The colour transform's alpha multiplier is passed scaled by 100, as the frame path does for
  // button records.
  Cxform cx = Cxform::From(o.colorTransform, o.colorTransform.aMul * 100);
  // Blend modes draw into a group combined by Composite, as in DrawObject.
  bool group = o.blendMode >= kBlendLayer && o.blendMode <= kBlendHardLight;
  if (!Degenerate(m)) {
    if (group) cairo_push_group(cr);
    draw(impl, cr, m, cx);
    if (group) impl.Composite(cr, cairo_pop_group(cr), o.blendMode);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  // Opaque targets get alpha 255 back everywhere: each pixel is unpremultiplied, made opaque and
  // premultiplied again, so a half-covered 0x80400000 ends opaque with red near 0x80.
  if (!target.transparent)
    for (uint32_t& px : target.data) px = display::Premultiply(display::Unpremultiply(px) | 0xff000000u);
}

}  // namespace

void DrawObjectInto(display::BitmapPixels& target, display::DisplayObject& source, const PixelDrawOptions& options) {
  DrawWith(target, options, [&](CairoRenderer::Impl& impl, cairo_t* cr, const cairo_matrix_t& m, const Cxform& cx) {
    // DrawContents rather than DrawObject: the source's own matrix, colour transform, blend,
    // filters and visibility are skipped, while its children keep theirs.
    impl.DrawContents(cr, &source, m, cx, false);
  });
}

void DrawBitmapInto(display::BitmapPixels& target, const display::BitmapPixels& source,
                    const PixelDrawOptions& options) {
  DrawWith(target, options, [&](CairoRenderer::Impl& impl, cairo_t* cr, const cairo_matrix_t& m, const Cxform& cx) {
    // A copy under a shared owner, which SurfaceOf needs; the fresh Impl and its cache go away
    // after the call.
    auto keep = std::make_shared<display::BitmapPixels>(source);
    SurfacePtr bmp = impl.SurfaceOf(keep);
    if (!bmp) return;
    // An identity transform uses the pixels as they are; any other goes through the tint cache.
    SurfacePtr src = cx.IsIdentity() ? bmp : impl.tints.Get(bmp, cx);
    cairo_save(cr);
    cairo_set_matrix(cr, &m);
    cairo_rectangle(cr, 0, 0, source.width, source.height);
    // Clipped to the source's rectangle so the paint stops at its edges.
    cairo_clip(cr);
    cairo_set_source_surface(cr, src.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), options.smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
  });
}

void FilterInto(display::BitmapPixels& target, const display::BitmapPixels& source, int x, int y, int w, int h,
                int dx, int dy, const swf::Filter& filter) {
  if (!target.Valid() || !source.Valid() || w <= 0 || h <= 0) return;
  // Areas over kMaxBitmapPixels are ignored.
  if (static_cast<int64_t>(w) * h > swf::kMaxBitmapPixels) return;
  // The whole source rectangle is copied out first, so source and target may overlap; pixels
  // outside the source stay 0, transparent.
  std::vector<uint32_t> work(static_cast<size_t>(w) * h, 0);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (source.Inside(x + i, y + j)) work[size_t(j) * w + i] = source.At(x + i, y + j);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  // Identity matrix: filter sizes count in bitmap pixels.
  ApplyFilter(work.data(), w, h, w, filter, identity);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (target.Inside(dx + i, dy + j)) {
        uint32_t px = work[size_t(j) * w + i];
        // Opaque targets keep alpha 255, made the same way as in DrawWith.
        target.At(dx + i, dy + j) = target.transparent ? px : display::Premultiply(display::Unpremultiply(px) | 0xff000000u);
      }
}

}  // namespace quorvane::movie::render
