#include "movie/swf/Movie.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quorvane::movie::swf {

namespace {

constexpr size_t kMaxMovieSize = 512u * 1024 * 1024;  // refuse absurd declared sizes

// Bounds on what one movie may hold, far above what authoring tools write, so a
// small compressed file of tiny tags cannot expand into gigabytes of records.
constexpr size_t kMaxTags = size_t(16) << 20;            // tags of all timelines together
constexpr size_t kMaxFrames = 0xFFFF;                    // per timeline: the header's frame count
constexpr size_t kMaxControlTagsPerFrame = size_t(1) << 16;
constexpr size_t kMaxControlTags = size_t(4) << 20;      // control tags and labels of all timelines

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Where a stream decoder writes: the end of out, grown as data arrives rather than
// set aside for the length the header declares, which a hostile file can make
// huge while holding next to nothing. The first room is modest (at most 64 MB and
// 16 times the compressed size); after that the room doubles with what has
// decoded, never past the limit.
class GrowingOutput {
 public:
  GrowingOutput(std::vector<uint8_t>& out, size_t limit, size_t compressedSize)
      : out_(out), start_(out.size()), limit_(limit) {
    out_.reserve(start_ + std::min({limit, kFirstRoomMax, compressedSize * 16 + kMinStep}));
  }

  bool Full() const { return written_ >= limit_; }
  size_t Written() const { return written_; }

  // Room for the next piece, right after what was written.
  std::span<uint8_t> Room() {
    size_t room = std::min(limit_ - written_, std::max({kMinStep, written_, out_.capacity() - out_.size()}));
    out_.resize(start_ + written_ + room);
    return {out_.data() + start_ + written_, room};
  }

  // Keeps the first `used` bytes of the last room and gives back the rest.
  void Keep(size_t used) {
    written_ += used;
    out_.resize(start_ + written_);
  }

 private:
  static constexpr size_t kFirstRoomMax = size_t(64) << 20;
  static constexpr size_t kMinStep = size_t(64) << 10;

  std::vector<uint8_t>& out_;
  size_t start_;
  size_t limit_;
  size_t written_ = 0;
};

// The stream decoders append to out as much as the data holds, at most limit
// bytes (a stream running past the declared length is cut there), and return an
// error text that is empty when the stream decoded cleanly, ended early or reached
// the limit. Whatever decoded before an error is kept.
std::string InflateInto(std::span<const uint8_t> in, size_t limit, std::vector<uint8_t>& out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return "zlib initialisation failed";
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  GrowingOutput output(out, limit, in.size());
  int rc = Z_OK;
  while (rc == Z_OK && !output.Full()) {
    std::span<uint8_t> room = output.Room();
    zs.next_out = room.data();
    zs.avail_out = static_cast<uInt>(room.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    output.Keep(room.size() - zs.avail_out);
  }
  std::string error;
  if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR)
    error = std::string("corrupt zlib data in compressed movie: ") + (zs.msg ? zs.msg : "inflate error");
  inflateEnd(&zs);
  return error;
}

std::string DecodeLzmaInto(std::span<const uint8_t> in, size_t limit, std::vector<uint8_t>& out) {
  // Layout after the 8-byte header: compressed length (UI32), 5 bytes of LZMA
  // properties, then the raw LZMA stream. liblzma's "alone" decoder wants the
  // properties followed by a 64-bit uncompressed size, so that header is rebuilt.
  if (in.size() < 9) return "LZMA movie too short for its properties";
  std::vector<uint8_t> alone(in.begin() + 4, in.begin() + 9);
  for (int i = 0; i < 8; ++i) alone.push_back(0xff);  // size unknown: end marker or input end
  alone.insert(alone.end(), in.begin() + 9, in.end());
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK) return "LZMA initialisation failed";
  strm.next_in = alone.data();
  strm.avail_in = alone.size();
  GrowingOutput output(out, limit, in.size());
  lzma_ret rc = LZMA_OK;
  while (rc == LZMA_OK && !output.Full()) {
    std::span<uint8_t> room = output.Room();
    strm.next_out = room.data();
    strm.avail_out = room.size();
    // Once the input is all in, FINISH lets the decoder end a stream without an end marker.
    rc = lzma_code(&strm, strm.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
    output.Keep(room.size() - strm.avail_out);
  }
  lzma_end(&strm);
  if (rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR)
    return "corrupt LZMA data in compressed movie (liblzma error " + std::to_string(rc) + ")";
  return "";
}

using StreamDecoder = std::string (*)(std::span<const uint8_t>, size_t, std::vector<uint8_t>&);

// Appends up to count decoded bytes of the body after the 8-byte header to out.
// Strict: any error throws, and so does a stream that yields nothing. Lenient:
// out keeps what decoded.
void DecodeBody(StreamDecoder decode, std::span<const uint8_t> file, size_t count, std::vector<uint8_t>& out,
                bool strict) {
  size_t start = out.size();
  std::string error = decode(file.subspan(std::min<size_t>(8, file.size())), count, out);
  // A stream that ends early (or a header that over-states the length) keeps what
  // was decoded: players accept slightly wrong length fields.
  if (!strict) return;
  if (!error.empty()) throw SwfError(error);
  if (out.size() == start) throw SwfError("compressed movie holds no data");
}

struct RawTag {
  uint16_t code;
  std::span<const uint8_t> body;
};

// Reads tags one at a time until End or the end of data; a header that runs past
// the end is an error, and so is a tag beyond the movie's budget (counted down for
// each tag read, over all timelines).
class TagReader {
 public:
  TagReader(std::span<const uint8_t> data, const char* where, size_t& tagBudget)
      : r_(data, where), where_(where), tagBudget_(tagBudget) {}

