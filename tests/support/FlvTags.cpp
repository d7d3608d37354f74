/*
 * Reads and writes the tag sequence of a byte buffer. FlvTags walks the tags after the 9-byte
 * header and the first 4-byte previous-tag size. FlvTagPayloads filters those tags by type and
 * drops each tag's first data byte. FlvWithTags copies the header and re-emits every parsed tag
 * through PutTag, merging the added tags in by timestamp.
 */
#include "support/FlvTags.h"

#include <cstddef>

namespace quorvane::testing {

namespace {

constexpr size_t kFirstTag = 9 + 4;  // the header and the first previous-tag size

void PutBe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const FlvTag& tag) {
  out.push_back(tag.type);
  PutBe(out, uint32_t(tag.data.size()), 3);
  // The low 24 bits of the time come first and the top 8 bits follow as a separate byte; then 3
  // zero bytes. The trailing size is 11 header bytes plus the data.
  PutBe(out, tag.time & 0xffffff, 3);
  out.push_back(uint8_t(tag.time >> 24));
  PutBe(out, 0, 3);
  out.insert(out.end(), tag.data.begin(), tag.data.end());
  PutBe(out, uint32_t(11 + tag.data.size()), 4);
}

}  // namespace

std::vector<FlvTag> FlvTags(const std::vector<uint8_t>& flv) {
  std::vector<FlvTag> tags;
  size_t at = kFirstTag;
  while (at + 11 <= flv.size()) {
    FlvTag tag;
    // Only the low five bits are the type; the higher bits are ignored.
    tag.type = flv[at] & 0x1f;
    size_t size = size_t(flv[at + 1]) << 16 | size_t(flv[at + 2]) << 8 | flv[at + 3];
    tag.time = uint32_t(flv[at + 7]) << 24 | uint32_t(flv[at + 4]) << 16 | uint32_t(flv[at + 5]) << 8 | flv[at + 6];
    size_t data = at + 11;
    // A tag whose data runs past the buffer ends the walk and is dropped.
    if (data + size > flv.size()) break;
    tag.data.assign(flv.begin() + long(data), flv.begin() + long(data + size));
    tags.push_back(std::move(tag));
    at = data + size + 4;
  }
  return tags;
}

std::vector<std::vector<uint8_t>> FlvTagPayloads(const std::vector<uint8_t>& flv, uint8_t tagType) {
  std::vector<std::vector<uint8_t>> packets;
  for (auto& tag : FlvTags(flv))
    if (tag.type == tagType && tag.data.size() > 1) packets.emplace_back(tag.data.begin() + 1, tag.data.end());
  return packets;
}

std::vector<uint8_t> FlvWithTags(const std::vector<uint8_t>& flv, const std::vector<FlvTag>& added) {
  // A buffer shorter than the header comes back unchanged, with no tags added.
  if (flv.size() < kFirstTag) return flv;
  std::vector<uint8_t> out(flv.begin(), flv.begin() + long(kFirstTag));
  size_t next = 0;
  for (const auto& tag : FlvTags(flv)) {
    // added must already be sorted by time. An added tag is placed before the first existing tag
    // with a later time, and after existing tags with an equal time.
    for (; next < added.size() && added[next].time < tag.time; ++next) PutTag(out, added[next]);
    PutTag(out, tag);
  }
  for (; next < added.size(); ++next) PutTag(out, added[next]);
  return out;
}

}  // namespace quorvane::testing
