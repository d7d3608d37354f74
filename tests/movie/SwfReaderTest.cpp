// Reader, writer and action decoding of the SWF layer, on movies made by the builder.

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>

#include "movie/swf/Actions.h"
#include "movie/swf/BitWriter.h"
#include "movie/swf/Movie.h"
#include "movie/swf/Shape.h"
#include "support/MemoryLimit.h"
#include "support/SwfBuilder.h"

using namespace quorvane::movie::swf;
using quorvane::testing::ActionBuilder;
using quorvane::testing::LimitAddressSpace;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TimelineBuilder;

namespace {

// Re-encodes an FWS file as ZWS: header, compressed length, LZMA properties, raw stream.
std::vector<uint8_t> ToLzmaSwf(const std::vector<uint8_t>& fws) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  lzma_stream strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&strm, &opt), LZMA_OK);
  // One buffer of twice the input plus 1024 bytes must hold the whole stream, since nothing grows
  // it if the encoder runs out of room.
  std::vector<uint8_t> out(fws.size() * 2 + 1024);
  // The 8-byte SWF header stays uncompressed in a ZWS file, so only the bytes after it are fed to
  // the encoder.
  strm.next_in = fws.data() + 8;
  strm.avail_in = fws.size() - 8;
  strm.next_out = out.data();
  strm.avail_out = out.size();
  // lzma_code keeps returning LZMA_OK while it still has output to write; the loop ends on
  // LZMA_STREAM_END or any other status.
  while (lzma_code(&strm, LZMA_FINISH) == LZMA_OK) {
  }
  // Trims the buffer to the bytes the encoder actually wrote.
  out.resize(out.size() - strm.avail_out);
  lzma_end(&strm);
  // .lzma: 5 bytes properties, 8 bytes size, data.
  std::vector<uint8_t> z = {'Z', 'W', 'S', fws[3], fws[4], fws[5], fws[6], fws[7]};
  // The length stored in the ZWS header covers only the raw stream after the 13-byte prefix: 113
  // encoder bytes give 100.
  uint32_t clen = static_cast<uint32_t>(out.size() - 13);
  // Stored little-endian, low byte first.
  for (int i = 0; i < 4; ++i) z.push_back(static_cast<uint8_t>(clen >> (8 * i)));
  // Keeps the 5 properties bytes and skips the 8-byte size field, so the result reads header,
  // length, properties, stream.
  z.insert(z.end(), out.begin(), out.begin() + 5);
  z.insert(z.end(), out.begin() + 13, out.end());
  return z;
}

// Each call returns a fresh builder, so a test can build the same movie twice, once plain and once
// compressed.
SwfBuilder ThreeFrameMovie() {
  // Sizes are given in pixels and read back in twips, 20 to the pixel, so 320 by 240 becomes 6400
  // by 4800.
  SwfBuilder b(6, 24.5, 320, 240);
  b.SetBackgroundColor(1, 2, 3);
  b.DoAction(ActionBuilder().TraceText("one")).FrameLabel("start").ShowFrame();
  b.ShowFrame();
  // The true argument makes this an anchor label, which the first test reads back as
  // labels[1].anchor.
  b.FrameLabel("End", true).ShowFrame();
  return b;
}

// A MATRIX record that only moves.
void PutTranslate(BitWriter& w, int32_t tx, int32_t ty) {
  // The two clear flags leave out the scale and rotate parts, so only the translation follows.
  w.UB(1, 0);
  w.UB(1, 0);
  // SignedBits picks one width that both values fit in: for 200 and -40 it is 9, since 200 needs 8
  // bits of magnitude plus a sign bit.
  unsigned n = BitWriter::SignedBits({tx, ty});
  w.UB(5, n);
  w.SB(n, tx);
  w.SB(n, ty);
  // Flush pads the bit fields to a whole byte, so the next byte-sized write starts aligned.
  w.Flush();
}

void PutRgba(BitWriter& w, uint32_t rgba) {
  // Writes the four bytes from the top down, so 0x11223344 reads back as red 0x11, green 0x22,
  // blue 0x33, alpha 0x44.
  for (int s = 24; s >= 0; s -= 8) w.U8(static_cast<uint8_t>(rgba >> s));
}

// A MORPHFILLSTYLE with a two-stop gradient (type 0x10, 0x12 or 0x13), reflected.
std::vector<uint8_t> MorphGradient(uint8_t type) {
  BitWriter w;
  w.U8(type);
  // The start matrix moves nowhere and the end one moves by (200, -40); the shape test checks the
  // end tx of 200.
  PutTranslate(w, 0, 0);
  PutTranslate(w, 200, -40);
  // The top bits hold the spread mode, which the tests read back as Reflect, and the low bits hold
  // the stop count of 2.
  w.U8(0x40 | 2);
  // Each morph stop is written as start ratio, start colour, end ratio, end colour, so the start
  // and end gradients are interleaved.
  w.U8(0), PutRgba(w, 0xff0000ff), w.U8(10), PutRgba(w, 0x00ff0080);
  w.U8(255), PutRgba(w, 0x0000ffff), w.U8(200), PutRgba(w, 0xffffff00);
  // The focal type adds start and end focal points in signed 8.8 fixed point: -128 / 256 = -0.5
  // and 64 / 256 = 0.25, the values the shape test expects.
  if (type == 0x13) w.U16(static_cast<uint16_t>(-128)), w.U16(64);
  return w.Finish();
}

}  // namespace

