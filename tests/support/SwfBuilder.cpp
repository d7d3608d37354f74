/*
 * Assembles SWF movie bytes in memory. ActionBuilder appends AVM1 action records to code_ and
 * patches branch offsets only when Code() copies them out, so labels are local to one builder and
 * nested bodies (With, functions, Try) are resolved before being spliced in. TimelineBuilder turns
 * each tag body into a full tag through TagWriter and counts ShowFrame tags; SwfBuilder adds
 * definition tags and hands the tag stream and a frame rectangle in twips to WriteMovie.
 * Multi-byte fields are little-endian.
 */
#include "support/SwfBuilder.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "movie/swf/BitWriter.h"

namespace quorvane::testing {

namespace {

// Little-endian: 0x1234 is written as 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(v & 0xff);
  out.push_back(v >> 8);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xffff);
  PutU16(out, v >> 16);
}
void PutString(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}
// The high 32-bit word goes first, each word little-endian, so 1.0 (bits 0x3FF0000000000000)
// becomes 00 00 F0 3F 00 00 00 00.
void PutDouble(std::vector<uint8_t>& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  PutU32(out, static_cast<uint32_t>(bits >> 32));
  PutU32(out, static_cast<uint32_t>(bits));
}

std::vector<uint8_t> Tagged(uint16_t code, const std::vector<uint8_t>& body) {
  movie::swf::BitWriter w;
  movie::swf::TagWriter::WriteTag(w, code, body);
  return w.Finish();
}

}  // namespace

ActionBuilder& ActionBuilder::Push(std::initializer_list<PushArg> values) {
  std::vector<uint8_t> p;
  for (const auto& v : values) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          // Each value is a type byte then its data: 0 string, 2 null, 3 undefined, 4 register, 5
          // boolean, 6 double, 7 integer, 8 or 9 constant index.
          if constexpr (std::is_same_v<T, std::string>) {
            p.push_back(0);
            PutString(p, x);
          } else if constexpr (std::is_same_v<T, const char*>) {
            p.push_back(0);
            PutString(p, x);
          } else if constexpr (std::is_same_v<T, double>) {
            p.push_back(6);
            PutDouble(p, x);
          } else if constexpr (std::is_same_v<T, int>) {
            p.push_back(7);
            PutU32(p, static_cast<uint32_t>(x));
          } else if constexpr (std::is_same_v<T, bool>) {
            p.push_back(5);
            p.push_back(x ? 1 : 0);
          } else if constexpr (std::is_same_v<T, Null>) {
            p.push_back(2);
          } else if constexpr (std::is_same_v<T, Undefined>) {
            p.push_back(3);
          } else if constexpr (std::is_same_v<T, Register>) {
            p.push_back(4);
            p.push_back(x.index);
          } else if constexpr (std::is_same_v<T, Constant>) {
            // Indexes below 256 take the one-byte form; Constant{300} becomes 09 2C 01.
            if (x.index < 256) {
              p.push_back(8);
              p.push_back(static_cast<uint8_t>(x.index));
            } else {
              p.push_back(9);
              PutU16(p, x.index);
            }
          }
        },
        v);
  }
  // All values share one push record: Push({"x", 1}) gives 96 08 00, then 00 'x' 00, then 07 01 00
  // 00 00.
  return Record(0x96, p);
}

ActionBuilder& ActionBuilder::PushFloat(float value) {
  std::vector<uint8_t> p = {1};
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(p, bits);
  return Record(0x96, p);
}

ActionBuilder& ActionBuilder::Op(uint8_t code) {
  // Codes from 0x80 up always carry a length, so they go through Record with an empty payload and
  // get 00 00.
  if (code >= 0x80) return Record(code, {});
  code_.push_back(code);
  return *this;
}

ActionBuilder& ActionBuilder::Record(uint8_t code, const std::vector<uint8_t>& payload) {
  code_.push_back(code);
  // Below 0x80 only the code byte is written and any payload is dropped.
  if (code >= 0x80) {
    if (payload.size() > 0xffff) throw std::length_error("action payload longer than 65535 bytes");
    PutU16(code_, static_cast<uint16_t>(payload.size()));
    code_.insert(code_.end(), payload.begin(), payload.end());
  }
  return *this;
}

