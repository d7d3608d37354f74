#include "movie/avm1/Activation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "movie/avm1/Utf16.h"
#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"
#include "movie/swf/Movie.h"

namespace quorvane::movie::avm1 {

using display::DisplayObject;
using display::MovieClip;
namespace sw = quorvane::movie::swf;

namespace {

// "super" inside a method: lookups start above the prototype that held the
// method (a method of the object itself counts as held by its prototype);
// calls go to the nearest __constructor__ from that prototype up. The base is
// kept as a distance up this's chain and found when super is used, so a method
// that changes this.__proto__ sees the new chain. A chain that runs through a
// display object gives no super at all.
class SuperObject : public Object {
 public:
  SuperObject(Object* thisObj, int depth, Object* fixedBase)
      : Object(nullptr), thisObj(thisObj), depth(depth), fixedBase(fixedBase) {}
  void Trace(std::vector<GcCell*>& work) const override {
    Object::Trace(work);
    Mark(work, thisObj);
    Mark(work, fixedBase);
  }
  bool IsSuper() const override { return true; }
  // Where the method's holder sits in this's chain: depth steps up from this,
  // or, for a holder outside the chain (a method called on another object),
  // the holder itself.
  static SuperObject* Make(Runtime& rt, Object* thisObj, Object* holder) {
    int found = 0;
    Object* fixed = nullptr;
    if (thisObj && (!holder || holder == thisObj)) {
      found = 1;
    } else if (thisObj) {
      int d = 0;
      bool clipBelow = false;
      for (Object* p = thisObj->Proto(); p && ++d < 256 && !clipBelow; p = p->Proto()) {
        if (p == holder) {
          found = d;
          break;
        }
        clipBelow = p->IsDisplayObject();
      }
      if (!found && !clipBelow && !holder->IsDisplayObject()) fixed = holder;
    }
    return rt.Make<SuperObject>(thisObj, found, fixed);
  }
  Object* Base() const {
    if (!thisObj || depth == 0) return fixedBase;
    Object* p = thisObj;
    for (int i = 0; i < depth && p; ++i) {
      p = p->Proto();
      if (p && p->IsDisplayObject()) return nullptr;
    }
    return p;
  }
  bool GetLocal(Activation& act, std::string_view name, Value& out, Object* receiver) override {
    Object* base = Base();
    int steps = 0;
    for (Object* p = base ? base->Proto() : nullptr; p && ++steps < 256; p = p->Proto())
      if (p->GetLocal(act, name, out, thisObj)) return true;
    return false;
  }
  // The holder of name from start up, without __resolve; nullptr if none.
  static Object* Search(Activation& act, Object* start, std::string_view name, Value& out) {
    int steps = 0;
    for (Object* p = start; p && ++steps < 256; p = p->Proto())
      if (p->GetLocal(act, name, out, p)) return p;
    return nullptr;
  }
  Object* thisObj;
  int depth;
  Object* fixedBase;
};

bool IsSuper(Object* o) { return o && o->IsSuper(); }

DisplayObject* AsDisplayObject(Object* o) {
  return o && o->IsDisplayObject() ? static_cast<DisplayObject*>(o) : nullptr;
}

// The text a Push action carries, as a value: the same literal pushed again
// (each turn of a loop) reuses its value instead of making a new one. Sharing
// is safe: appending never changes what an existing value shows.
Value PushedText(std::string_view text) {
  constexpr size_t kSlots = 1024;
  static thread_local std::vector<Value> cache(kSlots);
  if (text.size() > 256) return Value(text);
  Value& v = cache[std::hash<std::string_view>{}(text) & (kSlots - 1)];
  if (!v.IsString() || v.AsString() != text) v = Value(text);
  return v;
}

Value FromBoolV1(bool b, int version) {
  if (version >= 5) return Value(b);
  return Value(b ? 1.0 : 0.0);
}

}  // namespace

Activation::Activation(Runtime& rt, int swfVersion, DisplayObject* clip, Scope* scope, Object* thisObj)
    : rt_(rt), version_(swfVersion), baseClip_(clip), targetClip_(clip), scope_(scope), this_(thisObj) {
  EnterWorld();
}

Activation::~Activation() {
  if (registerCount_) rt_.registerStack.resize(registerBase_);
  if (worldBefore_ >= 0) rt_.EnterWorld(worldBefore_);
}

void Activation::EnterWorld() {
  const int group = Runtime::WorldGroup(version_);
  if (group != rt_.CurrentWorld()) worldBefore_ = rt_.EnterWorld(group);
}

Activation::Activation(Activation& parent, FunctionObject* fn, Object* thisObj, std::span<const Value> args,
                       Object* baseProto, bool conversion)
    : rt_(parent.rt_), version_(fn->script->swfVersion), baseClip_(nullptr), targetClip_(nullptr),
      scope_(nullptr), this_(thisObj) {
  const auto& code = *fn->script;
  callee_ = fn;
  // The clip "this" is, else the caller's target.
  auto* thisClip = AsDisplayObject(thisObj);
  if (!thisClip) thisClip = parent.TargetClipOrRoot();
  DisplayObject* base = nullptr;
  Scope* parentScope = fn->scope;
  // The player itself calling (an event, a load's callback: no script runs
  // in the caller) goes by the function's own version.
  const int callerVersion = parent.movie_ ? parent.version_ : code.swfVersion;
  if (callerVersion >= 6 || conversion) {
    // A call from SWF 6 or later, and a conversion's toString or valueOf
    // from any code, runs the function as a closure: on the clip that
    // defined it (found again by its path if it was replaced), in the scope
    // it was defined in, with its own SWF version.
    base = LiveClip(AsDisplayObject(fn->baseClip));
    if (!base) base = thisClip;
  } else {
    // Calls from SWF 5 and earlier have no closures: the function runs on the
    // clip it is called on, with that clip's scope and version.
    base = thisClip;
    if (rt_.stage) parentScope = rt_.stage->ScopeFor(base);
    version_ = std::max(base ? base->SwfVersion() : version_, 5);
  }
  // The code sees the built-ins of its movie's world.
  EnterWorld();
  baseClip_ = targetClip_ = base;
  scope_ = parentScope;
  localsPending_ = true;
  constants_ = code.constantPool;

  const auto& def = code.def;
  // DefineFunction2 says which of arguments, super and this the body uses: the
  // others are not made at all.
  const uint16_t flags = def.version2 ? def.flags : 0;
  ArrayObject* argsObj = nullptr;
  if (!def.version2 || (flags & sw::kPreloadArguments) || !(flags & sw::kSuppressArguments)) {
    argsObj = rt_.NewArray();
    for (const auto& a : args) argsObj->Push(*this, a);
    argsObj->DefineValue("callee", Value(static_cast<Object*>(fn)), kDontEnum);
    argsObj->DefineValue("caller", parent.callee_ ? Value(static_cast<Object*>(parent.callee_)) : Value::Null(),
                         kDontEnum);
  }
  arguments_ = argsObj;

  // DefineFunction2 functions have their own registers; the others share the global four.
  hasLocalRegisters_ = def.version2;
  if (def.version2) {
    registerBase_ = rt_.registerStack.size();
    registerCount_ = def.registerCount;
    rt_.registerStack.resize(registerBase_ + registerCount_);
  }
  if (def.version2 && (def.flags & (sw::kPreloadThis | sw::kSuppressThis))) thisVisible_ = false;
  Object* superObj = nullptr;
  if (!def.version2 || (flags & sw::kPreloadSuper) || !(flags & sw::kSuppressSuper))
    superObj = SuperObject::Make(rt_, thisObj, baseProto);

  if (!def.version2) {
    Object* locals = LocalValues();
    locals->DefineValue("arguments", Value(static_cast<Object*>(argsObj)), 0);
    if (superObj) locals->DefineValue("super", Value(superObj), 0);
    for (size_t i = 0; i < def.params.size(); ++i)
      Set(locals, def.params[i].name, i < args.size() ? args[i] : Value());
    return;
  }
  size_t r = 1;
  auto preload = [&](const Value& v) {
    if (r < registerCount_) rt_.registerStack[registerBase_ + r] = v;
    ++r;
  };
  if (def.flags & sw::kPreloadThis) preload(thisObj ? Value(thisObj) : Value());
  if (def.flags & sw::kPreloadArguments)
    preload(Value(static_cast<Object*>(argsObj)));
  else if (!(def.flags & sw::kSuppressArguments))
    LocalValues()->DefineValue("arguments", Value(static_cast<Object*>(argsObj)), 0);
  if (superObj) {
    if (def.flags & sw::kPreloadSuper)
      preload(Value(superObj));
    else
      LocalValues()->DefineValue("super", Value(superObj), 0);
  }
  if (def.flags & sw::kPreloadRoot) preload(base ? Value(static_cast<Object*>(base->AvmRoot())) : Value());
  if (def.flags & sw::kPreloadParent) {
    if (base && base->parent) preload(Value(static_cast<Object*>(base->parent)));
  }
  if (def.flags & sw::kPreloadGlobal) preload(Value(rt_.global));
  for (size_t i = 0; i < def.params.size(); ++i) {
    Value v = i < args.size() ? args[i] : Value();
    if (def.params[i].reg) {
      if (def.params[i].reg < registerCount_) rt_.registerStack[registerBase_ + def.params[i].reg] = v;
    } else {
      Set(LocalValues(), def.params[i].name, v);
    }
  }
}

void Activation::Warn(const std::string& message) { rt_.host.Warn(message); }

namespace {

DisplayObject* FindLiveClip(Runtime& rt, DisplayObject* clip) {
  if (!clip || !clip->removed) return clip;
  // A removed clip is found again by the path it was created at (a clip
  // placed in its stead), whatever names scripts gave it since.
  std::string path = clip->CreatedPath();
  if (path.compare(0, 6, "_level") != 0) return nullptr;
  size_t dot = path.find('.');
  int level = std::atoi(path.substr(6, dot == std::string::npos ? std::string::npos : dot - 6).c_str());
  DisplayObject* found = rt.host.Level(level);
  while (found && dot != std::string::npos) {
    size_t next = path.find('.', dot + 1);
    std::string name = path.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
    found = found->FindChild(name, true);
    dot = next;
  }
  return found && !found->removed && found->IsScriptable() ? found : nullptr;
}

// The object a member access or method call works on: the value as an
// object, and for a removed clip the clip now at its path (nullptr when
// there is none).
Object* MemberTarget(Activation& act, const Value& v) {
  Object* o = act.ToObject(v);
  if (o && o->IsDisplayObject()) {
    DisplayObject* d = AsDisplayObject(o);
    if (d && d->removed) return FindLiveClip(act.rt(), d);
  }
  return o;
}

// A script whose own clip was removed by what it called (a goto that took the
// clip off, removeMovieClip, a clip attached in its place) ends once the call,
// method call or new returns; the script that called it goes on if its own
// clip is still there.
bool ClipRemoved(const DisplayObject* ownClip) { return ownClip && ownClip->removed; }

// Whether a CallMethod or NewMethod with these operands calls anything: a
// member of undefined, null or a clip that is gone is not called.
bool CallsMember(Activation& act, const Value& object, const Value& name) {
  if (name.IsUndefined() || (name.IsString() && name.AsString().empty())) return true;
  if (object.IsNullish()) return false;
  if (DisplayObject* d = object.IsObject() ? AsDisplayObject(object.AsObject()) : nullptr; d && d->removed)
    return FindLiveClip(act.rt(), d) != nullptr;
  return true;
}

}  // namespace

DisplayObject* Activation::LiveClip(DisplayObject* clip) { return FindLiveClip(rt_, clip); }

Value Activation::Run(std::shared_ptr<const sw::Movie> movie, std::span<const uint8_t> code) {
  movie_ = std::move(movie);
  reader_ = sw::ActionReader(code);
  stackBase_ = rt_.stack.size();
  size_t pc = 0;
  try {
    RunBlock(0, code.size(), pc);
  } catch (...) {
    if (rt_.stack.size() > stackBase_) rt_.stack.resize(stackBase_);
    throw;
  }
  if (rt_.stack.size() > stackBase_) rt_.stack.resize(stackBase_);
  return returnValue_;
}

void Activation::RunActionBlock(std::shared_ptr<const sw::Movie> movie, std::span<const uint8_t> code) {
  movie_ = std::move(movie);
  reader_ = sw::ActionReader(code);
  // A block run from inside a script (a clip's events at attachMovie) keeps off
  // that script's values.
  const bool nested = rt_.ScriptRuns() > 1;
  stackBase_ = nested ? rt_.stack.size() : 0;
  constants_ = rt_.constantPool;
  if (!nested)
    for (auto& r : rt_.globalRegisters) r = Value();
  size_t pc = 0;
  RunBlock(0, code.size(), pc);
  rt_.constantPool = constants_;
  if (nested && rt_.stack.size() > stackBase_) rt_.stack.resize(stackBase_);
}

Activation::Flow Activation::RunBlock(size_t start, size_t end, size_t& pc) {
  pc = start;
  const std::span<const uint8_t> code = reader_.Code();
  while (pc >= start && pc < end) {
    rt_.CountInstruction();
    // The record header is decoded here; one that runs past the block goes to
    // the reader, which says what is wrong with it.
    sw::Action a;
    if (pc < code.size() && code[pc] < 0x80) {
      a.code = code[pc];
      a.offset = pc;
      a.next = pc + 1;
    } else if (size_t len; pc + 3 <= code.size() &&
                           pc + 3 + (len = static_cast<size_t>(code[pc + 1] | code[pc + 2] << 8)) <= code.size()) {
      a.code = code[pc];
      a.offset = pc;
      a.payload = code.subspan(pc + 3, len);
      a.next = pc + 3 + len;
    } else {
      a = reader_.Read(pc);
    }
    size_t next = a.next;
    if (skipActions_ > 0) {
      --skipActions_;
      pc = next;
      continue;
    }
    if (a.code == sw::kActionEnd) return Flow::Return;
    if (Step(a, next) == Flow::Return) return Flow::Return;
    pc = next;
  }
  return Flow::Next;
}

Value Activation::Pop() {
  if (rt_.stack.size() <= stackBase_) return Value();
  Value v = std::move(rt_.stack.back());
  rt_.stack.pop_back();
  return v;
}

Value& Activation::Register(size_t index) {
  // Registers past a function's own set are the global ones.
  static thread_local Value scratch;
  if (hasLocalRegisters_ && index < registerCount_) return rt_.registerStack[registerBase_ + index];
  if (index < 4) return rt_.globalRegisters[index];
  scratch = Value();
  return scratch;
}

ArgList Activation::PopArgs() {
  double n = ToNumber(Pop());
  ArgList args;
  if (!(n > 0)) return args;
  size_t count = static_cast<size_t>(std::min(n, 65535.0));
  rt_.ChargeWork(count);  // each argument is copied
  size_t available = rt_.stack.size() - stackBase_;
  args.Reserve(std::min(count, available));
  for (size_t i = 0; i < count; ++i) args.Add(Pop());
  return args;
}

MovieClip* Activation::TargetMovieClip() {
  // After a tellTarget that found nothing, SWF 7 and later movies send timeline
  // actions to the root (as they do variables); earlier ones drop them.
  if (!targetClip_) {
    if (version_ < 7 || !baseClip_ || baseClip_->removed) return nullptr;
    return baseClip_->AvmRoot();
  }
  if (targetClip_->removed) return nullptr;
  return targetClip_->AsMovieClip();
}

Activation::Flow Activation::Step(const sw::Action& a, size_t& next) {
  using namespace sw;
  switch (a.code) {
    case kActionNextFrame:
      if (auto* c = TargetMovieClip()) c->NextFrame();
      break;
    case kActionPrevFrame:
      if (auto* c = TargetMovieClip()) c->PrevFrame();
      break;
    case kActionPlay:
      if (auto* c = TargetMovieClip()) c->SetPlaying(true);
      break;
    case kActionStop:
      if (auto* c = TargetMovieClip()) c->SetPlaying(false);
      break;
    case kActionToggleQuality: break;
    case kActionStopSounds:
      if (rt().stage) rt().stage->sound.StopAll();
      break;
    case kActionAdd: {
      Value bv = Pop(), xv = Pop();
      double x = ToNumber(xv), b = ToNumber(bv);
      Push(x + b);
      break;
    }
    case kActionSubtract: {
      double b = ToNumber(Pop()), x = ToNumber(Pop());
      Push(x - b);
      break;
    }
    case kActionMultiply: {
      // The left operand converts first.
      Value bv = Pop(), xv = Pop();
      double x = ToNumber(xv), b = ToNumber(bv);
      Push(x * b);
      break;
    }
    case kActionDivide: {
      double b = ToNumber(Pop()), x = ToNumber(Pop());
      if (b == 0 && version_ < 5)
        Push(Value("#ERROR#"));
      else
        Push(x / b);
      break;
    }
    case kActionEquals: {
      // The right operand converts first (Less converts the left one first).
      double b = ToNumber(Pop()), x = ToNumber(Pop());
      Push(FromBoolV1(x == b, version_));
      break;
    }
    case kActionLess: {
      Value bv = Pop(), xv = Pop();
      double x = ToNumber(xv), b = ToNumber(bv);
      Push(FromBoolV1(x < b, version_));
      break;
    }
    case kActionAnd: {
      bool b = ToBoolean(Pop()), x = ToBoolean(Pop());
      Push(FromBoolV1(x && b, version_));
      break;
    }
    case kActionOr: {
      bool b = ToBoolean(Pop()), x = ToBoolean(Pop());
      Push(FromBoolV1(x || b, version_));
      break;
    }
    case kActionNot: Push(FromBoolV1(!ToBoolean(Pop()), version_)); break;
    case kActionStringEquals: {
      std::string b = ToString(Pop()), x = ToString(Pop());
      Push(FromBoolV1(x == b, version_));
      break;
    }
    case kActionStringLess: {
      std::string b = ToString(Pop()), x = ToString(Pop());
      Push(FromBoolV1(CompareUtf16(x, b) < 0, version_));
      break;
    }
    case kActionStringGreater: {
      std::string b = ToString(Pop()), x = ToString(Pop());
      Push(FromBoolV1(CompareUtf16(x, b) > 0, version_));
      break;
    }
    case kActionStringLength: DoStringLength(false); break;
    case kActionMBStringLength: DoStringLength(true); break;
    case kActionStringExtract: DoStringExtract(false); break;
    case kActionMBStringExtract: DoStringExtract(true); break;
    case kActionStringAdd: {
      Value b = Pop(), x = Pop();
      if (!b.IsString()) b = Value(ToString(b));  // the right side converts first
      Push(ConcatStrings(x, b));
      break;
    }
    case kActionPop: Pop(); break;
    case kActionToInteger: {
      double n = ToNumber(Pop());
      Push(static_cast<double>(avm1::ToInt32(n)));
      break;
    }
    case kActionGetVariable: {
      std::string name = ToString(Pop());
      Push(GetVariable(name));
      break;
    }
    case kActionSetVariable: {
      Value v = Pop();
      std::string name = ToString(Pop());
      SetVariable(name, v);
      break;
    }
    case kActionSetTarget2: DoSetTarget2(); break;
    case kActionGetProperty: DoGetProperty(); break;
    case kActionSetProperty: DoSetProperty(); break;
    case kActionCloneSprite: DoCloneSprite(); break;
    case kActionRemoveSprite: DoRemoveSprite(); break;
    case kActionTrace: {
      Value v = Pop();
      // The trace stream is written in lines: a carriage return starts a new one.
      std::string text;
      try {
        text = v.IsUndefined() ? "undefined" : ToString(v);
      } catch (const ScriptThrow&) {
        // A toString that throws: the line is still written, with the text an
        // object without toString has, before the exception goes on.
        rt_.host.Trace(v.AsObject() && v.AsObject()->IsFunction() ? "[type Function]" : "[type Object]");
        throw;
      }
      std::replace(text.begin(), text.end(), '\r', '\n');
      rt_.host.Trace(text);
      break;
    }
    case kActionStartDrag: DoStartDrag(); break;
    case kActionEndDrag: rt_.dragTarget = nullptr; break;
    case kActionThrow: throw ScriptThrow{Pop()};
    case kActionCastOp: DoCast(); break;
    case kActionImplementsOp: DoImplements(); break;
    case kActionRandomNumber: {
      double max = ToNumber(Pop());
      int32_t m = avm1::ToInt32(max);
      if (m <= 0)
        Push(0.0);
      else
        Push(static_cast<double>(std::uniform_int_distribution<int32_t>(0, m - 1)(rt_.random)));
      break;
    }
    case kActionCharToAscii: DoCharToAscii(false); break;
    case kActionMBCharToAscii: DoCharToAscii(true); break;
    case kActionAsciiToChar: DoAsciiToChar(false); break;
    case kActionMBAsciiToChar: DoAsciiToChar(true); break;
    case kActionGetTime: Push(std::floor(rt_.host.TimerMs())); break;
    case kActionDelete: DoDelete(true); break;
    case kActionDelete2: DoDelete(false); break;
    case kActionDefineLocal: {
      Value v = Pop();
      std::string name = ToString(Pop());
      DefineLocal(name, v, false);
      break;
    }
    case kActionDefineLocal2: {
      std::string name = ToString(Pop());
      DefineLocal(name, Value(), true);
      break;
    }
    case kActionCallFunction:
      DoCallFunction();
      if (ClipRemoved(baseClip_)) return Flow::Return;
      break;
    case kActionReturn:
      returnValue_ = Pop();
      return Flow::Return;
    case kActionModulo: {
      double b = ToNumber(Pop()), x = ToNumber(Pop());
      Push(std::fmod(x, b));
      break;
    }
    case kActionNewObject:
      DoNewObject();
      if (ClipRemoved(baseClip_)) return Flow::Return;
      break;
    case kActionInitArray: DoInitArray(); break;
    case kActionInitObject: DoInitObject(); break;
    case kActionTypeOf: Push(Value(Pop().TypeOf())); break;
    case kActionTargetPath: DoTargetPath(); break;
    case kActionEnumerate: DoEnumerate(false); break;
    case kActionEnumerate2: DoEnumerate(true); break;
    case kActionAdd2: {
      Value b = Pop(), x = Pop();
      if (x.IsNumber() && b.IsNumber())
        Push(x.AsNumber() + b.AsNumber());
      else
        Push(AddValues(x, b));
      break;
    }
    case kActionLess2: {
      Value b = Pop(), x = Pop();
      if (x.IsNumber() && b.IsNumber() && !std::isnan(x.AsNumber()) && !std::isnan(b.AsNumber()))
        Push(x.AsNumber() < b.AsNumber());
      else
        Push(AbstractLess(x, b));
      break;
    }
    case kActionGreater: {
      Value b = Pop(), x = Pop();
      Push(AbstractLess(b, x));
      break;
    }
    case kActionEquals2: {
      Value b = Pop(), x = Pop();
      Push(AbstractEquals(x, b));
      break;
    }
    case kActionStrictEquals: {
      Value b = Pop(), x = Pop();
      Push(x.StrictEquals(b));
      break;
    }
    case kActionToNumber: Push(ToNumber(Pop())); break;
    case kActionToString: Push(Value(ToString(Pop()))); break;
    case kActionPushDuplicate: {
      Value v = rt_.stack.size() > stackBase_ ? rt_.stack.back() : Value();
      Push(v);
      break;
    }
    case kActionStackSwap: {
      Value b = Pop(), x = Pop();
      Push(b);
      Push(x);
      break;
    }
    case kActionGetMember: {
      Value nameV = Pop();
      Value obj = Pop();
      Push(GetMember(obj, ToString(nameV)));
      break;
    }
    case kActionSetMember: {
      Value v = Pop();
      Value nameV = Pop();
      Value obj = Pop();
      if (Object* o = obj.IsObject() ? MemberTarget(*this, obj) : nullptr) Set(o, ToString(nameV), v);
      break;
    }
    case kActionIncrement: Push(ToNumber(Pop()) + 1); break;
    case kActionDecrement: Push(ToNumber(Pop()) - 1); break;
    case kActionCallMethod:
    case kActionNewMethod: {
      const size_t n = rt_.stack.size();
      const bool calls = n < stackBase_ + 2 || CallsMember(*this, rt_.stack[n - 2], rt_.stack[n - 1]);
      if (a.code == kActionCallMethod) DoCallMethod();
      else DoNewMethod();
      if (calls && ClipRemoved(baseClip_)) return Flow::Return;
      break;
    }
    case kActionInstanceOf: {
      Value ctor = Pop();
      Value obj = Pop();
      Push(IsInstance(obj, ctor));
      break;
    }
    case kActionBitAnd: {
      int32_t b = ToInt32(Pop()), x = ToInt32(Pop());
      Push(static_cast<double>(x & b));
      break;
    }
    case kActionBitOr: {
      int32_t b = ToInt32(Pop()), x = ToInt32(Pop());
      Push(static_cast<double>(x | b));
      break;
    }
    case kActionBitXor: {
      int32_t b = ToInt32(Pop()), x = ToInt32(Pop());
      Push(static_cast<double>(x ^ b));
      break;
    }
    case kActionBitLShift: {
      int32_t b = ToInt32(Pop()), x = ToInt32(Pop());
      Push(static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(x) << (b & 31))));
      break;
    }
    case kActionBitRShift: {
      int32_t b = ToInt32(Pop()), x = ToInt32(Pop());
      Push(static_cast<double>(x >> (b & 31)));
      break;
    }
    case kActionBitURShift: {
      int32_t b = ToInt32(Pop());
      uint32_t x = static_cast<uint32_t>(ToInt32(Pop()));
      Push(static_cast<double>(x >> (b & 31)));
      break;
    }
    case kActionExtends: DoExtends(); break;
    case kActionGotoFrame: DoGotoFrame(DecodeU16(a.payload) + 1, false); break;
    case kActionGetUrl: {
      auto u = DecodeGetUrl(a.payload);
      rt_.host.GetUrl(*this, u.url, u.target, 0, false, false);
      break;
    }
    case kActionStoreRegister: {
      uint8_t r = DecodeU8(a.payload);
      Register(r) = rt_.stack.size() > stackBase_ ? rt_.stack.back() : Value();
      break;
    }
    case kActionConstantPool:
      {
        rt_.ChargeBytes(a.payload.size());
        std::vector<Value> pool;
        for (auto& text : DecodeConstantPool(a.payload)) pool.emplace_back(std::move(text));
        constants_ = std::make_shared<const std::vector<Value>>(std::move(pool));
      }
      break;
    case kActionStrictMode: break;
    case kActionWaitForFrame: {
      auto w = DecodeWaitForFrame(a.payload);
      DoWaitForFrame(w.frame + 1, w.skip, next);
      break;
    }
    case kActionSetTarget: DoSetTarget(DecodeString(a.payload)); break;
    case kActionGotoLabel:
      if (auto* c = TargetMovieClip()) {
        if (!c->GotoLabel(DecodeString(a.payload), false)) Warn("GotoLabel: frame label not found");
      }
      break;
    case kActionWaitForFrame2: DoWaitForFrame2(DecodeU8(a.payload)); break;
    case kActionDefineFunction: DoDefineFunction(a, false, next); break;
    case kActionDefineFunction2: DoDefineFunction(a, true, next); break;
    case kActionTry: return DoTry(a, next);
    case kActionWith: return DoWith(a, next);
    case kActionPush: DoPush(a); break;
    case kActionJump: next = a.next + DecodeBranchOffset(a.payload); break;
    case kActionIf:
      if (ToBoolean(Pop())) next = a.next + DecodeBranchOffset(a.payload);
      break;
    case kActionGetUrl2: DoGetUrl2(DecodeU8(a.payload)); break;
    case kActionCall: DoCall(); break;
    case kActionGotoFrame2: {
      auto g = DecodeGotoFrame2(a.payload);
      DoGotoValue(Pop(), g.play, g.sceneBias);
      break;
    }
    default: break;  // unknown actions are skipped
  }
  return Flow::Next;
}

