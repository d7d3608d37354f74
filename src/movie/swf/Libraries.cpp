#include "movie/swf/Libraries.h"

#include <algorithm>
#include <cctype>

namespace quorvane::movie::swf {

namespace {

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::shared_ptr<const Movie> ParseWithLibraries(std::span<const uint8_t> file, std::string url,
                                                const LibraryLoader& loadLibrary) {
  std::shared_ptr<const Movie> movie = Movie::Parse(file, std::move(url));
  if (!loadLibrary) return movie;
  // The movie was made writable by Parse and nobody else holds it yet: its
  // imports are bound before it is handed out as read-only.
  for (auto& import : const_cast<Movie&>(*movie).imports) import.library = loadLibrary(import.url);
  return movie;
}

std::shared_ptr<const Movie> LibraryNamed(const Movie& movie, std::string_view url) {
  for (const auto& import : movie.imports)
    if (import.url == url && import.library) return import.library;
  return nullptr;
}

const Character* FindPlacedCharacter(const Movie& movie, uint16_t id) {
  if (auto it = movie.characters.find(id); it != movie.characters.end()) return &it->second;
  // A later import of the same id wins, as a later definition would.
  for (auto import = movie.imports.rbegin(); import != movie.imports.rend(); ++import) {
    if (!import->library) continue;
    for (const auto& [localId, name] : import->assets)
      if (localId == id) return FindSymbol(*import->library, name);
  }
  return nullptr;
}

const Character* FindSymbol(const Movie& movie, std::string_view name) {
  if (const Character* own = movie.FindExport(name)) return own;
  for (auto import = movie.imports.rbegin(); import != movie.imports.rend(); ++import) {
    if (!import->library) continue;
    for (const auto& [localId, imported] : import->assets)
      if (SameNameAnyCase(imported, name)) return FindSymbol(*import->library, imported);
  }
  return nullptr;
}

namespace {

// movie, or the library below it whose dictionary holds c; nullptr when none does.
std::shared_ptr<const Movie> Holder(const std::shared_ptr<const Movie>& movie, const Character& c, int nesting) {
  if (auto it = movie->characters.find(c.id); it != movie->characters.end() && &it->second == &c) return movie;
  if (nesting > 8) return nullptr;
  for (const auto& import : movie->imports)
    if (import.library)
      if (auto holder = Holder(import.library, c, nesting + 1)) return holder;
  return nullptr;
}

}  // namespace

std::shared_ptr<const Movie> MovieHolding(const std::shared_ptr<const Movie>& movie, const Character& c) {
  if (!movie) return movie;
  auto holder = Holder(movie, c, 0);
  return holder ? holder : movie;
}

}  // namespace quorvane::movie::swf
