#pragma once
// The library movies a movie imports symbols from (ImportAssets and
// ImportAssets2): read while the importing movie is parsed, kept for as long
// as it lives, and asked for when the importer places, attaches or
// initializes a symbol. An imported symbol is the library's own character: it
// is drawn and played with the library's dictionary, not the importer's.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "movie/swf/Movie.h"

namespace quorvane::movie::swf {

// Reads the library movie an ImportAssets tag names (its address as written);
// nullptr when there is none or it is not a movie.
using LibraryLoader = std::function<std::shared_ptr<const Movie>(const std::string& url)>;

// Movie::Parse, then the libraries the movie's ImportAssets tags name are read
// with loadLibrary and bound to it. Throws SwfError as Parse does.
std::shared_ptr<const Movie> ParseWithLibraries(std::span<const uint8_t> file, std::string url,
                                                const LibraryLoader& loadLibrary);

// The library read for the ImportAssets tag of movie naming url (nullptr when none).
std::shared_ptr<const Movie> LibraryNamed(const Movie& movie, std::string_view url);

// The character movie places as id: its own, else the library symbol
// imported as id (nullptr when there is neither).
const Character* FindPlacedCharacter(const Movie& movie, uint16_t id);

// The symbol exported as name (any case), else the library symbol imported under it.
const Character* FindSymbol(const Movie& movie, std::string_view name);

// The movie whose dictionary holds c: movie itself, or the library (or the
// library's library) c was imported from.
std::shared_ptr<const Movie> MovieHolding(const std::shared_ptr<const Movie>& movie, const Character& c);

}  // namespace quorvane::movie::swf
