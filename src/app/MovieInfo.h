#pragma once
#include <cstdio>
#include <string>

namespace quorvane::app {

// Prints a movie's version, compression, stage size, frame rate, frame count and a
// summary of its tags. Throws with a clear reason for a file that is not a movie.
void PrintMovieInfo(const std::string& path, std::FILE* out);

}  // namespace quorvane::app