void Activation::DoPush(const sw::Action& a) {
  // Values are read straight from the bytes (the commonest action: no
  // temporaries per value). A payload that is cut off or holds an unknown type
  // is read again by the general decoder from the first value not yet pushed,
  // so its error is the decoder's.
  const uint8_t* const begin = a.payload.data();
  const uint8_t* const end = begin + a.payload.size();
  const uint8_t* p = begin;
  size_t pushed = 0;
  auto u32 = [](const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
  };
  while (p < end) {
    const size_t left = static_cast<size_t>(end - p) - 1;
    const uint8_t* v = p + 1;
    switch (*p) {
      case 0: {
        const void* nul = std::memchr(v, 0, left);
        if (!nul) break;
        std::string_view text(reinterpret_cast<const char*>(v), static_cast<const uint8_t*>(nul) - v);
        rt_.ChargeBytes(text.size());
        Push(PushedText(text));
        p = static_cast<const uint8_t*>(nul) + 1;
        ++pushed;
        continue;
      }
      case 1:
        if (left < 4) break;
        {
          uint32_t bits = u32(v);
          float f;
          std::memcpy(&f, &bits, 4);
          Push(static_cast<double>(f));
        }
        p = v + 4;
        ++pushed;
        continue;
      case 2: Push(Value::Null()); p = v; ++pushed; continue;
      case 3: Push(Value()); p = v; ++pushed; continue;
      case 4:
        if (left < 1) break;
        Push(Register(*v));
        p = v + 1;
        ++pushed;
        continue;
      case 5:
        if (left < 1) break;
        Push(*v != 0);
        p = v + 1;
        ++pushed;
        continue;
      case 6:
        if (left < 8) break;
        {
          uint64_t bits = static_cast<uint64_t>(u32(v)) << 32 | u32(v + 4);
          double d;
          std::memcpy(&d, &bits, 8);
          Push(d);
        }
        p = v + 8;
        ++pushed;
        continue;
      case 7:
        if (left < 4) break;
        Push(static_cast<double>(static_cast<int32_t>(u32(v))));
        p = v + 4;
        ++pushed;
        continue;
      case 8:
      case 9: {
        size_t width = *p == 8 ? 1 : 2;
        if (left < width) break;
        size_t index = width == 1 ? *v : static_cast<size_t>(v[0] | v[1] << 8);
        if (constants_ && index < constants_->size())
          Push((*constants_)[index]);
        else
          Push(Value());
        p = v + width;
        ++pushed;
        continue;
      }
      default: break;
    }
    break;  // not a value this loop reads: the general decoder reports it
  }
  if (p >= end) return;
  size_t skip = pushed;
  sw::ForEachPushValue(a.payload, [&](const sw::PushValue& v) {
    if (skip > 0) {
      --skip;
      return;
    }
    using T = sw::PushValue::Type;
    switch (v.type) {
      case T::String:
        rt_.ChargeBytes(v.text.size());
        Push(PushedText(v.text));
        break;
      case T::Number: Push(v.number); break;
      case T::Null: Push(Value::Null()); break;
      case T::Undefined: Push(Value()); break;
      case T::Register: Push(Register(v.index)); break;
      case T::Boolean: Push(v.boolean); break;
      case T::Integer: Push(static_cast<double>(v.integer)); break;
      case T::Constant:
        if (constants_ && v.index < constants_->size())
          Push((*constants_)[v.index]);
        else
          Push(Value());
        break;
    }
  });
}