ActionBuilder& ActionBuilder::GetUrl(const std::string& url, const std::string& target) {
  std::vector<uint8_t> p;
  PutString(p, url);
  PutString(p, target);
  return Record(0x83, p);
}
ActionBuilder& ActionBuilder::GetUrl2(uint8_t flags) { return Record(0x9A, {flags}); }
ActionBuilder& ActionBuilder::GotoFrame(uint16_t frame) {
  std::vector<uint8_t> p;
  PutU16(p, frame);
  return Record(0x81, p);
}
ActionBuilder& ActionBuilder::GotoFrame2(bool play, uint16_t sceneBias) {
  // Bit 0 asks to play and bit 1 marks a scene bias, which follows only when non-zero.
  std::vector<uint8_t> p = {static_cast<uint8_t>((play ? 1 : 0) | (sceneBias ? 2 : 0))};
  if (sceneBias) PutU16(p, sceneBias);
  return Record(0x9F, p);
}
ActionBuilder& ActionBuilder::GotoLabel(const std::string& label) {
  std::vector<uint8_t> p;
  PutString(p, label);
  return Record(0x8C, p);
}
ActionBuilder& ActionBuilder::SetTarget(const std::string& target) {
  std::vector<uint8_t> p;
  PutString(p, target);
  return Record(0x8B, p);
}
ActionBuilder& ActionBuilder::StoreRegister(uint8_t index) { return Record(0x87, {index}); }
ActionBuilder& ActionBuilder::ConstantPool(const std::vector<std::string>& pool) {
  std::vector<uint8_t> p;
  PutU16(p, static_cast<uint16_t>(pool.size()));
  for (const auto& s : pool) PutString(p, s);
  return Record(0x88, p);
}
ActionBuilder& ActionBuilder::WaitForFrame(uint16_t frame, uint8_t skip) {
  std::vector<uint8_t> p;
  PutU16(p, frame);
  p.push_back(skip);
  return Record(0x8A, p);
}
ActionBuilder& ActionBuilder::WaitForFrame2(uint8_t skip) { return Record(0x8D, {skip}); }

ActionBuilder& ActionBuilder::With(const ActionBuilder& body) {
  auto code = body.Code();
  std::vector<uint8_t> p;
  PutU16(p, static_cast<uint16_t>(code.size()));
  // The record's length covers only the 16-bit size; the body follows the record, and that size
  // tells the reader where it ends.
  Record(0x94, p);
  code_.insert(code_.end(), code.begin(), code.end());
  return *this;
}

ActionBuilder& ActionBuilder::DefineFunction(const std::string& name, const std::vector<std::string>& params,
                                             const ActionBuilder& body) {
  // Code() rather than Bytes(): the body carries no End action, and its labels resolve within the
  // body alone.
  auto code = body.Code();
  std::vector<uint8_t> p;
  PutString(p, name);
  PutU16(p, static_cast<uint16_t>(params.size()));
  for (const auto& s : params) PutString(p, s);
  // The body's size comes last so the body can directly follow the record.
  PutU16(p, static_cast<uint16_t>(code.size()));
  Record(0x9B, p);
  code_.insert(code_.end(), code.begin(), code.end());
  return *this;
}

ActionBuilder& ActionBuilder::DefineFunction2(const std::string& name, uint8_t registerCount, uint16_t flags,
                                              const std::vector<std::pair<uint8_t, std::string>>& params,
                                              const ActionBuilder& body) {
  auto code = body.Code();
  std::vector<uint8_t> p;
  PutString(p, name);
  PutU16(p, static_cast<uint16_t>(params.size()));
  p.push_back(registerCount);
  PutU16(p, flags);
  for (const auto& [reg, n] : params) {
    p.push_back(reg);
    PutString(p, n);
  }
  PutU16(p, static_cast<uint16_t>(code.size()));
  Record(0x8E, p);
  code_.insert(code_.end(), code.begin(), code.end());
  return *this;
}