// The same movie is read as FWS, as CWS from the builder and as ZWS from ToLzmaSwf; every field
// must match, and fileLength is the uncompressed size in all three.
TEST(SwfReader, ReadsHeaderInAllThreeEncodings) {
  auto fws = ThreeFrameMovie().Build(false);
  auto cws = ThreeFrameMovie().Build(true);
  auto zws = ToLzmaSwf(fws);
  for (const auto* file : {&fws, &cws, &zws}) {
    auto movie = Movie::Parse(*file);
    EXPECT_EQ(movie->header.version, 6);
    EXPECT_EQ(movie->header.frameSize, (Rect{0, 6400, 0, 4800}));
    EXPECT_DOUBLE_EQ(movie->header.frameRate, 24.5);
    EXPECT_EQ(movie->header.frameCount, 3);
    EXPECT_EQ(movie->header.fileLength, fws.size());
    EXPECT_EQ(movie->root.FrameCount(), 3);
    EXPECT_EQ(movie->backgroundColor, 0x010203u);
    // Label lookup ignores case and gives 1-based frame numbers, with 0 for a name that is not
    // there.
    EXPECT_EQ(movie->root.FindLabel("START"), 1);
    EXPECT_EQ(movie->root.FindLabel("end"), 3);
    EXPECT_TRUE(movie->root.labels[1].anchor);
    EXPECT_EQ(movie->root.FindLabel("missing"), 0);
  }
  // Compression is the only header field that differs between the three encodings.
  EXPECT_EQ(Movie::Parse(cws)->header.compression, Compression::Zlib);
  EXPECT_EQ(Movie::Parse(zws)->header.compression, Compression::Lzma);
}

TEST(SwfReader, MalformedMoviesGiveClearErrors) {
  auto badZlib = ThreeFrameMovie().Build(true);
  // Flipping every byte from index 10 on keeps the 8-byte header and the two bytes after it, so
  // the damage lies inside the compressed data.
  for (size_t i = 10; i < badZlib.size(); ++i) badZlib[i] ^= 0x5a;
  struct Case {
    std::vector<uint8_t> bytes;
    std::string needle;
  } cases[] = {
      {{'F', 'W'}, "shorter than its 8-byte header"},
      {{'X', 'W', 'S', 6, 0, 0, 0, 0}, "signature"},
      {{'F', 'W', 'S', 6, 9, 0, 0, 0, 0x50}, "truncated movie header"},
      {badZlib, "zlib"},
      {{'Z', 'W', 'S', 10, 20, 0, 0, 0, 1, 2}, "LZMA"},
      {{'C', 'W', 'S', 10, 4, 0, 0, 0}, "below its header size"},
  };
  // Each case must throw SwfError with its needle somewhere in the message; a parse that returns
  // counts as a failure.
  for (const auto& c : cases) {
    // The alone encoder is used for its fixed 13-byte prefix, which the splice below takes apart.
    try {
      Movie::Parse(c.bytes);
      ADD_FAILURE() << "no error for case " << c.needle;
    } catch (const SwfError& e) {
      EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
    }
  }
}

// A tag that claims more bytes than the file holds ends the tags: it keeps what
// is there, and the frames before it play.
TEST(SwfReader, TagPastTheEndIsCutShort) {
  SwfBuilder b(6);
  b.DoAction(ActionBuilder().TraceText("one")).ShowFrame();
  b.DoAction(ActionBuilder().TraceText("two")).ShowFrame();
  auto bytes = b.Build(false);
  // The End tag and the last ShowFrame go, and the second DoAction loses its last bytes.
  bytes.resize(bytes.size() - 2 - 2 - 3);
  auto movie = Movie::Parse(bytes);
  // The frame before the cut survives, and since no End tag was read, the timeline reports that it
  // did not end.
  ASSERT_GE(movie->root.frames.size(), 1u);
  ASSERT_EQ(movie->root.frames[0].size(), 1u);
  EXPECT_EQ(movie->root.frames[0][0].kind, ControlTag::Kind::DoAction);
  EXPECT_FALSE(movie->root.ended);
  // A long-form length far past the end, right after the header.
  auto header = SwfBuilder(6).Build(false);
  // Drops the End tag of an empty movie so the appended tag follows the header directly.
  header.resize(header.size() - 2);
  for (uint8_t byte : {0x3f, 0x03, 0x22, 0xff, 0x00, 0x00, 0x07, 0x06}) header.push_back(byte);
  // Rewrites the declared file length to the new size, so only the appended tag's length is out of
  // range.
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(header.size() >> (8 * i));
  // Parsing must stop at the oversized tag rather than throw.
  EXPECT_NO_THROW(Movie::Parse(header));
}

