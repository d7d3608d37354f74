#pragma once
#include <cstdint>
#include <span>

namespace quorvane::shell {

struct StageSize {
  int width = 0, height = 0;
};

// The stage size in pixels from the movie's frame rectangle: the Xmax and Ymax
// fields (with the last bit of Xmin and Ymin) divided by 20. Compressed movies
// ("CWS", "ZWS") are read from their decompressed header. Bits past the end of a
// short file count as zero.
StageSize StageSizeFromMovie(std::span<const uint8_t> movie);

}  // namespace quorvane::shell
