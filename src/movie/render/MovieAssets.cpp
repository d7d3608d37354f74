/*
 * Decodes a movie's character definitions on first request and caches each by id, storing failures
 * as empty entries so a broken definition is parsed and warned about only once. Morph keeps parsed
 * definitions by id and compiled shapes by id and ratio; Bitmap copies decoded pixels into a cairo
 * surface. FontByName goes through Font for every font character, decoding each one it meets.
 * AssetCache keys MovieAssets by movie address and checks a weak pointer, so a new movie at a
 * reused address gets fresh assets.
 */
#include "movie/render/MovieAssets.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "movie/swf/ByteReader.h"

namespace quorvane::movie::render {

namespace {

// Bytes go through unsigned char because std::tolower on a negative char value is undefined.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// When this many ratio compilations are cached, the whole morph cache is emptied at once rather
// than trimmed.
constexpr size_t kMaxMorphCache = 4096;

}  // namespace

SurfacePtr MakeSurface(cairo_surface_t* s) {
  return SurfacePtr(s, [](cairo_surface_t* p) { cairo_surface_destroy(p); });
}

MovieAssets::MovieAssets(const swf::Movie& movie) : movie_(&movie) {}

void MovieAssets::Warn(const std::string& what) {
  if (warn) warn(what);
}

const CompiledShape* MovieAssets::Shape(uint16_t id) {
  auto it = shapes_.find(id);
  if (it == shapes_.end()) {
    std::optional<CompiledShape> compiled;
    const swf::Character* c = movie_->FindCharacter(id);
    if (c && c->kind == swf::CharacterKind::Shape) {
      try {
        compiled = CompileShape(swf::ParseShape(c->body, c->tagCode));
      } catch (const swf::SwfError& e) {
        Warn("shape " + std::to_string(id) + ": " + e.what());
      }
    }
    // A failed or absent definition is stored as an empty optional, so later calls return nullptr
    // without reparsing or warning again.
    it = shapes_.emplace(id, std::move(compiled)).first;
  }
  // The pointer refers to a std::map node, so it stays valid while other ids are added.
  return it->second ? &*it->second : nullptr;
}

const CompiledShape* MovieAssets::Morph(uint16_t id, uint16_t ratio) {
  auto key = std::make_pair(id, ratio);
  if (auto it = morphs_.find(key); it != morphs_.end()) return &it->second;
  auto dit = morphDefs_.find(id);
  if (dit == morphDefs_.end()) {
    std::optional<swf::MorphShapeDef> def;
    const swf::Character* c = movie_->FindCharacter(id);
    if (c && c->kind == swf::CharacterKind::MorphShape) {
      try {
        def = swf::ParseMorphShape(c->body, c->tagCode);
      } catch (const swf::SwfError& e) {
        Warn("morph shape " + std::to_string(id) + ": " + e.what());
      }
    }
    dit = morphDefs_.emplace(id, std::move(def)).first;
  }
  if (!dit->second) return nullptr;
  // Emptying the map invalidates every pointer Morph returned before, so callers must not hold one
  // across calls.
  if (morphs_.size() >= kMaxMorphCache) morphs_.clear();
  auto& slot = morphs_[key];
  // The ratio becomes a fraction of 65535: 0 gives 0, 32768 about 0.50001, 65535 exactly 1.
  slot = CompileShape(dit->second->At(ratio / 65535.0));
  return &slot;
}

SurfacePtr MovieAssets::Bitmap(uint16_t id) {
  auto it = bitmaps_.find(id);
  if (it != bitmaps_.end()) return it->second;
  SurfacePtr surface;
  const swf::Character* c = movie_->FindCharacter(id);
  if (c && c->kind == swf::CharacterKind::Bitmap) {
    try {
      swf::BitmapData bmp = swf::DecodeBitmap(c->body, c->tagCode, movie_->jpegTables);
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bmp.width, bmp.height);
      if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Flushed before its raw data is written, and marked dirty afterwards, as cairo requires
        // for direct pixel access.
        cairo_surface_flush(s);
        unsigned char* dst = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        // Rows are copied one at a time because the cairo stride may exceed width times four
        // bytes, while the decoded pixels are packed.
        for (int y = 0; y < bmp.height; ++y)
          std::memcpy(dst + size_t(y) * stride, &bmp.pixels[size_t(y) * bmp.width], size_t(bmp.width) * 4);
        cairo_surface_mark_dirty(s);
        surface = MakeSurface(s);
      } else {
        cairo_surface_destroy(s);
        Warn("bitmap " + std::to_string(id) + ": cannot allocate its surface");
      }
    } catch (const swf::SwfError& e) {
      Warn("bitmap " + std::to_string(id) + ": " + e.what());
    }
  }
  // A null surface is cached as well, so a bitmap that failed stays missing.
  bitmaps_[id] = surface;
  return surface;
}