  // The next tag; false at the End tag or the end of data.
  bool Next(RawTag& tag) {
    if (sawEnd_ || cutShort_ || r_.Remaining() < 2) return false;  // a single byte left is padding
    uint16_t codeAndLength = r_.U16();
    uint16_t code = codeAndLength >> 6;
    uint32_t length = codeAndLength & 0x3f;
    if (length == 0x3f) length = r_.U32();
    // A tag that claims more bytes than remain is the last one: it gets what
    // is there, and the movie plays as far as it goes.
    if (length > r_.Remaining()) {
      length = static_cast<uint32_t>(r_.Remaining());
      cutShort_ = true;
    }
    auto body = r_.Bytes(length);
    if (code == kTagEnd) {
      sawEnd_ = true;
      return false;
    }
    if (tagBudget_ == 0)
      throw SwfError("the movie holds more than " + std::to_string(kMaxTags) + " tags, more than the player accepts");
    --tagBudget_;
    tag = {code, body};
    return true;
  }

  // Whether the tags ended with an End tag.
  bool SawEnd() const { return sawEnd_; }

 private:
  ByteReader r_;
  const char* where_;
  size_t& tagBudget_;
  bool sawEnd_ = false;
  bool cutShort_ = false;  // the last tag claimed more bytes than remained
};

std::vector<ClipAction> ReadClipActions(ByteReader& r, uint8_t swfVersion) {
  std::vector<ClipAction> out;
  r.U16();  // reserved
  auto readFlags = [&]() -> uint32_t {
    if (swfVersion >= 6) {
      uint32_t b = r.U32();
      return b & 0x00ffffff;
    }
    return r.U16();
  };
  readFlags();  // all events
  // Some tools omit the terminator, and a damaged list ends where its bytes
  // do: the records read so far are kept, the last one with what is there.
  const size_t flagBytes = swfVersion >= 6 ? 4 : 2;
  for (;;) {
    if (r.Remaining() < flagBytes) break;
    uint32_t flags = readFlags();
    if (flags == 0 || r.Remaining() < 4) break;
    uint32_t size = r.U32();
    if (size > r.Remaining()) size = static_cast<uint32_t>(r.Remaining());
    ClipAction a;
    a.events = flags;
    if ((flags & kClipKeyPress) && size > 0) {
      a.keyCode = r.U8();
      --size;
    }
    a.actions = r.Bytes(size);
    out.push_back(a);
  }
  return out;
}

std::shared_ptr<ButtonDef> ParseButton(std::span<const uint8_t> body, bool version2) {
  auto def = std::make_shared<ButtonDef>();
  ByteReader r(body, "button definition");
  r.U16();  // id
  uint16_t actionOffset = 0;
  size_t offsetPos = 0;
  if (version2) {
    def->trackAsMenu = r.U8() & 1;
    offsetPos = r.Position();
    actionOffset = r.U16();
  }
  for (;;) {
    uint8_t flags = r.U8();
    if (flags == 0) break;
    ButtonRecord rec;
    rec.states = flags & 0x0f;
    rec.characterId = r.U16();
    rec.depth = r.U16();
    rec.matrix = ReadMatrix(r);
    if (version2) {
      rec.colorTransform = ReadColorTransform(r, true);
      if (flags & 0x10) rec.filters = ReadFilterList(r);
      if (flags & 0x20) rec.blendMode = r.U8();
    }
    def->records.push_back(rec);
  }
  if (!version2) {
    ButtonAction a;
    a.conditions = kCondOverDownToOverUp;
    a.actions = r.Bytes(r.Remaining());
    def->actions.push_back(a);
    return def;
  }
  if (actionOffset == 0) return def;
  size_t pos = offsetPos + actionOffset;
  if (pos > body.size()) throw SwfError("button action offset points past the end of the definition");
  r.Seek(pos);
  for (;;) {
    size_t recordStart = r.Position();
    uint16_t size = r.U16();
    uint16_t cond = r.U16();
    ButtonAction a;
    a.conditions = cond & 0x01ff;
    a.keyCode = static_cast<uint8_t>(cond >> 9);
    if (size == 0) {
      a.actions = r.Bytes(r.Remaining());
      def->actions.push_back(a);
      break;
    }
    if (size < 4 || recordStart + size > body.size())
      throw SwfError("button condition record has a bad size " + std::to_string(size));
    a.actions = r.Bytes(recordStart + size - r.Position());
    def->actions.push_back(a);
  }
  return def;
}

std::shared_ptr<EditTextDef> ParseEditText(std::span<const uint8_t> body, Rect& bounds) {
  auto def = std::make_shared<EditTextDef>();
  ByteReader r(body, "edit text definition");
  r.U16();
  def->bounds = bounds = ReadRect(r);
  uint8_t f1 = r.U8(), f2 = r.U8();
  bool hasText = f1 & 0x80;
  def->wordWrap = f1 & 0x40;
  def->multiline = f1 & 0x20;
  def->password = f1 & 0x10;
  def->readOnly = f1 & 0x08;
  bool hasColor = f1 & 0x04;
  bool hasMaxLength = f1 & 0x02;
  bool hasFont = f1 & 0x01;
  bool hasFontClass = f2 & 0x80;
  def->autoSize = f2 & 0x40;
  bool hasLayout = f2 & 0x20;
  def->noSelect = f2 & 0x10;
  def->border = f2 & 0x08;
  def->html = f2 & 0x02;
  def->useOutlines = f2 & 0x01;
  if (hasFont) def->fontId = r.U16();
  if (hasFontClass) r.CString();
  if (hasFont || hasFontClass) def->fontHeight = r.U16();
  if (hasColor) {
    uint8_t rr = r.U8(), g = r.U8(), b = r.U8(), a = r.U8();
    def->textColor = (uint32_t(a) << 24) | (uint32_t(rr) << 16) | (uint32_t(g) << 8) | b;
  }
  if (hasMaxLength) def->maxLength = r.U16();
  if (hasLayout) {
    def->align = r.U8();
    def->leftMargin = r.U16();
    def->rightMargin = r.U16();
    def->indent = r.S16();  // signed: a negative indent pulls the first line left
    def->leading = r.S16();
  }
  def->variableName = r.CString();
  if (hasText) def->initialText = r.CString();
  return def;
}

class MovieParser {
 public:
  MovieParser(Movie& movie) : movie_(movie) {}