// The SWF 4 string actions count UTF-16 code units from SWF 6; before, the
// plain ones count bytes of the locale's encoding and the multibyte ones characters.
bool Activation::ByteStrings(bool multibyte) const { return version_ < 6 && !multibyte; }

void Activation::DoStringLength(bool multibyte) {
  Value v = Pop();
  if (!v.IsString()) v = Value(ToString(v));
  Push(static_cast<double>(ByteStrings(multibyte) ? v.AsString().size() : v.Utf16Size()));
}

void Activation::DoStringExtract(bool multibyte) {
  int32_t count = ToInt32(Pop());
  int32_t index = ToInt32(Pop());
  std::string s = ToString(Pop());
  // The index is 1-based; a negative count means "to the end".
  size_t start = index >= 1 ? static_cast<size_t>(index) - 1 : 0;
  if (ByteStrings(multibyte)) {
    size_t end = count >= 0 && start + static_cast<size_t>(count) <= s.size() ? start + static_cast<size_t>(count) : s.size();
    Push(Value(s.substr(std::min(start, end), end - std::min(start, end))));
    return;
  }
  std::u16string u = ToUtf16(s);
  size_t end = count >= 0 && start + static_cast<size_t>(count) <= u.size() ? start + static_cast<size_t>(count) : u.size();
  Push(Value(ToUtf8(std::u16string_view(u).substr(std::min(start, end), end - std::min(start, end)))));
}