TEST(SwfReader, RejectsActionScript3Movies) {
  SwfBuilder b(9);
  // Parse refuses a version-9 movie whose FileAttributes carries the flag 0x08.
  b.FileAttributes(0x08).ShowFrame();
  EXPECT_THROW(Movie::Parse(b.Build()), SwfError);
}

TEST(SwfReader, ParsesSpritesPlacementsAndDefinitions) {
  SwfBuilder b(8);
  // Bounds given as 0..10 are read back as 0..200 twips.
  b.DefineShape(1, 0, 0, 10, 10);
  TimelineBuilder sprite(8);
  // The sprite's first frame holds a Stop action and a named placement, its second a removal at
  // depth 1; the checks below follow that layout.
  sprite.DoAction(ActionBuilder().Stop()).PlaceObject2(1, 1, "inner").ShowFrame().RemoveObject2(1).ShowFrame();
  b.DefineSprite(2, sprite);
  b.DefineEditText(3, "_root.v", "hello");
  b.DefineButton2(4, 1, ActionBuilder().TraceText("clicked"));
  b.ExportAssets({{2, "Clip"}});
  b.ImportAssets("lib.swf", {{9, "Thing"}});
  b.DoInitAction(2, ActionBuilder().TraceText("init"));
  b.PlaceObject2(5, 2, "clip", {{quorvane::testing::kEventLoad, ActionBuilder().TraceText("load")}});
  b.PlaceObject(6, 1);
  b.ShowFrame();
  b.Protect();
  auto movie = Movie::Parse(b.Build());

  const Character* shape = movie->FindCharacter(1);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->kind, CharacterKind::Shape);
  EXPECT_EQ(shape->bounds, (Rect{0, 200, 0, 200}));
  EXPECT_FALSE(shape->body.empty());

  // Lookup by this name resolves to the sprite defined as character 2.
  const Character* sp = movie->FindExport("clip");
  ASSERT_NE(sp, nullptr);
  ASSERT_EQ(sp->kind, CharacterKind::Sprite);
  ASSERT_EQ(sp->sprite->FrameCount(), 2);
  // Only control tags enter a frame, so the sprite's first frame holds exactly the DoAction and
  // the PlaceObject2.
  ASSERT_EQ(sp->sprite->frames[0].size(), 2u);
  EXPECT_EQ(sp->sprite->frames[0][0].kind, ControlTag::Kind::DoAction);
  EXPECT_EQ(sp->sprite->frames[0][1].place.name, "inner");
  EXPECT_EQ(sp->sprite->frames[1][0].kind, ControlTag::Kind::Remove);
  EXPECT_EQ(sp->sprite->frames[1][0].depth, 1);

  const Character* et = movie->FindCharacter(3);
  ASSERT_NE(et, nullptr);
  EXPECT_EQ(et->editText->variableName, "_root.v");
  EXPECT_EQ(et->editText->initialText, "hello");

  const Character* button = movie->FindCharacter(4);
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->button->actions.size(), 1u);
  EXPECT_EQ(button->button->actions[0].conditions, kCondOverDownToOverUp);
  EXPECT_EQ(button->button->records.size(), 1u);

  ASSERT_EQ(movie->imports.size(), 1u);
  EXPECT_EQ(movie->imports[0].url, "lib.swf");
  // The Protect tag sets this flag instead of entering a frame.
  EXPECT_TRUE(movie->protect);

  // The ImportAssets tag stays in its frame too (its library's init actions run there).
  const auto& frame = movie->root.frames[0];
  // Definitions, the export and the Protect tag stay out of the frame list, leaving four control
  // tags in their file order: ImportAssets, DoInitAction, PlaceObject2, PlaceObject.
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_EQ(frame[0].code, kTagImportAssets);
  EXPECT_EQ(frame[1].kind, ControlTag::Kind::DoInitAction);
  EXPECT_EQ(frame[1].spriteId, 2);
  const auto& place = frame[2].place;
  EXPECT_EQ(place.depth, 5);
  EXPECT_EQ(place.characterId, 2);
  ASSERT_EQ(place.clipActions.size(), 1u);
  // The single clip action carries only the load event bit.
  EXPECT_EQ(place.clipActions[0].events, static_cast<uint32_t>(kClipLoad));
  // The first-version PlaceObject tag is read as placement version 1.
  EXPECT_EQ(frame[3].place.version, 1);
  EXPECT_EQ(frame[3].place.depth, 6);
}

