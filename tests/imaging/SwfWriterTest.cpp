/*
 * Checks the console's quorvane.jpgtoswf command, which writes a one-frame SWF movie next to a
 * JPEG picture. Each test makes its picture with the cjpeg tool from a generated 24-bit BMP and
 * runs the command through the console. It then either walks the written bytes field by field with
 * Bits, or parses them with the movie runtime's own reader. The byte-level test pins the whole
 * layout: header, white background, the JPEG as character 1, a rectangle shape filled with it as
 * character 2, its placement and the end tag. The other tests cover character numbering, output
 * names, refusals and an output path that cannot be written.
 */
#include <gtest/gtest.h>

#include "imaging/ImagingTestSupport.h"
#include "movie/swf/Movie.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

// Reads the file back field by field: bits most significant first, integers little-endian.
class Bits {
 public:
  // Holds a reference to the byte vector, so the vector must outlive the reader; at is a byte
  // offset, turned here into a bit position.
  explicit Bits(const std::vector<uint8_t>& bytes, size_t at = 0) : bytes_(bytes), bit_(at * 8) {}
  // Builds an unsigned value from n bits, most significant first, crossing byte boundaries freely.
  // bytes_.at throws std::out_of_range when a read runs past the end, so an overrun fails the
  // test.
  uint32_t UB(unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++bit_) v = v << 1 | ((bytes_.at(bit_ / 8) >> (7 - bit_ % 8)) & 1);
    return v;
  }
  // Sign-extends an n-bit field by setting every bit above n when the field's top bit is set. For
  // n = 12, -2000 is stored as 0x830; the mask is ~0xFFF, giving -2000. The mask is built as (1 <<
  // (n-1)) * 2 - 1, so for n = 32 it wraps to all ones instead of shifting by 32. n = 0 returns 0.
  int32_t SB(unsigned n) {
    uint32_t v = UB(n);
    return n && (v >> (n - 1)) ? static_cast<int32_t>(v | ~((1u << (n - 1)) * 2 - 1)) : static_cast<int32_t>(v);
  }
  // Rounds the bit position up to the next whole byte, skipping the padding that ends bit-packed
  // records such as RECT and MATRIX.
  void Align() { bit_ = (bit_ + 7) / 8 * 8; }
  // Each byte read aligns first, so a U8 after a bit field starts at the next whole byte.
  uint8_t U8() { return static_cast<uint8_t>((Align(), UB(8))); }
  // Little-endian: the low byte is read into a local before the high one, so the read order does
  // not depend on how the operands of | are evaluated.
  uint16_t U16() {
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | U8() << 8);
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | uint32_t{U16()} << 16;
  }
  // The byte holding the next bit; just after Align this is the offset of the next whole byte.
  size_t Byte() const { return bit_ / 8; }
  void Skip(size_t bytes) { bit_ += bytes * 8; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t bit_;
};

class JpgToSwf : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips, rather than fails, on machines without cjpeg.
    if (!HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
  }
  // A w x h JPEG file at dir/name.
  std::vector<uint8_t> MakeJpeg(const std::string& name, int w, int h) {
    // The BMP always goes to src.bmp, so each call overwrites the previous one; only the JPEG name
    // differs.
    WriteBytes(dir / "src.bmp", Bmp24(w, h, TestPicture(w, h)));
    // cjpeg writes to standard output, which is redirected into the target file. A nonzero exit
    // fails the test but still returns whatever was written.
    EXPECT_EQ(std::system(("cjpeg " + dir / "src.bmp" + " > \"" + dir / name + "\"").c_str()), 0);
    return ReadBytes(dir / name);
  }
  // A console run must exit with status 0 even when the command inside reports an error line.
  ConsoleResult Run(const std::string& script) {
    ConsoleResult r = RunConsole(script);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  TempDir dir;
};

