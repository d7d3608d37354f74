#pragma once
// Reads the tags of FLV files the tests write with ffmpeg, so their sound and
// video packets can be embedded in movies (DefineSound, VideoFrame).
//
//   auto video = quorvane::testing::FlvTagPayloads(flvBytes, 9);  // each video tag's data

#include <cstdint>
#include <vector>

namespace quorvane::testing {

// The data of every tag of the type (8 sound, 9 video, 18 script data), less
// its first byte (the codec and format byte of sound and video tags), in file
// order; reading stops at a tag cut short.
std::vector<std::vector<uint8_t>> FlvTagPayloads(const std::vector<uint8_t>& flv, uint8_t tagType);

}  // namespace quorvane::testing
