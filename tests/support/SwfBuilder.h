#pragma once
// Builds SWF movies from C++ for tests: AVM1 action blocks with labels resolved
// for jumps, timelines of frames and tags, sprites, placeholder shapes, buttons
// and text fields. Output is an uncompressed (FWS) or zlib-compressed (CWS) file.
//
//   ActionBuilder a;
//   a.SetVar("x", "1").FSCommand("quorvane.x", "args").Trace("hello");
//   SwfBuilder movie(8);
//   movie.DoAction(a).ShowFrame();
//   auto bytes = movie.Build();

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvane::testing {

struct Null {};
struct Undefined {};
struct Register {
  uint8_t index;
};
struct Constant {
  uint16_t index;
};
// A value pushed by Push: text, number (double), integer, boolean, null,
// undefined, register or constant pool index.
using PushArg = std::variant<std::string, const char*, double, int, bool, Null, Undefined, Register, Constant>;

class ActionBuilder {
 public:
  ActionBuilder& Push(std::initializer_list<PushArg> values);
  ActionBuilder& Push(PushArg value) { return Push({value}); }
  ActionBuilder& PushFloat(float value);  // the 32-bit float push type
  // A one-byte action (codes below 0x80) or a record with a raw payload.
  ActionBuilder& Op(uint8_t code);
  ActionBuilder& Record(uint8_t code, const std::vector<uint8_t>& payload);

  ActionBuilder& GetVariable() { return Op(0x1C); }
  ActionBuilder& SetVariable() { return Op(0x1D); }
  ActionBuilder& GetMember() { return Op(0x4E); }
  ActionBuilder& SetMember() { return Op(0x4F); }
  ActionBuilder& Trace() { return Op(0x26); }
  ActionBuilder& Pop() { return Op(0x17); }
  ActionBuilder& Play() { return Op(0x06); }
  ActionBuilder& Stop() { return Op(0x07); }
  ActionBuilder& NextFrame() { return Op(0x04); }
  ActionBuilder& PrevFrame() { return Op(0x05); }
  ActionBuilder& Return() { return Op(0x3E); }
  ActionBuilder& GetUrl(const std::string& url, const std::string& target);
  ActionBuilder& GetUrl2(uint8_t flags);
  ActionBuilder& GotoFrame(uint16_t frame);  // from 0
  ActionBuilder& GotoFrame2(bool play, uint16_t sceneBias = 0);
  ActionBuilder& GotoLabel(const std::string& label);
  ActionBuilder& SetTarget(const std::string& target);
  ActionBuilder& StoreRegister(uint8_t index);
  ActionBuilder& ConstantPool(const std::vector<std::string>& pool);
  ActionBuilder& WaitForFrame(uint16_t frame, uint8_t skip);
  ActionBuilder& WaitForFrame2(uint8_t skip);
  ActionBuilder& With(const ActionBuilder& body);
  ActionBuilder& DefineFunction(const std::string& name, const std::vector<std::string>& params,
                                const ActionBuilder& body);
  // params: (register, name) pairs; register 0 keeps the parameter as a named local.
  ActionBuilder& DefineFunction2(const std::string& name, uint8_t registerCount, uint16_t flags,
                                 const std::vector<std::pair<uint8_t, std::string>>& params,
                                 const ActionBuilder& body);
  // catchTarget: a variable name, or a register when catchRegister >= 0.
  ActionBuilder& Try(const ActionBuilder& tryBody, const ActionBuilder* catchBody,
                     const ActionBuilder* finallyBody, const std::string& catchName = "e",
                     int catchRegister = -1);

  // Branches to a label placed with Label(); resolved by Bytes().
  ActionBuilder& Jump(const std::string& label);
  ActionBuilder& If(const std::string& label);
  ActionBuilder& Label(const std::string& label);

  // Conveniences: name = "value" (text), trace("text"), fscommand(cmd, args),
  // name = value of another variable.
  ActionBuilder& SetVar(const std::string& name, const std::string& value);
  ActionBuilder& SetVarNumber(const std::string& name, double value);
  ActionBuilder& TraceText(const std::string& text);
  ActionBuilder& TraceVar(const std::string& name);
  ActionBuilder& FSCommand(const std::string& command, const std::string& args);

  // The code without the End action (for function bodies) and with it.
  std::vector<uint8_t> Code() const;
  std::vector<uint8_t> Bytes() const;

 private:
  struct Fixup {
    size_t at;  // offset of the 16-bit branch field
    std::string label;
  };
  std::vector<uint8_t> code_;
  std::map<std::string, size_t> labels_;
  std::vector<Fixup> fixups_;
};

// Clip events for PlaceObject clip actions (the file's bit order).
enum TestClipEvent : uint32_t {
  kEventLoad = 0x01,
  kEventEnterFrame = 0x02,
  kEventUnload = 0x04,
  kEventMouseDown = 0x10,
  kEventData = 0x100,
  kEventInitialize = 0x200,
  kEventPress = 0x400,
  kEventRelease = 0x800,
  kEventConstruct = 0x40000,
};

struct ClipActionSpec {
  uint32_t events;
  ActionBuilder actions;
};

// A list of frames and their tags: the main timeline or a sprite's.
class TimelineBuilder {
 public:
  explicit TimelineBuilder(uint8_t version = 8) : version_(version) {}
  TimelineBuilder& Tag(uint16_t code, const std::vector<uint8_t>& body);
  TimelineBuilder& ShowFrame();
  TimelineBuilder& DoAction(const ActionBuilder& actions);
  TimelineBuilder& DoInitAction(uint16_t spriteId, const ActionBuilder& actions);
  TimelineBuilder& FrameLabel(const std::string& label, bool anchor = false);
  TimelineBuilder& PlaceObject2(uint16_t depth, uint16_t characterId, const std::string& name = "",
                                const std::vector<ClipActionSpec>& clipActions = {});
  TimelineBuilder& MoveObject2(uint16_t depth, int32_t x, int32_t y);
  TimelineBuilder& PlaceObject(uint16_t depth, uint16_t characterId);  // the version 1 tag
  TimelineBuilder& RemoveObject2(uint16_t depth);
  int Frames() const { return frames_; }
  std::vector<uint8_t> TagBytes(bool withEnd = true) const;

 protected:
  uint8_t version_;
  std::vector<uint8_t> tags_;
  int frames_ = 0;
};

class SwfBuilder : public TimelineBuilder {
 public:
  explicit SwfBuilder(uint8_t version = 8, double frameRate = 12, int widthPx = 550, int heightPx = 400);
  SwfBuilder& SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b);
  // Moves the frame rectangle's top-left corner (pixels) away from (0, 0).
  SwfBuilder& FrameOrigin(int xPx, int yPx);
  SwfBuilder& FileAttributes(uint32_t flags);
  // A rectangle shape (placeholder content) with the given bounds in pixels.
  SwfBuilder& DefineShape(uint16_t id, int x, int y, int width, int height);
  SwfBuilder& DefineSprite(uint16_t id, const TimelineBuilder& sprite);
  SwfBuilder& DefineEditText(uint16_t id, const std::string& variable, const std::string& initialText,
                             int widthPx = 100, int heightPx = 20, int leftPx = 0, int topPx = 0);
  // A read-only text field that cannot be selected: a label that lets clicks through.
  SwfBuilder& DefineLabel(uint16_t id, const std::string& variable, const std::string& text,
                          int widthPx = 100, int heightPx = 20);
  // A button whose release action record runs the actions.
  SwfBuilder& DefineButton2(uint16_t id, uint16_t shapeId, const ActionBuilder& onRelease);
  SwfBuilder& ExportAssets(const std::vector<std::pair<uint16_t, std::string>>& assets);
  SwfBuilder& ImportAssets(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& assets);
  SwfBuilder& Protect();

  // The movie file; the frame count is the number of ShowFrame tags unless set.
  std::vector<uint8_t> Build(bool compressed = false) const;
  void SetFrameCount(uint16_t count) { frameCountOverride_ = count; }
  bool WriteFile(const std::string& path, bool compressed = false) const;

  // Shortcut for other tests: a movie of frameCount frames whose first frame sets
  // the variables and makes an fscommand call (empty command: none), then stops.
  static std::vector<uint8_t> FSCommandMovie(const std::string& command, const std::string& args,
                                             const std::vector<std::pair<std::string, std::string>>& variables = {},
                                             int frameCount = 1, uint8_t version = 8);

 private:
  double frameRate_;
  int widthPx_, heightPx_;
  int originXPx_ = 0, originYPx_ = 0;
  int frameCountOverride_ = -1;
};

}  // namespace quorvane::testing
