#pragma once
// Byte-level decoding of AVM1 action records. The interpreter walks the bytes with
// ActionReader and asks for the typed payload of the actions that carry one.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "movie/swf/ByteReader.h"

namespace quorvane::movie::swf {

enum ActionCode : uint8_t {
  kActionEnd = 0x00,
  kActionNextFrame = 0x04,
  kActionPrevFrame = 0x05,
  kActionPlay = 0x06,
  kActionStop = 0x07,
  kActionToggleQuality = 0x08,
  kActionStopSounds = 0x09,
  kActionAdd = 0x0A,
  kActionSubtract = 0x0B,
  kActionMultiply = 0x0C,
  kActionDivide = 0x0D,
  kActionEquals = 0x0E,
  kActionLess = 0x0F,
  kActionAnd = 0x10,
  kActionOr = 0x11,
  kActionNot = 0x12,
  kActionStringEquals = 0x13,
  kActionStringLength = 0x14,
  kActionStringExtract = 0x15,
  kActionPop = 0x17,
  kActionToInteger = 0x18,
  kActionGetVariable = 0x1C,
  kActionSetVariable = 0x1D,
  kActionSetTarget2 = 0x20,
  kActionStringAdd = 0x21,
  kActionGetProperty = 0x22,
  kActionSetProperty = 0x23,
  kActionCloneSprite = 0x24,
  kActionRemoveSprite = 0x25,
  kActionTrace = 0x26,
  kActionStartDrag = 0x27,
  kActionEndDrag = 0x28,
  kActionStringLess = 0x29,
  kActionThrow = 0x2A,
  kActionCastOp = 0x2B,
  kActionImplementsOp = 0x2C,
  kActionFSCommand2 = 0x2D,
  kActionRandomNumber = 0x30,
  kActionMBStringLength = 0x31,
  kActionCharToAscii = 0x32,
  kActionAsciiToChar = 0x33,
  kActionGetTime = 0x34,
  kActionMBStringExtract = 0x35,
  kActionMBCharToAscii = 0x36,
  kActionMBAsciiToChar = 0x37,
  kActionDelete = 0x3A,
  kActionDelete2 = 0x3B,
  kActionDefineLocal = 0x3C,
  kActionCallFunction = 0x3D,
  kActionReturn = 0x3E,
  kActionModulo = 0x3F,
  kActionNewObject = 0x40,
  kActionDefineLocal2 = 0x41,
  kActionInitArray = 0x42,
  kActionInitObject = 0x43,
  kActionTypeOf = 0x44,
  kActionTargetPath = 0x45,
  kActionEnumerate = 0x46,
  kActionAdd2 = 0x47,
  kActionLess2 = 0x48,
  kActionEquals2 = 0x49,
  kActionToNumber = 0x4A,
  kActionToString = 0x4B,
  kActionPushDuplicate = 0x4C,
  kActionStackSwap = 0x4D,
  kActionGetMember = 0x4E,
  kActionSetMember = 0x4F,
  kActionIncrement = 0x50,
  kActionDecrement = 0x51,
  kActionCallMethod = 0x52,
  kActionNewMethod = 0x53,
  kActionInstanceOf = 0x54,
  kActionEnumerate2 = 0x55,
  kActionBitAnd = 0x60,
  kActionBitOr = 0x61,
  kActionBitXor = 0x62,
  kActionBitLShift = 0x63,
  kActionBitRShift = 0x64,
  kActionBitURShift = 0x65,
  kActionStrictEquals = 0x66,
  kActionGreater = 0x67,
  kActionStringGreater = 0x68,
  kActionExtends = 0x69,
  kActionGotoFrame = 0x81,
  kActionGetUrl = 0x83,
  kActionStoreRegister = 0x87,
  kActionConstantPool = 0x88,
  kActionStrictMode = 0x89,
  kActionWaitForFrame = 0x8A,
  kActionSetTarget = 0x8B,
  kActionGotoLabel = 0x8C,
  kActionWaitForFrame2 = 0x8D,
  kActionDefineFunction2 = 0x8E,
  kActionTry = 0x8F,
  kActionWith = 0x94,
  kActionPush = 0x96,
  kActionJump = 0x99,
  kActionGetUrl2 = 0x9A,
  kActionDefineFunction = 0x9B,
  kActionIf = 0x9D,
  kActionCall = 0x9E,
  kActionGotoFrame2 = 0x9F,
};

// One action record: code and payload (empty for codes below 0x80).
struct Action {
  uint8_t code = 0;
  size_t offset = 0;  // offset of the record in the block
  size_t next = 0;    // offset of the following record
  std::span<const uint8_t> payload;
};

class ActionReader {
 public:
  explicit ActionReader(std::span<const uint8_t> code) : code_(code) {}
  // Decodes the record at offset; a payload running past the block is an error.
  Action Read(size_t offset) const;
  size_t Size() const { return code_.size(); }
  std::span<const uint8_t> Code() const { return code_; }

