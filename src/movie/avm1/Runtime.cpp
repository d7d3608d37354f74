/*
 * Runs the VM's script entry point, budget checks, world switching and garbage collection. Runtime
 * derives from World, so its own fields are the current world's built-ins; EnterWorld copies them
 * out to a stored slot and copies another group's in. Every run goes through RunScriptCalling,
 * which resets the action budget only for the outermost run and turns any throw or abort into a
 * host.Warn message. CountInstruction and ChargeWork call CheckBudget whenever instructionsUsed
 * reaches nextBudgetCheck. The collector marks from the worlds, the stacks and every pending-work
 * list, then frees every unmarked cell in heap_.
 */
#include "movie/avm1/Runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "movie/avm1/Activation.h"
#include "movie/display/DisplayObject.h"
#include "movie/swf/SwfError.h"

namespace quorvane::movie::avm1 {

// StartTransfer's default returns null, so a host that does not override it gets null for every
// download.
std::unique_ptr<Download> RuntimeHost::StartDownload(const std::string& url) {
  FetchRequest request;
  request.url = url;
  request.method = "GET";
  return StartTransfer(request);
}

Runtime::Runtime(RuntimeHost& h) : host(h) {}

void Runtime::ThrowTooLong() const {
  throw ScriptAbort{"A script has executed for too long (more than " + std::to_string(instructionLimit) +
                    " actions) and was stopped"};
}

void Runtime::ThrowPrototypeChainTooLong() {
  throw ScriptAbort{"A prototype chain is too long (more than " + std::to_string(kMaxPrototypeChain) +
                    " objects) and the script was stopped"};
}

double Runtime::MonotonicMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void Runtime::CheckBudget() {
  // The test is "greater than", so a run may use exactly instructionLimit actions; the first
  // action past it aborts.
  if (instructionLimit && instructionsUsed > instructionLimit) ThrowTooLong();
  nextBudgetCheck = instructionsUsed + kBudgetCheckEvery;
  // Keeps the next check from landing past the limit. Example: limit 100000 and 65536 used gives
  // min(131072, 100001) = 100001, so the abort fires on action 100001 rather than at 131072.
  if (instructionLimit) nextBudgetCheck = std::min(nextBudgetCheck, instructionLimit + 1);
  // A non-positive time limit turns off the clock check entirely, leaving only the action limit.
  if (!(scriptTimeLimitMs > 0) || MonotonicMs() - scriptStartMs_ <= scriptTimeLimitMs) return;
  if (host.StopSlowScript()) {
    char seconds[32];
    // %g drops the trailing zeros, so 15000 ms prints as "15".
    std::snprintf(seconds, sizeof seconds, "%g", scriptTimeLimitMs / 1000.0);
    throw ScriptAbort{std::string("A script has executed for longer than the timeout period of ") + seconds +
                      " seconds and was stopped"};
  }
  // Let go on: asked again after another period.
  scriptStartMs_ = MonotonicMs();
}

void Runtime::SetScriptLimits(int maxRecursionDepth, int timeoutSeconds) {
  // A depth of 0 or a timeout of 0 seconds keeps the default.
  maxCallDepth = maxRecursionDepth > 0 ? maxRecursionDepth : 256;
  // The timeout arrives in whole seconds and is stored in milliseconds; 0 or less restores 15 s.
  scriptTimeLimitMs = timeoutSeconds > 0 ? timeoutSeconds * 1000.0 : 15000.0;
}

Runtime::~Runtime() {
  // The runtime owns every cell made through Make, marked or not.
  for (GcCell* c : heap_) delete c;
}

FunctionObject* Runtime::NewNative(std::string name, NativeFunction fn, Object* prototype) {
  auto* f = Make<FunctionObject>(functionProto);
  f->native = std::move(fn);
  f->name = std::move(name);
  // With a prototype, the function and the prototype are linked both ways: prototype (DontEnum,
  // DontDelete) on the function, constructor (DontEnum) on the prototype.
  if (prototype) {
    f->DefineValue("prototype", Value(prototype), kDontEnum | kDontDelete);
    prototype->DefineValue("constructor", Value(static_cast<Object*>(f)), kDontEnum);
  }
  return f;
}

Object* Runtime::BroadcasterObject(Broadcaster b) const {
  switch (b) {
    case Broadcaster::Key: return keyObject;
    case Broadcaster::Mouse: return mouseObject;
    case Broadcaster::Stage: return stageObject;
    case Broadcaster::Selection: return selectionObject;
  }
  // Reached only for a value outside the four enumerators.
  return nullptr;
}

FunctionObject* Runtime::Method(Object* target, const std::string& name, NativeFunction fn, uint16_t flags) {
  FunctionObject* f = NewNative(name, std::move(fn));
  target->DefineValue(name, Value(static_cast<Object*>(f)), flags);
  return f;
}

void Runtime::Accessor(Object* target, const std::string& name, NativeFunction getter, NativeFunction setter,
                       uint16_t flags) {
  // A missing getter or setter passes null, giving a read-only or write-only property.
  FunctionObject* g = getter ? NewNative(name, std::move(getter)) : nullptr;
  FunctionObject* s = setter ? NewNative(name, std::move(setter)) : nullptr;
  target->DefineAccessor(name, g, s, flags);
}

namespace {

// A thrown value's text for the warning; a value whose conversion throws in turn reads "[exception]".
std::string ThrownText(Activation& act, const Value& value) {
  try {
    return act.ToString(value);
  } catch (...) {
    return "[exception]";
  }
}

}  // namespace

void World::Trace(std::vector<GcCell*>& work) const {
  for (const Object* o : {global, objectProto, functionProto, arrayProto, stringProto, numberProto, booleanProto,
                          dateProto, errorProto, movieClipProto, buttonProto, textFieldProto, textFormatProto,
                          xmlNodeProto, xmlProto, loadVarsProto, soundProto, videoProto, colorProto, stageObject,
                          keyObject, mouseObject, selectionObject})
    avm1::Mark(work, o);
  for (const FunctionObject* f : {objectCtor, functionCtor, arrayCtor, movieClipCtor, pointCtor, rectangleCtor,
                                  matrixCtor, colorTransformCtor, transformCtor, xmlNodeCtor})
    avm1::Mark(work, f);
  for (const FunctionObject* f : broadcasterMethods) avm1::Mark(work, f);
  for (const FunctionObject* f : boxingCtors) avm1::Mark(work, f);
}

int Runtime::EnterWorld(int group) {
  const int was = currentWorld_;
  // The first call claims the world built at construction for group without copying anything.
  if (was < 0) {
    currentWorld_ = group;  // the world built at the start is the first group's
    return group;
  }
  if (group == was) return was;
  World& current = *this;
  // Saves the runtime's live fields into the outgoing slot, allocating it the first time.
  if (!worlds_[was]) worlds_[was] = std::make_unique<World>();
  *worlds_[was] = current;
  currentWorld_ = group;
  if (worlds_[group]) {
    current = *worlds_[group];
    return was;
  }
  // A new world: its own built-ins, with the player's objects of the first.
  const World& first = *worlds_[was];
  // Cleared first so InstallGlobals makes fresh constructors and prototypes rather than reusing
  // the other group's.
  current = World();
  InstallGlobals(*this);
  const std::pair<const char*, Object* World::*> shared[] = {{"Key", &World::keyObject},
                                                             {"Mouse", &World::mouseObject},
                                                             {"Stage", &World::stageObject},
                                                             {"Selection", &World::selectionObject}};
  for (const auto& [name, field] : shared) {
    this->*field = first.*field;
    // The new _global's Key, Mouse, Stage and Selection properties are repointed at the first
    // world's objects, so both worlds share them.
    if (Property* p = global->Props().Find(name, true)) p->value = Value(first.*field);
  }
  // Stored so the slot exists; like any current slot it goes stale as soon as the runtime's fields
  // change.
  worlds_[group] = std::make_unique<World>(current);
  return was;
}

const World& Runtime::WorldFor(int swfVersion) {
  const int group = WorldGroup(swfVersion);
  if (currentWorld_ < 0) currentWorld_ = group;
  if (group == currentWorld_) return *this;
  // The inner call builds group's world and returns the previous group; the outer call switches
  // back. Example: current 0, SWF 8 gives group 1; the inner call builds world 1 and returns 0,
  // and the outer call stores world 1 and restores world 0.
  if (!worlds_[group]) EnterWorld(EnterWorld(group));
  return *worlds_[group];
}

bool Runtime::RunScriptCalling(Activation& act, void (*call)(void*), void* body) {
  // Where the run starts, for converting a thrown value once it has ended.
  const int version = act.SwfVersion();
  display::DisplayObject* const clip = act.BaseClip();
  Scope* const scope = act.CurrentScope();
  Object* const thisObj = act.This();
  const size_t stackSize = stack.size();
  const int depth = callDepth;
  // Only the outermost run resets the counters and clock; nested runs spend their caller's budget.
  if (scriptRuns_ == 0) {
    instructionsUsed = 0;
    workUnits = 0;
    nextBudgetCheck = instructionLimit ? std::min(kBudgetCheckEvery, instructionLimit + 1) : kBudgetCheckEvery;
    scriptStartMs_ = MonotonicMs();
  }
  ++scriptRuns_;
  bool finished = false;
  std::string failure;
  try {
    call(body);
    finished = true;
  } catch (const ScriptThrow& t) {
    Activation start(*this, version, clip, scope, thisObj);
    // This conversion runs before scriptRuns_ is decremented, so it still counts as part of this
    // run.
    failure = "Uncaught exception, " + ThrownText(start, t.value);
  } catch (const ScriptAbort& e) {
    failure = e.message;
  } catch (const swf::SwfError& e) {
    failure = std::string("malformed actions: ") + e.what();
  } catch (const std::exception& e) {
    failure = std::string("A script was stopped by an internal error: ") + e.what();
  }
  --scriptRuns_;
  // DefineFunction2 registers are dropped only when the outermost run ends; nested runs leave
  // their callers' registers in place.
  if (scriptRuns_ == 0) registerStack.clear();
  callDepth = depth;
  // The stack is only trimmed, never refilled; values an aborted run popped below stackSize stay
  // gone.
  if (!finished && stack.size() > stackSize) stack.resize(stackSize);
  if (!finished) host.Warn(failure);
  return finished;
}

void Runtime::MaybeCollect(const std::vector<GcCell*>& extraRoots) {
  // A collection marks everything alive, so it waits until as many cells
  // were made since the last one as survived it (and at least a batch): the
  // marking then costs about one cell per cell made, however large the heap.
  const size_t survivors = heap_.size() - allocatedSinceCollect_;
  // Example: 50000 cells with 20000 made since the last collection means 30000 survivors, and
  // 20000 < 30000, so the collection waits.
  if (allocatedSinceCollect_ < std::max<size_t>(20000, survivors)) return;
  Collect(extraRoots);
}

void Runtime::Collect(const std::vector<GcCell*>& extraRoots) {
  std::vector<GcCell*> work;
  auto root = [&](const GcCell* c) { avm1::Mark(work, c); };
  for (GcCell* c : extraRoots) root(c);
  // Marks the current world through the runtime's own fields; the loop below skips the current
  // group's slot because it is stale.
  World::Trace(work);
  for (int g = 0; g < kWorldGroups; ++g)
    if (worlds_[g] && g != currentWorld_) worlds_[g]->Trace(work);
  for (const auto& v : stack) MarkValue(work, v);
  for (const auto& v : globalRegisters) MarkValue(work, v);
  for (const auto& v : registerStack) MarkValue(work, v);
  for (const auto& t : timers) {
    MarkValue(work, t.callback);
    root(t.thisObj);
    for (const auto& a : t.args) MarkValue(work, a);
  }
  for (const auto& load : pendingLoads) root(load.loader);
  for (const auto& [file, so] : sharedObjects) root(so);
  for (Object* connection : pendingNetCalls) root(connection);
  for (Object* socket : openSockets) root(socket);
  for (Object* reference : fileReferences) root(reference);
  for (const auto& [name, listener] : localConnections) root(listener);
  for (const auto& m : pendingLocalMessages) {
    root(m.sender);
    for (const auto& a : m.args) MarkValue(work, a);
  }
  for (const auto& load : pendingMovieLoads) {
    root(load.loader);
    root(load.target);
  }
  for (const auto& [loader, clip] : pendingLoadInits) {
    root(loader);
    root(clip);
  }
  for (Object* o : activeSounds) root(o);
  root(dragTarget);
  // Cells already marked are skipped, so cycles and shared references are traced once.
  while (!work.empty()) {
    GcCell* c = work.back();
    work.pop_back();
    if (c->marked_) continue;
    c->marked_ = true;
    c->Trace(work);
  }
  // The sweep compacts heap_ in place, keeping order, and clears marks so the next collection
  // starts unmarked.
  size_t kept = 0;
  for (GcCell* c : heap_) {
    if (c->marked_) {
      c->marked_ = false;
      heap_[kept++] = c;
    } else {
      delete c;
    }
  }
  heap_.resize(kept);
  allocatedSinceCollect_ = 0;
}

// Example: ltrb {100, NaN, 20, 50} gives dragBounds {20, 0, 100, 50}.
void Runtime::StartDrag(display::DisplayObject* target, bool lockCenter, const double* ltrb) {
  dragTarget = target;
  dragLockCenter = lockCenter;
  dragConstrained = ltrb != nullptr;
  if (!ltrb) return;
  // A missing (NaN) edge is 0; edges given the wrong way round are swapped.
  auto edge = [](double v) { return std::isnan(v) ? 0.0 : v; };
  const double left = edge(ltrb[0]), top = edge(ltrb[1]), right = edge(ltrb[2]), bottom = edge(ltrb[3]);
  dragBounds[0] = std::min(left, right);
  dragBounds[1] = std::min(top, bottom);
  dragBounds[2] = std::max(left, right);
  dragBounds[3] = std::max(top, bottom);
}

}  // namespace quorvane::movie::avm1
