// MovieClipLoader: loads movies into clips and levels like loadMovie, and
// tells its listeners (itself first) how each load goes: onLoadStart,
// onLoadProgress, onLoadComplete, onLoadInit once the movie's first frame
// ran, or onLoadError. The player does the loads between frames
// (Runtime::pendingMovieLoads).

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/MovieClip.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// What a loadClip or getProgress target names: a level by number, a clip by
// reference or path. Other objects and null name nothing.
struct LoadTarget {
  bool valid = false;
  int level = -1;
  display::DisplayObject* clip = nullptr;
};

LoadTarget TargetOf(Activation& act, const Value& v) {
  LoadTarget t;
  if (v.IsNullish()) return t;
  if (v.IsNumber()) {
    t.valid = true;
    t.level = std::max(0, act.ToInt32(v));
    t.clip = act.rt().host.Level(t.level);
    return t;
  }
  if (Object* o = v.AsObject()) {
    t.clip = dynamic_cast<display::DisplayObject*>(o);
    t.valid = t.clip != nullptr;
    return t;
  }
  t.valid = true;
  const std::string path = act.ToString(v);
  if (path.size() > 6 && path.compare(0, 6, "_level") == 0 &&
      path.find_first_not_of("0123456789", 6) == std::string::npos) {
    t.level = std::atoi(path.c_str() + 6);
    t.clip = act.rt().host.Level(t.level);
    return t;
  }
  t.clip = act.ResolveTarget(v);
  return t;
}

}  // namespace

void InstallMovieClipLoader(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  MakeClass(rt, "MovieClipLoader", proto, [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    // A loader hears its own events, so handlers set on it run without addListener.
    InitializeBroadcaster(act.rt(), self);
    Value me(self);
    act.CallMethod(self, "addListener", std::span<const Value>(&me, 1));
    return Value(self);
  });
  // Listeners are kept by the broadcaster's methods, set on each loader;
  // the prototype gives the same functions to loaders scripts make by hand.
  static const char* const kShared[] = {"broadcastMessage", "addListener", "removeListener"};
  for (size_t i = 0; i < std::size(kShared); ++i)
    proto->DefineValue(kShared[i], Value(static_cast<Object*>(rt.broadcasterMethods[i])), kDontEnum);

  rt.Method(proto, "loadClip", [](Activation& act, Object* self, Args args) -> Value {
    if (args.size() < 2) return Value();
    if (!args[0].IsString()) return Value(false);
    LoadTarget target = TargetOf(act, args[1]);
    if (!target.valid || (target.level < 0 && !target.clip)) return Value(false);
    PendingMovieLoad load;
    load.url = args[0].AsString();
    load.level = target.clip ? -1 : target.level;
    load.target = target.clip;
    load.loader = self;
    act.rt().pendingMovieLoads.push_back(std::move(load));
    return Value(true);
  });
  rt.Method(proto, "unloadClip", [](Activation& act, Object* self, Args args) -> Value {
    if (args.empty()) return Value();
    LoadTarget target = TargetOf(act, args[0]);
    if (!target.clip) return Value(false);
    PendingMovieLoad unload;
    unload.target = target.clip;
    unload.loader = self;
    act.rt().pendingMovieLoads.push_back(std::move(unload));
    return Value(true);
  });
  rt.Method(proto, "getProgress", [](Activation& act, Object*, Args args) -> Value {
    if (args.empty()) return Value();
    LoadTarget target = TargetOf(act, args[0]);
    if (!target.valid) return Value();
    Object* progress = act.rt().NewObject();
    Value loaded, total;
    if (target.clip) {
      loaded = act.CallMethod(target.clip, "getBytesLoaded", {});
      total = act.CallMethod(target.clip, "getBytesTotal", {});
    }
    progress->DefineValue("bytesLoaded", loaded, 0);
    progress->DefineValue("bytesTotal", total, 0);
    return Value(progress);
  });
}

}  // namespace quorvane::movie::avm1::builtins