  void ParseTimeline(std::span<const uint8_t> data, Timeline& timeline, int nesting, const char* where) {
    if (nesting > 8) throw SwfError("sprites nested too deeply");
    timeline.sprite = nesting > 0;
    TagReader tags(data, where, tagBudget_);
    std::vector<ControlTag> current;
    uint16_t frame = 1;
    RawTag t;
    while (tags.Next(t)) {
      ControlTag ct;
      ct.code = t.code;
      ct.body = t.body;
      switch (t.code) {
        case kTagShowFrame:
          EndFrame(timeline, current, where);
          ++frame;
          continue;
        case kTagPlaceObject:
        case kTagPlaceObject2:
        case kTagPlaceObject3:
          ct.kind = ControlTag::Kind::Place;
          ct.place = ParsePlaceObject(t.body, t.code == kTagPlaceObject ? 1 : t.code == kTagPlaceObject2 ? 2 : 3,
                                      movie_.header.version);
          break;
        case kTagRemoveObject: {
          ByteReader r(t.body, "RemoveObject");
          r.U16();
          ct.kind = ControlTag::Kind::Remove;
          ct.depth = r.U16();
          break;
        }
        case kTagRemoveObject2: {
          ByteReader r(t.body, "RemoveObject2");
          ct.kind = ControlTag::Kind::Remove;
          ct.depth = r.U16();
          break;
        }
        case kTagDoAction:
          ct.kind = ControlTag::Kind::DoAction;
          ct.actions = t.body;
          break;
        case kTagDoInitAction: {
          ByteReader r(t.body, "DoInitAction");
          ct.kind = ControlTag::Kind::DoInitAction;
          ct.spriteId = r.U16();
          ct.actions = t.body.subspan(2);
          break;
        }
        case kTagStartSound:
        case kTagStartSound2:
          ct.kind = ControlTag::Kind::StartSound;
          break;
        case kTagSoundStreamHead:
        case kTagSoundStreamHead2:
        case kTagSoundStreamBlock:
          ct.kind = ControlTag::Kind::SoundStream;
          break;
        case kTagVideoFrame:
          // Frame data of a video stream, shown by the ratio of its placements.
          if (t.body.size() >= 4)
            movie_.videoFrames[static_cast<uint16_t>(t.body[0] | t.body[1] << 8)]
                              [static_cast<uint16_t>(t.body[2] | t.body[3] << 8)] = t.body.subspan(4);
          continue;
        case kTagImportAssets:
        case kTagImportAssets2:
          // A movie-level tag that stays in its frame too: the library's init
          // actions run when the frame does.
          if (nesting > 0) continue;
          HandleDefinition(t, nesting);
          break;
        case kTagFrameLabel: {
          ByteReader r(t.body, "FrameLabel");
          FrameLabel label;
          label.name = r.CString();
          label.anchor = !r.AtEnd() && r.U8() == 1;
          label.frame = frame;
          CountControlTag(0, where);
          timeline.labels.push_back(std::move(label));
          continue;
        }
        default:
          if (nesting == 0) {
            HandleDefinition(t, nesting);
          }
          // Definitions inside sprites are not allowed; other tags are ignored.
          continue;
      }
      CountControlTag(current.size(), where);
      current.push_back(std::move(ct));
    }
    timeline.ended = tags.SawEnd();
    timeline.shownFrames = static_cast<uint16_t>(std::min<size_t>(timeline.frames.size(), 0xFFFF));
    // Tags after the last ShowFrame make one more frame: in a sprite always,
    // in the main movie when the header declares it.
    if (!current.empty() && (nesting > 0 || timeline.frames.size() < timeline.declaredFrames))
      EndFrame(timeline, current, where);
    // Every frame present plays, even past the declared count; frames declared
    // but missing stay empty and count as not loaded.
    timeline.loadedFrames = static_cast<uint16_t>(std::min<size_t>(timeline.frames.size(), 0xFFFF));
    size_t count = std::max<size_t>(timeline.declaredFrames, 1);
    if (timeline.frames.size() < count) timeline.frames.resize(count);
  }