void Activation::DoCharToAscii(bool multibyte) {
  std::string s = ToString(Pop());
  if (s.empty()) {
    Push(version_ >= 5 ? Value(std::numeric_limits<double>::quiet_NaN()) : Value(0.0));
    return;
  }
  if (ByteStrings(multibyte)) {
    Push(static_cast<double>(static_cast<unsigned char>(s[0])));
    return;
  }
  char16_t unit = ToUtf16(s)[0];
  // An unpaired surrogate reads as the replacement character.
  if (unit >= 0xD800 && unit < 0xE000) {
    std::u16string u = ToUtf16(s);
    bool paired = unit < 0xDC00 && u.size() > 1 && u[1] >= 0xDC00 && u[1] < 0xE000;
    if (!paired) unit = 0xFFFD;
  }
  Push(static_cast<double>(unit));
}

void Activation::DoAsciiToChar(bool multibyte) {
  char16_t unit = ToUint16(ToNumber(Pop()));
  if (unit == 0) {
    Push(Value(""));
  } else if (ByteStrings(multibyte) && unit < 0x100) {
    // A byte of the locale's encoding (UTF-8 here: Latin-1 bytes map to their code points).
    Push(Value(CodeUnitToUtf8(unit)));
  } else {
    Push(Value(CodeUnitToUtf8(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit)));
  }
}

void Activation::DoGetUrl2(uint8_t flags) {
  std::string target = ToString(Pop());
  std::string url = ToString(Pop());
  rt_.host.GetUrl(*this, url, target, flags & 3, (flags & 0x40) != 0, (flags & 0x80) != 0);
}

void Activation::DoGotoFrame(int frame, bool play) {
  if (auto* c = TargetMovieClip()) c->GotoFrame(std::max(frame, 1), play);
}

int Activation::FrameFromValue(MovieClip* clip, const Value& v, int bias) {
  // Whole numbers wrap to 32 bits; text is a number or else a frame label,
  // and so is any other value by its text (undefined, booleans, fractions).
  // Frame numbers below 1 (after the wrap) go nowhere.
  int32_t frame = 0;
  const bool wholeNumber = v.IsNumber() && std::isfinite(v.AsNumber()) && v.AsNumber() == std::trunc(v.AsNumber());
  if (v.IsNumber() && !wholeNumber) {
    int labelled = clip ? clip->FrameForLabel(ToString(v)) : 0;
    if (!labelled) return 0;
    frame = labelled;
  } else if (!v.IsNumber()) {
    std::string s = ToString(v);
    double n = StringToNumber(s, std::max(version_, 5));
    if (!std::isnan(n)) {
      frame = avm1::ToInt32(n);
    } else if (int labelled = clip ? clip->FrameForLabel(s) : 0) {
      frame = labelled;
    } else {
      return 0;
    }
  } else {
    frame = ToInt32(v);
  }
  auto index = static_cast<int32_t>(static_cast<uint32_t>(frame) - 1u + static_cast<uint32_t>(bias));
  if (index < 0) return 0;
  // GotoFrame clamps: a frame past the end lands on the last one without its scripts.
  return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(index) + 1, std::numeric_limits<int32_t>::max()));
}

void Activation::DoGotoValue(const Value& frameValue, bool play, int bias) {
  MovieClip* clip = TargetMovieClip();
  Value f = frameValue;
  if (f.IsString()) {
    // "path:frame" or "path:label" address another clip.
    std::string s(f.AsString());
    size_t colon = s.rfind(':');
    if (colon != std::string::npos) {
      DisplayObject* start = TargetClipOrRoot();
      Object* t = ResolvePath(AvmRootOf(start), start, s.substr(0, colon), false);
      clip = t ? dynamic_cast<MovieClip*>(t) : nullptr;
      f = Value(s.substr(colon + 1));
    }
  }
  if (!clip) return;
  int frame = FrameFromValue(clip, f, bias);
  if (frame > 0) clip->GotoFrame(frame, play);
}

void Activation::DoWaitForFrame(int frame, int skip, size_t&) {
  MovieClip* clip = TargetMovieClip();
  bool loaded = frame <= 16001 && (!clip || clip->FramesLoaded() >= std::min(frame - 1, clip->TotalFrames()));
  if (!loaded) skipActions_ = skip;
}

void Activation::DoWaitForFrame2(int skip) {
  // The frame is a whole number (wrapping to 32 bits); anything else, labels
  // included, counts as frame 0, which is always loaded. Frame numbers past
  // the largest possible timeline are never loaded.
  Value f = Pop();
  double n = f.IsNumber() ? f.AsNumber() : StringToNumber(ToString(f), 7);
  int32_t frame = std::isfinite(n) && n == std::trunc(n) ? avm1::ToInt32(n) : 0;
  if (frame == std::numeric_limits<int32_t>::min()) frame = std::numeric_limits<int32_t>::max();
  bool loaded;
  if (frame > 16001) {
    loaded = false;
  } else {
    MovieClip* clip = TargetMovieClip();
    // Negative frames wrap to large unsigned ones and so ask for the whole timeline.
    int wanted = std::min<int>(static_cast<uint16_t>(frame), clip ? clip->TotalFrames() : 0);
    loaded = !clip || clip->FramesLoaded() + 1 >= wanted;
  }
  if (!loaded) skipActions_ = skip;
}

void Activation::DoSetTarget(const std::string& target) {
  if (target.empty()) {
    targetClip_ = baseClip_;
  } else {
    // Paths start from the clip the code belongs to; a missing target leaves
    // variables on _root and timeline actions without effect.
    Object* o = baseClip_ && !baseClip_->removed ? ResolvePath(baseClip_->AvmRoot(), baseClip_, target, false) : nullptr;
    targetClip_ = dynamic_cast<DisplayObject*>(o);
  }
  if (targetClip_ && targetClip_->removed) targetClip_ = nullptr;
  if (DisplayObject* values = TargetClipOrRoot()) scope_ = NewTargetScope(Chain(), values);
}

void Activation::DoSetTarget2() {
  Value t = Pop();
  if (auto* d = dynamic_cast<DisplayObject*>(t.AsObject()); d && !d->IsScriptable()) {
    targetClip_ = d->removed ? nullptr : d;
  } else if (auto* clip = dynamic_cast<DisplayObject*>(t.AsObject())) {
    // A clip is targeted through its path, as a clip reference is.
    DoSetTarget(clip->removed ? std::string() : clip->DotPath());
    if (clip->removed) {
      targetClip_ = nullptr;
      if (DisplayObject* values = TargetClipOrRoot()) scope_ = NewTargetScope(Chain(), values);
    }
    return;
  } else {
    DoSetTarget(ToString(t));
    return;
  }
  if (DisplayObject* values = TargetClipOrRoot()) scope_ = NewTargetScope(Chain(), values);
}

display::DisplayObject* Activation::ResolveTarget(const Value& target) {
  if (auto* d = dynamic_cast<DisplayObject*>(target.AsObject())) return d;
  DisplayObject* start = TargetClipOrRoot();
  // A target that was removed leaves paths to start from the root.
  if (start && start->removed) start = AvmRootOf(baseClip_ && !baseClip_->removed ? baseClip_ : nullptr);
  std::string path = ToString(target);
  if (path.empty()) return start;
  return dynamic_cast<DisplayObject*>(ResolvePath(AvmRootOf(start), start, path, false));
}

namespace {

// The object getProperty and setProperty work on. After a tellTarget that
// found nothing there is no current clip: "" names nothing, nor does any
// path before SWF 7; from SWF 7 other paths start from the root.
DisplayObject* PropertyTarget(Activation& act, const Value& target) {
  if (act.TargetClip()) return act.ResolveTarget(target);
  if (act.SwfVersion() < 7 || (!target.IsObject() && act.ToString(target).empty())) return nullptr;
  return act.ResolveTarget(target);
}

}  // namespace

void Activation::DoGetProperty() {
  Value indexV = Pop();
  Value target = Pop();
  // The property number is converted before the target is looked up.
  double idx = std::trunc(ToNumber(indexV));
  DisplayObject* d = PropertyTarget(*this, target);
  if (!d || std::isnan(idx) || idx < 0 || idx >= static_cast<double>(display::kPropCount)) {
    Push(Value());
    return;
  }
  Push(d->GetDisplayProperty(*this, static_cast<int>(idx)));
}

void Activation::DoSetProperty() {
  const Value v = Pop();
  Value indexV = Pop();
  Value target = Pop();
  // The property number, then the target, then the value (the setter
  // converts it). With no target to set it on the value is still converted
  // for the property: _name and _quality take text, the read-only texts
  // (_target, _droptarget, _url) nothing, the others a number.
  double idx = std::trunc(ToNumber(indexV));
  DisplayObject* d = PropertyTarget(*this, target);
  if (std::isnan(idx) || idx < 0 || idx >= static_cast<double>(display::kPropCount)) return;
  const int prop = static_cast<int>(idx);
  if (d) {
    d->SetDisplayProperty(*this, prop, v);
  } else if (prop == display::kPropName || prop == display::kPropQuality) {
    ToString(v);
  } else if (prop != display::kPropTarget && prop != display::kPropDropTarget && prop != display::kPropUrl) {
    ToNumber(v);
  }
}

void Activation::DoCloneSprite() {
  // The depth is a display-list depth already (compilers add the 16384).
  // Converted in the order popped: depth, name, then the source's path.
  int64_t depth = ToInt32(Pop());
  std::string name = ToString(Pop());
  Value source = Pop();
  auto* d = ResolveTarget(source);
  if (!d || !d->parent || depth < 0 || depth > 2130706428) return;
  if (MovieClip* mc = d->AsMovieClip()) {
    DisplayObject* copy = mc->Duplicate(name, static_cast<int>(depth), nullptr);
    if (copy && copy->AsMovieClip()) copy->AsMovieClip()->RunFrame();
  } else if (display::EditText* field = d->AsEditText()) {
    field->Duplicate(name, static_cast<int>(depth));
  }
}

