/*
 * Reports on a SWF file. It prints the header fields read from the file as stored, then
 * decompresses the file and walks its tag stream, counting each tag code, also inside sprites. The
 * counts are printed in ascending code order, with names from TagName where one is known and the
 * bare number otherwise.
 */
#include "app/MovieInfo.h"

#include <map>

#include "movie/swf/Movie.h"
#include "shell/Resources.h"

namespace quorvane::app {

using shell::ReadWholeFile;

namespace {

using namespace movie::swf;

// Returns nullptr for a code not in the table, which the caller prints as a number.
const char* TagName(uint16_t code) {
  static const std::map<uint16_t, const char*> names = {
      {kTagEnd, "End"}, {kTagShowFrame, "ShowFrame"}, {kTagDefineShape, "DefineShape"},
      {kTagPlaceObject, "PlaceObject"}, {kTagRemoveObject, "RemoveObject"},
      {kTagDefineBits, "DefineBits"}, {kTagDefineButton, "DefineButton"},
      {kTagJpegTables, "JPEGTables"}, {kTagSetBackgroundColor, "SetBackgroundColor"},
      {kTagDefineFont, "DefineFont"}, {kTagDefineText, "DefineText"}, {kTagDoAction, "DoAction"},
      {kTagDefineFontInfo, "DefineFontInfo"}, {kTagDefineSound, "DefineSound"},
      {kTagStartSound, "StartSound"}, {kTagDefineButtonSound, "DefineButtonSound"},
      {kTagSoundStreamHead, "SoundStreamHead"}, {kTagSoundStreamBlock, "SoundStreamBlock"},
      {kTagDefineBitsLossless, "DefineBitsLossless"}, {kTagDefineBitsJpeg2, "DefineBitsJPEG2"},
      {kTagDefineShape2, "DefineShape2"}, {kTagDefineButtonCxform, "DefineButtonCxform"},
      {kTagProtect, "Protect"}, {kTagPlaceObject2, "PlaceObject2"},
      {kTagRemoveObject2, "RemoveObject2"}, {kTagDefineShape3, "DefineShape3"},
      {kTagDefineText2, "DefineText2"}, {kTagDefineButton2, "DefineButton2"},
      {kTagDefineBitsJpeg3, "DefineBitsJPEG3"}, {kTagDefineBitsLossless2, "DefineBitsLossless2"},
      {kTagDefineEditText, "DefineEditText"}, {kTagDefineSprite, "DefineSprite"},
      {kTagFrameLabel, "FrameLabel"}, {kTagSoundStreamHead2, "SoundStreamHead2"},
      {kTagDefineMorphShape, "DefineMorphShape"}, {kTagDefineFont2, "DefineFont2"},
      {kTagExportAssets, "ExportAssets"}, {kTagImportAssets, "ImportAssets"},
      {kTagDoInitAction, "DoInitAction"}, {kTagDefineVideoStream, "DefineVideoStream"},
      {kTagVideoFrame, "VideoFrame"}, {kTagDefineFontInfo2, "DefineFontInfo2"},
      {kTagFileAttributes, "FileAttributes"}, {kTagPlaceObject3, "PlaceObject3"},
      {kTagImportAssets2, "ImportAssets2"}, {kTagDefineFont3, "DefineFont3"},
      {kTagSymbolClass, "SymbolClass"}, {kTagDoAbc, "DoABC"}, {kTagDefineShape4, "DefineShape4"},
      {kTagDefineMorphShape2, "DefineMorphShape2"}, {kTagDefineBinaryData, "DefineBinaryData"},
      {kTagDefineBitsJpeg4, "DefineBitsJPEG4"}, {kTagDefineFont4, "DefineFont4"},
  };
  auto it = names.find(code);
  return it == names.end() ? nullptr : it->second;
}

// Counts tags by code, descending into sprites, within [pos, end) of the file.
void CountTags(std::span<const uint8_t> data, size_t pos, size_t end, std::map<uint16_t, int>& counts,
               int depth) {
  while (pos + 2 <= end) {
    // Each tag header is two little-endian bytes: the upper 10 bits hold the code and the low 6
    // bits the length. For example, 0x0040 gives code 1 (ShowFrame) and length 0.
    uint16_t head = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
    pos += 2;
    uint16_t code = head >> 6;
    size_t length = head & 0x3F;
    // A length field of 0x3F means the real length follows as a 32-bit little-endian value.
    if (length == 0x3F) {
      if (pos + 4 > end) return;
      length = data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) | (size_t{data[pos + 3]} << 24);
      pos += 4;
    }
    // A tag running past its region ends the count quietly, keeping what was counted so far.
    if (length > end - pos) return;
    ++counts[code];
    // A sprite body starts with its 16-bit id and frame count, then nested tags; nesting beyond 8
    // levels is counted but not entered.
    if (code == kTagDefineSprite && length >= 4 && depth < 8) CountTags(data, pos + 4, pos + length, counts, depth + 1);
    pos += length;
    // Only the top-level End stops the walk; an End inside a sprite is counted, and the sprite's
    // region ends at its length.
    if (code == kTagEnd && depth == 0) return;
  }
}

}  // namespace

void PrintMovieInfo(const std::string& path, std::FILE* out) {
  std::vector<uint8_t> file = ReadWholeFile(path, shell::kMovieSizeLimit);
  const Header header = Movie::ReadHeader(file);
  Header unused;
  // The header filled in here is not needed, because the one from the stored file was read above.
  std::vector<uint8_t> data = DecompressSwf(file, unused);
  const char* compression = header.compression == Compression::Zlib   ? "zlib (CWS)"
                            : header.compression == Compression::Lzma ? "LZMA (ZWS)"
                                                                      : "none (FWS)";
  std::fprintf(out, "version: %d\n", header.version);
  std::fprintf(out, "compression: %s\n", compression);
  std::fprintf(out, "file length: %u bytes (%zu as stored)\n", header.fileLength, file.size());
  std::fprintf(out, "stage: %g x %g pixels\n", (header.frameSize.xMax - header.frameSize.xMin) / 20.0,
               (header.frameSize.yMax - header.frameSize.yMin) / 20.0);
  std::fprintf(out, "frame rate: %g fps\n", header.frameRate);
  std::fprintf(out, "frames: %u\n", header.frameCount);
  // The tags start after the rectangle (5 bits of size, 4 fields) and rate and count.
  size_t rectBits = 5 + 4 * size_t{data.size() > 8 ? static_cast<size_t>(data[8] >> 3) : 0u};
  size_t pos = 8 + (rectBits + 7) / 8 + 4;
  std::map<uint16_t, int> counts;
  // A file too short to reach the tags prints an empty tag list.
  if (pos <= data.size()) CountTags(data, pos, data.size(), counts, 0);
  std::fprintf(out, "tags:\n");
  for (const auto& [code, count] : counts) {
    const char* name = TagName(code);
    if (name) std::fprintf(out, "  %-22s %d\n", name, count);
    else std::fprintf(out, "  tag %-18u %d\n", code, count);
  }
}

}  // namespace quorvane::app
