#include "commands/imaging/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/ScreenCapture.h"

namespace quorvane::commands::imaging {
namespace {

constexpr const char* kInvalid = "Bitmap image is not valid";

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

[[noreturn]] void Invalid() { throw ImageError(kInvalid); }

// Little-endian reads that refuse to pass the end.
struct Reader {
  std::span<const uint8_t> bytes;
  bool Has(size_t at, size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
  uint16_t U16(size_t at) const {
    if (!Has(at, 2)) Invalid();
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
  }
  uint32_t U32(size_t at) const {
    if (!Has(at, 4)) Invalid();
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
  }
  int32_t S32(size_t at) const { return static_cast<int32_t>(U32(at)); }
};

// One channel of a bit-field format: where it sits and how to widen it to 8 bits.
struct Field {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Field(uint32_t m) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    // A mask with holes counts its lowest run only.
    bits = std::countr_one(m >> shift);
  }
  uint32_t Get(uint32_t pixel) const {
    if (!bits) return 0;
    uint32_t v = (pixel >> shift) & ((bits >= 32) ? 0xffffffffu : ((1u << bits) - 1));
    if (bits >= 8) return v >> (bits - 8);
    return v * 255u / ((1u << bits) - 1);
  }
};

struct Header {
  int64_t width = 0, height = 0;  // height > 0: bottom-up
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = kBiRgb;
  uint32_t colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t paletteAt = 0;
  size_t paletteEntrySize = 4;
};

void SetPixelsFromIndices(Bitmap& b) {
  const size_t n = b.indices.size();
  b.pixels.resize(n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t index = b.indices[i];
    b.pixels[i] = index < b.palette.size() ? b.palette[index] : 0;
  }
}

// RLE8 and RLE4: runs and escapes; pixels a run passes over are left at index 0.
// Writes are clipped to the picture; decoding stops at the end of the data.
void DecodeRle(const Reader& r, size_t at, Bitmap& b, bool four) {
  const size_t end = r.bytes.size();
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint8_t index) {
    if (x < b.width && y < b.height) {
      b.indices[static_cast<size_t>(b.height - 1 - y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)] = index;
    }
    ++x;
  };
  while (at + 2 <= end && y < b.height) {
    const uint8_t count = r.bytes[at], value = r.bytes[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0x0f : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2:  // delta
        if (at + 2 > end) return;
        x += r.bytes[at];
        y += r.bytes[at + 1];
        at += 2;
        break;
      default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
        const size_t length = four ? (value + 1u) / 2u : value;
        const size_t padded = (length + 1u) & ~size_t{1};
        if (!r.Has(at, length)) return;
        for (int i = 0; i < value; ++i) {
          const uint8_t byte = r.bytes[at + (four ? static_cast<size_t>(i) / 2 : static_cast<size_t>(i))];
          put(four ? ((i & 1) ? byte & 0x0f : byte >> 4) : byte);
        }
        at += std::min(padded, end - at);
        break;
      }
    }
  }
}

Header ReadHeader(const Reader& r) {
  if (!r.Has(0, 14) || r.bytes[0] != 'B' || r.bytes[1] != 'M') Invalid();
  Header h;
  const uint32_t headerSize = r.U32(14);
  if (headerSize == 12) {  // BITMAPCOREHEADER
    h.width = r.U16(18);
    h.height = r.U16(20);
    h.bitCount = r.U16(24);
    h.paletteAt = 14 + 12;
    h.paletteEntrySize = 3;
  } else if (headerSize >= 40 && headerSize <= 1024) {
    if (!r.Has(14, headerSize)) Invalid();
    h.width = r.S32(18);
    h.height = r.S32(22);
    h.bitCount = r.U16(28);
    h.compression = r.U32(30);
    h.colorsUsed = r.U32(46);
    h.paletteAt = 14 + headerSize;
    if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
      const int count = h.compression == kBiAlphaBitfields ? 4 : 3;
      // Version 2 and later headers hold the masks; a plain info header is followed by them.
      const size_t masksAt = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
      for (int i = 0; i < count; ++i) h.masks[i] = r.U32(masksAt + 4 * static_cast<size_t>(i));
      if (headerSize >= 56) h.masks[3] = r.U32(14 + 52);
      if (headerSize < 52) h.paletteAt += 4 * static_cast<size_t>(count);
    }
  } else {
    Invalid();
  }
  if (h.height < 0) {
    h.topDown = true;
    h.height = -h.height;
  }
  if (h.width < 0) Invalid();
  switch (h.compression) {
    case kBiRgb:
      if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 &&
          h.bitCount != 24 && h.bitCount != 32)
        Invalid();
      break;
    case kBiRle8:
      if (h.bitCount != 8 || h.topDown) Invalid();
      break;
    case kBiRle4:
      if (h.bitCount != 4 || h.topDown) Invalid();
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (h.bitCount != 16 && h.bitCount != 32) Invalid();
      break;
    default:
      Invalid();
  }
  if (h.compression == kBiRgb && h.bitCount == 16) {
    h.masks[0] = 0x7c00, h.masks[1] = 0x03e0, h.masks[2] = 0x001f;
  }
  if (h.compression == kBiRgb && h.bitCount == 32) {
    h.masks[0] = 0xff0000, h.masks[1] = 0xff00, h.masks[2] = 0xff;
  }
  return h;
}

}  // namespace

