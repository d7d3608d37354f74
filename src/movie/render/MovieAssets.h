#pragma once
// Decoded definitions of one movie, made on first use and kept while the movie
// lives: compiled shapes, morph shapes, bitmaps as cairo surfaces, fonts with
// their glyph outlines, static texts. A definition that fails to decode is
// remembered as missing (and reported once through the warning callback).

#include <cairo.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "movie/render/ShapePaths.h"
#include "movie/swf/Bitmap.h"
#include "movie/swf/Font.h"
#include "movie/swf/Movie.h"
#include "movie/swf/Shape.h"
#include "movie/swf/Text.h"

namespace quorvane::movie::render {

// A cairo image surface with shared ownership.
using SurfacePtr = std::shared_ptr<cairo_surface_t>;
SurfacePtr MakeSurface(cairo_surface_t* s);

struct LoadedFont {
  swf::FontDef def;
  std::vector<PathData> outlines;  // per glyph, font units
};

class MovieAssets {
 public:
  // The movie must outlive these assets (AssetCache sees to it).
  explicit MovieAssets(const swf::Movie& movie);

  const swf::Movie& Movie() const { return *movie_; }

  const CompiledShape* Shape(uint16_t id);
  // A morph shape at a ratio (0..65535).
  const CompiledShape* Morph(uint16_t id, uint16_t ratio);
  SurfacePtr Bitmap(uint16_t id);
  const LoadedFont* Font(uint16_t id);
  // An embedded font by family name (case-insensitive), preferring the style asked for.
  const LoadedFont* FontByName(const std::string& name, bool bold, bool italic);
  const swf::TextDef* Text(uint16_t id);
  // Static text drawn with advanced anti-aliasing (CSMTextSettings): hit-tested by its bounds.
  bool AdvancedText(uint16_t id);

  std::function<void(const std::string&)> warn;

 private:
  void Warn(const std::string& what);

  const swf::Movie* movie_;
  std::map<uint16_t, std::optional<CompiledShape>> shapes_;
  std::map<uint16_t, std::optional<swf::MorphShapeDef>> morphDefs_;
  std::map<std::pair<uint16_t, uint16_t>, CompiledShape> morphs_;
  std::map<uint16_t, SurfacePtr> bitmaps_;
  std::map<uint16_t, std::optional<LoadedFont>> fonts_;
  std::map<uint16_t, std::optional<swf::TextDef>> texts_;
};

// Assets of every movie in use, by movie; entries of movies that are gone are dropped.
class AssetCache {
 public:
  MovieAssets& For(const std::shared_ptr<const swf::Movie>& movie);
  void Prune();
  std::function<void(const std::string&)> warn;

 private:
  struct Entry {
    std::weak_ptr<const swf::Movie> movie;
    std::unique_ptr<MovieAssets> assets;
  };
  std::map<const swf::Movie*, Entry> entries_;
};

}  // namespace quorvane::movie::render
