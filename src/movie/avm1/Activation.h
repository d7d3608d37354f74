#pragma once
// One run of AVM1 code: a frame script, an event handler or a function call.
// The interpreter has one method per action; the generic operations on values
// (property access with paths, calls, conversions) live here too because they
// may run script.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "movie/avm1/Object.h"
#include "movie/avm1/Runtime.h"
#include "movie/swf/Actions.h"

namespace quorvane::movie::display {
class DisplayObject;
class MovieClip;
}  // namespace quorvane::movie::display

namespace quorvane::movie::avm1 {

// The arguments of one call as they come off the stack: a few are kept in
// place, more go to the heap.
class ArgList {
 public:
  void Add(Value v) {
    if (count_ < kInline) inline_[count_] = std::move(v);
    else more_.push_back(std::move(v));
    ++count_;
  }
  void Reserve(size_t n) {
    if (n > kInline) more_.reserve(n - kInline);
  }
  // The values in order (contiguous: spills move the inline ones over once).
  std::span<const Value> Span() {
    if (count_ <= kInline) return {inline_, count_};
    if (!spilled_) {
      more_.insert(more_.begin(), std::make_move_iterator(inline_), std::make_move_iterator(inline_ + kInline));
      spilled_ = true;
    }
    return {more_.data(), more_.size()};
  }
  operator std::span<const Value>() { return Span(); }
  size_t size() const { return count_; }

 private:
  static constexpr size_t kInline = 6;
  Value inline_[kInline];
  std::vector<Value> more_;
  size_t count_ = 0;
  bool spilled_ = false;
};

class Activation {
 public:
  // A top-level run: frame code or an event handler of clip.
  Activation(Runtime& rt, int swfVersion, display::DisplayObject* clip, Scope* scope, Object* thisObj);
  ~Activation();
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;

  Runtime& rt() { return rt_; }
  int SwfVersion() const { return version_; }
  bool CaseSensitive() const { return version_ >= 7; }
  display::DisplayObject* BaseClip() const { return baseClip_; }
  display::DisplayObject* TargetClip() const { return targetClip_; }
  Scope* CurrentScope() { return Chain(); }
  Object* This() const { return this_; }

  // Runs a block of code. Returns the value of a Return action (undefined otherwise).
  Value Run(std::shared_ptr<const swf::Movie> movie, std::span<const uint8_t> code);
  // Runs an action block of a timeline or clip event: it works on the shared
  // stack (what earlier blocks left is there, what it leaves stays), starts with
  // the constant pool the previous block ended with, and with cleared registers.
  void RunActionBlock(std::shared_ptr<const swf::Movie> movie, std::span<const uint8_t> code);

  // --- conversions ---
  double ToNumber(const Value& v);
  std::string ToString(const Value& v);
  Value ToPrimitive(const Value& v);        // valueOf for objects (Add2 rules)
  Value ToPrimitiveNumber(const Value& v);  // valueOf, never toString
  // An object for v: a primitive is made one by the constructor _global holds
  // now under its type's name (String, Number, Boolean), called as new with
  // the value; nullptr for undefined, null, or a primitive that finds no
  // constructor making an object.
  Object* ToObject(const Value& v) {
    if (v.IsObject()) return v.AsObject();
    return v.IsNullish() ? nullptr : CoercePrimitive(v);
  }
  // The built-in box of a primitive (what the built-in constructors make).
  Object* BoxPrimitive(const Value& v);
  int32_t ToInt32(const Value& v) { return avm1::ToInt32(ToNumber(v)); }
  bool ToBoolean(const Value& v) { return v.ToBoolean(version_); }
  bool AbstractEquals(const Value& a, const Value& b);
  Value AbstractLess(const Value& a, const Value& b);  // true, false or undefined
  Value AddValues(const Value& a, const Value& b);
  // a's text followed by b's (both converted to strings).
  Value ConcatStrings(const Value& a, const Value& b);

  // --- properties ---
  // Whether _global holds the built-in constructor for v's type as a plain
  // property, so that boxing v needs no lookup or call (the common case).
  bool BoxesDirectly(const Value& v);
  Value GetMember(const Value& target, std::string_view name);
  Value Get(Object* o, std::string_view name);
  void Set(Object* o, std::string_view name, const Value& value);
  bool Has(Object* o, std::string_view name);  // own or inherited
  // Names a for-in loop visits, in its order.
  std::vector<std::string> EnumerateKeys(Object* o);
  // The object in o's prototype chain holding name (nullptr if none).
  Object* FindHolder(Object* o, std::string_view name);

  // --- calls ---
  // conversion: an implicit toString or valueOf, which runs the function as a
  // closure whatever the versions of the code and the function.
  Value Call(const Value& fn, Object* thisObj, std::span<const Value> args, Object* baseProto = nullptr,
             bool conversion = false);
  // Calls a property's getter, setter or watcher (reentryId names it, given one
  // on first use) unless it already runs Runtime::kMaxReentry deep; false then.
  bool CallReentrant(uint32_t& reentryId, const Value& fn, Object* thisObj, std::span<const Value> args,
                     Value& out);
  Value CallMethod(Object* o, std::string_view name, std::span<const Value> args);
  Value Construct(const Value& ctor, std::span<const Value> args);
  // The 1-based frame a goto with v asks for on clip, before GotoFrame clamps it
  // to the frames there are (0 for none).
  int FrameFromValue(display::MovieClip* clip, const Value& v, int bias = 0);
  // Is o an instance of ctor? ctor's own stored prototype property (no getter
  // runs; a primitive is made an object, a clip matches nothing) is looked for
  // up o's __proto__ chain and among the interfaces each link declared.
  bool InstanceOf(Object* o, Object* ctor);
  // The instanceof action: a primitive is an instance of nothing; a removed
  // clip (either side) stands for the clip now at its path.
  bool IsInstance(const Value& obj, const Value& ctor);

