/*
 * Builds an uncompressed SWF movie in memory. The tag records go into one BitWriter and the file
 * header into another, and the two byte streams are joined at the end, because the header's length
 * field needs the tag total first. DefineShapeBody produces the shape record that shows the bitmap
 * at 20 twips a pixel, and WriteScaleMatrix and WriteAxisEdge supply its bit-packed pieces.
 * SwfNameFor derives the output path from the picture's path.
 */
#include "commands/imaging/JpegMovie.h"

#include <stdexcept>

#include "movie/swf/BitWriter.h"
#include "movie/swf/Movie.h"

namespace quorvane::commands::imaging {
namespace {

using movie::swf::BitWriter;
using movie::swf::TagWriter;

constexpr uint8_t kSwfVersion = 4;
constexpr int kTwipsPerPixel = 20;
// 20 × 65536 is 20.0 in 16.16, so each bitmap pixel spans 20 twips and the fill covers the shape
// at the picture's pixel size.
constexpr int32_t kScaleTwenty = 20 * 65536;  // 16.16 fixed point
constexpr uint8_t kClippedBitmapFill = 0x41;
constexpr uint16_t kNoBitmap = 0xFFFF;
constexpr uint8_t kPlaceHasCharacter = 0x02;

// A MATRIX with a scale part and no rotation or translation (all-zero translate: 1 bit).
void WriteScaleMatrix(BitWriter& out, int32_t scale) {
  out.UB(1, 1);  // HasScale
  const unsigned scaleBits = BitWriter::SignedBits({scale, scale});
  out.UB(5, scaleBits);
  out.SB(scaleBits, scale);
  out.SB(scaleBits, scale);
  out.UB(1, 0);  // HasRotate
  const unsigned translateBits = BitWriter::SignedBits({0, 0});
  out.UB(5, translateBits);
  out.SB(translateBits, 0);
  out.SB(translateBits, 0);
  out.Flush();
}

// A straight edge along one axis (GeneralLineFlag clear).
void WriteAxisEdge(BitWriter& out, bool vertical, int32_t delta) {
  const unsigned bits = BitWriter::SignedBits({delta});
  out.UB(1, 1);  // TypeFlag: edge
  out.UB(1, 1);  // StraightFlag
  // The 4-bit field holds the bit count minus 2, as SWF straight-edge records require.
  out.UB(4, bits - 2);
  out.UB(1, 0);  // GeneralLineFlag
  out.UB(1, vertical ? 1 : 0);
  out.SB(bits, delta);
}

// The four edges trace the rectangle back to its start. For a 100 × 50 picture (2000 × 1000 twips)
// the pen moves to (2000, 1000), then goes left to (0, 1000), up to (0, 0), right to (2000, 0) and
// down to (2000, 1000).
BitWriter DefineShapeBody(uint16_t shapeId, uint16_t bitmapId, int32_t width, int32_t height) {
  BitWriter body;
  body.U16(shapeId);
  body.WriteRect({0, width, 0, height});
  body.U8(2);  // fill styles
  body.U8(kClippedBitmapFill);
  body.U16(kNoBitmap);
  WriteScaleMatrix(body, kScaleTwenty);
  body.U8(kClippedBitmapFill);
  body.U16(bitmapId);
  WriteScaleMatrix(body, kScaleTwenty);
  body.U8(0);    // line styles
  // Two fill bits can address style indices 0 to 3, which is enough for entry 2; with no line
  // styles the line index needs zero bits.
  body.UB(4, 2);  // NumFillBits
  body.UB(4, 0);  // NumLineBits
  // Style change: move to the bottom-right corner with fill style 1 = entry 2.
  body.UB(1, 0);  // TypeFlag: not an edge
  body.UB(1, 0);  // StateNewStyles
  body.UB(1, 1);  // StateLineStyle
  body.UB(1, 1);  // StateFillStyle1
  body.UB(1, 0);  // StateFillStyle0
  body.UB(1, 1);  // StateMoveTo
  const unsigned moveBits = BitWriter::SignedBits({width, height});
  body.UB(5, moveBits);
  body.SB(moveBits, width);
  body.SB(moveBits, height);
  body.UB(2, 2);  // FillStyle1; LineStyle 0 takes 0 bits
  WriteAxisEdge(body, false, -width);
  WriteAxisEdge(body, true, -height);
  WriteAxisEdge(body, false, width);
  WriteAxisEdge(body, true, height);
  body.UB(1, 0);  // end of shape
  body.UB(5, 0);
  body.Flush();
  return body;
}

}  // namespace

std::vector<uint8_t> JpegMovieWriter::Write(std::shared_ptr<const std::vector<uint8_t>> jpeg, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxMoviePictureSide || height > kMaxMoviePictureSide) {
    throw std::invalid_argument("picture size outside 1.." + std::to_string(kMaxMoviePictureSide));
  }
  // Resetting here gives the bitmap id 1 and the shape id 2 on every call, whatever an earlier
  // call left behind.
  lastCharacterId_ = 0;
  const int32_t twipsWide = width * kTwipsPerPixel, twipsHigh = height * kTwipsPerPixel;

