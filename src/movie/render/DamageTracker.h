#pragma once
// What changed on the stage since the last frame drawn. Each frame the display
// list is walked the way the renderer draws it; every object gets a
// fingerprint of all that decides its pixels (its device matrix, colour
// transform, blend mode, filters, character, drawing, bitmap pixels, the masks
// over it...) and the device rectangle it can touch. Objects that appeared,
// went away or changed their fingerprint mark their old and new rectangles to
// be drawn again; the renderer redraws the frame clipped to those.
//
// Clips cached as bitmaps and filtered clips are layers: their fingerprint
// covers everything under them, and a second one (Layer()) leaves out moves by
// whole device pixels, so the layer's picture can be kept and only moved.

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "movie/render/MovieAssets.h"
#include "movie/render/Paint.h"

namespace quorvane::movie {
class Player;
}
namespace quorvane::movie::display {
class DisplayObject;
class MovieClip;
}

namespace quorvane::movie::render {

// A rectangle of device pixels; empty when x1 <= x0 or y1 <= y0.
struct DeviceBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return !(x1 > x0 && y1 > y0); }
  void Add(const DeviceBox& o);
  DeviceBox Intersect(const DeviceBox& o) const;
  bool Intersects(const DeviceBox& o) const { return !Intersect(o).Empty(); }
  bool operator==(const DeviceBox& o) const = default;
};

class DamageTracker {
 public:
  struct Entry {
    uint64_t print = 0;
    DeviceBox box;      // what the object itself can touch (a layer: all it shows, filters' reach included)
    DeviceBox reach;    // the object with everything under it (for skipping what lies outside the redraw)
    // Layers: what decides the layer's picture, moves by whole device pixels left out, and
    // the device pixels its content covers before filters (at the current position).
    uint64_t layer = 0;
    DeviceBox content;
  };

  // Walks the player's display list as drawn through base (stage to device
  // pixels) into a frame of width x height device pixels.
  void Update(const Player& player, const cairo_matrix_t& base, double stageScale, AssetCache& assets, int width,
              int height);
  // Whether everything must be drawn (the first frame, after Invalidate, or an
  // unbounded change); otherwise Damage() lists the rectangles to redraw.
  bool WholeFrame() const { return whole_; }
  const std::vector<cairo_rectangle_int_t>& Damage() const { return damage_; }
  // The entry of an object drawn normally (not as a mask) this frame, or nullptr.
  const Entry* Find(const display::DisplayObject* obj) const;
  // The next Update reports the whole frame.
  void Invalidate() { valid_ = false; }

 private:
  struct Key {
    const void* obj;
    int role;  // 0 drawn, 1 drawn as a mask, 2 the focus rectangle
    bool operator==(const Key& o) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<const void*>()(k.obj) * 31 + k.role; }
  };
  struct Walk;
  using Entries = std::unordered_map<Key, Entry, KeyHash>;

  Entries current_, previous_;
  std::vector<cairo_rectangle_int_t> damage_;
  bool whole_ = true;
  bool valid_ = false;
  uint64_t frame_ = 0;
};

}  // namespace quorvane::movie::render
