// The bitmap reader against arbitrary bytes, and what the commands do next with
// a picture it accepts (PNG with and without a palette, JPEG, a 32-bit bitmap).
//
// As a libFuzzer target (see bmp_fuzz.sh):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DQUORVANE_LIBFUZZER ...
// In the ordinary test build it replays a deterministic set of damaged files.

#include <cstddef>
#include <cstdint>
#include <span>

#include "commands/imaging/Bitmap.h"
#include "commands/imaging/JpegCodec.h"
#include "commands/imaging/Palette.h"
#include "commands/imaging/PngEncoder.h"

namespace {

int FuzzBitmapReader(const uint8_t* data, size_t size) {
  using namespace quorvane::commands::imaging;
  Bitmap bitmap;
  try {
    bitmap = ReadBmp(std::span<const uint8_t>(data, size));
  } catch (const ImageError&) {
    return 0;
  }
  if (bitmap.pixels.size() != static_cast<size_t>(bitmap.empty() ? 0 : bitmap.width) *
                                  static_cast<size_t>(bitmap.empty() ? 0 : bitmap.height)) {
    __builtin_trap();
  }
  if (bitmap.pixels.size() > 64 * 64) return 0;  // keep each run quick
  try {
    WriteBmp(bitmap, 32);
    EncodePng(bitmap, 0xff00ff);
    EncodeJpeg(bitmap, 75);
    ReduceToPalette(bitmap, 0x000000);
    EncodePng(bitmap, 0x000000);
    WriteBmp(bitmap, 8);
  } catch (const ImageError&) {
    // An empty picture: the encoders refuse it with their own message.
  }
  return 0;
}

}  // namespace

#ifdef QUORVANE_LIBFUZZER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzBitmapReader(data, size); }

#else

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> SeedBitmap(uint16_t bits, uint32_t compression, int width, int height) {
  const size_t palette = bits <= 8 ? (size_t{1} << bits) : 0;
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t dataAt = 54 + 4 * palette;
  std::vector<uint8_t> f(dataAt + stride * static_cast<size_t>(height), 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B', f[1] = 'M';
  put(2, static_cast<uint32_t>(f.size()), 4);
  put(10, static_cast<uint32_t>(dataAt), 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, bits, 2);
  put(30, compression, 4);
  for (size_t i = 0; i < palette; ++i) put(54 + 4 * i, static_cast<uint32_t>(i * 0x010203), 4);
  for (size_t i = dataAt; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 7);
  return f;
}

// Seeds of every format, then thousands of mutations of them: flipped bytes,
// cut files, header fields set to extremes.
TEST(BmpReaderFuzz, DamagedFilesAreRefusedOrRead) {
  std::vector<std::vector<uint8_t>> seeds = {
      SeedBitmap(1, 0, 13, 3), SeedBitmap(4, 0, 7, 5),  SeedBitmap(8, 0, 9, 4),  SeedBitmap(16, 0, 5, 5),
      SeedBitmap(24, 0, 6, 3), SeedBitmap(32, 0, 4, 4), SeedBitmap(8, 1, 8, 8),  SeedBitmap(4, 2, 8, 8),
      SeedBitmap(16, 3, 4, 4), SeedBitmap(32, 3, 4, 4),
  };
  const uint32_t extremes[] = {0, 1, 2, 3, 0x7fffffff, 0x80000000u, 0xffffffffu, 0xffff, 40, 12, 124};
  uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const auto& original : seeds) {
    for (int round = 0; round < 2000; ++round) {
      std::vector<uint8_t> f = original;
      switch (next() % 3) {
        case 0:
          for (int k = 0; k < 3; ++k) f[next() % f.size()] ^= static_cast<uint8_t>(next() >> 24 | 1);
          break;
        case 1:
          f.resize(next() % f.size());
          break;
        case 2: {
          const size_t at = 2 + (next() % 13) * 4;
          const uint32_t v = extremes[next() % std::size(extremes)];
          for (int i = 0; i < 4 && at + static_cast<size_t>(i) < f.size(); ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
          break;
        }
      }
      FuzzBitmapReader(f.data(), f.size());
    }
  }
}

}  // namespace

#endif