ActionBuilder& ActionBuilder::Try(const ActionBuilder& tryBody, const ActionBuilder* catchBody,
                                  const ActionBuilder* finallyBody, const std::string& catchName,
                                  int catchRegister) {
  auto t = tryBody.Code();
  std::vector<uint8_t> c = catchBody ? catchBody->Code() : std::vector<uint8_t>{};
  std::vector<uint8_t> f = finallyBody ? finallyBody->Code() : std::vector<uint8_t>{};
  std::vector<uint8_t> p;
  // Bit 0 marks a catch block, bit 1 a finally block and bit 2 a catch register in place of a
  // name; absent blocks get size 0.
  p.push_back(static_cast<uint8_t>((catchBody ? 1 : 0) | (finallyBody ? 2 : 0) | (catchRegister >= 0 ? 4 : 0)));
  PutU16(p, static_cast<uint16_t>(t.size()));
  PutU16(p, static_cast<uint16_t>(c.size()));
  PutU16(p, static_cast<uint16_t>(f.size()));
  if (catchRegister >= 0)
    p.push_back(static_cast<uint8_t>(catchRegister));
  else
    PutString(p, catchName);
  Record(0x8F, p);
  // Try, catch and finally bodies follow in that order, matching the three sizes.
  code_.insert(code_.end(), t.begin(), t.end());
  code_.insert(code_.end(), c.begin(), c.end());
  code_.insert(code_.end(), f.begin(), f.end());
  return *this;
}

ActionBuilder& ActionBuilder::Jump(const std::string& label) {
  Record(0x99, {0, 0});
  // The two zero bytes are a placeholder; at points at them, the last two bytes written.
  fixups_.push_back({code_.size() - 2, label});
  return *this;
}
ActionBuilder& ActionBuilder::If(const std::string& label) {
  Record(0x9D, {0, 0});
  fixups_.push_back({code_.size() - 2, label});
  return *this;
}
ActionBuilder& ActionBuilder::Label(const std::string& label) {
  // The label marks where the next appended action starts; a repeated label keeps the later
  // position.
  labels_[label] = code_.size();
  return *this;
}

ActionBuilder& ActionBuilder::SetVar(const std::string& name, const std::string& value) {
  return Push({name, value}).SetVariable();
}
ActionBuilder& ActionBuilder::SetVarNumber(const std::string& name, double value) {
  return Push({name, value}).SetVariable();
}
ActionBuilder& ActionBuilder::TraceText(const std::string& text) { return Push(text).Trace(); }
ActionBuilder& ActionBuilder::TraceVar(const std::string& name) { return Push(name).GetVariable().Trace(); }
ActionBuilder& ActionBuilder::FSCommand(const std::string& command, const std::string& args) {
  return GetUrl("FSCommand:" + command, args);
}

std::vector<uint8_t> ActionBuilder::Code() const {
  // Patching a copy leaves code_ with its placeholders, so Code() can run again after more actions
  // are added.
  std::vector<uint8_t> out = code_;
  for (const auto& f : fixups_) {
    auto it = labels_.find(f.label);
    if (it == labels_.end()) throw std::invalid_argument("undefined action label: " + f.label);
    // Offsets count from the end of the branch field. A Jump first in the code has its field at 3
    // and the next action at 5, so a label at 0 gives -5, stored as FB FF, and a label at 5 gives
    // 0.
    long offset = static_cast<long>(it->second) - static_cast<long>(f.at + 2);
    out[f.at] = static_cast<uint8_t>(offset & 0xff);
    out[f.at + 1] = static_cast<uint8_t>((offset >> 8) & 0xff);
  }
  return out;
}

std::vector<uint8_t> ActionBuilder::Bytes() const {
  auto out = Code();
  // The trailing 0 is the End action that closes a top-level block.
  out.push_back(0);
  return out;
}

