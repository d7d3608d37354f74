#pragma once
// The sound records of a movie file: the format byte of DefineSound and
// SoundStreamHead, and the SoundInfo record of StartSound and button sounds.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvane::movie::sound {

enum class Codec : uint8_t {
  PcmNative = 0,
  Adpcm = 1,
  Mp3 = 2,
  PcmLittle = 3,
  Nelly16k = 4,
  Nelly8k = 5,
  Nelly = 6,
  Aac = 10,  // in FLV and MP4 files only: a set-up record, then one coded frame a packet
  Speex = 11,
};

struct SoundFormat {
  uint8_t codec = 0;  // Codec value as stored (unknown values are kept)
  int rate = 44100;   // samples per second of the stored data
  bool sixteenBit = true;
  bool stereo = false;
  // Reads the format byte: codec (4 bits), rate (2), size (1), type (1).
  static SoundFormat FromByte(uint8_t b);
};

struct EnvelopePoint {
  uint32_t pos44 = 0;  // in 44.1 kHz samples from the start of the sound
  uint16_t left = 32768, right = 32768;
};

struct SoundInfo {
  bool syncStop = false;
  bool syncNoMultiple = false;
  std::optional<uint32_t> inPoint, outPoint;  // 44.1 kHz samples
  uint16_t loops = 1;
  std::vector<EnvelopePoint> envelope;
  // Reads the record; a short record gives what was present.
  static SoundInfo Parse(std::span<const uint8_t> body, size_t* used = nullptr);
};

// A DefineSound body: id, format, sample count and data (MP3 data without its
// leading seek sample count).
struct SoundDefinition {
  uint16_t id = 0;
  SoundFormat format;
  uint32_t sampleCount = 0;
  std::span<const uint8_t> data;
  static std::optional<SoundDefinition> Parse(std::span<const uint8_t> body);
};

}  // namespace quorvane::movie::sound