size_t CheckedPixelCount(int64_t width, int64_t height) {
  if (width < 0 || height < 0 || (width && height > platform::kMaxImagePixels / width)) {
    throw ImageError("Picture size " + std::to_string(width) + " x " + std::to_string(height) +
                     " is too large");
  }
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

Bitmap ReadBmp(std::span<const uint8_t> bytes) {
  const Reader r{bytes};
  const Header h = ReadHeader(r);
  const uint32_t dataAt = r.U32(10);
  Bitmap b;
  b.bitsPerPixel = h.bitCount;
  if (h.width == 0 || h.height == 0) return b;
  const size_t count = CheckedPixelCount(h.width, h.height);
  b.width = static_cast<int>(h.width);
  b.height = static_cast<int>(h.height);

  if (h.bitCount <= 8) {
    const size_t most = size_t{1} << h.bitCount;
    size_t entries = h.colorsUsed == 0 ? most : std::min<size_t>(h.colorsUsed, most);
    if (h.paletteEntrySize == 3) entries = most;
    if (!r.Has(h.paletteAt, entries * h.paletteEntrySize)) Invalid();
    b.palette.resize(entries);
    for (size_t i = 0; i < entries; ++i) {
      const size_t at = h.paletteAt + i * h.paletteEntrySize;
      b.palette[i] = uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 1]} << 8 | bytes[at];
    }
  }
  if (dataAt > bytes.size()) Invalid();

  if (h.compression == kBiRle8 || h.compression == kBiRle4) {
    // Runs and skips let a few bytes cover any number of pixels: the size cap is the bound.
    b.indices.assign(count, 0);
    DecodeRle(r, dataAt, b, h.compression == kBiRle4);
    SetPixelsFromIndices(b);
    return b;
  }

  const size_t width = static_cast<size_t>(b.width);
  const size_t rowBytes = (width * static_cast<size_t>(h.bitCount) + 7) / 8;
  const size_t stride = (rowBytes + 3) & ~size_t{3};
  // Every row but the last with its padding; the last one may end without it.
  const size_t needed = stride * (static_cast<size_t>(b.height) - 1) + rowBytes;
  if (!r.Has(dataAt, needed)) Invalid();  // before anything of the picture's size is allocated

  if (h.bitCount <= 8) {
    b.indices.assign(count, 0);
    for (int y = 0; y < b.height; ++y) {
      const uint8_t* from = bytes.data() + dataAt + stride * static_cast<size_t>(h.topDown ? y : b.height - 1 - y);
      uint8_t* to = b.indices.data() + static_cast<size_t>(y) * width;
      switch (h.bitCount) {
        case 8:
          std::memcpy(to, from, width);
          break;
        case 4:
          for (size_t x = 0; x < width; ++x) to[x] = (x & 1) ? from[x / 2] & 0x0f : from[x / 2] >> 4;
          break;
        case 1:
          for (size_t x = 0; x < width; ++x) to[x] = (from[x / 8] >> (7 - x % 8)) & 1;
          break;
      }
    }
    SetPixelsFromIndices(b);
    return b;
  }

  b.pixels.resize(count);
  const Field red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
  const bool plain32 = h.bitCount == 32 && h.masks[0] == 0xff0000 && h.masks[1] == 0xff00 &&
                       h.masks[2] == 0xff;
  for (int y = 0; y < b.height; ++y) {
    const uint8_t* from = bytes.data() + dataAt + stride * static_cast<size_t>(h.topDown ? y : b.height - 1 - y);
    uint32_t* to = b.row(y);
    if (h.bitCount == 24) {
      for (size_t x = 0; x < width; ++x, from += 3) {
        to[x] = uint32_t{from[2]} << 16 | uint32_t{from[1]} << 8 | from[0];
      }
    } else if (plain32) {
      // The fourth byte is unused in a plain 32-bit bitmap (alpha only with a mask).
      for (size_t x = 0; x < width; ++x, from += 4) {
        uint32_t v = uint32_t{from[0]} | uint32_t{from[1]} << 8 | uint32_t{from[2]} << 16;
        if (h.masks[3]) v |= alpha.Get(v | uint32_t{from[3]} << 24) << 24;
        to[x] = v;
      }
    } else {
      const size_t step = static_cast<size_t>(h.bitCount) / 8;
      for (size_t x = 0; x < width; ++x, from += step) {
        const uint32_t v = step == 2 ? uint32_t{from[0]} | uint32_t{from[1]} << 8
                                     : uint32_t{from[0]} | uint32_t{from[1]} << 8 |
                                           uint32_t{from[2]} << 16 | uint32_t{from[3]} << 24;
        to[x] = alpha.Get(v) << 24 | red.Get(v) << 16 | green.Get(v) << 8 | blue.Get(v);
      }
    }
  }
  return b;
}