const LoadedFont* MovieAssets::Font(uint16_t id) {
  auto it = fonts_.find(id);
  if (it == fonts_.end()) {
      std::optional<LoadedFont> font;
    const swf::Character* c = movie_->FindCharacter(id);
    // DefineFont4 fonts are never loaded here and count as missing.
    if (c && c->kind == swf::CharacterKind::Font && c->tagCode != swf::kTagDefineFont4) {
      try {
        LoadedFont f;
        f.def = swf::ParseFont(c->body, c->tagCode, movie_->header.version);
        if (auto info = movie_->fontInfo.find(id); info != movie_->fontInfo.end()) {
          for (const auto& [code, body] : info->second) {
            // A bad info or name tag is only warned about; the font is still kept.
            try {
              if (code == swf::kTagDefineFontName)
                swf::ApplyFontName(f.def, body);
              else
                swf::ApplyFontInfo(f.def, body, code, movie_->header.version);
            } catch (const swf::SwfError& e) {
              Warn("font information " + std::to_string(id) + ": " + e.what());
            }
          }
        }
        f.outlines.reserve(f.def.glyphs.size());
        // One outline per glyph, in glyph order, so outlines[i] belongs to glyphs[i].
        for (const auto& g : f.def.glyphs) f.outlines.push_back(OutlinePath(g.shape));
        font = std::move(f);
      } catch (const swf::SwfError& e) {
        Warn("font " + std::to_string(id) + ": " + e.what());
      }
    }
    it = fonts_.emplace(id, std::move(font)).first;
  }
  return it->second ? &*it->second : nullptr;
}

const LoadedFont* MovieAssets::FontByName(const std::string& name, bool bold, bool italic) {
  const LoadedFont* best = nullptr;
  int bestScore = -1;
  for (const auto& [id, c] : movie_->characters) {
    if (c.kind != swf::CharacterKind::Font) continue;
    const LoadedFont* f = Font(id);
    if (!f || !EqualsNoCase(f->def.name, name) || f->def.glyphs.empty()) continue;
    // Scores run 0 to 2; the strict comparison keeps the first font, in id order, reaching the top
    // score, e.g. a bold-only match (1) loses to a later font matching both (2).
    int score = (f->def.bold == bold) + (f->def.italic == italic);
    if (score > bestScore) best = f, bestScore = score;
  }
  return best;
}

const swf::TextDef* MovieAssets::Text(uint16_t id) {
  auto it = texts_.find(id);
  if (it == texts_.end()) {
    std::optional<swf::TextDef> def;
    const swf::Character* c = movie_->FindCharacter(id);
    if (c && c->kind == swf::CharacterKind::Text) {
      try {
        def = swf::ParseText(c->body, c->tagCode);
      } catch (const swf::SwfError& e) {
        Warn("text " + std::to_string(id) + ": " + e.what());
      }
    }
    it = texts_.emplace(id, std::move(def)).first;
  }
  return it->second ? &*it->second : nullptr;
}

bool MovieAssets::AdvancedText(uint16_t id) {
  auto it = movie_->advancedTextRendering.find(id);
  // Ids without an entry count as not advanced.
  return it != movie_->advancedTextRendering.end() && it->second;
}

MovieAssets& AssetCache::For(const std::shared_ptr<const swf::Movie>& movie) {
  auto it = entries_.find(movie.get());
  if (it != entries_.end()) {
    // The lock fails if the movie died, or yields another movie that now has the same address;
    // either way the stale entry is replaced.
    auto alive = it->second.movie.lock();
    if (alive == movie) return *it->second.assets;
    entries_.erase(it);
  }
  Entry e;
  e.movie = movie;
  e.assets = std::make_unique<MovieAssets>(*movie);
  e.assets->warn = warn;
  auto& slot = entries_[movie.get()];
  slot = std::move(e);
  return *slot.assets;
}

void AssetCache::Prune() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Expired entries are only removed here; For drops just the one it meets.
    if (it->second.movie.expired())
      it = entries_.erase(it);
    else
      ++it;
  }
}

}  // namespace quorvane::movie::render
