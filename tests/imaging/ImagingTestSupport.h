/*
 * Shared helpers for the image tests. BmpParts and BuildBmp build BMP files byte by byte, or Bmp24
 * builds one from a pixel list. Little-endian Put and Get functions patch and inspect headers, and
 * the file helpers read and write bytes. Shell and HaveTool run external tools through popen, and
 * ErrorLine formats the console's error-dialog text for comparison.
 */
#pragma once
// Helpers for the image command tests: bitmap files written independently of the
// code under test, external tools, and the console's error line.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <sys/wait.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::testing {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Any existing file is truncated before writing.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command; its standard output, and the exit status in *status.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // If popen fails, the result is empty and *status is left as it was.
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int rc = ::pclose(pipe);
  // A command that did not exit normally, e.g. one killed by a signal, reports -1.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline bool HaveTool(const std::string& name) {
  int status = 0;
  // command -v succeeds only when the name resolves, and its output is discarded.
  Shell("command -v " + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

// The error dialog's line for an error a command raises (not a missing variable).
inline std::string ErrorLine(const std::string& command, const std::string& args, const std::string& message) {
  // Each \\r in the source is a backslash followed by r, the literal text the console prints, not
  // a carriage return.
  return "!error Quorvane Studio Error Handler\\r\\rFSCommand: " + command + "\\rParameter(s): " + args +
         "\\rFrame Number: 1\\rQVN error: QVN has encountered the following error: " + message + "\\r\\rPress IGNORE to continue, or ABORT to end program.";
}

inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  // Little-endian with the low half first: writing 0x322 at offset 10 gives bytes 22 03 00 00.
  Put16(v, at, x & 0xffff);
  Put16(v, at + 2, x >> 16);
}
inline uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t{v[at]} | uint32_t{v[at + 1]} << 8 | uint32_t{v[at + 2]} << 16 | uint32_t{v[at + 3]} << 24;
}
inline uint16_t Get16(const std::vector<uint8_t>& v, size_t at) {
  return static_cast<uint16_t>(v[at] | v[at + 1] << 8);
}

// A BMP file from its parts: info header fields, palette (0x00RRGGBB), masks
// (BI_BITFIELDS, after a 40-byte header) and pixel data as stored.
struct BmpParts {
  // A signed height: negative means the rows are stored top-down.
  int32_t width = 0, height = 0;
  // The default is an uncompressed 24-bit file with no palette or masks.
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;
  std::vector<uint32_t> masks;
  std::vector<uint8_t> data;
};

inline std::vector<uint8_t> BuildBmp(const BmpParts& s) {
  // Masks and palette follow the 40-byte header directly, so the data offset is 54 plus 4 bytes
  // per entry; six palette entries give 78.
  const size_t dataAt = 14 + 40 + 4 * s.masks.size() + 4 * s.palette.size();
  std::vector<uint8_t> out(dataAt, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(dataAt + s.data.size()));
  Put32(out, 10, static_cast<uint32_t>(dataAt));
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(s.width));
  Put32(out, 22, static_cast<uint32_t>(s.height));
  Put16(out, 26, 1);
  Put16(out, 28, s.bitCount);
  Put32(out, 30, s.compression);
  Put32(out, 34, static_cast<uint32_t>(s.data.size()));
  // The colour count is the palette length, 0 when there is none.
  Put32(out, 46, static_cast<uint32_t>(s.palette.size()));
  size_t at = 54;
  for (uint32_t m : s.masks) Put32(out, at, m), at += 4;
  for (uint32_t c : s.palette) Put32(out, at, c), at += 4;
  out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

// A 24-bit bottom-up BMP of the pixels (0x00RRGGBB, top row first).
inline std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels) {
  BmpParts s;
  s.width = width;
  s.height = height;
  // Rows are padded to 4 bytes: width 37 gives 111 bytes, rounded up to 112.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  s.data.assign(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // Picture row y is stored at row height-1-y, so the file is bottom-up.
    uint8_t* row = s.data.data() + stride * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixels[static_cast<size_t>(y * width + x)];
      row[3 * x] = static_cast<uint8_t>(c);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  return BuildBmp(s);
}

// A picture with smooth gradients and some detail, reproducible.
inline std::vector<uint32_t> TestPicture(int width, int height) {
  std::vector<uint32_t> p(static_cast<size_t>(width) * static_cast<size_t>(height));
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A fixed seed and the same linear congruential step make every call give the same picture.
      seed = seed * 1103515245u + 12345u;
      // Noise from 0 to 15 is added to red and green.
      const uint32_t noise = (seed >> 16) & 15;
      const uint32_t r = static_cast<uint32_t>(x * 255 / std::max(1, width - 1));
      const uint32_t g = static_cast<uint32_t>(y * 255 / std::max(1, height - 1));
      // Blue alternates between 200 and 40 in 8 x 8 checks.
      const uint32_t b = ((x / 8 + y / 8) & 1) ? 200 : 40;
      // Red and green are clamped at 255 after the noise is added.
      p[static_cast<size_t>(y * width + x)] = std::min(255u, r + noise) << 16 | std::min(255u, g + noise) << 8 | b;
    }
  }
  return p;
}

}  // namespace quorvane::testing