// At 20 twips per pixel, 100 x 50 pixels is 2000 x 1000 twips, the numbers checked in both the
// header and the shape.
TEST_F(JpgToSwf, LayoutOfA100By50Picture) {
  const std::vector<uint8_t> jpeg = MakeJpeg("picture.jpg", 100, 50);
  ConsoleResult r = Run("quorvane.jpgtoswf \"" + dir / "picture.jpg" + "\"\n");
  EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
  const std::vector<uint8_t> swf = ReadBytes(dir / "picture.swf");
  // Asserted, so that the fixed 21-byte header reads and the later indexing stay in range.
  ASSERT_GT(swf.size(), 21u + jpeg.size());
  Bits in(swf);

  // Header: 21 bytes.
  EXPECT_EQ(std::string(swf.begin(), swf.begin() + 3), "FWS");
  in.Skip(3);
  EXPECT_EQ(in.U8(), 4);
  // The length field counts the whole file, header included.
  EXPECT_EQ(in.U32(), swf.size());
  // Frame RECT: 5 bits give the field width 16, then xmin, xmax, ymin and ymax. That is 5 + 4 x 16
  // = 69 bits, padded to 9 bytes.
  EXPECT_EQ(in.UB(5), 16u);
  EXPECT_EQ(in.SB(16), 0);
  EXPECT_EQ(in.SB(16), 2000);
  EXPECT_EQ(in.SB(16), 0);
  EXPECT_EQ(in.SB(16), 1000);
  in.Align();
  // The frame rate is 8.8 fixed point, low byte first: 0x00 then 0x0A is 10.0 frames per second,
  // which the runtime test reads back.
  EXPECT_EQ(swf[in.Byte()], 0x00);
  EXPECT_EQ(swf[in.Byte() + 1], 0x0A);
  in.Skip(2);
  // One frame. The header comes to 3 signature + 1 version + 4 length + 9 RECT + 2 rate + 2 count
  // = 21 bytes.
  EXPECT_EQ(in.U16(), 1);
  ASSERT_EQ(in.Byte(), 21u);

  // SetBackgroundColor: short header, white.
  EXPECT_EQ(in.U16(), 9 << 6 | 3);
  EXPECT_EQ(in.U8(), 255);
  EXPECT_EQ(in.U8(), 255);
  EXPECT_EQ(in.U8(), 255);

  // DefineBitsJPEG2: long header, id 1, FF D9 FF D8 + the file + FF D9.
  EXPECT_EQ(in.U16(), 21 << 6 | 63);
  const uint32_t length = in.U32();
  // The body counts the 2-byte character id, the 4 bytes in front of the file and the 2 after it.
  EXPECT_EQ(length, 2 + jpeg.size() + 6);
  EXPECT_EQ(in.U16(), 1);
  const size_t data = in.Byte();
  EXPECT_EQ(std::vector<uint8_t>(swf.begin() + data, swf.begin() + data + 4), (std::vector<uint8_t>{0xFF, 0xD9, 0xFF, 0xD8}));
  EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), swf.begin() + data + 4));
  EXPECT_EQ(swf[data + 4 + jpeg.size()], 0xFF);
  EXPECT_EQ(swf[data + 5 + jpeg.size()], 0xD9);
  // The id has already been read, so the rest of the tag is length - 2 bytes.
  in.Skip(length - 2);

  // DefineShape, id 2.
  const uint16_t shapeHeader = in.U16();
  // Code 2 sits in the upper ten bits. The lower six hold the body length, which must be under 63
  // for a short header.
  EXPECT_EQ(shapeHeader >> 6, 2);
  const size_t shapeLength = shapeHeader & 63;
  ASSERT_LT(shapeLength, 63u);
  const size_t shapeStart = in.Byte();
  EXPECT_EQ(in.U16(), 2);
  EXPECT_EQ(in.UB(5), 12u);  // bounds: 2000 needs 11 bits and a sign
  EXPECT_EQ(in.SB(12), 0);
  EXPECT_EQ(in.SB(12), 2000);
  EXPECT_EQ(in.SB(12), 0);
  EXPECT_EQ(in.SB(12), 1000);
  // Two fill styles: the first refers to character 0xFFFF and the second to the bitmap, character
  // 1.
  EXPECT_EQ(in.U8(), 2);  // fill styles
  for (uint16_t bitmap : {uint16_t{0xFFFF}, uint16_t{1}}) {
    SCOPED_TRACE(bitmap);
    // Each fill style begins with its type byte 0x41, then a bitmap id and a MATRIX.
    EXPECT_EQ(in.U8(), 0x41);
    EXPECT_EQ(in.U16(), bitmap);
    EXPECT_EQ(in.UB(1), 1u);   // HasScale
    EXPECT_EQ(in.UB(5), 22u);
    // Scale 20.0 in 16.16 fixed point is 20 x 65536 = 1310720, stretching each pixel to 20 twips;
    // 0x140000 needs 21 bits plus a sign, hence 22.
    EXPECT_EQ(in.SB(22), 1310720);
    EXPECT_EQ(in.SB(22), 1310720);
    EXPECT_EQ(in.UB(1), 0u);   // HasRotate
    // Both translations are zero, so the smallest width, 1 bit, holds them.
    EXPECT_EQ(in.UB(5), 1u);   // translate bits
    EXPECT_EQ(in.SB(1), 0);
    EXPECT_EQ(in.SB(1), 0);
    // Each MATRIX ends on a byte boundary.
    in.Align();
  }
  EXPECT_EQ(in.U8(), 0);      // line styles
  // Two bits hold fill style indices up to 2; with no line styles, no bits are needed for them.
  EXPECT_EQ(in.UB(4), 2u);    // NumFillBits
  EXPECT_EQ(in.UB(4), 0u);    // NumLineBits
  // Style change record.
  EXPECT_EQ(in.UB(1), 0u);    // not an edge
  EXPECT_EQ(in.UB(1), 0u);    // StateNewStyles
  EXPECT_EQ(in.UB(1), 1u);    // StateLineStyle
  EXPECT_EQ(in.UB(1), 1u);    // StateFillStyle1
  EXPECT_EQ(in.UB(1), 0u);    // StateFillStyle0
  EXPECT_EQ(in.UB(1), 1u);    // StateMoveTo
  // The move goes to the far corner (2000, 1000). The four edges below go -2000 across, -1000 up,
  // +2000 and +1000, closing the rectangle back at that corner.
  EXPECT_EQ(in.UB(5), 12u);
  EXPECT_EQ(in.SB(12), 2000);
  EXPECT_EQ(in.SB(12), 1000);
  EXPECT_EQ(in.UB(2), 2u);    // FillStyle1; LineStyle has 0 bits
  struct Edge {
    bool vertical;
    unsigned bits;
    int delta;
  } edges[] = {{false, 12, -2000}, {true, 11, -1000}, {false, 12, 2000}, {true, 11, 1000}};
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.delta);
    EXPECT_EQ(in.UB(1), 1u);  // edge
    EXPECT_EQ(in.UB(1), 1u);  // straight
    // The field stores the bit count minus 2. A delta of ±2000 needs 11 bits and a sign (12 in
    // all), and ±1000 needs 10 bits and a sign (11).
    EXPECT_EQ(in.UB(4), e.bits - 2);
    EXPECT_EQ(in.UB(1), 0u);  // GeneralLineFlag
    EXPECT_EQ(in.UB(1), e.vertical ? 1u : 0u);
    EXPECT_EQ(in.SB(e.bits), e.delta);
  }
  // Six zero bits, a non-edge record with no flags set, end the shape.
  EXPECT_EQ(in.UB(6), 0u);    // end of shape
  in.Align();
  // After padding, the reader must sit exactly where the short header's length said the body ends.
  EXPECT_EQ(in.Byte(), shapeStart + shapeLength);

  // PlaceObject2, ShowFrame, End.
  EXPECT_EQ(in.U16(), 26 << 6 | 5);
  // Only the has-character flag is set; depth 1 and character 2, the shape, follow.
  EXPECT_EQ(in.U8(), 0x02);
  EXPECT_EQ(in.U16(), 1);
  EXPECT_EQ(in.U16(), 2);
  // ShowFrame has code 1 and no body; the End tag is two zero bytes, after which the file must
  // end.
  EXPECT_EQ(in.U16(), 1 << 6);
  EXPECT_EQ(in.U16(), 0);
  EXPECT_EQ(in.Byte(), swf.size());
}