TimelineBuilder& TimelineBuilder::Tag(uint16_t code, const std::vector<uint8_t>& body) {
  auto t = Tagged(code, body);
  // Tagged wraps the body with its tag header through TagWriter; tags_ holds finished tags in
  // order.
  tags_.insert(tags_.end(), t.begin(), t.end());
  return *this;
}
TimelineBuilder& TimelineBuilder::ShowFrame() {
  // frames_ becomes the frame count of DefineSprite and, unless overridden, of Build.
  ++frames_;
  return Tag(1, {});
}
TimelineBuilder& TimelineBuilder::DoAction(const ActionBuilder& actions) { return Tag(12, actions.Bytes()); }
TimelineBuilder& TimelineBuilder::DoInitAction(uint16_t spriteId, const ActionBuilder& actions) {
  std::vector<uint8_t> body;
  PutU16(body, spriteId);
  auto a = actions.Bytes();
  body.insert(body.end(), a.begin(), a.end());
  return Tag(59, body);
}
TimelineBuilder& TimelineBuilder::FrameLabel(const std::string& label, bool anchor) {
  std::vector<uint8_t> body;
  PutString(body, label);
  // The extra byte after the name is written only for an anchor label.
  if (anchor) body.push_back(1);
  return Tag(43, body);
}

TimelineBuilder& TimelineBuilder::PlaceObject2(uint16_t depth, uint16_t characterId, const std::string& name,
                                               const std::vector<ClipActionSpec>& clipActions) {
  std::vector<uint8_t> body;
  // 0x02 is always set because a character id always follows; 0x20 and 0x80 announce the name and
  // clip actions written below.
  uint8_t flags = 0x02;
  if (!name.empty()) flags |= 0x20;
  if (!clipActions.empty()) flags |= 0x80;
  body.push_back(flags);
  PutU16(body, depth);
  PutU16(body, characterId);
  if (!name.empty()) PutString(body, name);
  if (!clipActions.empty()) {
    // Event flags are 32 bits from version 6 and 16 bits below, where events above 0xFFFF such as
    // kEventConstruct are cut off.
    bool wide = version_ >= 6;
    auto putFlags = [&](uint32_t f) {
      if (wide)
        PutU32(body, f);
      else
        PutU16(body, static_cast<uint16_t>(f));
    };
    // The clip actions open with a reserved zero 16-bit field, then the union of every record's
    // events.
    PutU16(body, 0);
    uint32_t all = 0;
    for (const auto& c : clipActions) all |= c.events;
    putFlags(all);
    for (const auto& c : clipActions) {
      putFlags(c.events);
      auto code = c.actions.Bytes();
      // Each record's action size includes its End byte, and a zero event field ends the list.
      PutU32(body, static_cast<uint32_t>(code.size()));
      body.insert(body.end(), code.begin(), code.end());
    }
    putFlags(0);
  }
  return Tag(26, body);
}

TimelineBuilder& TimelineBuilder::MoveObject2(uint16_t depth, int32_t x, int32_t y) {
  movie::swf::BitWriter w;
  // 0x01 moves the object at depth and 0x04 says a matrix follows; x and y go in as given, without
  // the pixel-to-twip scaling DefineShape applies.
  w.U8(0x01 | 0x04);
  w.U16(depth);
  // No scale and no rotate, then a 5-bit width for the translate values, as wide as SignedBits
  // finds both need.
  w.UB(1, 0);
  w.UB(1, 0);
  unsigned bits = movie::swf::BitWriter::SignedBits({x, y});
  w.UB(5, bits);
  w.SB(bits, x);
  w.SB(bits, y);
  w.Flush();
  return Tag(26, w.Finish());
}

TimelineBuilder& TimelineBuilder::PlaceObject(uint16_t depth, uint16_t characterId) {
  std::vector<uint8_t> body;
  // The version 1 tag puts the character id before the depth, unlike PlaceObject2.
  PutU16(body, characterId);
  PutU16(body, depth);
  body.push_back(0);  // identity matrix: no scale, no rotate, 0-bit translate
  return Tag(4, body);
}

TimelineBuilder& TimelineBuilder::RemoveObject2(uint16_t depth) {
  std::vector<uint8_t> body;
  PutU16(body, depth);
  return Tag(28, body);
}

std::vector<uint8_t> TimelineBuilder::TagBytes(bool withEnd) const {
  auto out = tags_;
  // Two zero bytes end the tag list; leaving them out lets the caller keep appending.
  if (withEnd) PutU16(out, 0);
  return out;
}

