// One picture from a scanner or camera.
#pragma once
#include <cstdint>
#include <vector>

namespace quorvane::platform {

struct ScannedPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // top row first, 0x00RRGGBB
};

// Scans one picture with the default device (SANE's first device, or the one
// SANE_DEFAULT_DEVICE names) and its current settings. Throws std::runtime_error
// when there is no device or the scan fails.
ScannedPicture ScanPicture();

}  // namespace quorvane::platform