void Activation::DoRemoveSprite() {
  Value target = Pop();
  auto* d = ResolveTarget(target);
  if (!d || !d->parent) return;
  int avmDepth = d->depth - 16384;
  if (avmDepth < 0 || avmDepth >= 2130690032) return;
  // Like a timeline removal: a clip with an unload handler stays until the next frame.
  if (auto* p = d->parent->AsMovieClip()) p->RemoveByTimeline(d);
}

void Activation::DoStartDrag() {
  // Operands convert as they are popped: the target as a path, the flags as
  // numbers; a constraint flag of 1 brings the rectangle (bottom, right, top,
  // left as popped), any other value none.
  DisplayObject* target = ResolveTarget(Pop());
  const bool lock = ToNumber(Pop()) != 0;
  const bool constrain = ToNumber(Pop()) == 1;
  double ltrb[4];
  if (constrain) {
    ltrb[3] = ToNumber(Pop()), ltrb[2] = ToNumber(Pop());
    ltrb[1] = ToNumber(Pop()), ltrb[0] = ToNumber(Pop());
  }
  rt_.StartDrag(target, lock, constrain ? ltrb : nullptr);
}

void Activation::DoCall() {
  // Runs the scripts of a frame (a number, a label, or "path:frame") now.
  Value f = Pop();
  DisplayObject* start = TargetClipOrRoot();
  MovieClip* clip = start ? start->AsMovieClip() : nullptr;
  uint32_t frame = 0;
  if (f.IsNumber()) {
    frame = ToUint32(f.AsNumber());
  } else {
    std::string s = ToString(f);
    size_t split = s.find_last_of(":.");
    if (split != std::string::npos) {
      clip = nullptr;
      for (Scope* sc = scope_; sc && !clip; sc = sc->parent)
        clip = dynamic_cast<MovieClip*>(ResolvePath(AvmRootOf(start), ScopeValues(sc), s.substr(0, split), true));
      s = s.substr(split + 1);
    }
    if (!clip) return;
    double n = StringToNumber(s, 7);
    if (!std::isnan(n)) frame = ToUint32(n);
    else frame = static_cast<uint32_t>(clip->FrameForLabel(s));
  }
  if (!clip || !clip->TimelineDef() || frame < 1 || frame > 0xFFFF) return;
  const auto* tl = clip->TimelineDef();
  if (frame > static_cast<uint32_t>(tl->FrameCount())) return;
  for (const auto& tag : tl->frames[frame - 1]) {
    if (tag.kind != sw::ControlTag::Kind::DoAction) continue;
    Activation child(rt_, clip->SwfVersion(), clip, rt_.stage->ScopeFor(clip), clip);
    child.Run(clip->movie, tag.actions);
  }
}

void Activation::DoCallFunction() {
  std::string name = ToString(Pop());
  ArgList args = PopArgs();
  // The function runs on the object it was found on (a with object, the
  // timeline, _global...), else on the current target.
  Object* holder = nullptr;
  Value fn = GetVariable(name, holder);
  Object* thisObj = holder ? holder : static_cast<Object*>(TargetClipOrRoot());
  if (!fn.IsObject()) {
    Push(Value());
    return;
  }
  Push(Call(fn, thisObj, args.Span()));
}

void Activation::DoCallMethod() {
  Value nameV = Pop();
  Value objV = Pop();
  ArgList args = PopArgs();
  std::string name = nameV.IsUndefined() ? "" : ToString(nameV);
  Object* obj = MemberTarget(*this, objV);
  if (name.empty()) {
    // Calling the value itself; "super(...)" calls the parent constructor.
    Push(Call(objV, nullptr, args));
    return;
  }
  if (!obj) {
    Push(Value());
    return;
  }
  if (obj->IsSuper()) {
    auto* sup = static_cast<SuperObject*>(obj);
    Object* base = sup->Base();
    Object* start = base ? base->Proto() : nullptr;
    Object* holder = start ? FindHolder(start, name) : nullptr;
    Value fn;
    if (holder) holder->GetLocal(*this, name, fn, sup->thisObj);
    Push(Call(fn, sup->thisObj, args, holder));
    return;
  }
  // The holder found answers at once (no second walk up the chain); without
  // one, Get tries __resolve.
  Object* holder = FindHolder(obj, name);
  Value fn;
  if (!holder || !holder->GetLocal(*this, name, fn, obj)) fn = Get(obj, name);
  if (!fn.IsObject()) {
    Push(Value());
    return;
  }
  Push(Call(fn, obj, args, holder));
}

void Activation::DoNewObject() {
  std::string name = ToString(Pop());
  ArgList args = PopArgs();
  Value ctor = GetVariable(name);
  Push(Construct(ctor, args));
}

void Activation::DoNewMethod() {
  Value nameV = Pop();
  Value objV = Pop();
  ArgList args = PopArgs();
  std::string name = nameV.IsUndefined() ? "" : ToString(nameV);
  Object* obj = ToObject(objV);
  if (name.empty()) {
    // The value itself is the constructor (made an object first, like the
    // object of a method call).
    Push(Construct(objV, args));
    return;
  }
  if (!obj) {
    Push(Value());
    return;
  }
  Push(Construct(Get(obj, name), args));
}

void Activation::DoEnumerate(bool fromObject) {
  Value v = Pop();
  Object* obj = nullptr;
  if (fromObject) {
    obj = v.AsObject();
  } else {
    obj = GetVariable(ToString(v)).AsObject();
  }
  Push(Value());  // end marker
  if (!obj) return;
  std::vector<std::string> keys = EnumerateKeys(obj);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) Push(Value(*it));
}

std::vector<std::string> Activation::EnumerateKeys(Object* obj) {
  // The prototype's keys come first (those not shadowed by an own property),
  // then the object's own; each object lists its newest property first.
  std::vector<Object*> chain;
  for (Object* p = obj; p && chain.size() < 256; p = p->Proto()) {
    if (std::find(chain.begin(), chain.end(), p) != chain.end()) break;
    chain.push_back(p);
  }
  std::vector<std::string> keys;
  for (size_t level = chain.size(); level-- > 0;) {
    Object* p = chain[level];
    std::vector<std::string> kept;
    for (auto& k : keys)
      if (!p->Props().Find(k, CaseSensitive()) && !p->HasOwn(*this, k)) kept.push_back(std::move(k));
    keys = std::move(kept);
    p->OwnKeys(*this, keys);
  }
  return keys;
}

void Activation::DoDelete(bool withObject) {
  std::string name = ToString(Pop());
  if (withObject) {
    Value objV = Pop();
    Object* o = objV.AsObject();
    Push(o ? o->Delete(*this, name) : false);
    return;
  }
  // "path.var" or "path:var" deletes var from the object the path names, as
  // GetVariable finds it.
  if (size_t split = name.find_last_of(":."); split != std::string::npos) {
    std::string_view objPath = std::string_view(name).substr(0, split);
    std::string_view var = std::string_view(name).substr(split + 1);
    MovieClip* root = AvmRootOf(TargetClipOrRoot());
    for (Scope* s = scope_; s; s = s->parent) {
      Object* o = ResolvePath(root, ScopeValues(s), objPath, true);
      if (o && Has(o, var)) {
        Push(o->Delete(*this, var));
        return;
      }
    }
    // A path through a string, number or boolean: the player says so in the
    // trace stream.
    Value base = GetVariable(objPath);
    if (base.IsString() || base.IsNumber() || base.IsBoolean())
      rt_.host.Trace("Parameters of primitive types are no longer coerced into the required type - Object.");
    Push(false);
    return;
  }
  for (Scope* s = scope_; s; s = s->parent) {
    if (Object* values = ScopeValues(s); Has(values, name)) {
      Push(values->Delete(*this, name));
      return;
    }
  }
  Push(false);
}

FunctionObject* Activation::MakeFunction(const sw::DefineFunctionArgs& def, std::span<const uint8_t> body) {
  auto code = std::make_shared<ScriptCode>();
  code->movie = movie_;
  code->code = body;
  code->def = def;
  code->swfVersion = version_;
  code->constantPool = constants_;
  auto* fn = rt_.Make<FunctionObject>(rt_.functionProto);
  fn->script = std::move(code);
  fn->scope = Chain();  // with objects included
  fn->baseClip = def.version2 ? baseClip_ : TargetClipOrRoot();
  fn->name = def.name;
  Object* proto = rt_.NewObject();
  proto->DefineValue("constructor", Value(static_cast<Object*>(fn)), kDontEnum);
  fn->DefineValue("prototype", Value(proto), kDontEnum);
  return fn;
}

void Activation::DoDefineFunction(const sw::Action& a, bool version2, size_t& next) {
  auto def = sw::DecodeDefineFunction(a.payload, version2);
  auto code = reader_.Code();
  if (a.next + def.codeSize > code.size()) throw sw::SwfError("function body runs past the end of the code");
  auto body = code.subspan(a.next, def.codeSize);
  next = a.next + def.codeSize;
  FunctionObject* fn = MakeFunction(def, body);
  if (def.name.empty())
    Push(Value(static_cast<Object*>(fn)));
  else
    DefineLocal(def.name, Value(static_cast<Object*>(fn)), false);
}

Activation::Flow Activation::DoWith(const sw::Action& a, size_t& next) {
  uint16_t size = sw::DecodeU16(a.payload);
  size_t start = a.next;
  size_t end = std::min(start + size, reader_.Size());
  Value v = Pop();
  Object* o = ToObject(v);
  if (!o) {
    next = end;
    return Flow::Next;
  }
  Scope* saved = Chain();
  scope_ = rt_.Make<Scope>(saved, Scope::Kind::With, o);
  size_t pc;
  Flow f;
  try {
    f = RunBlock(start, end, pc);
  } catch (...) {
    scope_ = saved;
    throw;
  }
  scope_ = saved;
  if (f == Flow::Return) return f;
  next = pc;
  return Flow::Next;
}