 private:
  std::span<const uint8_t> code_;
};

// One value of a Push action. Floats are widened to double; constants are
// indices into the constant pool.
struct PushValue {
  enum class Type : uint8_t { String, Number, Null, Undefined, Register, Boolean, Integer, Constant };
  Type type = Type::Undefined;
  std::string text;     // String
  double number = 0;    // Number
  int32_t integer = 0;  // Integer
  bool boolean = false; // Boolean
  uint16_t index = 0;   // Register, Constant
};
std::vector<PushValue> DecodePush(std::span<const uint8_t> payload);
// Calls visit(value) for each value without allocating a vector.
template <typename F>
void ForEachPushValue(std::span<const uint8_t> payload, F&& visit);

struct GetUrlArgs {
  std::string url, target;
};
GetUrlArgs DecodeGetUrl(std::span<const uint8_t> payload);

struct WaitForFrameArgs {
  uint16_t frame = 0;
  uint8_t skip = 0;
};
WaitForFrameArgs DecodeWaitForFrame(std::span<const uint8_t> payload);

std::vector<std::string> DecodeConstantPool(std::span<const uint8_t> payload);

struct GotoFrame2Args {
  bool play = false;
  uint16_t sceneBias = 0;
};
GotoFrame2Args DecodeGotoFrame2(std::span<const uint8_t> payload);

enum PreloadFlags : uint16_t {
  kPreloadThis = 0x0001,
  kSuppressThis = 0x0002,
  kPreloadArguments = 0x0004,
  kSuppressArguments = 0x0008,
  kPreloadSuper = 0x0010,
  kSuppressSuper = 0x0020,
  kPreloadRoot = 0x0040,
  kPreloadParent = 0x0080,
  kPreloadGlobal = 0x0100,
};

struct FunctionParam {
  uint8_t reg = 0;  // 0: a named local, otherwise the register it goes to
  std::string name;
};

struct DefineFunctionArgs {
  std::string name;
  std::vector<FunctionParam> params;
  bool version2 = false;
  uint8_t registerCount = 0;
  uint16_t flags = 0;  // PreloadFlags
  uint16_t codeSize = 0;
};
DefineFunctionArgs DecodeDefineFunction(std::span<const uint8_t> payload, bool version2);

struct TryArgs {
  bool catchInRegister = false;
  uint8_t catchRegister = 0;
  std::string catchName;
  uint16_t trySize = 0, catchSize = 0, finallySize = 0;
  bool hasCatch = false, hasFinally = false;
};
TryArgs DecodeTry(std::span<const uint8_t> payload);

// The payload of the one-argument actions.
int16_t DecodeBranchOffset(std::span<const uint8_t> payload);  // Jump, If
uint16_t DecodeU16(std::span<const uint8_t> payload);          // GotoFrame, With, WaitForFrame2 skip...
uint8_t DecodeU8(std::span<const uint8_t> payload);            // StoreRegister, GetUrl2, WaitForFrame2
std::string DecodeString(std::span<const uint8_t> payload);    // SetTarget, GotoLabel

// Name of an action code for messages and disassembly.
const char* ActionName(uint8_t code);

template <typename F>
void ForEachPushValue(std::span<const uint8_t> payload, F&& visit) {
  ByteReader r(payload, "Push action");
  while (!r.AtEnd()) {
    uint8_t type = r.U8();
    PushValue v;
    using T = PushValue::Type;
    switch (type) {
      case 0: v.type = T::String; v.text = r.CString(); break;
      case 1: v.type = T::Number; v.number = r.F32(); break;
      case 2: v.type = T::Null; break;
      case 3: v.type = T::Undefined; break;
      case 4: v.type = T::Register; v.index = r.U8(); break;
      case 5: v.type = T::Boolean; v.boolean = r.U8() != 0; break;
      case 6: v.type = T::Number; v.number = r.F64Swapped(); break;
      case 7: v.type = T::Integer; v.integer = r.S32(); break;
      case 8: v.type = T::Constant; v.index = r.U8(); break;
      case 9: v.type = T::Constant; v.index = r.U16(); break;
      default: throw SwfError("Push action has an unknown value type " + std::to_string(type));
    }
    visit(v);
  }
}

}  // namespace quorvane::movie::swf
