/*
 * Decodes AVM1 action bytecode one record at a time and unpacks the argument payloads of the
 * long-form actions. ActionReader::Read splits the record at a given offset into its code, its
 * payload span and the offset of the record after it, so a caller walks a block by passing each
 * result's next back into Read. The Decode* functions then take that payload span and read typed
 * fields through ByteReader. ActionName supplies the names used in Read's error messages. Payload
 * spans are views into the reader's code block, so that block must outlive every Action returned
 * from it.
 */
#include "movie/swf/Actions.h"

namespace quorvane::movie::swf {

// Codes below 0x80 are a single byte, so next is offset + 1. Codes at or above 0x80 are followed
// by a 16-bit little-endian length and that many payload bytes. Both the length field and the
// payload are bounds-checked against the block before any of their bytes are read.
Action ActionReader::Read(size_t offset) const {
  if (offset >= code_.size()) throw SwfError("action offset " + std::to_string(offset) + " is past the end of the code");
  Action a;
  a.offset = offset;
  a.code = code_[offset];
  size_t pos = offset + 1;
  // Bit 7 of the code marks a record that carries a length and payload; all other records have an
  // empty payload.
  if (a.code >= 0x80) {
    if (pos + 2 > code_.size())
      throw SwfError(std::string("action ") + ActionName(a.code) + " at offset " + std::to_string(offset) +
                     " is cut off before its length");
    // Little-endian: bytes 96 03 00 at offset 10 give code 0x96 and len 3, so the payload spans
    // offsets 13 to 15 and next is 16.
    uint16_t len = static_cast<uint16_t>(code_[pos] | (code_[pos + 1] << 8));
    pos += 2;
    // pos and len are size_t and uint16_t, so the sum cannot wrap for any block the span can
    // address.
    if (pos + len > code_.size())
      throw SwfError(std::string("action ") + ActionName(a.code) + " at offset " + std::to_string(offset) +
                     " claims " + std::to_string(len) + " bytes past the end of the code");
    a.payload = code_.subspan(pos, len);
    pos += len;
  }
  a.next = pos;
  return a;
}

// Collects the values that ForEachPushValue visits into a vector. An empty payload yields an empty
// vector.
std::vector<PushValue> DecodePush(std::span<const uint8_t> payload) {
  std::vector<PushValue> out;
  ForEachPushValue(payload, [&](PushValue v) { out.push_back(std::move(v)); });
  return out;
}

GetUrlArgs DecodeGetUrl(std::span<const uint8_t> payload) {
  ByteReader r(payload, "GetURL action");
  GetUrlArgs a;
  a.url = r.CString();
  a.target = r.CString();
  return a;
}

WaitForFrameArgs DecodeWaitForFrame(std::span<const uint8_t> payload) {
  ByteReader r(payload, "WaitForFrame action");
  WaitForFrameArgs a;
  a.frame = r.U16();
  a.skip = r.U8();
  return a;
}

// The pool is a 16-bit count followed by that many NUL-terminated strings.
std::vector<std::string> DecodeConstantPool(std::span<const uint8_t> payload) {
  ByteReader r(payload, "ConstantPool action");
  uint16_t count = r.U16();
  std::vector<std::string> pool;
  // reserve uses the declared count, which is at most 65535, even when the payload holds fewer
  // strings.
  pool.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    if (r.AtEnd()) break;  // tolerated: a short pool keeps what it has
    pool.push_back(r.CString());
  }
  return pool;
}

// Bit 0 of the flag byte sets play. Bit 1 means a 16-bit scene bias follows; without it, sceneBias
// stays 0.
GotoFrame2Args DecodeGotoFrame2(std::span<const uint8_t> payload) {
  ByteReader r(payload, "GotoFrame2 action");
  GotoFrame2Args a;
  uint8_t flags = r.U8();
  a.play = flags & 1;
  if (flags & 2) a.sceneBias = r.U16();
  return a;
}