SwfBuilder::SwfBuilder(uint8_t version, double frameRate, int widthPx, int heightPx)
    : TimelineBuilder(version), frameRate_(frameRate), widthPx_(widthPx), heightPx_(heightPx) {}

SwfBuilder& SwfBuilder::FrameOrigin(int xPx, int yPx) {
  originXPx_ = xPx;
  originYPx_ = yPx;
  return *this;
}

SwfBuilder& SwfBuilder::SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b) {
  Tag(9, {r, g, b});
  return *this;
}
SwfBuilder& SwfBuilder::FileAttributes(uint32_t flags) {
  std::vector<uint8_t> body;
  PutU32(body, flags);
  Tag(69, body);
  return *this;
}

SwfBuilder& SwfBuilder::DefineShape(uint16_t id, int x, int y, int width, int height) {
  movie::swf::BitWriter w;
  w.U16(id);
  // Pixels become twips (20 per pixel): x 10 and width 5 give xMin 200 and xMax 300.
  movie::swf::Rect r{x * 20, (x + width) * 20, y * 20, (y + height) * 20};
  w.WriteRect(r);
  w.U8(1);        // one fill style
  w.U8(0x00);     // solid
  w.U8(0x80);
  w.U8(0x80);
  w.U8(0x80);
  w.U8(0);        // no line styles
  w.UB(4, 1);     // fill bits
  w.UB(4, 0);     // line bits
  // Move to the corner with fill style 1, then four straight edges, then end.
  unsigned mb = movie::swf::BitWriter::SignedBits({r.xMin, r.yMin});
  w.UB(1, 0);
  w.UB(5, 0x01 | 0x02);  // move to, fill style 0
  w.UB(5, mb);
  w.SB(mb, r.xMin);
  w.SB(mb, r.yMin);
  // The fill style index uses the single fill bit declared above.
  w.UB(1, 1);
  auto edge = [&](int dx, int dy) {
    unsigned nb = movie::swf::BitWriter::SignedBits({dx, dy});
    // The size field stores nb - 2, so at least 2 bits are used.
    if (nb < 2) nb = 2;
    w.UB(1, 1);  // edge
    w.UB(1, 1);  // straight
    w.UB(4, nb - 2);
    w.UB(1, 0);  // not general
    // Horizontal and vertical edges use the short form: one flag picks the axis and only that
    // delta is written.
    if (dx != 0) {
      w.UB(1, 0);
      w.SB(nb, dx);
    } else {
      w.UB(1, 1);
      w.SB(nb, dy);
    }
  };
  // The four edges go right, down, left and up in twips, returning to the start corner.
  edge(width * 20, 0);
  edge(0, height * 20);
  edge(-width * 20, 0);
  edge(0, -height * 20);
  // An end record is a zero type bit and five zero flags.
  w.UB(6, 0);  // end of shape
  w.Flush();
  Tag(2, w.Finish());
  return *this;
}

SwfBuilder& SwfBuilder::DefineSprite(uint16_t id, const TimelineBuilder& sprite) {
  std::vector<uint8_t> body;
  PutU16(body, id);
  // The sprite's frame count is its ShowFrame count, and its tags carry their own end marker.
  PutU16(body, static_cast<uint16_t>(sprite.Frames()));
  auto tags = sprite.TagBytes();
  body.insert(body.end(), tags.begin(), tags.end());
  Tag(39, body);
  return *this;
}

SwfBuilder& SwfBuilder::DefineEditText(uint16_t id, const std::string& variable, const std::string& initialText,
                                       int widthPx, int heightPx, int leftPx, int topPx) {
  movie::swf::BitWriter w;
  w.U16(id);
  w.WriteRect({leftPx * 20, (leftPx + widthPx) * 20, topPx * 20, (topPx + heightPx) * 20});
  // 0x80 marks that initial text follows the variable name; empty text writes none.
  w.U8(initialText.empty() ? 0x00 : 0x80);
  w.U8(0x00);
  w.CString(variable);
  if (!initialText.empty()) w.CString(initialText);
  Tag(37, w.Finish());
  return *this;
}