  void HandleDefinition(const RawTag& t, int nesting) {
    ByteReader r(t.body, "definition tag");
    auto addRaw = [&](CharacterKind kind, bool hasBounds) {
      Character c;
      c.id = r.U16();
      c.kind = kind;
      c.tagCode = t.code;
      c.body = t.body;
      if (hasBounds) c.bounds = ReadRect(r);
      movie_.characters[c.id] = std::move(c);
    };
    switch (t.code) {
      case kTagSetBackgroundColor: {
        // The first background colour of a movie is the one the player keeps.
        uint8_t rr = r.U8(), g = r.U8(), b = r.U8();
        if (!movie_.backgroundColor) movie_.backgroundColor = (uint32_t(rr) << 16) | (uint32_t(g) << 8) | b;
        break;
      }
      case kTagFileAttributes:
        movie_.fileAttributes = t.body.size() >= 4 ? r.U32() : (t.body.empty() ? 0 : r.U8());
        break;
      case kTagProtect: movie_.protect = true; break;
      case kTagScriptLimits:
        if (t.body.size() >= 4) {
          Movie::ScriptLimits limits;
          limits.maxRecursionDepth = r.U16();
          limits.timeoutSeconds = r.U16();
          movie_.scriptLimits = limits;
        }
        break;
      case kTagDefineShape:
      case kTagDefineShape2:
      case kTagDefineShape3:
      case kTagDefineShape4: addRaw(CharacterKind::Shape, true); break;
      case kTagDefineMorphShape:
      case kTagDefineMorphShape2: addRaw(CharacterKind::MorphShape, true); break;
      case kTagDefineText:
      case kTagDefineText2: addRaw(CharacterKind::Text, true); break;
      case kTagDefineBits:
      case kTagDefineBitsJpeg2:
      case kTagDefineBitsJpeg3:
      case kTagDefineBitsJpeg4:
      case kTagDefineBitsLossless:
      case kTagDefineBitsLossless2: addRaw(CharacterKind::Bitmap, false); break;
      case kTagDefineFont:
      case kTagDefineFont2:
      case kTagDefineFont3:
      case kTagDefineFont4: addRaw(CharacterKind::Font, false); break;
      case kTagDefineSound: addRaw(CharacterKind::Sound, false); break;
      case kTagDefineButtonSound:
        if (t.body.size() >= 2) movie_.buttonSounds[static_cast<uint16_t>(t.body[0] | t.body[1] << 8)] = t.body.subspan(2);
        break;
      case kTagDefineVideoStream: {
        if (t.body.size() < 10) break;
        Character c;
        c.id = r.U16();
        c.kind = CharacterKind::Video;
        c.tagCode = t.code;
        c.body = t.body;
        auto def = std::make_shared<VideoStreamDef>();
        def->numFrames = r.U16();
        def->width = r.U16();
        def->height = r.U16();
        uint8_t flags = r.U8();
        def->deblocking = (flags >> 1) & 7;
        def->smoothing = flags & 1;
        def->codec = r.U8();
        c.bounds = Rect{0, int32_t(def->width) * 20, 0, int32_t(def->height) * 20};
        c.video = std::move(def);
        movie_.characters[c.id] = std::move(c);
        break;
      }
      case kTagDefineBinaryData: addRaw(CharacterKind::BinaryData, false); break;
      case kTagDefineButton:
      case kTagDefineButton2: {
        Character c;
        c.id = r.U16();
        c.kind = CharacterKind::Button;
        c.tagCode = t.code;
        c.body = t.body;
        c.button = ParseButton(t.body, t.code == kTagDefineButton2);
        movie_.characters[c.id] = std::move(c);
        break;
      }
      case kTagDefineEditText: {
        Character c;
        c.id = r.U16();
        c.kind = CharacterKind::EditText;
        c.tagCode = t.code;
        c.body = t.body;
        c.editText = ParseEditText(t.body, c.bounds);
        movie_.characters[c.id] = std::move(c);
        break;
      }
      case kTagDefineSprite: {
        Character c;
        c.id = r.U16();
        c.kind = CharacterKind::Sprite;
        c.tagCode = t.code;
        c.body = t.body;
        c.sprite = std::make_shared<Timeline>();
        c.sprite->declaredFrames = r.U16();
        ParseTimeline(t.body.subspan(4), *c.sprite, nesting + 1, "sprite definition");
        movie_.characters[c.id] = std::move(c);
        break;
      }
      case kTagExportAssets: {
        uint16_t count = r.U16();
        for (uint16_t i = 0; i < count; ++i) {
          uint16_t id = r.U16();
          movie_.exports.emplace_back(id, r.CString());
        }
        break;
      }
      case kTagJpegTables:
        if (movie_.jpegTables.empty()) movie_.jpegTables = t.body;
        break;
      case kTagCsmTextSettings:
        if (t.body.size() >= 3) movie_.advancedTextRendering[r.U16()] = (t.body[2] >> 6) != 0;
        break;
      case kTagDefineFontInfo:
      case kTagDefineFontInfo2:
      case kTagDefineFontName:
        if (t.body.size() >= 2) movie_.fontInfo[r.U16()].emplace_back(t.code, t.body);
        break;
      case kTagImportAssets:
      case kTagImportAssets2: {
        ImportAssets imp;
        imp.url = r.CString();
        if (t.code == kTagImportAssets2) r.U16();
        uint16_t count = r.U16();
        for (uint16_t i = 0; i < count; ++i) {
          uint16_t id = r.U16();
          imp.assets.emplace_back(id, r.CString());
        }
        movie_.imports.push_back(std::move(imp));
        break;
      }
      default: break;  // tags of no interest to the runtime
    }
  }