TEST(SwfActions, DecodesEveryPushTypeAndPayload) {
  ActionBuilder a;
  a.ConstantPool({"alpha", "beta"});
  a.Push({std::string("s"), 1.5, 7, true, quorvane::testing::Null{}, quorvane::testing::Undefined{},
          quorvane::testing::Register{3}, quorvane::testing::Constant{1}, quorvane::testing::Constant{300}});
  a.PushFloat(0.25f);
  a.GetUrl("FSCommand:quit", "");
  // The jump targets its own start, so its branch runs backward.
  a.Label("top").Jump("top");
  a.DefineFunction2("f", 4, kPreloadThis | kPreloadRoot, {{1, "a"}, {0, "b"}}, ActionBuilder().Return());
  a.Try(ActionBuilder().Op(kActionThrow), nullptr, nullptr, "", 2);
  auto code = a.Bytes();
  // Read takes a byte offset and returns the action's code, its payload and the offset of the next
  // action, which each step below follows.
  ActionReader reader(code);

  Action act = reader.Read(0);
  ASSERT_EQ(act.code, kActionConstantPool);
  EXPECT_EQ(DecodeConstantPool(act.payload), (std::vector<std::string>{"alpha", "beta"}));

  act = reader.Read(act.next);
  ASSERT_EQ(act.code, kActionPush);
  auto values = DecodePush(act.payload);
  ASSERT_EQ(values.size(), 9u);
  using T = PushValue::Type;
  EXPECT_EQ(values[0].type, T::String);
  EXPECT_EQ(values[0].text, "s");
  EXPECT_EQ(values[1].number, 1.5);
  EXPECT_EQ(values[2].integer, 7);
  EXPECT_EQ(values[3].type, T::Boolean);
  EXPECT_TRUE(values[3].boolean);
  EXPECT_EQ(values[4].type, T::Null);
  EXPECT_EQ(values[5].type, T::Undefined);
  EXPECT_EQ(values[6].type, T::Register);
  EXPECT_EQ(values[6].index, 3);
  EXPECT_EQ(values[7].type, T::Constant);
  EXPECT_EQ(values[7].index, 1);
  EXPECT_EQ(values[8].index, 300);

  act = reader.Read(act.next);
  EXPECT_EQ(DecodePush(act.payload)[0].number, 0.25);

  act = reader.Read(act.next);
  auto url = DecodeGetUrl(act.payload);
  EXPECT_EQ(url.url, "FSCommand:quit");

  act = reader.Read(act.next);
  ASSERT_EQ(act.code, kActionJump);
  // The Jump record is 5 bytes (code, 2-byte length, 2-byte offset) and the offset counts from the
  // action after it, so reaching its own start takes -5.
  EXPECT_EQ(DecodeBranchOffset(act.payload), -5);

  act = reader.Read(act.next);
  // The true flag selects the DefineFunction2 layout, with a register count, preload flags and
  // register-bound parameters.
  auto fn = DecodeDefineFunction(act.payload, true);
  EXPECT_EQ(fn.name, "f");
  EXPECT_EQ(fn.registerCount, 4);
  EXPECT_EQ(fn.flags, kPreloadThis | kPreloadRoot);
  ASSERT_EQ(fn.params.size(), 2u);
  // Parameters keep their registers and names in order: "a" with register 1, then "b" with
  // register 0.
  EXPECT_EQ(fn.params[0].reg, 1);
  EXPECT_EQ(fn.params[1].name, "b");
  // The body is one Return byte, so codeSize is 1.
  EXPECT_EQ(fn.codeSize, 1);

  // The function body follows the DefineFunction2 record rather than sitting in its payload, so
  // the offset must skip codeSize bytes to reach the Try.
  act = reader.Read(act.next + fn.codeSize);
  auto t = DecodeTry(act.payload);
  EXPECT_TRUE(t.catchInRegister);
  // The last Try argument, register 2, sends the caught value to a register instead of a named
  // variable.
  EXPECT_EQ(t.catchRegister, 2);
  // trySize covers the single Throw byte of the try block.
  EXPECT_EQ(t.trySize, 1);
}

TEST(SwfActions, TruncatedRecordsAreErrors) {
  // Each vector is one hand-written Push record: the first ends after one of its two length bytes,
  // the second declares five payload bytes but holds two.
  std::vector<uint8_t> cutLength = {0x96, 0x05};
  std::vector<uint8_t> cutPayload = {0x96, 0x05, 0x00, 0x00, 'a'};
  std::vector<uint8_t> badPushType = {0x96, 0x01, 0x00, 0x42};
  EXPECT_THROW(ActionReader(cutLength).Read(0), SwfError);
  EXPECT_THROW(ActionReader(cutPayload).Read(0), SwfError);
  // An offset past the end of the code throws rather than giving an empty action.
  EXPECT_THROW(ActionReader(cutPayload).Read(10), SwfError);
  // The reader accepts these records as whole; DecodePush then rejects an unknown value type and a
  // string with no terminating zero.
  EXPECT_THROW(DecodePush(ActionReader(badPushType).Read(0).payload), SwfError);
  std::vector<uint8_t> unterminated = {0x96, 0x02, 0x00, 0x00, 'a'};
  EXPECT_THROW(DecodePush(ActionReader(unterminated).Read(0).payload), SwfError);
}

