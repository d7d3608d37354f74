/*
 * Reads the stage size from the movie's frame rectangle, taking bits most significant first from
 * byte 8 of its decompressed start.
 */
#include "shell/StageSize.h"

#include <algorithm>
#include <vector>

#include "movie/swf/Movie.h"

namespace quorvane::shell {

StageSize StageSizeFromMovie(std::span<const uint8_t> movie) {
  // The frame rectangle takes at most 17 bytes, from byte 8 of the uncompressed movie.
  std::vector<uint8_t> head = movie::swf::DecompressedPrefix(movie, 8 + 17);
  std::span<const uint8_t> rect = std::span<const uint8_t>(head).subspan(std::min<size_t>(8, head.size()));
  // Bits past the decoded bytes read as 0. With a field width n of 15, width comes from 16 bits at
  // bit 19, height from 16 bits at bit 49.
  auto bit = [&](size_t index) -> uint32_t {
    size_t byte = index / 8;
    if (byte >= rect.size()) return 0;
    return (rect[byte] >> (7 - index % 8)) & 1u;
  };
  auto bits = [&](size_t start, size_t count) {
    uint64_t v = 0;
    for (size_t i = 0; i < count; ++i) v = (v << 1) | bit(start + i);
    return v;
  };
  const size_t n = static_cast<size_t>(bits(0, 5));
  StageSize size;
  size.width = static_cast<int>(bits(n + 4, n + 1) / 20);
  size.height = static_cast<int>(bits(3 * n + 4, n + 1) / 20);
  return size;
}

}  // namespace quorvane::shell