 private:
  // Closes the frame being read with its control tags (tags is left empty).
  void EndFrame(Timeline& timeline, std::vector<ControlTag>& tags, const char* where) {
    if (timeline.frames.size() >= kMaxFrames)
      throw SwfError(std::string(where) + " holds more than " + std::to_string(kMaxFrames) + " frames");
    timeline.frames.push_back(std::move(tags));
    tags.clear();
  }

  // Counts one more control tag (or label) kept for a frame already holding inFrame.
  void CountControlTag(size_t inFrame, const char* where) {
    if (inFrame >= kMaxControlTagsPerFrame)
      throw SwfError(std::string("a frame of the ") + where + " holds more than " +
                     std::to_string(kMaxControlTagsPerFrame) + " control tags");
    if (++controlTags_ > kMaxControlTags)
      throw SwfError("the movie holds more than " + std::to_string(kMaxControlTags) +
                     " control tags, more than the player accepts");
  }

  Movie& movie_;
  size_t tagBudget_ = kMaxTags;
  size_t controlTags_ = 0;
};

}  // namespace

uint16_t Timeline::FindLabel(std::string_view name) const {
  for (const auto& l : labels)
    if (EqualsNoCase(l.name, name)) return l.frame;
  return 0;
}

PlaceObject ParsePlaceObject(std::span<const uint8_t> body, int version, uint8_t swfVersion) {
  ByteReader r(body, version == 1 ? "PlaceObject" : version == 2 ? "PlaceObject2" : "PlaceObject3");
  PlaceObject p;
  p.version = version;
  if (version == 1) {
    p.characterId = r.U16();
    p.depth = r.U16();
    p.matrix = ReadMatrix(r);
    if (!r.AtEnd()) p.colorTransform = ReadColorTransform(r, false);
    return p;
  }
  uint8_t f1 = r.U8();
  uint8_t f2 = version == 3 ? r.U8() : 0;
  p.depth = r.U16();
  p.move = f1 & 0x01;
  bool hasClassName = f2 & 0x08;
  bool hasImage = f2 & 0x10;
  if (hasClassName || (hasImage && (f1 & 0x02))) p.className = r.CString();
  if (f1 & 0x02) p.characterId = r.U16();
  if (f1 & 0x04) p.matrix = ReadMatrix(r);
  if (f1 & 0x08) p.colorTransform = ReadColorTransform(r, true);
  if (f1 & 0x10) p.ratio = r.U16();
  if (f1 & 0x20) p.name = r.CString();
  if (f1 & 0x40) p.clipDepth = r.U16();
  if (version == 3) {
    if (f2 & 0x01) p.filters = ReadFilterList(r);
    if (f2 & 0x02) p.blendMode = r.U8();
    if (f2 & 0x04) p.cacheAsBitmap = r.U8() != 0;
    if (f2 & 0x20) {
      p.visible = r.U8() != 0;
      r.Skip(4);  // background colour
    }
  }
  if (f1 & 0x80) p.clipActions = ReadClipActions(r, swfVersion);
  return p;
}

