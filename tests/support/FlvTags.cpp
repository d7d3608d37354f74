#include "support/FlvTags.h"

#include <cstddef>

namespace quorvane::testing {

std::vector<std::vector<uint8_t>> FlvTagPayloads(const std::vector<uint8_t>& flv, uint8_t tagType) {
  std::vector<std::vector<uint8_t>> packets;
  size_t at = 9 + 4;  // the header and the first previous-tag size
  while (at + 11 <= flv.size()) {
    uint8_t type = flv[at];
    size_t size = size_t(flv[at + 1]) << 16 | size_t(flv[at + 2]) << 8 | flv[at + 3];
    size_t data = at + 11;
    if (data + size > flv.size()) break;
    if (type == tagType && size > 1) packets.emplace_back(flv.begin() + long(data + 1), flv.begin() + long(data + size));
    at = data + size + 4;
  }
  return packets;
}

}  // namespace quorvane::testing
