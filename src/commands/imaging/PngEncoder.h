#pragma once
// PNG through libpng: zlib level 9, all five row filters allowed.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "commands/imaging/Bitmap.h"

namespace quorvane::commands::imaging {

// Paletted pictures are written with their palette (1, 4 or 8 bits a pixel as
// their format says), all others as 8-bit RGB. With `transparent` set, a tRNS
// chunk marks that colour transparent (every palette entry of that colour, or the
// RGB value). Throws ImageError with libpng's message.
std::vector<uint8_t> EncodePng(const Bitmap& bitmap, std::optional<uint32_t> transparent);

}  // namespace quorvane::commands::imaging