std::vector<uint8_t> DecompressSwf(std::span<const uint8_t> file, Header& header) {
  if (file.size() < 8) throw SwfError("not a SWF movie: file shorter than its 8-byte header");
  char sig = static_cast<char>(file[0]);
  if (file[1] != 'W' || file[2] != 'S' || (sig != 'F' && sig != 'C' && sig != 'Z'))
    throw SwfError("not a SWF movie: the signature is not FWS, CWS or ZWS");
  header.compression = sig == 'F' ? Compression::None : sig == 'C' ? Compression::Zlib : Compression::Lzma;
  header.version = file[3];
  header.fileLength = uint32_t(file[4]) | (uint32_t(file[5]) << 8) | (uint32_t(file[6]) << 16) |
                      (uint32_t(file[7]) << 24);
  std::vector<uint8_t> out(file.begin(), file.begin() + 8);
  if (header.compression == Compression::None) {
    out.insert(out.end(), file.begin() + 8, file.end());
    if (header.fileLength >= 8 && out.size() > header.fileLength) out.resize(header.fileLength);
    return out;
  }
  if (header.fileLength < 8) throw SwfError("compressed movie declares a length below its header size");
  size_t expected = header.fileLength - 8;
  if (expected > kMaxMovieSize) throw SwfError("compressed movie declares " + std::to_string(header.fileLength) +
                                               " bytes, more than the player accepts");
  DecodeBody(header.compression == Compression::Zlib ? InflateInto : DecodeLzmaInto, file, expected, out, true);
  return out;
}

