#pragma once
// Reducing a true-colour picture to a palette of at most 256 colours.

#include <cstdint>
#include <optional>
#include <vector>

#include "commands/imaging/Bitmap.h"

namespace quorvane::commands::imaging {

// Makes the picture paletted with 8 bits a pixel. A picture that already has a
// palette keeps it. One with at most 256 distinct colours gets exactly those;
// otherwise median cut chooses the palette and every pixel takes the nearest entry
// (no dithering). When `exact` is given and the picture holds that colour, it gets
// entry 0 of its own and only pixels of exactly that colour use it (so a colour
// marked transparent later does not swallow its near neighbours).
void ReduceToPalette(Bitmap& bitmap, std::optional<uint32_t> exact = std::nullopt);

}  // namespace quorvane::commands::imaging