SwfBuilder& SwfBuilder::DefineLabel(uint16_t id, const std::string& variable, const std::string& text,
                                    int widthPx, int heightPx) {
  movie::swf::BitWriter w;
  w.U16(id);
  w.WriteRect({0, widthPx * 20, 0, heightPx * 20});
  w.U8((text.empty() ? 0x00 : 0x80) | 0x08);  // HasText, ReadOnly
  w.U8(0x10);                                 // NoSelect
  w.CString(variable);
  if (!text.empty()) w.CString(text);
  Tag(37, w.Finish());
  return *this;
}

SwfBuilder& SwfBuilder::DefineButton2(uint16_t id, uint16_t shapeId, const ActionBuilder& onRelease) {
  std::vector<uint8_t> body;
  PutU16(body, id);
  body.push_back(0);
  size_t offsetAt = body.size();
  PutU16(body, 0);
  body.push_back(0x0f);  // all states
  PutU16(body, shapeId);
  PutU16(body, 1);
  body.push_back(0);  // identity matrix
  body.push_back(0);  // colour transform: none
  body.push_back(0);  // end of records
  // The offset counts from the offset field itself to the first action condition: offsetAt is 3
  // and the records end at 13, so it is 10.
  uint16_t offset = static_cast<uint16_t>(body.size() - offsetAt);
  body[offsetAt] = offset & 0xff;
  body[offsetAt + 1] = offset >> 8;
  PutU16(body, 0);  // last condition record
  // 0x0008 selects the release condition named in the header; the size 0 before it marks this
  // record as the last.
  PutU16(body, 0x0008);
  auto code = onRelease.Bytes();
  body.insert(body.end(), code.begin(), code.end());
  Tag(34, body);
  return *this;
}

SwfBuilder& SwfBuilder::ExportAssets(const std::vector<std::pair<uint16_t, std::string>>& assets) {
  std::vector<uint8_t> body;
  // A 16-bit count, then an id and a name per asset.
  PutU16(body, static_cast<uint16_t>(assets.size()));
  for (const auto& [id, name] : assets) {
    PutU16(body, id);
    PutString(body, name);
  }
  Tag(56, body);
  return *this;
}

SwfBuilder& SwfBuilder::ImportAssets(const std::string& url,
                                     const std::vector<std::pair<uint16_t, std::string>>& assets) {
  std::vector<uint8_t> body;
  PutString(body, url);
  PutU16(body, static_cast<uint16_t>(assets.size()));
  for (const auto& [id, name] : assets) {
    PutU16(body, id);
    PutString(body, name);
  }
  Tag(57, body);
  return *this;
}

SwfBuilder& SwfBuilder::Protect() {
  Tag(24, {});
  return *this;
}

std::vector<uint8_t> SwfBuilder::Build(bool compressed) const {
  auto tags = TagBytes();
  // A count set with SetFrameCount wins over the ShowFrame count, so a header can disagree with
  // the tags.
  uint16_t count = static_cast<uint16_t>(frameCountOverride_ >= 0 ? frameCountOverride_ : frames_);
  // The frame rectangle goes to WriteMovie in twips, shifted by FrameOrigin.
  return movie::swf::TagWriter::WriteMovie(version_,
                                          {originXPx_ * 20, (originXPx_ + widthPx_) * 20, originYPx_ * 20,
                                           (originYPx_ + heightPx_) * 20},
                                          frameRate_, count,
                                           tags, compressed);
}

bool SwfBuilder::WriteFile(const std::string& path, bool compressed) const {
  auto bytes = Build(compressed);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // False when the file cannot be opened or the write fails; an existing file is truncated first.
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

std::vector<uint8_t> SwfBuilder::FSCommandMovie(const std::string& command, const std::string& args,
                                                const std::vector<std::pair<std::string, std::string>>& variables,
                                                int frameCount, uint8_t version) {
  SwfBuilder movie(version);
  ActionBuilder a;
  for (const auto& [name, value] : variables) a.SetVar(name, value);
  if (!command.empty()) a.FSCommand(command, args);
  a.Stop();
  movie.DoAction(a).ShowFrame();
  // Frames after the first are empty; a frameCount of 1 or less gives one frame.
  for (int i = 1; i < frameCount; ++i) movie.ShowFrame();
  return movie.Build();
}

}  // namespace quorvane::testing