// The field order differs by version. Both start with the name and a 16-bit parameter count.
// Version 2 then adds a register count and 16-bit preload flags, and each of its parameters is
// prefixed by a register byte. codeSize is read last, after all parameters.
DefineFunctionArgs DecodeDefineFunction(std::span<const uint8_t> payload, bool version2) {
  ByteReader r(payload, version2 ? "DefineFunction2 action" : "DefineFunction action");
  DefineFunctionArgs a;
  a.version2 = version2;
  a.name = r.CString();
  uint16_t count = r.U16();
  if (version2) {
    a.registerCount = r.U8();
    a.flags = r.U16();
  }
  // The params vector is not reserved, because count comes from the payload and a short payload
  // fails partway through the loop.
  for (uint16_t i = 0; i < count; ++i) {
    FunctionParam p;
    if (version2) p.reg = r.U8();
    p.name = r.CString();
    a.params.push_back(std::move(p));
  }
  a.codeSize = r.U16();
  return a;
}

// Flag bits 0, 1 and 2 give hasCatch, hasFinally and catchInRegister. The three 16-bit sizes come
// next, and then either a register byte or a catch name, chosen by bit 2.
TryArgs DecodeTry(std::span<const uint8_t> payload) {
  ByteReader r(payload, "Try action");
  TryArgs a;
  uint8_t flags = r.U8();
  a.hasCatch = flags & 1;
  a.hasFinally = flags & 2;
  a.catchInRegister = flags & 4;
  a.trySize = r.U16();
  a.catchSize = r.U16();
  a.finallySize = r.U16();
  // Only one of catchRegister and catchName is filled in; the other keeps its default value.
  if (a.catchInRegister)
    a.catchRegister = r.U8();
  else
    a.catchName = r.CString();
  return a;
}

// Signed 16-bit value, so a branch offset can be negative.
int16_t DecodeBranchOffset(std::span<const uint8_t> payload) {
  ByteReader r(payload, "branch action");
  return r.S16();
}
uint16_t DecodeU16(std::span<const uint8_t> payload) {
  ByteReader r(payload, "action argument");
  return r.U16();
}
uint8_t DecodeU8(std::span<const uint8_t> payload) {
  ByteReader r(payload, "action argument");
  return r.U8();
}
// An empty payload returns an empty string without reading. This lets these actions carry no
// payload at all.
std::string DecodeString(std::span<const uint8_t> payload) {
  ByteReader r(payload, "action argument");
  if (payload.empty()) return {};
  return r.CString();
}