std::vector<uint8_t> DecompressedPrefix(std::span<const uint8_t> file, size_t count) {
  auto signature = [&](char first) { return file.size() >= 3 && file[0] == first && file[1] == 'W' && file[2] == 'S'; };
  std::vector<uint8_t> out(file.begin(), file.begin() + std::min({count, file.size(), size_t(8)}));
  if (count <= 8 || file.size() <= 8) return out;
  if (signature('C')) {
    DecodeBody(InflateInto, file, count - 8, out, false);
  } else if (signature('Z')) {
    DecodeBody(DecodeLzmaInto, file, count - 8, out, false);
  } else {
    out.insert(out.end(), file.begin() + 8, file.begin() + std::min(count, file.size()));
  }
  return out;
}

Header Movie::ReadHeader(std::span<const uint8_t> file) {
  Header h;
  auto data = DecompressSwf(file, h);
  ByteReader r(std::span<const uint8_t>(data).subspan(8), "movie header");
  h.frameSize = ReadRect(r);
  h.frameRate = r.U16() / 256.0;
  h.frameCount = r.U16();
  return h;
}

std::shared_ptr<const Movie> Movie::Parse(std::span<const uint8_t> file, std::string url) {
  auto movie = std::make_shared<Movie>();
  movie->url = std::move(url);
  movie->compressedSize = file.size();
  movie->data_ = DecompressSwf(file, movie->header);
  std::span<const uint8_t> all(movie->data_);
  ByteReader r(all.subspan(8), "movie header");
  movie->header.frameSize = ReadRect(r);
  movie->header.frameRate = r.U16() / 256.0;
  movie->header.frameCount = r.U16();
  movie->root.declaredFrames = movie->header.frameCount;
  MovieParser parser(*movie);
  parser.ParseTimeline(all.subspan(8 + r.Position()), movie->root, 0, "main timeline");
  if (movie->fileAttributes & 0x08)
    throw SwfError("the movie is written for ActionScript 3, which this player does not run");
  return movie;
}

const Character* Movie::FindCharacter(uint16_t id) const {
  auto it = characters.find(id);
  return it == characters.end() ? nullptr : &it->second;
}

const Character* Movie::FindExport(std::string_view name) const {
  // A name exported again names the later character.
  for (auto it = exports.rbegin(); it != exports.rend(); ++it)
    if (EqualsNoCase(it->second, name)) return FindCharacter(it->first);
  return nullptr;
}

}  // namespace quorvane::movie::swf