TEST(SwfWriter, TagHeadersUseTheLongFormFrom63Bytes) {
  struct Case {
    size_t length;
    size_t headerSize;
  } cases[] = {{0, 2}, {62, 2}, {63, 6}, {64, 6}, {5000, 6}};
  for (const auto& c : cases) {
    BitWriter w;
    std::vector<uint8_t> body(c.length, 0xab);
    TagWriter::WriteTag(w, 21, body);
    auto out = w.Finish();
    ASSERT_EQ(out.size(), c.headerSize + c.length) << c.length;
    // The code word is little-endian, with the tag code in its top 10 bits and the short length in
    // the low 6.
    uint16_t first = static_cast<uint16_t>(out[0] | (out[1] << 8));
    EXPECT_EQ(first >> 6, 21);
    if (c.headerSize == 2) {
      EXPECT_EQ(first & 0x3f, c.length);
    } else {
      EXPECT_EQ(first & 0x3f, 63);
      // Only the low three bytes of the 32-bit length are compared, which is enough for 5000.
      EXPECT_EQ(out[2] | (out[3] << 8) | (out[4] << 16), static_cast<int>(c.length));
    }
  }
}

TEST(SwfWriter, BitFieldsRoundTripAndUseSmallestCounts) {
  struct Case {
    std::initializer_list<int64_t> values;
    unsigned bits;
  } cases[] = {{{0, 0}, 1}, {{2000}, 12}, {{1000, -1000}, 11}, {{-1}, 2}, {{1}, 2}, {{1310720}, 22}, {{-2}, 3}};
  for (const auto& c : cases) EXPECT_EQ(BitWriter::SignedBits(c.values), c.bits);
  EXPECT_EQ(BitWriter::UnsignedBits(0), 0u);
  EXPECT_EQ(BitWriter::UnsignedBits(2), 2u);

  BitWriter w;
  w.UB(3, 5);
  w.SB(12, -2000);
  // FB writes 16.16 fixed point, so 20 / 64 = 0.3125 goes out as 20480 in 22 bits.
  w.FB(22, 20.0 / 64);
  // 3 + 12 + 22 = 37 bits, padded here to 5 bytes before the byte-sized U16.
  w.Flush();
  w.U16(0xbeef);
  w.WriteRect({0, 2000, -5, 1000});
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{9, 8, 7});
  // Attached bytes appear in the output where they were attached, before the U8 written after
  // them.
  w.Attach(shared);
  w.U8(1);
  // Length must agree with the size Finish returns, and Finish is called again below for the bytes
  // to read back.
  EXPECT_EQ(w.Length(), w.Finish().size());
  auto out = w.Finish();
  ByteReader r(out);
  EXPECT_EQ(r.UB(3), 5u);
  EXPECT_EQ(r.SB(12), -2000);
  EXPECT_DOUBLE_EQ(r.FB(22), 20.0 / 64);
  EXPECT_EQ(r.U16(), 0xbeef);
  EXPECT_EQ(ReadRect(r), (Rect{0, 2000, -5, 1000}));
  EXPECT_EQ(r.U8(), 9);
  EXPECT_EQ(r.U8(), 8);
  EXPECT_EQ(r.U8(), 7);
  EXPECT_EQ(r.U8(), 1);
  EXPECT_TRUE(r.AtEnd());
  // Reading past the end throws SwfError.
  EXPECT_THROW(r.U8(), SwfError);
}

TEST(SwfWriter, WritesAFixedSixteenBitFrameRect) {
  // The last argument fixes each frame-rectangle field at 16 bits instead of the smallest width
  // that fits.
  auto file = TagWriter::WriteMovie(4, {0, 2000, 0, 1000}, 10.0, 1, {}, false, 16);
  // 8-byte header, 5 + 4*16 bits = 69 bits = 9 bytes, rate, count.
  ASSERT_EQ(file.size(), 8u + 9 + 2 + 2);
  EXPECT_EQ(file[0], 'F');
  EXPECT_EQ(file[3], 4);
  // Byte 4 is the low byte of the declared length, here the whole 21-byte file.
  EXPECT_EQ(file[4], file.size());
  // The frame rate is 8.8 fixed point, low byte first: fraction 0x00, then 10 frames per second.
  EXPECT_EQ(file[17], 0x00);
  EXPECT_EQ(file[18], 0x0A);
  auto h = Movie::ReadHeader(file);
  EXPECT_EQ(h.frameSize, (Rect{0, 2000, 0, 1000}));
  EXPECT_EQ(h.frameCount, 1);
}