Activation::Flow Activation::DoTry(const sw::Action& a, size_t& next) {
  auto t = sw::DecodeTry(a.payload);
  size_t tryStart = a.next;
  size_t catchStart = tryStart + t.trySize;
  size_t finallyStart = catchStart + t.catchSize;
  size_t end = finallyStart + t.finallySize;
  if (end > reader_.Size()) throw sw::SwfError("try block runs past the end of the code");
  Scope* savedScope = Chain();
  size_t savedStack = rt_.stack.size();
  size_t pc = catchStart;
  Flow f = Flow::Next;
  bool rethrow = false;
  Value thrown;
  try {
    f = RunBlock(tryStart, catchStart, pc);
  } catch (ScriptThrow& e) {
    scope_ = savedScope;
    if (rt_.stack.size() > savedStack) rt_.stack.resize(savedStack);
    if (t.hasCatch) {
      if (t.catchInRegister) {
        Register(t.catchRegister) = e.value;
      } else {
        for (Scope* s = scope_; s; s = s->parent)
          if (s->kind != Scope::Kind::With) {
            Set(s->values, t.catchName, e.value);
            break;
          }
      }
      try {
        f = RunBlock(catchStart, finallyStart, pc);
        if (pc == finallyStart) pc = catchStart;
      } catch (ScriptThrow& e2) {
        scope_ = savedScope;
        if (!t.hasFinally) throw;
        rethrow = true;
        thrown = e2.value;
      }
    } else {
      rethrow = true;
      thrown = e.value;
    }
  }
  if (t.hasFinally) {
    Value savedReturn = returnValue_;
    size_t fpc;
    Flow ff = RunBlock(finallyStart, end, fpc);
    if (ff == Flow::Return) return Flow::Return;
    returnValue_ = savedReturn;
  }
  if (rethrow) throw ScriptThrow{thrown};
  if (f == Flow::Return) return Flow::Return;
  next = (pc == catchStart || pc == finallyStart) ? end : pc;
  return Flow::Next;
}

void Activation::DoExtends() {
  Value superV = Pop();
  Value subV = Pop();
  Object* superclass = superV.AsObject();
  Object* subclass = subV.AsObject();
  if (!superclass || !subclass) return;
  Value superProto = Get(superclass, "prototype");
  Object* proto = rt_.Make<Object>(superProto.AsObject());
  proto->DefineValue("__constructor__", Value(superclass), kDontEnum);
  if (version_ < 7) proto->DefineValue("constructor", Value(superclass), kDontEnum);
  Set(subclass, "prototype", Value(proto));
}

void Activation::DoImplements() {
  Value ctorV = Pop();
  ArgList list = PopArgs();
  // Each side's prototype is read as stored (no getter runs). A class declares
  // its interfaces once, even all invalid ones: later declarations change
  // nothing, and neither does giving an interface another prototype later.
  const bool cs = CaseSensitive();
  auto storedPrototype = [cs](Object* o) -> Object* {
    Property* p = o ? o->Props().Find("prototype", cs) : nullptr;
    return p ? p->value.AsObject() : nullptr;
  };
  Object* proto = storedPrototype(ctorV.AsObject());
  if (!proto || list.Span().empty() || proto->ImplementsDeclared()) return;
  std::vector<Object*> prototypes;
  for (const auto& v : list.Span()) prototypes.push_back(storedPrototype(v.AsObject()));
  proto->DeclareInterfaces(std::move(prototypes));
}

void Activation::DoCast() {
  Value objV = Pop();
  Value ctorV = Pop();
  // A primitive is made an object (whatever that runs, runs) but is never
  // an instance.
  if (!objV.IsObject()) {
    ToObject(objV);
    Push(Value::Null());
    return;
  }
  Push(IsInstance(objV, ctorV) ? objV : Value::Null());
}

void Activation::DoInitArray() {
  // A count outside 0..2^31-1 pops nothing and makes no array.
  double n = ToNumber(Pop());
  if (!(n >= 0 && n <= 2147483647.0)) {
    Push(Value());
    return;
  }
  auto count = static_cast<int32_t>(n);
  ArrayObject* arr = rt_.NewArray();
  size_t available = rt_.stack.size() - stackBase_;
  int32_t popped = static_cast<int32_t>(std::min(static_cast<size_t>(count), available));
  for (int32_t i = 0; i < popped; ++i) arr->Put(*this, i, Pop());
  if (count > popped) arr->SetLength(*this, count);
  Push(Value(static_cast<Object*>(arr)));
}

void Activation::DoInitObject() {
  double n = ToNumber(Pop());
  Object* obj = rt_.NewObject();
  size_t available = (rt_.stack.size() - stackBase_) / 2;
  size_t count = std::isnan(n) || n < 0 ? 0 : static_cast<size_t>(std::min(n, static_cast<double>(available)));
  for (size_t i = 0; i < count; ++i) {
    Value v = Pop();
    std::string name = ToString(Pop());
    Set(obj, name, v);
  }
  Push(Value(obj));
}

void Activation::DoTargetPath() {
  Value v = Pop();
  if (auto* d = dynamic_cast<DisplayObject*>(v.AsObject()))
    Push(Value(d->DotPath()));
  else
    Push(Value());
}

// ---------------------------------------------------------------- conversions

namespace {

// toString and valueOf as conversions find them: only where the object or
// its prototypes hold them; __resolve is not asked for them.
Value CallConversion(Activation& act, Object* o, std::string_view name) {
  Object* holder = act.FindHolder(o, name);
  if (!holder) return Value();
  return act.Call(act.Get(o, name), o, {}, holder, true);
}

}  // namespace

double Activation::ToNumber(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null: return version_ >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    case Value::Type::Boolean: return v.AsBoolean() ? 1 : 0;
    case Value::Type::Number: return v.AsNumber();
    case Value::Type::String: return StringToNumber(v.AsString(), version_);
    case Value::Type::Object: {
      Value p = ToPrimitiveNumber(v);
      if (p.IsObject()) return version_ < 5 ? 0 : std::numeric_limits<double>::quiet_NaN();
      if (p.IsNullish()) return version_ < 5 ? 0 : std::numeric_limits<double>::quiet_NaN();
      return ToNumber(p);
    }
  }
  return 0;
}

std::string Activation::ToString(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined: return version_ >= 7 ? "undefined" : "";
    case Value::Type::Null: return "null";
    case Value::Type::Boolean:
      if (version_ < 5) return v.AsBoolean() ? "1" : "0";
      return v.AsBoolean() ? "true" : "false";
    case Value::Type::Number: return NumberToString(v.AsNumber());
    case Value::Type::String:
      // Copying text is work: long strings cost in proportion.
      if (v.AsString().size() >= 4096) rt_.ChargeBytes(v.AsString().size());
      return std::string(v.AsString());
    case Value::Type::Object: {
      Object* o = v.AsObject();
      if (auto* d = dynamic_cast<DisplayObject*>(o)) {
        // A removed clip reads as the clip now at its path, or as nothing.
        if (d->removed && !(d = LiveClip(d))) return "";
        return d->DotPath();
      }
      Value r = CallConversion(*this, o, "toString");
      if (r.IsString()) return std::string(r.AsString());
      return o->IsFunction() ? "[type Function]" : "[type Object]";
    }
  }
  return "";
}

Value Activation::ToPrimitiveNumber(const Value& v) {
  Object* o = v.AsObject();
  if (!o || o->IsDisplayObject()) return v;
  return CallConversion(*this, o, "valueOf");
}

Value Activation::ToPrimitive(const Value& v) {
  Object* o = v.AsObject();
  if (!o) return v;
  if (o->IsDisplayObject()) {
    Value r = CallConversion(*this, o, "valueOf");
    if (r.IsUndefined()) return Value(ToString(v));
    return v;
  }
  Value r = (version_ > 5 && o->native == Object::Native::Date) ? CallConversion(*this, o, "toString")
                                                                 : CallConversion(*this, o, "valueOf");
  return r.IsPrimitive() ? r : v;
}

Object* Activation::BoxPrimitive(const Value& v) {
  switch (v.type()) {
    case Value::Type::Object: return v.AsObject();
    case Value::Type::Undefined:
    case Value::Type::Null: return nullptr;
    case Value::Type::Boolean: return HoldPrimitive(rt_.Make<Object>(rt_.booleanProto), v);
    case Value::Type::Number: return HoldPrimitive(rt_.Make<Object>(rt_.numberProto), v);
    case Value::Type::String: return HoldPrimitive(rt_.Make<StringObject>(rt_.stringProto), v);
  }
  return nullptr;
}

namespace {

constexpr std::string_view kBoxingNames[] = {"Boolean", "Number", "String"};

int BoxingKind(const Value& v) { return v.IsBoolean() ? 0 : v.IsNumber() ? 1 : 2; }

}  // namespace

bool Activation::BoxesDirectly(const Value& v) {
  PropertyMap& map = rt_.global->Props();
  if (map.Layout() != rt_.boxingLayout) {
    for (int k = 0; k < 3; ++k) rt_.boxingPositions[k] = map.Position(kBoxingNames[k]);
    rt_.boxingLayout = map.Layout();
  }
  const int kind = BoxingKind(v);
  const int64_t pos = rt_.boxingPositions[kind];
  Property* p = pos >= 0 ? map.AtPosition(static_cast<uint32_t>(pos)) : nullptr;
  return p && !p->IsVirtual() && p->value.IsObject() && p->value.AsObject() == rt_.boxingCtors[kind] &&
         p->VisibleIn(version_);
}

Object* Activation::CoercePrimitive(const Value& v) {
  if (BoxesDirectly(v)) return BoxPrimitive(v);
  // A script replaced the constructor (or hid it behind a getter or in
  // _global's prototype chain): whatever is there now makes the object, as
  // new would; __resolve is not asked.
  const std::string_view name = kBoxingNames[BoxingKind(v)];
  Object* holder = FindHolder(rt_.global, name);
  Value ctor;
  if (!holder || !holder->GetLocal(*this, name, ctor, rt_.global)) return nullptr;
  if (!ctor.IsObject() || !ctor.AsObject()->IsFunction()) return nullptr;
  return Construct(ctor, std::span<const Value>(&v, 1)).AsObject();
}

bool Activation::AbstractEquals(const Value& x, const Value& y) {
  Value a = x, b = y;
  if (version_ <= 5) {
    a = ToPrimitiveNumber(y);
    b = ToPrimitiveNumber(x);
  }
  using T = Value::Type;
  if (a.IsNullish() && b.IsNullish()) return true;
  if (a.type() == b.type()) {
    switch (a.type()) {
      case T::Boolean: return a.AsBoolean() == b.AsBoolean();
      case T::String: return a.AsString() == b.AsString();
      case T::Object: return a.AsObject() == b.AsObject();
      case T::Number:
        return a.AsNumber() == b.AsNumber() || (std::isnan(a.AsNumber()) && std::isnan(b.AsNumber()));
      default: return false;
    }
  }
  if (a.IsBoolean()) return AbstractEquals(Value(a.AsBoolean() ? 1.0 : 0.0), b);
  if (b.IsBoolean()) return AbstractEquals(a, Value(b.AsBoolean() ? 1.0 : 0.0));
  if (a.IsNumber() && b.IsString()) return a.AsNumber() == StringToNumber(b.AsString(), version_);
  if (a.IsString() && b.IsNumber()) return b.AsNumber() == StringToNumber(a.AsString(), version_);
  if (a.IsObject()) {
    Value p = ToPrimitiveNumber(a);
    return p.IsPrimitive() && AbstractEquals(b, p);
  }
  if (b.IsObject()) {
    Value p = ToPrimitiveNumber(b);
    return p.IsPrimitive() && AbstractEquals(a, p);
  }
  return false;
}