  BitWriter tags;
  TagWriter::WriteTagHeader(tags, movie::swf::kTagSetBackgroundColor, 3);
  tags.U8(255);
  tags.U8(255);
  tags.U8(255);

  const uint16_t bitmapId = NextCharacterId();
  static const uint8_t kPrefix[] = {0xFF, 0xD9, 0xFF, 0xD8};
  static const uint8_t kSuffix[] = {0xFF, 0xD9};
  // The length covers the 2-byte id, the 4 prefix bytes, the JPEG data and the 2 suffix bytes.
  TagWriter::WriteTagHeader(tags, movie::swf::kTagDefineBitsJpeg2, 2 + sizeof kPrefix + jpeg->size() + sizeof kSuffix);
  tags.U16(bitmapId);
  tags.Bytes(kPrefix);
  tags.Attach(jpeg);
  tags.Bytes(kSuffix);

  const uint16_t shapeId = NextCharacterId();
  BitWriter shape = DefineShapeBody(shapeId, bitmapId, twipsWide, twipsHigh);
  TagWriter::WriteTagHeader(tags, movie::swf::kTagDefineShape, shape.Length());
  tags.Bytes(shape.Finish());

  TagWriter::WriteTagHeader(tags, movie::swf::kTagPlaceObject2, 5);
  tags.U8(kPlaceHasCharacter);
  tags.U16(1);  // depth
  tags.U16(shapeId);

  TagWriter::WriteTagHeader(tags, movie::swf::kTagShowFrame, 0);
  TagWriter::WriteTagHeader(tags, movie::swf::kTagEnd, 0);

  // Header: signature, version, file length, frame size with 16-bit fields,
  // frame rate 10.0 (8.8 fixed point), one frame.
  BitWriter file;
  file.U8('F');
  file.U8('W');
  file.U8('S');
  file.U8(kSwfVersion);
  // The header holds 3 signature bytes, 1 version byte and 4 length bytes, then a rectangle of 5 +
  // 4 × 16 = 69 bits rounded up to 9 bytes, then 2 bytes of frame rate and 2 of frame count, so 8
  // + 9 + 2 + 2 = 21.
  constexpr size_t kHeaderLength = 21;
  const size_t total = kHeaderLength + tags.Length();
  // The file length is a 32-bit field, so a larger total cannot be written.
  if (total > 0xffffffffu) throw std::invalid_argument("picture too large for a SWF file");
  file.U32(static_cast<uint32_t>(total));
  file.WriteRectFixed({0, twipsWide, 0, twipsHigh}, 16);
  file.Fixed8(10.0);
  file.U16(1);

  std::vector<uint8_t> out = file.Finish();
  std::vector<uint8_t> body = tags.Finish();
  out.insert(out.end(), body.begin(), body.end());
  lastCharacterId_ = 0;
  return out;
}

// The scan starts after the last slash, so a ".jpg" in a directory name is ignored and "dir.jpg/x"
// gives nothing. OR-ing with 0x20 folds ASCII capitals, so "/a/B.JPG" gives "/a/B.swf".
std::optional<std::string> SwfNameFor(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  for (size_t i = start; i + 4 <= path.size(); ++i) {
    if (path[i] == '.' && (path[i + 1] | 0x20) == 'j' && (path[i + 2] | 0x20) == 'p' &&
        (path[i + 3] | 0x20) == 'g') {
      return path.substr(0, i) + ".swf" + path.substr(i + 4);
    }
  }
  return std::nullopt;
}

}  // namespace quorvane::commands::imaging