  // --- variables and paths ---
  Value GetVariable(std::string_view path);
  // holder: the object the value was found on (a function's "this" for CallFunction).
  Value GetVariable(std::string_view path, Object*& holder);
  void SetVariable(std::string_view path, const Value& value);
  // Defines a variable in the current local scope (DefineLocal/DefineLocal2).
  void DefineLocal(std::string_view name, const Value& value, bool onlyIfMissing);
  // Resolves "/a/b", "a.b", "_root.x", "../c"; nullptr when nothing is there.
  Object* ResolveTargetPath(display::DisplayObject* start, std::string_view path);
  // The general form: from start (or root after a leading "/"); firstElement
  // lets the first name be "this" or "_root".
  Object* ResolvePath(display::MovieClip* root, Object* start, std::string_view path, bool firstElement);
  display::DisplayObject* ResolveTarget(const Value& target);  // for tellTarget, GetProperty...
  Value ResolveName(std::string_view name);  // plain name through the scope chain
  Value ResolveName(std::string_view name, Object*& holder);
  // The target clip, or the root of the base clip after a failed tellTarget.
  display::DisplayObject* TargetClipOrRoot() const;
  void Warn(const std::string& message);

  FunctionObject* MakeFunction(const swf::DefineFunctionArgs& def, std::span<const uint8_t> body);

 private:
  friend class Runtime;
  Activation(Activation& parent, FunctionObject* fn, Object* thisObj, std::span<const Value> args, Object* baseProto,
             bool conversion);

  // Makes the world of version_ current for the run (put back when it ends).
  void EnterWorld();

  Object* CoercePrimitive(const Value& v);
  // Whether an interface the prototype p declares (or one they declare, in
  // turn) has proto as its prototype.
  bool DeclaresInterface(Object* p, Object* proto);

  enum class Flow { Next, Return };
  Flow RunBlock(size_t start, size_t end, size_t& pc);
  Flow Step(const swf::Action& a, size_t& next);

  Value Pop();
  void Push(Value v) {
    if (rt_.stack.size() >= Runtime::kMaxStack) throw ScriptAbort{"The action stack overflowed and the script was stopped"};
    rt_.stack.push_back(std::move(v));
  }
  Value& Register(size_t index);
  ArgList PopArgs();

  void DoPush(const swf::Action& a);
  void DoGetUrl2(uint8_t flags);
  void DoGotoFrame(int frame, bool play);
  void DoGotoValue(const Value& frame, bool play, int bias);
  void DoGetProperty();
  void DoSetProperty();
  void DoCloneSprite();
  void DoRemoveSprite();
  void DoStartDrag();
  void DoCall();
  void DoCallFunction();
  void DoCallMethod();
  void DoNewObject();
  void DoNewMethod();
  void DoEnumerate(bool fromObject);
  void DoDelete(bool withObject);
  void DoDefineFunction(const swf::Action& a, bool version2, size_t& next);
  Flow DoWith(const swf::Action& a, size_t& next);
  Flow DoTry(const swf::Action& a, size_t& next);
  void DoWaitForFrame(int frame, int skip, size_t& next);
  void DoWaitForFrame2(int skip);
  void DoSetTarget(const std::string& target);
  void DoExtends();
  void DoImplements();
  void DoCast();
  void DoInitArray();
  void DoInitObject();
  bool ByteStrings(bool multibyte) const;
  void DoStringLength(bool multibyte);
  void DoStringExtract(bool multibyte);
  void DoCharToAscii(bool multibyte);
  void DoAsciiToChar(bool multibyte);
  void DoTargetPath();

  display::MovieClip* TargetMovieClip();
  display::MovieClip* AvmRootOf(display::DisplayObject* start);
  display::DisplayObject* LiveClip(display::DisplayObject* clip);
  Object* ScopeValues(const Scope* s);
  bool IsThisName(std::string_view name) const;
  bool InLocalScope() const;
  Scope* NewTargetScope(Scope* chain, Object* clip);
  // The scope chain with the function's local scope made if it is still
  // pending; lookups that only read can walk scope_ without it (it is empty).
  Scope* Chain();
  Object* LocalValues() { return Chain()->values; }
  void DoSetTarget2();

  Runtime& rt_;
  int version_;
  int worldBefore_ = -1;  // the world current before this run, when it entered another
  display::DisplayObject* baseClip_;
  display::DisplayObject* targetClip_;
  Scope* scope_;
  // A function call makes its local scope (an object and a scope link) only
  // when something is stored in it or captures the chain; until then scope_
  // is the chain the local scope will sit on.
  bool localsPending_ = false;
  Object* this_;
  Object* arguments_ = nullptr;
  FunctionObject* callee_ = nullptr;
  std::shared_ptr<const std::vector<Value>> constants_;  // pushed without copying their text
  // A DefineFunction2 function's registers: registerCount_ slots of the
  // runtime's register stack from registerBase_ (no allocation per call).
  size_t registerBase_ = 0;
  size_t registerCount_ = 0;
  bool hasLocalRegisters_ = false;
  bool thisVisible_ = true;  // false in functions that keep "this" in a register or drop it
  std::shared_ptr<const swf::Movie> movie_;
  swf::ActionReader reader_{std::span<const uint8_t>()};
  Value returnValue_;
  size_t stackBase_ = 0;
  int skipActions_ = 0;  // WaitForFrame skipping
};

}  // namespace quorvane::movie::avm1