// Each result is a string literal, so the pointer stays valid for the life of the program. Codes
// missing from the switch, including gaps such as 0x16, return "Unknown".
const char* ActionName(uint8_t code) {
  switch (code) {
    case kActionEnd: return "End";
    case kActionNextFrame: return "NextFrame";
    case kActionPrevFrame: return "PrevFrame";
    case kActionPlay: return "Play";
    case kActionStop: return "Stop";
    case kActionToggleQuality: return "ToggleQuality";
    case kActionStopSounds: return "StopSounds";
    case kActionAdd: return "Add";
    case kActionSubtract: return "Subtract";
    case kActionMultiply: return "Multiply";
    case kActionDivide: return "Divide";
    case kActionEquals: return "Equals";
    case kActionLess: return "Less";
    case kActionAnd: return "And";
    case kActionOr: return "Or";
    case kActionNot: return "Not";
    case kActionStringEquals: return "StringEquals";
    case kActionStringLength: return "StringLength";
    case kActionStringExtract: return "StringExtract";
    case kActionPop: return "Pop";
    case kActionToInteger: return "ToInteger";
    case kActionGetVariable: return "GetVariable";
    case kActionSetVariable: return "SetVariable";
    case kActionSetTarget2: return "SetTarget2";
    case kActionStringAdd: return "StringAdd";
    case kActionGetProperty: return "GetProperty";
    case kActionSetProperty: return "SetProperty";
    case kActionCloneSprite: return "CloneSprite";
    case kActionRemoveSprite: return "RemoveSprite";
    case kActionTrace: return "Trace";
    case kActionStartDrag: return "StartDrag";
    case kActionEndDrag: return "EndDrag";
    case kActionStringLess: return "StringLess";
    case kActionThrow: return "Throw";
    case kActionCastOp: return "CastOp";
    case kActionImplementsOp: return "ImplementsOp";
    case kActionFSCommand2: return "FSCommand2";
    case kActionRandomNumber: return "RandomNumber";
    case kActionMBStringLength: return "MBStringLength";
    case kActionCharToAscii: return "CharToAscii";
    case kActionAsciiToChar: return "AsciiToChar";
    case kActionGetTime: return "GetTime";
    case kActionMBStringExtract: return "MBStringExtract";
    case kActionMBCharToAscii: return "MBCharToAscii";
    case kActionMBAsciiToChar: return "MBAsciiToChar";
    case kActionDelete: return "Delete";
    case kActionDelete2: return "Delete2";
    case kActionDefineLocal: return "DefineLocal";
    case kActionCallFunction: return "CallFunction";
    case kActionReturn: return "Return";
    case kActionModulo: return "Modulo";
    case kActionNewObject: return "NewObject";
    case kActionDefineLocal2: return "DefineLocal2";
    case kActionInitArray: return "InitArray";
    case kActionInitObject: return "InitObject";
    case kActionTypeOf: return "TypeOf";
    case kActionTargetPath: return "TargetPath";
    case kActionEnumerate: return "Enumerate";
    case kActionAdd2: return "Add2";
    case kActionLess2: return "Less2";
    case kActionEquals2: return "Equals2";
    case kActionToNumber: return "ToNumber";
    case kActionToString: return "ToString";
    case kActionPushDuplicate: return "PushDuplicate";
    case kActionStackSwap: return "StackSwap";
    case kActionGetMember: return "GetMember";
    case kActionSetMember: return "SetMember";
    case kActionIncrement: return "Increment";
    case kActionDecrement: return "Decrement";
    case kActionCallMethod: return "CallMethod";
    case kActionNewMethod: return "NewMethod";
    case kActionInstanceOf: return "InstanceOf";
    case kActionEnumerate2: return "Enumerate2";
    case kActionBitAnd: return "BitAnd";
    case kActionBitOr: return "BitOr";
    case kActionBitXor: return "BitXor";
    case kActionBitLShift: return "BitLShift";
    case kActionBitRShift: return "BitRShift";
    case kActionBitURShift: return "BitURShift";
    case kActionStrictEquals: return "StrictEquals";
    case kActionGreater: return "Greater";
    case kActionStringGreater: return "StringGreater";
    case kActionExtends: return "Extends";
    case kActionGotoFrame: return "GotoFrame";
    case kActionGetUrl: return "GetURL";
    case kActionStoreRegister: return "StoreRegister";
    case kActionConstantPool: return "ConstantPool";
    case kActionStrictMode: return "StrictMode";
    case kActionWaitForFrame: return "WaitForFrame";
    case kActionSetTarget: return "SetTarget";
    case kActionGotoLabel: return "GotoLabel";
    case kActionWaitForFrame2: return "WaitForFrame2";
    case kActionDefineFunction2: return "DefineFunction2";
    case kActionTry: return "Try";
    case kActionWith: return "With";
    case kActionPush: return "Push";
    case kActionJump: return "Jump";
    case kActionGetUrl2: return "GetURL2";
    case kActionDefineFunction: return "DefineFunction";
    case kActionIf: return "If";
    case kActionCall: return "Call";
    case kActionGotoFrame2: return "GotoFrame2";
    default: return "Unknown";
  }
}

}  // namespace quorvane::movie::swf
