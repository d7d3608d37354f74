#include "shell/StageSize.h"

#include <lzma.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace quorvane::shell {

namespace {

// Up to 17 bytes of the frame rectangle, from byte 8 of the uncompressed movie.
std::vector<uint8_t> RectangleBytes(std::span<const uint8_t> movie) {
  std::vector<uint8_t> out;
  if (movie.size() >= 3 && movie[0] == 'C' && movie[1] == 'W' && movie[2] == 'S') {
    if (movie.size() <= 8) return out;
    std::array<uint8_t, 17> buf{};
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return out;
    z.next_in = const_cast<Bytef*>(movie.data() + 8);
    z.avail_in = static_cast<uInt>(movie.size() - 8);
    z.next_out = buf.data();
    z.avail_out = buf.size();
    inflate(&z, Z_SYNC_FLUSH);
    out.assign(buf.begin(), buf.begin() + (buf.size() - z.avail_out));
    inflateEnd(&z);
  } else if (movie.size() >= 3 && movie[0] == 'Z' && movie[1] == 'W' && movie[2] == 'S') {
    // "ZWS", version, u32 length, u32 compressed length, 5 bytes of LZMA properties.
    if (movie.size() <= 17) return out;
    lzma_options_lzma options{};
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, movie.data() + 12, 5) != LZMA_OK) return out;
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_raw_decoder(&s, filters);
    free(filters[0].options);
    if (ret != LZMA_OK) return out;
    std::array<uint8_t, 17> buf{};
    s.next_in = movie.data() + 17;
    s.avail_in = movie.size() - 17;
    s.next_out = buf.data();
    s.avail_out = buf.size();
    (void)!lzma_code(&s, LZMA_RUN);
    out.assign(buf.begin(), buf.begin() + (buf.size() - s.avail_out));
    lzma_end(&s);
  } else if (movie.size() > 8) {
    size_t n = std::min<size_t>(17, movie.size() - 8);
    out.assign(movie.begin() + 8, movie.begin() + 8 + static_cast<long>(n));
  }
  return out;
}

}  // namespace

StageSize StageSizeFromMovie(std::span<const uint8_t> movie) {
  std::vector<uint8_t> rect = RectangleBytes(movie);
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