Value Activation::AbstractLess(const Value& x, const Value& y) {
  Value a = ToPrimitiveNumber(x);
  if (a.IsObject() && !a.AsObject()->IsDisplayObject()) return Value(false);
  Value b = ToPrimitiveNumber(y);
  if (b.IsObject() && !b.AsObject()->IsDisplayObject()) return Value(false);
  if (a.IsString() && b.IsString()) return Value(CompareUtf16(a.AsString(), b.AsString()) < 0);
  double na = ToNumber(a), nb = ToNumber(b);
  if (std::isnan(na) || std::isnan(nb)) return Value();
  return Value(na < nb);
}

Value Activation::AddValues(const Value& x, const Value& y) {
  // The right operand (top of the stack) converts first.
  Value b = ToPrimitive(y);
  Value a = ToPrimitive(x);
  if (a.IsString() || b.IsString()) return ConcatStrings(a, b);
  return Value(ToNumber(a) + ToNumber(b));
}

Value Activation::ConcatStrings(const Value& a, const Value& b) {
  // The left text is appended to, not copied (see Value::Concat): only the
  // right side's bytes are work.
  Value left = a.IsString() ? a : Value(ToString(a));
  std::string rightText;
  std::string_view right = b.IsString() ? b.AsString() : std::string_view(rightText = ToString(b));
  Runtime::LimitStringSize(left.AsString().size() + right.size());
  rt_.ChargeBytes(right.size());
  return Value::Concat(left, right);
}

// ---------------------------------------------------------------- properties

Value Activation::GetMember(const Value& target, std::string_view name) {
  // A string's length without boxing it (the box's own length is the same).
  if (target.IsString() && (CaseSensitive() ? name == "length" : EqualsIgnoreCase(name, "length")) &&
      BoxesDirectly(target))
    return Value(static_cast<double>(target.Utf16Size()));
  Object* o = MemberTarget(*this, target);
  if (!o) return Value();
  return Get(o, name);
}

Value Activation::Get(Object* o, std::string_view name) {
  int depth = 0;
  for (Object* p = o; p; p = p->Proto()) {
    if (++depth > Runtime::kMaxPrototypeChain) Runtime::ThrowPrototypeChainTooLong();
    Value out;
    if (p->GetLocal(*this, name, out, o)) return out;
  }
  if (name != "__resolve" && !IsSuper(o)) {
    // __resolve: the nearest stored (not virtual) one holding an object
    // answers; primitives and clips there are passed over.
    depth = 0;
    bool cs = CaseSensitive();
    for (Object* p = o; p && ++depth < 256; p = p->Proto()) {
      Property* r = p->Props().Find("__resolve", cs);
      if (!r || r->IsVirtual() || !r->VisibleIn(version_)) continue;
      Object* resolver = r->value.AsObject();
      if (!resolver || resolver->IsDisplayObject()) continue;
      if (!resolver->IsFunction()) return Value();
      Value arg{std::string(name)};
      return Call(Value(resolver), o, std::span<const Value>(&arg, 1));
    }
  }
  return Value();
}

Object* Activation::FindHolder(Object* o, std::string_view name) {
  int depth = 0;
  for (Object* p = o; p; p = p->Proto()) {
    if (++depth > Runtime::kMaxPrototypeChain) Runtime::ThrowPrototypeChainTooLong();
    if (p->HasOwn(*this, name)) return p;
  }
  return nullptr;
}

bool Activation::Has(Object* o, std::string_view name) { return FindHolder(o, name) != nullptr; }

void Activation::Set(Object* o, std::string_view name, const Value& value) {
  if (!o || name.empty()) return;  // a property without a name cannot be set
  bool cs = CaseSensitive();
  if (cs ? name == "__proto__" : EqualsIgnoreCase(name, "__proto__")) {
    o->SetProtoValue(value);
    return;
  }
  Value v = value;
  std::exception_ptr thrown;
  auto& watchers = o->Watchers();
  for (size_t i = 0; i < watchers.size(); ++i) {
    if (!(cs ? watchers[i].name == name : EqualsIgnoreCase(watchers[i].name, name))) continue;
    // The old value is the stored one nearest in the prototype chain; getters are not run.
    Value old;
    int depth = 0;
    for (Object* q = o; q && ++depth < 256; q = q->Proto())
      if (Property* existing = q->Props().Find(name, cs); existing && existing->VisibleIn(version_)) {
        old = existing->value;
        break;
      }
    Value args[4] = {Value(std::string(name)), old, v, watchers[i].userData};
    Value cb = Value(watchers[i].callback);
    // A watcher shares its nesting count with the property it watches.
    Property* own = o->Props().Find(name, cs);
    uint32_t& id = own ? own->reentryId : watchers[i].reentryId;
    Value result;
    // A watcher that throws leaves the property undefined; the exception goes on.
    try {
      if (CallReentrant(id, cb, o, args, result)) v = result;
    } catch (const ScriptThrow&) {
      thrown = std::current_exception();
      v = Value();
    }
    break;
  }
  auto store = [&] {
    if (o->SetSpecial(*this, name, v)) return;
    Property* p = o->Props().Find(name, cs);
    if (p && p->VisibleIn(version_)) {
      if (p->IsVirtual()) {
        if (p->setter) {
          Value arg = v, ignored;
          // Nested too deep, the value is stored as for a plain property.
          if (!CallReentrant(p->reentryId, Value(p->setter), o, std::span<const Value>(&arg, 1), ignored)) {
            if (Property* again = o->Props().Find(name, cs)) again->value = v;
          }
        }
        return;
      }
      if (p->flags & kReadOnly) return;
      p->value = v;
      return;
    }
    int depth = 0;
    for (Object* q = o->Proto(); q; q = q->Proto()) {
      if (++depth > Runtime::kMaxPrototypeChain) Runtime::ThrowPrototypeChainTooLong();
      Property* vp = q->Props().Find(name, cs);
      if (vp && vp->VisibleIn(version_) && vp->IsVirtual()) {
        if (vp->setter) {
          Value arg = v, ignored;
          CallReentrant(vp->reentryId, Value(vp->setter), o, std::span<const Value>(&arg, 1), ignored);
        }
        return;
      }
    }
    if (p) {
      // Hidden by its version flags: replace it.
      o->Props().Erase(name, cs);
    }
    Property np;
    np.value = v;
    o->Props().Insert(name, std::move(np));
  };
  store();
  if (thrown) std::rethrow_exception(thrown);
}

// ---------------------------------------------------------------- calls

bool Activation::CallReentrant(uint32_t& reentryId, const Value& fn, Object* thisObj, std::span<const Value> args,
                               Value& out) {
  if (reentryId == 0) reentryId = rt_.nextReentryId++;
  uint32_t id = reentryId;  // the property may be gone once the call returns
  int& depth = rt_.reentry[id];
  if (depth >= Runtime::kMaxReentry) return false;
  ++depth;
  auto leave = [&] {
    auto it = rt_.reentry.find(id);
    if (it != rt_.reentry.end() && --it->second <= 0) rt_.reentry.erase(it);
  };
  try {
    out = Call(fn, thisObj, args);
  } catch (...) {
    leave();
    throw;
  }
  leave();
  return true;
}

Value Activation::Call(const Value& fnV, Object* thisObj, std::span<const Value> args, Object* baseProto,
                       bool conversion) {
  Object* f = fnV.AsObject();
  if (!f) return Value();
  if (f->IsSuper()) {
    auto* sup = static_cast<SuperObject*>(f);
    Object* base = sup->Base();
    Value ctor;
    if (!base || !SuperObject::Search(*this, base, "__constructor__", ctor)) return Value();
    if (auto* builtin = static_cast<FunctionObject*>(ctor.AsObject()); builtin && builtin->IsFunction() &&
                                                                     builtin->superInit && sup->thisObj)
      return builtin->superInit(*this, sup->thisObj, args);
    return Call(ctor, sup->thisObj, args, base->Proto() ? base->Proto() : nullptr);
  }
  if (!f->IsFunction()) return Value();
  auto* fn = static_cast<FunctionObject*>(f);
  if (rt_.callDepth >= rt_.maxCallDepth) throw ScriptAbort{"Reached maximum recursion limit of " + std::to_string(rt_.maxCallDepth)};
  struct DepthGuard {
    int& d;
    DepthGuard(int& d) : d(d) { ++d; }
    ~DepthGuard() { --d; }
  } guard(rt_.callDepth);
  // A built-in method called on a super reference (super.method.apply(super,
  // ...)) works on the object behind it.
  if (fn->native) return fn->native(*this, IsSuper(thisObj) ? static_cast<SuperObject*>(thisObj)->thisObj : thisObj, args);
  if (!fn->script) return Value();
  Activation child(*this, fn, thisObj, args, baseProto, conversion);
  return child.Run(fn->script->movie, fn->script->code);
}

Value Activation::CallMethod(Object* o, std::string_view name, std::span<const Value> args) {
  if (!o) return Value();
  Object* holder = FindHolder(o, name);
  Value fn = Get(o, name);
  return Call(fn, o, args, holder);
}

Value Activation::Construct(const Value& ctorV, std::span<const Value> args) {
  auto* fn = dynamic_cast<FunctionObject*>(ctorV.AsObject());
  if (!fn) return Value();
  // Every object "new" makes knows its constructor (and, before SWF 7, shows it
  // as constructor too), whether the constructor is a script or built in.
  auto markConstructed = [&](Object* obj) {
    obj->DefineValue("__constructor__", ctorV, kDontEnum);
    if (version_ < 7) obj->DefineValue("constructor", ctorV, kDontEnum);
  };
  if (fn->nativeConstruct) {
    Value r = fn->nativeConstruct(*this, nullptr, args);
    // An object handed in and given back (new Object(o)) was not made here.
    Object* made = r.AsObject();
    if (made && !(!args.empty() && args[0].AsObject() == made) && !made->Props().Find("__constructor__", true))
      markConstructed(made);
    return r;
  }
  Value protoV = Get(fn, "prototype");
  // A prototype that is another value is only what the object's __proto__
  // reads: the object inherits nothing.
  Object* proto = protoV.IsObject() ? protoV.AsObject() : protoV.IsUndefined() ? rt_.objectProto : nullptr;
  // A plain object: a built-in constructor its constructor reaches through
  // super() gives it that class's kind (see BecomeKind).
  Object* obj = rt_.Make<Object>(proto);
  if (!proto) obj->SetProtoValue(protoV);
  markConstructed(obj);
  if (fn->native) {
    Value r = fn->native(*this, obj, args);
    if (r.IsObject()) return r;
    return Value(obj);
  }
  Call(ctorV, obj, args, protoV.AsObject());
  return Value(obj);
}

