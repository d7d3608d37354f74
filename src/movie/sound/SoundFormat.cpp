/*
 * Decodes the sound records of a movie file. Reader reads little-endian values and fails softly. A
 * read past the end returns 0, clears ok and moves pos to the end, so every later read fails too.
 * Each parser reads its fields in order with one Reader.
 */
#include "movie/sound/SoundFormat.h"

namespace quorvane::movie::sound {

namespace {

// Little-endian reads that stop at the end of the record.
struct Reader {
  std::span<const uint8_t> d;
  size_t pos = 0;
  bool ok = true;
  uint32_t Read(int bytes) {
    if (pos + bytes > d.size()) {
      ok = false;
      pos = d.size();
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(d[pos + i]) << (8 * i);
    pos += bytes;
    return v;
  }
};

}  // namespace

// 0x3F gives codec 3, rate index 3 (44100 Hz), 16-bit samples and stereo.
SoundFormat SoundFormat::FromByte(uint8_t b) {
  static constexpr int kRates[] = {5512, 11025, 22050, 44100};
  SoundFormat f;
  f.codec = b >> 4;
  f.rate = kRates[(b >> 2) & 3];
  f.sixteenBit = (b & 2) != 0;
  f.stereo = (b & 1) != 0;
  return f;
}

SoundInfo SoundInfo::Parse(std::span<const uint8_t> body, size_t* used) {
  SoundInfo info;
  Reader r{body};
  // Flag bits 0x01, 0x02, 0x04 and 0x08 say which optional fields follow, in that order.
  uint8_t flags = static_cast<uint8_t>(r.Read(1));
  info.syncStop = flags & 0x20;
  info.syncNoMultiple = flags & 0x10;
  if (flags & 0x01) info.inPoint = r.Read(4);
  if (flags & 0x02) info.outPoint = r.Read(4);
  if (flags & 0x04) info.loops = static_cast<uint16_t>(r.Read(2));
  if (flags & 0x08) {
    int count = static_cast<int>(r.Read(1));
    for (int i = 0; i < count && r.ok; ++i) {
      EnvelopePoint p;
      p.pos44 = r.Read(4);
      p.left = static_cast<uint16_t>(r.Read(2));
      p.right = static_cast<uint16_t>(r.Read(2));
      // A point cut short by the record's end is not kept.
      if (r.ok) info.envelope.push_back(p);
    }
  }
  // A short record reports its whole size as used.
  if (used) *used = r.pos;
  return info;
}

std::optional<SoundDefinition> SoundDefinition::Parse(std::span<const uint8_t> body) {
  if (body.size() < 7) return std::nullopt;
  SoundDefinition s;
  s.id = static_cast<uint16_t>(body[0] | body[1] << 8);
  s.format = SoundFormat::FromByte(body[2]);
  s.sampleCount = uint32_t(body[3]) | uint32_t(body[4]) << 8 | uint32_t(body[5]) << 16 | uint32_t(body[6]) << 24;
  s.data = body.subspan(7);
  // MP3 data begins with a two-byte seek sample count, which is dropped; with fewer than two bytes
  // the data is empty.
  if (s.format.codec == static_cast<uint8_t>(Codec::Mp3)) s.data = s.data.size() >= 2 ? s.data.subspan(2) : s.data.subspan(0, 0);
  return s;
}

}  // namespace quorvane::movie::sound