// 33 x 17 pixels must come back from the runtime's parser as 660 x 340 twips, for both the frame
// and the shape.
TEST_F(JpgToSwf, TheRuntimeReadsTheMovie) {
  MakeJpeg("p.jpg", 33, 17);
  Run("quorvane.jpgtoswf \"" + dir / "p.jpg" + "\"\n");
  const std::vector<uint8_t> swf = ReadBytes(dir / "p.swf");
  auto movie = movie::swf::Movie::Parse(swf);
  EXPECT_EQ(movie->header.version, 4);
  EXPECT_EQ(movie->header.frameSize, (movie::swf::Rect{0, 660, 0, 340}));
  EXPECT_DOUBLE_EQ(movie->header.frameRate, 10.0);
  EXPECT_EQ(movie->header.frameCount, 1);
  EXPECT_EQ(movie->backgroundColor, 0xffffffu);
  ASSERT_NE(movie->FindCharacter(1), nullptr);
  EXPECT_EQ(movie->FindCharacter(1)->kind, movie::swf::CharacterKind::Bitmap);
  ASSERT_NE(movie->FindCharacter(2), nullptr);
  EXPECT_EQ(movie->FindCharacter(2)->bounds, (movie::swf::Rect{0, 660, 0, 340}));
}

// Two conversions in one console session: each movie numbers its characters from 1 again, so no
// numbering is carried from one run to the next.
TEST_F(JpgToSwf, SecondConversionNumbersFromOneAgain) {
  MakeJpeg("a.jpg", 10, 10);
  MakeJpeg("b.jpg", 20, 10);
  Run("quorvane.jpgtoswf \"" + dir / "a.jpg" + "\"\nquorvane.jpgtoswf \"" + dir / "b.jpg" + "\"\n");
  for (const char* name : {"a.swf", "b.swf"}) {
    SCOPED_TRACE(name);
    auto movie = movie::swf::Movie::Parse(ReadBytes(dir / name));
    EXPECT_EQ(movie->characters.size(), 2u);
    EXPECT_NE(movie->FindCharacter(1), nullptr);
    EXPECT_NE(movie->FindCharacter(2), nullptr);
  }
}