std::optional<BmpRows> PlainBmpRows(std::span<const uint8_t> bytes) {
  const Reader r{bytes};
  const Header h = ReadHeader(r);
  const bool plain32 = h.bitCount == 32 && h.masks[0] == 0xff0000 && h.masks[1] == 0xff00 && h.masks[2] == 0xff &&
                       h.masks[3] == 0;
  if (!(h.bitCount == 24 && h.compression == kBiRgb) && !plain32) return std::nullopt;
  if (h.width == 0 || h.height == 0) return std::nullopt;
  CheckedPixelCount(h.width, h.height);
  const uint32_t dataAt = r.U32(10);
  const size_t rowBytes = static_cast<size_t>(h.width) * static_cast<size_t>(h.bitCount / 8);
  const size_t stride = (rowBytes + 3) & ~size_t{3};
  if (!r.Has(dataAt, stride * (static_cast<size_t>(h.height) - 1) + rowBytes)) Invalid();
  BmpRows rows;
  rows.width = static_cast<int>(h.width);
  rows.height = static_cast<int>(h.height);
  rows.bitsPerPixel = h.bitCount;
  const uint8_t* data = bytes.data() + dataAt;
  rows.top = h.topDown ? data : data + stride * (static_cast<size_t>(h.height) - 1);
  rows.step = h.topDown ? static_cast<ptrdiff_t>(stride) : -static_cast<ptrdiff_t>(stride);
  return rows;
}

std::vector<uint8_t> WriteBmp(const Bitmap& b, int bitsPerPixel) {
  if (bitsPerPixel == 8 && !b.paletted()) bitsPerPixel = 24;
  if (bitsPerPixel != 8 && bitsPerPixel != 24) bitsPerPixel = 32;
  const size_t width = b.empty() ? 0 : static_cast<size_t>(b.width);
  const size_t height = b.empty() ? 0 : static_cast<size_t>(b.height);
  const size_t paletteEntries = bitsPerPixel == 8 ? std::min<size_t>(b.palette.size(), 256) : 0;
  const size_t stride = ((width * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
  const size_t dataAt = 14 + 40 + paletteEntries * 4;
  const size_t total = dataAt + stride * height;
  if (total > 0xffffffffu) throw ImageError("Picture too large for a bitmap file");

  std::vector<uint8_t> out(total, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xffff);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(total));
  put32(10, static_cast<uint32_t>(dataAt));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, static_cast<uint32_t>(bitsPerPixel));
  put32(30, kBiRgb);
  put32(34, static_cast<uint32_t>(stride * height));
  put32(46, static_cast<uint32_t>(paletteEntries));
  for (size_t i = 0; i < paletteEntries; ++i) put32(54 + 4 * i, b.palette[i] & 0xffffff);

  for (size_t y = 0; y < height; ++y) {
    uint8_t* to = out.data() + dataAt + stride * (height - 1 - y);
    const uint32_t* from = b.row(static_cast<int>(y));
    if (bitsPerPixel == 8) {
      std::memcpy(to, b.indices.data() + y * width, width);
    } else if (bitsPerPixel == 24) {
      for (size_t x = 0; x < width; ++x, to += 3) {
        to[0] = static_cast<uint8_t>(from[x]);
        to[1] = static_cast<uint8_t>(from[x] >> 8);
        to[2] = static_cast<uint8_t>(from[x] >> 16);
      }
    } else {
      for (size_t x = 0; x < width; ++x, to += 4) {
        to[0] = static_cast<uint8_t>(from[x]);
        to[1] = static_cast<uint8_t>(from[x] >> 8);
        to[2] = static_cast<uint8_t>(from[x] >> 16);
        to[3] = static_cast<uint8_t>(from[x] >> 24);
      }
    }
  }
  return out;
}

}  // namespace quorvane::commands::imaging
