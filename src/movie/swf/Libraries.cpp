#include "movie/swf/Libraries.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

namespace quorvane::movie::swf {

namespace {

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The libraries of each importing movie, by the movie's address in memory.
// An entry whose movie is gone is dropped when the next one is added (and
// never matches a later movie at the same address: the weak pointer tells).
struct Bound {
  std::weak_ptr<const Movie> importer;
  std::vector<std::shared_ptr<const Movie>> libraries;  // one for each entry of Movie::imports
};

std::mutex registryMutex;
std::map<const Movie*, Bound>& Registry() {
  static std::map<const Movie*, Bound> registry;
  return registry;
}

// The libraries bound to movie, one a tag (nullptrs for those not read).
std::vector<std::shared_ptr<const Movie>> LibrariesOf(const Movie& movie) {
  if (movie.imports.empty()) return {};
  std::lock_guard lock(registryMutex);
  auto it = Registry().find(&movie);
  if (it == Registry().end() || it->second.importer.lock().get() != &movie) return {};
  return it->second.libraries;
}

}  // namespace

std::shared_ptr<const Movie> ParseWithLibraries(std::span<const uint8_t> file, std::string url,
                                                const LibraryLoader& loadLibrary) {
  std::shared_ptr<const Movie> movie = Movie::Parse(file, std::move(url));
  if (movie->imports.empty() || !loadLibrary) return movie;
  Bound bound{movie, {}};
  for (const auto& import : movie->imports) bound.libraries.push_back(loadLibrary(import.url));
  std::lock_guard lock(registryMutex);
  auto& registry = Registry();
  std::erase_if(registry, [](const auto& entry) { return entry.second.importer.expired(); });
  registry[movie.get()] = std::move(bound);
  return movie;
}

std::shared_ptr<const Movie> LibraryNamed(const Movie& movie, std::string_view url) {
  const auto libraries = LibrariesOf(movie);
  for (size_t i = 0; i < libraries.size() && i < movie.imports.size(); ++i)
    if (movie.imports[i].url == url && libraries[i]) return libraries[i];
  return nullptr;
}

const Character* FindPlacedCharacter(const Movie& movie, uint16_t id) {
  if (auto it = movie.characters.find(id); it != movie.characters.end()) return &it->second;
  const auto libraries = LibrariesOf(movie);
  // A later import of the same id wins, as a later definition would.
  for (size_t i = std::min(libraries.size(), movie.imports.size()); i-- > 0;) {
    if (!libraries[i]) continue;
    for (const auto& [localId, name] : movie.imports[i].assets)
      if (localId == id) return FindSymbol(*libraries[i], name);
  }
  return nullptr;
}

const Character* FindSymbol(const Movie& movie, std::string_view name) {
  if (const Character* own = movie.FindExport(name)) return own;
  const auto libraries = LibrariesOf(movie);
  for (size_t i = std::min(libraries.size(), movie.imports.size()); i-- > 0;) {
    if (!libraries[i]) continue;
    for (const auto& [localId, imported] : movie.imports[i].assets)
      if (SameNameAnyCase(imported, name)) return FindSymbol(*libraries[i], imported);
  }
  return nullptr;
}

namespace {

// movie, or the library below it whose dictionary holds c; nullptr when none does.
std::shared_ptr<const Movie> Holder(const std::shared_ptr<const Movie>& movie, const Character& c, int nesting) {
  if (auto it = movie->characters.find(c.id); it != movie->characters.end() && &it->second == &c) return movie;
  if (nesting > 8) return nullptr;
  for (const auto& library : LibrariesOf(*movie))
    if (library)
      if (auto holder = Holder(library, c, nesting + 1)) return holder;
  return nullptr;
}

}  // namespace

std::shared_ptr<const Movie> MovieHolding(const std::shared_ptr<const Movie>& movie, const Character& c) {
  if (!movie) return movie;
  auto holder = Holder(movie, c, 0);
  return holder ? holder : movie;
}

}  // namespace quorvane::movie::swf