TEST(SwfShape, MorphFillStylesHoldBothEnds) {
  BitWriter bitmap;
  bitmap.U8(0x41);  // clipped, smoothed
  // One bitmap id, 7, serves both ends of the morph.
  bitmap.U16(7);
  PutTranslate(bitmap, 20, 20);
  // The end matrix moves by (-60, 100); the cases check its tx of -60.
  PutTranslate(bitmap, -60, 100);
  BitWriter solid;
  // Type 0 is a solid fill, followed by the start colour and then the end colour.
  solid.U8(0);
  PutRgba(solid, 0x11223344);
  PutRgba(solid, 0x55667788);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    FillKind kind;
    size_t stops;
    int32_t endTx;
    double startFocal, endFocal;
  } cases[] = {
      {"solid", solid.Finish(), FillKind::Solid, 0, 0, 0, 0},
      {"linear", MorphGradient(0x10), FillKind::Linear, 2, 200, 0, 0},
      {"radial", MorphGradient(0x12), FillKind::Radial, 2, 200, 0, 0},
      {"focal", MorphGradient(0x13), FillKind::Focal, 2, 200, -0.5, 0.25},
      {"bitmap", bitmap.Finish(), FillKind::Bitmap, 0, -60, 0, 0},
  };
  for (const auto& c : cases) {
    ByteReader r(c.bytes, "test fill");
    // Each record must be consumed exactly, leaving the reader at its end.
    MorphFillStyle f = ReadMorphFillStyle(r, "test fill");
    EXPECT_TRUE(r.AtEnd()) << c.what;
    EXPECT_EQ(f.start.kind, c.kind) << c.what;
    EXPECT_EQ(f.end.kind, c.kind) << c.what;
    EXPECT_EQ(f.start.gradient.stops.size(), c.stops) << c.what;
    EXPECT_EQ(f.end.gradient.stops.size(), c.stops) << c.what;
    EXPECT_EQ(f.end.matrix.tx, c.endTx) << c.what;
    EXPECT_EQ(f.start.gradient.focalPoint, c.startFocal) << c.what;
    EXPECT_EQ(f.end.gradient.focalPoint, c.endFocal) << c.what;
    // Solid and bitmap fills have no stops, so the gradient checks below apply only to the three
    // gradient cases.
    if (c.stops == 0) continue;
    // Stops alternate start and end in the record.
    EXPECT_EQ(f.start.gradient.spread, SpreadMode::Reflect) << c.what;
    EXPECT_EQ(f.end.gradient.spread, SpreadMode::Reflect) << c.what;
    EXPECT_EQ(f.start.gradient.stops[0].color, (Rgba{255, 0, 0, 255})) << c.what;
    EXPECT_EQ(f.end.gradient.stops[0].ratio, 10) << c.what;
    EXPECT_EQ(f.end.gradient.stops[0].color, (Rgba{0, 255, 0, 128})) << c.what;
    EXPECT_EQ(f.start.gradient.stops[1].ratio, 255) << c.what;
    EXPECT_EQ(f.end.gradient.stops[1].color, (Rgba{255, 255, 255, 0})) << c.what;
  }
  const auto& solidCase = cases[0];
  ByteReader r(solidCase.bytes);
  MorphFillStyle s = ReadMorphFillStyle(r, "test fill");
  EXPECT_EQ(s.start.color, (Rgba{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(s.end.color, (Rgba{0x55, 0x66, 0x77, 0x88}));
  const auto& bitmapCase = cases[4];
  ByteReader rb(bitmapCase.bytes);
  MorphFillStyle b = ReadMorphFillStyle(rb, "test fill");
  EXPECT_EQ(b.start.bitmapId, 7);
  EXPECT_EQ(b.end.bitmapId, 7);
  // Type 0x41 gives a bitmap fill that is clipped rather than repeated, and smoothed.
  EXPECT_FALSE(b.start.repeat);
  EXPECT_TRUE(b.start.smooth);
  EXPECT_EQ(b.start.matrix.tx, 20);

  // Fill type 0x20 is unknown; the error must name it in decimal (32) together with the context
  // string passed in.
  std::vector<uint8_t> unknown = {0x20, 0, 0};
  ByteReader ru(unknown);
  try {
    ReadMorphFillStyle(ru, "morph line style");
    ADD_FAILURE() << "no error for an unknown fill type";
  } catch (const SwfError& e) {
    EXPECT_NE(std::string(e.what()).find("type 32 in morph line style"), std::string::npos) << e.what();
  }
}

TEST(SwfShape, MorphLineStylesTakeGradientFills) {
  // DefineMorphShape2 with one line style painted by a gradient and no edges.
  BitWriter styles;
  styles.U8(0);  // no fill styles
  // One line style.
  styles.U8(1);
  // Start width 40 and end width 80, which the interpolation below turns into 60 at ratio 0.5.
  styles.U16(40), styles.U16(80);
  // Start cap and join are 0; the set bit is the has-fill flag, so a MORPHFILLSTYLE follows
  // instead of two colours.
  styles.UB(2, 0), styles.UB(2, 0), styles.UB(1, 1), styles.UB(1, 0), styles.UB(1, 0), styles.UB(1, 0);
  styles.UB(5, 0), styles.UB(1, 0), styles.UB(2, 0);
  styles.Bytes(MorphGradient(0x10));
  // No fill bits and one line bit for the start edges, which hold nothing.
  styles.UB(4, 0), styles.UB(4, 1);
  styles.UB(1, 0), styles.UB(5, 0);  // end of the start edges
  styles.Flush();
  auto startPart = styles.Finish();
  BitWriter body;
  // Character id 9.
  body.U16(9);
  // Start and end bounds, then start and end edge bounds, all 0..400.
  for (int i = 0; i < 4; ++i) body.WriteRect({0, 400, 0, 400});
  body.U8(0);
  // The offset to the end edges counts from after this field, so it equals the size of the start
  // part.
  body.U32(static_cast<uint32_t>(startPart.size()));
  body.Bytes(startPart);
  // The end edges hold only their bit counts and the end record.
  body.UB(4, 0), body.UB(4, 1), body.UB(1, 0), body.UB(5, 0);
  body.Flush();
  MorphShapeDef m = ParseMorphShape(body.Finish(), kTagDefineMorphShape2);
  ASSERT_EQ(m.lines.size(), 1u);
  const MorphLineStyle& l = m.lines[0];
  EXPECT_EQ(l.start.width, 40);
  EXPECT_EQ(l.end.width, 80);
  ASSERT_TRUE(l.start.fill && l.end.fill);
  EXPECT_EQ(l.start.fill->kind, FillKind::Linear);
  EXPECT_EQ(l.end.fill->matrix.tx, 200);
  EXPECT_EQ(l.end.fill->gradient.stops[0].color, (Rgba{0, 255, 0, 128}));
  ASSERT_TRUE(m.At(0.5).groups[0].lines[0].fill);
  // At interpolates by ratio: (40 + 80) / 2 = 60, and the gradient fill survives into the
  // interpolated line.
  EXPECT_EQ(m.At(0.5).groups[0].lines[0].width, 60);
}

// DecompressedPrefix must give the file's own header, signature included, plus the uncompressed
// body, cut to the count asked for.
TEST(SwfReader, DecompressedPrefixDecodesOnlyWhatIsAsked) {
  auto fws = ThreeFrameMovie().Build(false);
  auto cws = ThreeFrameMovie().Build(true);
  auto zws = ToLzmaSwf(fws);
  for (const auto* file : {&fws, &cws, &zws}) {
    for (size_t count : {size_t(0), size_t(5), size_t(8), size_t(25), fws.size(), fws.size() + 100}) {
      std::vector<uint8_t> expected(file->begin(), file->begin() + 8);
      expected.insert(expected.end(), fws.begin() + 8, fws.end());
      // A count of 5 keeps part of the header only, while fws.size() + 100 keeps the whole file.
      expected.resize(std::min(count, expected.size()));
      EXPECT_EQ(DecompressedPrefix(*file, count), expected) << char((*file)[0]) << "WS, " << count << " bytes";
    }
  }
  // Damaged or short files give what there is, without an error.
  auto badZlib = cws;
  for (size_t i = 10; i < badZlib.size(); ++i) badZlib[i] ^= 0x5a;
  // Twelve bytes: the header and four compressed bytes.
  std::vector<uint8_t> cut(cws.begin(), cws.begin() + 12);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t atMost;
  } cases[] = {
      {"damaged zlib", badZlib, 25},
      {"cut zlib", cut, 25},
      {"LZMA without a stream", {'Z', 'W', 'S', 10, 20, 0, 0, 0, 1, 2}, 8},
      {"unknown signature", {'X', 'W', 'S', 6, 0, 0, 0, 0, 9, 9}, 10},
      {"shorter than a header", {'C', 'W'}, 2},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> head;
    EXPECT_NO_THROW(head = DecompressedPrefix(c.bytes, 25)) << c.what;
    EXPECT_LE(head.size(), c.atMost) << c.what;
    // The first eight bytes, or all of a shorter file, must come back unchanged.
    size_t kept = std::min<size_t>(8, c.bytes.size());
    ASSERT_GE(head.size(), kept) << c.what;
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.begin() + kept, head.begin())) << c.what;
  }
}

