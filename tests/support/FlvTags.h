#pragma once
// Reads and rewrites the tags of FLV files the tests write with ffmpeg, so
// their sound and video packets can be embedded in movies (DefineSound,
// VideoFrame) and script data (cue points) added where ffmpeg writes none.
//
//   auto video = quorvane::testing::FlvTagPayloads(flvBytes, 9);  // each video tag's data
//   auto withCues = quorvane::testing::FlvWithTags(flvBytes, {{18, 500, amfBytes}});

#include <cstdint>
#include <vector>

namespace quorvane::testing {

struct FlvTag {
  uint8_t type = 0;   // 8 sound, 9 video, 18 script data
  uint32_t time = 0;  // milliseconds
  std::vector<uint8_t> data;
};

// Every tag in file order; reading stops at a tag cut short.
std::vector<FlvTag> FlvTags(const std::vector<uint8_t>& flv);

// The data of every tag of the type, less its first byte (the codec and
// format byte of sound and video tags), in file order.
std::vector<std::vector<uint8_t>> FlvTagPayloads(const std::vector<uint8_t>& flv, uint8_t tagType);

// The file with the tags added, each before the first tag of a later time.
std::vector<uint8_t> FlvWithTags(const std::vector<uint8_t>& flv, const std::vector<FlvTag>& added);

}  // namespace quorvane::testing
