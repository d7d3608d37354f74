#pragma once
// The tags of an MP3 file: an ID3 version 2 tag at its start (2.2, 2.3 and
// 2.4) or, without one, the version 1 tag in its last 128 bytes. Text frames
// and comments are read into UTF-8 texts in the order the file holds them; a
// version 1 tag is read as the version 2 frames its fields stand for. The
// audio range tells where the MP3 frames are, the tags left out.
//
//   sound::Id3Tags tags = sound::ReadId3(bytes);
//   for (const auto& f : tags.frames) use(f.id, f.text);

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvane::movie::sound {

struct Id3Frame {
  std::string id;    // four letters: "TIT2", "TPE1", "COMM", ...
  std::string text;  // UTF-8
};

struct Id3Tags {
  bool present = false;  // a tag of either version was found
  std::vector<Id3Frame> frames;
  size_t audioStart = 0, audioEnd = 0;  // the MP3 frames: bytes [audioStart, audioEnd)
};

// Reads what bytes hold so far. A version 2 tag longer than bytes (a file
// still loading) is reported as absent with audioStart 0 and complete false.
struct Id3Read {
  Id3Tags tags;
  bool complete = true;  // false: the version 2 tag is not all there yet
};
Id3Read ReadId3(std::span<const uint8_t> bytes, bool whole = true);

// The size of the version 2 tag bytes starts with (0 without one), known from
// its first ten bytes.
size_t Id3v2Size(std::span<const uint8_t> bytes);

// The name the player also gives a frame ("artist" for TPE1); empty for
// frames without one.
std::string_view Id3Alias(std::string_view frameId);

}  // namespace quorvane::movie::sound