namespace {

// The length field of a file's header set to `length`.
std::vector<uint8_t> WithDeclaredLength(std::vector<uint8_t> file, uint32_t length) {
  // Writes the length little-endian into bytes 4 to 7 and leaves the rest of the file as it is.
  for (size_t i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  return file;
}

// An uncompressed movie declaring one frame: `count` copies of one short tag, then End.
std::vector<uint8_t> MovieOfTags(uint16_t code, const std::vector<uint8_t>& body, size_t count) {
  std::vector<uint8_t> m = {'F', 'W', 'S', 10, 0, 0, 0, 0, 0x00 /* empty frame rectangle */, 0, 24, 1, 0};
  // Short-form tag header with the code above the 6 length bits, so the body must stay under 63
  // bytes.
  const uint16_t header = static_cast<uint16_t>(code << 6 | body.size());
  // Reserving up front keeps millions of appends from reallocating.
  m.reserve(m.size() + count * (2 + body.size()) + 2);
  for (size_t i = 0; i < count; ++i) {
    m.push_back(static_cast<uint8_t>(header));
    m.push_back(static_cast<uint8_t>(header >> 8));
    m.insert(m.end(), body.begin(), body.end());
  }
  // The End tag closes the tags.
  m.insert(m.end(), {0, 0});
  // The declared length matches the built file, so only the tag counts can be refused.
  const auto size = static_cast<uint32_t>(m.size());
  return WithDeclaredLength(std::move(m), size);
}

}  // namespace

TEST(SwfReader, CompressedMoviesTakeMemoryAsTheirDataArrives) {
  // Files of a few dozen bytes that declare 512 MB: six of them held at once must
  // not set that much aside. The address space is capped far below it.
  const std::vector<uint8_t> fws = ThreeFrameMovie().Build(false);
  const uint32_t huge = 512u << 20;
  for (const auto& file : {WithDeclaredLength(ThreeFrameMovie().Build(true), huge),
                           WithDeclaredLength(ToLzmaSwf(fws), huge)}) {
    // EXPECT_EXIT runs the block in a child process, so the address-space cap stays out of this
    // process; exit code 2 marks a movie whose size or frame count came out wrong.
    EXPECT_EXIT(
        {
          LimitAddressSpace(size_t(64) << 20);
          std::vector<std::shared_ptr<const Movie>> movies;
          for (int i = 0; i < 6; ++i) movies.push_back(Movie::Parse(file));
          for (const auto& m : movies)
            if (m->Bytes().size() != fws.size() || m->root.FrameCount() != 3) std::exit(2);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << char(file[0]) << "WS";
  }
}

// Wrong lengths never make DecompressSwf throw: it stops at whichever comes first, the declared
// length or the end of the decoded data, and its bytes must match the start of the original body.
TEST(SwfReader, DecompressionStopsAtTheDeclaredLengthOrTheEndOfTheData) {
  const std::vector<uint8_t> fws = ThreeFrameMovie().Build(false);
  const uint32_t size = static_cast<uint32_t>(fws.size());
  struct Case {
    const char* what;
    uint32_t declared;
    size_t cut;       // compressed bytes dropped from the end
    size_t expected;  // decompressed size, header included; 0: some, not all
  } cases[] = {
      {"exact", size, 0, fws.size()},
      {"declared shorter: cut there", size - 10, 0, fws.size() - 10},
      {"declared longer: what the stream holds", size + 1000, 0, fws.size()},
      {"stream cut short: what decoded", size, 12, 0},
  };
  for (const auto& compressed : {ThreeFrameMovie().Build(true), ToLzmaSwf(fws)}) {
    for (const Case& c : cases) {
      std::vector<uint8_t> file = WithDeclaredLength(compressed, c.declared);
      // Dropping 12 compressed bytes ends the stream early, so only part of the body decodes.
      file.resize(file.size() - c.cut);
      const std::string what = std::string(1, char(file[0])) + "WS " + c.what;
      Header header;
      std::vector<uint8_t> out;
      ASSERT_NO_THROW(out = DecompressSwf(file, header)) << what;
      if (c.expected) {
        EXPECT_EQ(out.size(), c.expected) << what;
      } else {
        EXPECT_GT(out.size(), 8u) << what;
        EXPECT_LT(out.size(), fws.size()) << what;
      }
      ASSERT_LE(out.size(), fws.size()) << what;
      // Only the bytes after the header are compared, as the header carries the compressed
      // signature and the declared length.
      EXPECT_TRUE(std::equal(out.begin() + 8, out.end(), fws.begin() + 8)) << what;
    }
  }
}

// Each limit is tried at its largest accepted count and at one above, which must fail with a
// message naming the limit.
TEST(SwfReader, MoviesOfCountlessTinyTagsAreRefused) {
  const std::vector<uint8_t> none, emptyLabel = {0};
  const uint16_t kMetadata = 77;  // a tag the runtime ignores
  struct Case {
    const char* what;
    uint16_t code;
    std::vector<uint8_t> body;
    size_t count;
    const char* error;  // nullptr: the movie loads
  } cases[] = {
      {"most frames", kTagShowFrame, none, 0xFFFF, nullptr},
      {"one frame too many", kTagShowFrame, none, 0x10000, "main timeline holds more than 65535 frames"},
      {"most control tags in a frame", kTagDoAction, none, 1 << 16, nullptr},
      {"one control tag too many in a frame", kTagDoAction, none, (1 << 16) + 1,
       "a frame of the main timeline holds more than 65536 control tags"},
      {"most tags", kMetadata, none, 16u << 20, nullptr},
      {"one tag too many", kMetadata, none, (16u << 20) + 1, "the movie holds more than 16777216 tags"},
      {"one control tag too many in the movie", kTagFrameLabel, emptyLabel, (4u << 20) + 1,
       "the movie holds more than 4194304 control tags"},
  };
  for (const Case& c : cases) {
    // The largest file here holds (16 << 20) + 1 two-byte tags, about 32 MB.
    const std::vector<uint8_t> file = MovieOfTags(c.code, c.body, c.count);
    if (!c.error) {
      EXPECT_NO_THROW(Movie::Parse(file)) << c.what;
      continue;
    }
    try {
      Movie::Parse(file);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const SwfError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
    }
  }
}