bool Activation::InstanceOf(Object* o, Object* ctor) {
  // The prototype as stored: a getter over it is not run, version flags do
  // not hide it, an inherited one does not count.
  Property* stored = ctor->Props().Find("prototype", CaseSensitive());
  Object* proto = stored ? ToObject(stored->value) : nullptr;
  if (!proto || proto->IsDisplayObject() || !o) return false;
  int depth = 0;
  for (Object* p = o->Proto(); p && ++depth < Runtime::kMaxPrototypeChain; p = p->Proto()) {
    if (p == proto) return true;
    if (p->ImplementsDeclared() && DeclaresInterface(p, proto)) return true;
  }
  return false;
}

bool Activation::DeclaresInterface(Object* p, Object* proto) {
  // Interfaces of interfaces count, their prototype chains do not; a
  // declaration that loops back is searched once.
  std::vector<Object*> pending{p}, seen{p};
  while (!pending.empty() && seen.size() < 4096) {
    Object* next = pending.back();
    pending.pop_back();
    for (Object* iface : next->Interfaces()) {
      if (!iface) continue;
      if (iface == proto) return true;
      if (!iface->ImplementsDeclared() || std::find(seen.begin(), seen.end(), iface) != seen.end()) continue;
      seen.push_back(iface);
      pending.push_back(iface);
    }
  }
  return false;
}

bool Activation::IsInstance(const Value& objV, const Value& ctorV) {
  if (!objV.IsObject()) return false;
  // The class is made an object (a primitive as ToObject makes one) and its
  // prototype read before the instance is looked at.
  Object* ctor = MemberTarget(*this, ctorV);
  if (!ctor) return false;
  Object* o = objV.AsObject();
  if (DisplayObject* d = AsDisplayObject(o); d && d->removed) {
    // A clip gone from the display stands for the clip now at its path.
    o = LiveClip(d);
  }
  return InstanceOf(o, ctor);
}

// ---------------------------------------------------------------- variables and paths

bool Activation::IsThisName(std::string_view name) const {
  return version_ >= 7 ? name == "this" : EqualsIgnoreCase(name, "this");
}

Value Activation::ResolveName(std::string_view name) {
  Object* holder = nullptr;
  return ResolveName(name, holder);
}

Value Activation::ResolveName(std::string_view name, Object*& holder) {
  holder = nullptr;
  if (IsThisName(name) && thisVisible_) return this_ ? Value(this_) : Value();
  for (Scope* s = scope_; s; s = s->parent) {
    Object* values = ScopeValues(s);
    if (!values) continue;
    // An own property answers at once (no second walk up the chain to read
    // it); one found on a prototype is read through the scope object, whose
    // own special names (a root's _parent, _global) come first.
    if (Object* owner = FindHolder(values, name)) {
      holder = values;
      Value out;
      if (owner == values && owner->GetLocal(*this, name, out, values)) return out;
      return Get(values, name);
    }
  }
  // A variable of that name shadows _global. SWF 5 timeline code does not
  // know the name; the functions of SWF 5 movies do.
  if (version_ >= 6 ? name == "_global" : callee_ && EqualsIgnoreCase(name, "_global")) return Value(rt_.global);
  return Value();
}

Object* Activation::ScopeValues(const Scope* s) {
  // A timeline that was removed stands for the clip now at its path, else its root.
  auto* d = dynamic_cast<DisplayObject*>(s->values);
  if (!d || !d->removed) return s->values;
  if (DisplayObject* live = LiveClip(d)) return live;
  return d->AvmRoot();
}

DisplayObject* Activation::TargetClipOrRoot() const {
  if (targetClip_) return targetClip_;
  return baseClip_ ? static_cast<DisplayObject*>(baseClip_->AvmRoot()) : nullptr;
}

MovieClip* Activation::AvmRootOf(DisplayObject* start) {
  if (start) return start->AvmRoot();
  return rt_.host.Level(0);
}

Object* Activation::ResolvePath(MovieClip* root, Object* start, std::string_view path, bool firstElement) {
  if (path.empty()) return start;
  Object* obj = start;
  bool slash = false;
  if (path[0] == '/') {
    obj = root;
    path.remove_prefix(1);
    slash = true;
  }
  int guard = 0;
  while (!path.empty()) {
    if (++guard > 10000) return nullptr;
    while (!path.empty() && path[0] == ':') path.remove_prefix(1);
    if (path.empty()) break;
    Value next;
    std::string_view prefix = path.substr(0, 3);
    if (prefix == ".." || prefix == "../" || prefix == "..:") {
      // The parent, SWF 4 style.
      if (prefix == "../") slash = true;
      path.remove_prefix(prefix.size());
      auto* d = dynamic_cast<DisplayObject*>(obj);
      if (!d || !d->parent) return nullptr;
      next = Value(static_cast<Object*>(d->parent));
    } else {
      // ":" and "/" always separate names; "." does until a "/" was seen.
      size_t pos = 0;
      while (pos < path.size()) {
        char c = path[pos];
        if (c == ':' || (c == '.' && !slash)) break;
        if (c == '/') {
          slash = true;
          break;
        }
        ++pos;
      }
      std::string_view name = path.substr(0, pos);
      path.remove_prefix(pos < path.size() ? pos + 1 : path.size());
      // SWF 6 and earlier match these names in any case, as they do variables.
      if (firstElement && IsThisName(name)) {
        next = this_ ? Value(this_) : Value();
      } else if (firstElement && (CaseSensitive() ? name == "_root" : EqualsIgnoreCase(name, "_root"))) {
        next = root ? Value(static_cast<Object*>(root)) : Value();
      } else if (!obj) {
        return nullptr;
      } else {
        // Children come before variables here, unlike member access.
        DisplayObject* child = nullptr;
        if (auto* d = dynamic_cast<DisplayObject*>(obj)) child = d->FindChild(name, CaseSensitive());
        if (child)
          next = Value(static_cast<Object*>(child->IsScriptable() ? child : child->parent));
        else
          next = Get(obj, name);
      }
    }
    firstElement = false;
    obj = next.AsObject();
    if (!obj) return nullptr;
  }
  return obj;
}

Object* Activation::ResolveTargetPath(DisplayObject* start, std::string_view path) {
  return ResolvePath(AvmRootOf(start), start, path, false);
}

Value Activation::GetVariable(std::string_view path) {
  Object* holder = nullptr;
  return GetVariable(path, holder);
}

Value Activation::GetVariable(std::string_view path, Object*& holder) {
  holder = nullptr;
  MovieClip* root = AvmRootOf(TargetClipOrRoot());
  // "path.var" or "path:var": the path resolves against each scope in turn.
  size_t split = path.find_last_of(":.");
  if (split != std::string_view::npos) {
    std::string_view objPath = path.substr(0, split);
    std::string_view var = path.substr(split + 1);
    for (Scope* s = scope_; s; s = s->parent) {
      Object* o = ResolvePath(root, ScopeValues(s), objPath, true);
      if (o && Has(o, var)) {
        holder = o;
        return Get(o, var);
      }
    }
    return Value();
  }
  // A slash path without a variable names an object; failing that it is a plain name.
  if (path.find('/') != std::string_view::npos) {
    for (Scope* s = scope_; s; s = s->parent)
      if (Object* o = ResolvePath(root, ScopeValues(s), path, false)) return Value(o);
  }
  return ResolveName(path, holder);
}

void Activation::SetVariable(std::string_view path, const Value& value) {
  if (path.empty()) return;
  MovieClip* root = AvmRootOf(TargetClipOrRoot());
  size_t split = path.find_last_of(":.");
  if (split != std::string_view::npos) {
    std::string_view objPath = path.substr(0, split);
    std::string_view var = path.substr(split + 1);
    for (Scope* s = scope_; s; s = s->parent) {
      if (Object* o = ResolvePath(root, ScopeValues(s), objPath, true)) {
        Set(o, var, value);
        return;
      }
    }
    return;
  }
  // Overwrites the variable where the scope chain has it, else creates it on
  // the timeline the code runs on.
  for (Scope* s = scope_; s; s = s->parent) {
    Object* values = ScopeValues(s);
    if (s->kind == Scope::Kind::Target || (values && Has(values, path))) {
      Set(values, path, value);
      return;
    }
  }
  Set(rt_.global, path, value);
}

bool Activation::InLocalScope() const {
  if (localsPending_) return true;
  for (Scope* s = scope_; s; s = s->parent) {
    if (s->kind == Scope::Kind::Local) return true;
    if (s->kind == Scope::Kind::Target) return false;
  }
  return false;
}

void Activation::DefineLocal(std::string_view name, const Value& value, bool onlyIfMissing) {
  if (!InLocalScope() && name.find_first_of(":.") != std::string_view::npos) {
    // Outside functions a path names the variable of another object.
    if (onlyIfMissing) {
      Object* holder = nullptr;
      GetVariable(name, holder);
      if (holder) return;
    }
    SetVariable(name, value);
    return;
  }
  for (Scope* s = Chain(); s; s = s->parent) {
    // A with object takes the variable only when it already has it as its own.
    if (s->kind == Scope::Kind::With) {
      if (s->values->HasOwn(*this, name)) {
        if (!onlyIfMissing) Set(s->values, name, value);
        return;
      }
      continue;
    }
    Object* values = ScopeValues(s);
    if (onlyIfMissing && Has(values, name)) return;
    Set(values, name, value);
    return;
  }
}

Scope* Activation::Chain() {
  if (localsPending_) {
    localsPending_ = false;
    scope_ = rt_.Make<Scope>(scope_, Scope::Kind::Local, rt_.Make<Object>(nullptr));
  }
  return scope_;
}

Scope* Activation::NewTargetScope(Scope* chain, Object* clip) {
  // A copy of the chain with every timeline scope pointing at the new target.
  std::vector<Scope*> links;
  for (Scope* s = chain; s && links.size() < 10000; s = s->parent) links.push_back(s);
  Scope* parent = nullptr;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    Scope* s = *it;
    parent = rt_.Make<Scope>(parent, s->kind, s->kind == Scope::Kind::Target ? clip : s->values);
  }
  if (!parent) parent = rt_.Make<Scope>(nullptr, Scope::Kind::Global, rt_.global);
  return parent;
}

}  // namespace quorvane::movie::avm1
