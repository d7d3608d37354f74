/*
 * Reads the tags of MP3 bytes into frame id and UTF-8 text pairs. Id3v2Size checks the ten-byte
 * version 2 header and gives the tag's length. ReadId3 undoes whole-tag unsynchronisation, skips
 * any extended header and hands the rest to ReadFrames. ReadFrames decodes each frame header by
 * version and passes text and comment bodies to AddFrame. With whole input and no version 2 tag, a
 * version 1 tag in the last 128 bytes is turned into the same frame ids by ReadV1. Either tag is
 * cut out of the audio range.
 */
#include "movie/sound/Id3.h"

#include <algorithm>

#include "movie/avm1/Utf16.h"

namespace quorvane::movie::sound {

namespace {

// Seven bits from each byte, top bits ignored: 00 00 02 01 gives 2 << 7 | 1 = 257, and the largest
// value is 2^28 - 1.
uint32_t SyncSafe(const uint8_t* p) {
  return uint32_t(p[0] & 0x7f) << 21 | uint32_t(p[1] & 0x7f) << 14 | uint32_t(p[2] & 0x7f) << 7 | (p[3] & 0x7f);
}

// Most significant byte first: the three bytes 00 01 00 give 256.
uint32_t BigEndian(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// Each byte is the Unicode code point of the same number, so bytes from 0x80 become two UTF-8
// bytes: 0xE9 becomes 0xC3 0xA9.
std::string Latin1(std::span<const uint8_t> s) {
  std::string out;
  for (uint8_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xc0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

// UTF-16 text: with a byte order mark, or big-endian without one.
std::string Utf16(std::span<const uint8_t> s, bool bigEndian) {
  // A byte order mark overrides bigEndian and is not part of the text; an odd last byte is dropped
  // by the loop's bound.
  size_t at = 0;
  if (s.size() >= 2 && ((s[0] == 0xff && s[1] == 0xfe) || (s[0] == 0xfe && s[1] == 0xff))) {
    bigEndian = s[0] == 0xfe;
    at = 2;
  }
  std::u16string units;
  for (; at + 1 < s.size(); at += 2) {
    char16_t u = bigEndian ? char16_t(s[at] << 8 | s[at + 1]) : char16_t(s[at] | s[at + 1] << 8);
    units.push_back(u);
  }
  return avm1::ToValidUtf8(avm1::ToUtf8(units));
}

// Where the text of encoding starting at s ends (its terminator, or the end).
size_t TextEnd(std::span<const uint8_t> s, uint8_t encoding) {
  // Encodings 1 and 2 end at two zero bytes on an even offset; unterminated wide text is cut to an
  // even length, so 5 bytes end at 4. Encodings 0 and 3 end at the first zero byte.
  const bool wide = encoding == 1 || encoding == 2;
  if (!wide) return static_cast<size_t>(std::find(s.begin(), s.end(), 0) - s.begin());
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    if (s[i] == 0 && s[i + 1] == 0) return i;
  return s.size() & ~size_t{1};
}

std::string Text(std::span<const uint8_t> s, uint8_t encoding) {
  s = s.subspan(0, TextEnd(s, encoding));
  switch (encoding) {
    case 1: return Utf16(s, false);
    case 2: return Utf16(s, true);
    // Encoding 3 is UTF-8 already; encoding 0, and any other value, is read as Latin-1.
    case 3: return avm1::ToValidUtf8(std::string(s.begin(), s.end()));
    default: return Latin1(s);
  }
}

// A text after its terminator of encoding (for COMM: past the description).
std::span<const uint8_t> AfterText(std::span<const uint8_t> s, uint8_t encoding) {
  size_t end = TextEnd(s, encoding);
  // Without a terminator the end plus its width passes the size, and the empty tail is returned.
  size_t skip = (encoding == 1 || encoding == 2) ? 2 : 1;
  return end + skip <= s.size() ? s.subspan(end + skip) : s.subspan(s.size());
}

// Version 2.2 names of the frames that have a later name.
std::string FrameName22(std::string_view id) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"},
      {"TP4", "TPE4"}, {"TAL", "TALB"}, {"TRK", "TRCK"}, {"TPA", "TPOS"}, {"TYE", "TYER"}, {"TCO", "TCON"},
      {"TCM", "TCOM"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOT", "TOAL"}, {"TOF", "TOFN"},
      {"TOR", "TORY"}, {"TEN", "TENC"}, {"TCR", "TCOP"}, {"TPB", "TPUB"}, {"TBP", "TBPM"}, {"COM", "COMM"}};
  for (const auto& [from, to] : kNames)
    if (id == from) return to;
  // Ids without a later name are padded with a space to four characters, so "TXX" becomes "TXX ".
  return std::string(id) + " ";
}

// Undoes the unsynchronisation scheme: every 0xFF 0x00 was 0xFF.
std::vector<uint8_t> Resync(std::span<const uint8_t> s) {
  std::vector<uint8_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    // A lone 0xFF at the end is kept; FF 00 E0 becomes FF E0.
    if (s[i] == 0xff && i + 1 < s.size() && s[i + 1] == 0) ++i;
  }
  return out;
}

void AddFrame(Id3Tags& tags, std::string id, std::span<const uint8_t> body) {
  if (body.empty()) return;
  // The first body byte is the text encoding; values above 3 drop the frame.
  const uint8_t encoding = body[0];
  if (encoding > 3) return;
  body = body.subspan(1);
  if (id == "COMM") {
    // A comment holds three language bytes and a terminated description before its text; only the
    // text is kept, and a body too short for the language adds nothing.
    if (body.size() < 3) return;
    tags.frames.push_back({id, Text(AfterText(body.subspan(3), encoding), encoding)});
  } else if (id.size() == 4 && id[0] == 'T' && id != "TXXX") {
    tags.frames.push_back({id, Text(body, encoding)});
  }
}

void ReadFrames(Id3Tags& tags, std::span<const uint8_t> d, int version) {
  // Version 2.2 headers are a 3-byte id and 3-byte size; later ones are a 4-byte id, 4-byte size
  // and 2 flag bytes.
  const size_t header = version == 2 ? 6 : 10;
  size_t at = 0;
  // A zero byte where an id would start is padding and ends the frames.
  while (at + header <= d.size() && d[at] != 0) {
    const uint8_t* p = d.data() + at;
    std::string id;
    size_t size = 0;
    uint16_t flags = 0;
    if (version == 2) {
      id = FrameName22(std::string_view(reinterpret_cast<const char*>(p), 3));
      size = BigEndian(p + 3, 3);
    } else {
      id.assign(reinterpret_cast<const char*>(p), 4);
      size = version == 4 ? SyncSafe(p + 4) : BigEndian(p + 4, 4);
      flags = static_cast<uint16_t>(BigEndian(p + 8, 2));
    }
    at += header;
    // A frame claiming more bytes than remain ends the walk; the subtraction cannot wrap because
    // at never passes the size here.
    if (size > d.size() - at) break;
    std::span<const uint8_t> body = d.subspan(at, size);
    at += size;
    // Compressed or encrypted frames are left out; a 2.4 frame's own
    // unsynchronisation and data length indicator are undone.
    bool skip = version == 3 ? (flags & 0x00c0) != 0 : version == 4 && (flags & 0x000c) != 0;
    if (skip) continue;
    // Declared outside the branch so the span body points into it stays valid until AddFrame has
    // read it.
    std::vector<uint8_t> resynced;
    if (version == 4) {
      // The four-byte data length indicator is dropped before the frame's own unsynchronisation is
      // undone.
      if (flags & 0x0001) body = body.size() >= 4 ? body.subspan(4) : body.subspan(body.size());
      if (flags & 0x0002) {
        resynced = Resync(body);
        body = resynced;
      }
    }
    AddFrame(tags, std::move(id), body);
  }
}

// Indexed by a version 1 tag's genre byte; a byte past the table's end adds no genre.
const char* const kGenres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer",
    "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock"};

// A version 1 tag's field: Latin-1 text up to its first NUL, trailing spaces dropped.
std::string V1Field(std::span<const uint8_t> s) {
  // Fields are fixed width and padded with zeros or spaces, so text stops at the first zero and
  // trailing spaces go.
  std::string t = Latin1(s.subspan(0, static_cast<size_t>(std::find(s.begin(), s.end(), 0) - s.begin())));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// t is the whole 128 bytes starting with "TAG": title at 3, artist at 33, album at 63, year at 93,
// comment at 97 and genre at 127. Empty fields add no frame.
void ReadV1(Id3Tags& tags, std::span<const uint8_t> t) {
  auto add = [&](const char* id, std::string text) {
    if (!text.empty()) tags.frames.push_back({id, std::move(text)});
  };
  add("TIT2", V1Field(t.subspan(3, 30)));
  add("TPE1", V1Field(t.subspan(33, 30)));
  add("TALB", V1Field(t.subspan(63, 30)));
  add("TYER", V1Field(t.subspan(93, 4)));
  // Version 1.1: a zero byte before the comment's last byte makes it the track.
  const bool track = t[125] == 0 && t[126] != 0;
  add("COMM", V1Field(t.subspan(97, track ? 28 : 30)));
  if (track) add("TRCK", std::to_string(t[126]));
  if (t[127] < std::size(kGenres)) add("TCON", kGenres[t[127]]);
}

}  // namespace

size_t Id3v2Size(std::span<const uint8_t> b) {
  // Version or revision bytes of 0xFF and size bytes with the top bit set mark no tag.
  if (b.size() < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3' || b[3] == 0xff || b[4] == 0xff) return 0;
  if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return 0;
  // The size field counts neither the header nor the footer: size bytes 00 00 02 01 give 10 + 257
  // = 267.
  size_t size = 10 + SyncSafe(b.data() + 6);
  if (b[3] >= 4 && (b[5] & 0x10)) size += 10;  // a footer
  return size;
}

Id3Read ReadId3(std::span<const uint8_t> bytes, bool whole) {
  Id3Read r;
  Id3Tags& tags = r.tags;
  tags.audioEnd = bytes.size();
  // Fewer than ten bytes of unfinished input that could still become "ID3" (none yet, or a first
  // byte of 'I') are not judged yet.
  if (bytes.size() < 10 && !whole && (bytes.empty() || bytes[0] == 'I')) {
    r.complete = false;
    return r;
  }
  if (size_t size = Id3v2Size(bytes)) {
    // Unfinished input waits for the rest of the tag; whole input reads the part present and still
    // reports complete.
    if (size > bytes.size()) {
      r.complete = whole;
      if (!whole) return r;
    }
    const int version = bytes[3];
    const uint8_t flags = bytes[5];
    std::span<const uint8_t> body = bytes.subspan(10, std::min(size, bytes.size()) - 10);
    std::vector<uint8_t> resynced;
    // Before 2.4 this flag covers the whole tag; 2.4 marks it per frame, which ReadFrames undoes.
    if ((flags & 0x80) && version < 4) {
      resynced = Resync(body);
      body = resynced;
    }
    if ((flags & 0x40) && version >= 3 && body.size() >= 4) {
      // The extended header: its size counts itself in 2.4, not in 2.3.
      size_t ext = version == 4 ? SyncSafe(body.data()) : BigEndian(body.data(), 4) + 4;
      body = body.subspan(std::min(ext, body.size()));
    }
    // Other versions are still treated as a tag: present is set and its bytes are kept out of the
    // audio, but no frames are read.
    if (version >= 2 && version <= 4) ReadFrames(tags, body, version);
    tags.present = true;
    tags.audioStart = std::min(size, bytes.size());
  }
  // The version 1 tag must fit after the version 2 tag. Its fields are read only without a version
  // 2 tag, but its bytes leave the audio range either way.
  if (whole && bytes.size() >= tags.audioStart + 128) {
    std::span<const uint8_t> v1 = bytes.subspan(bytes.size() - 128);
    if (v1[0] == 'T' && v1[1] == 'A' && v1[2] == 'G') {
      if (!tags.present) {
        ReadV1(tags, v1);
        tags.present = true;
      }
      tags.audioEnd = bytes.size() - 128;
    }
  }
  return r;
}

std::string_view Id3Alias(std::string_view id) {
  static const std::pair<std::string_view, std::string_view> kAliases[] = {
      {"TPE1", "artist"}, {"TALB", "album"}, {"COMM", "comment"}, {"TRCK", "track"},
      {"TIT2", "songname"}, {"TYER", "year"}, {"TCON", "genre"}};
  for (const auto& [frame, alias] : kAliases)
    if (id == frame) return alias;
  // Frames without an alias give an empty view.
  return {};
}

}  // namespace quorvane::movie::sound