// The output name swaps the first ".jpg" in the file name, in any letter case, for ".swf" and
// keeps the rest; the folder part is left alone.
TEST_F(JpgToSwf, OutputNames) {
  std::filesystem::create_directory(dir / "x.jpg.d");
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {
      {"picture.JPG", "picture.swf"},
      {"picture.Jpg.jpg", "picture.swf.jpg"},
      {"photo.jpg.bak", "photo.swf.bak"},
      {"x.jpg.d/inner.jpg", "x.jpg.d/inner.swf"},  // only the file name is looked at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The x.jpg.d folder made above lets the last case write its picture inside it.
    MakeJpeg(c.input, 8, 8);
    ConsoleResult r = Run("quorvane.jpgtoswf \"" + dir / c.input + "\"\n");
    EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
    const std::vector<uint8_t> swf = ReadBytes(dir / c.output);
    // The prefix is capped at the file size, so a short or empty output cannot be read past its
    // end.
    EXPECT_EQ(std::string(swf.begin(), swf.begin() + std::min<size_t>(3, swf.size())), "FWS");
  }
}

// Each refusal shows as an error line naming the command, its quoted argument and the message. All
// pictures are made before any case runs.
TEST_F(JpgToSwf, Refusals) {
  const std::vector<uint8_t> small = MakeJpeg("picture", 8, 8);
  MakeJpeg("wide.jpg", 1639, 2);
  MakeJpeg("tall.jpg", 2, 1700);
  MakeJpeg("edge.jpg", 1638, 1638);
  WriteText(dir / "text.jpg", "not a picture");
  struct Case {
    std::string file, message;
  } cases[] = {
      {dir / "picture", "Cannot name the SWF file for " + dir / "picture" + ": the name has no \".jpg\""},
      {dir / "wide.jpg", "Picture too large for a SWF movie: 1639 x 2 pixels (at most 1638 x 1638)"},
      {dir / "tall.jpg", "Picture too large for a SWF movie: 2 x 1700 pixels (at most 1638 x 1638)"},
      {dir / "text.jpg", "Not a JPEG file: starts with 0x6e 0x6f"},
      {dir / "missing.jpg", "Cannot open file " + dir / "missing.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ConsoleResult r = Run("quorvane.jpgtoswf \"" + c.file + "\"\n");
    EXPECT_TRUE(r.Has(ErrorLine("quorvane.jpgtoswf", "\"" + c.file + "\"", c.message))) << r.out;
  }
  EXPECT_EQ(ReadBytes(dir / "picture"), small);  // the picture is not overwritten
  // Refused pictures leave no movie behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "wide.swf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tall.swf"));
  // 1638 pixels is the largest that fits: 32760 twips.
  ConsoleResult r = Run("quorvane.jpgtoswf \"" + dir / "edge.jpg" + "\"\n");
  EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
  // 1638 x 20 = 32760 twips is accepted, while 1639 x 20 = 32780 is the first size refused, as the
  // wide and tall cases show.
  EXPECT_EQ(movie::swf::Movie::Parse(ReadBytes(dir / "edge.swf"))->header.frameSize,
            (movie::swf::Rect{0, 32760, 0, 32760}));
}

// A folder where the movie should go makes the write fail, yet no error line appears and the
// folder is left in place.
TEST_F(JpgToSwf, UncreatableOutputIsSilent) {
  MakeJpeg("p.jpg", 8, 8);
  std::filesystem::create_directory(dir / "p.swf");  // a folder in the way
  ConsoleResult r = Run("quorvane.jpgtoswf \"" + dir / "p.jpg" + "\"\n");
  EXPECT_EQ(r.out.find("!error"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "p.swf"));
}

}  // namespace
}  // namespace quorvane::testing
