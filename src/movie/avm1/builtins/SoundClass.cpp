// The Sound class: a script's handle on sounds exported by the movie
// (attachSound), started, stopped and placed between the speakers through the
// runtime's one mixer. A Sound made without a target clip speaks for the whole
// movie: its volume is the master volume and stop() silences everything.

#include <algorithm>
#include <cmath>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"

namespace quorvane::movie::avm1::builtins {

namespace {

struct SoundState : NativeData {
  display::DisplayObject* target = nullptr;
  std::shared_ptr<const swf::Movie> movie;
  uint16_t id = 0;
  std::shared_ptr<const sound::Pcm> pcm;
  // Shared with the voices this object started, which read it as they play.
  std::shared_ptr<sound::Transform> transform = std::make_shared<sound::Transform>();
  uint64_t voice = 0;
  void Trace(std::vector<GcCell*>& work) const override { Mark(work, target); }
};

SoundState* StateOf(Object* o) { return o ? dynamic_cast<SoundState*>(o->nativeData.get()) : nullptr; }

sound::SoundSystem* Sounds(Activation& act) { return act.rt().stage ? &act.rt().stage->sound : nullptr; }

// The movie whose exports attachSound searches: the target's, else the root's.
std::shared_ptr<const swf::Movie> MovieOf(Activation& act, const SoundState& s) {
  if (s.target) return s.target->movie;
  auto* stage = act.rt().stage;
  if (!stage) return nullptr;
  auto it = stage->levels.find(0);
  return it != stage->levels.end() && it->second ? it->second->movie : nullptr;
}

double PcmMs(size_t frames) { return std::round(frames * 1000.0 / sound::kMixRate); }

Value Number(double v) { return Value(v); }

}  // namespace

void InstallSound(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  MakeClass(rt, "Sound", proto, [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    auto state = std::make_unique<SoundState>();
    if (!args.empty() && !args[0].IsUndefined()) state->target = act.ResolveTarget(args[0]);
    self->nativeData = std::move(state);
    return Value();
  });

  rt.Method(proto, "attachSound", [](Activation& act, Object* self, Args args) -> Value {
    SoundState* s = StateOf(self);
    sound::SoundSystem* sounds = Sounds(act);
    if (!s || !sounds) return Value();
    auto movie = MovieOf(act, *s);
    const swf::Character* c = movie ? movie->FindExport(act.ToString(Arg(args, 0))) : nullptr;
    if (!c || c->kind != swf::CharacterKind::Sound) return Value();
    s->movie = movie;
    s->id = c->id;
    s->pcm = sounds->Sound(movie, c->id);
    return Value();
  });
  rt.Method(proto, "start", [](Activation& act, Object* self, Args args) -> Value {
    SoundState* s = StateOf(self);
    sound::SoundSystem* sounds = Sounds(act);
    if (!s || !sounds || !s->pcm) return Value();
    double offset = args.size() > 0 ? act.ToNumber(args[0]) : 0;
    double loops = args.size() > 1 ? act.ToNumber(args[1]) : 1;
    sound::Voice v;
    v.pcm = s->pcm;
    v.owner = s->movie.get();
    v.soundId = s->id;
    v.start = std::isfinite(offset) && offset > 0 ? static_cast<size_t>(offset * sound::kMixRate) : 0;
    v.loopsLeft = std::isfinite(loops) && loops > 1 ? static_cast<int>(std::min(loops, 65535.0)) : 1;
    v.transform = [t = s->transform] { return t.get(); };
    s->voice = sounds->mixer().Start(std::move(v));
    return Value();
  });
  rt.Method(proto, "stop", [](Activation& act, Object* self, Args args) -> Value {
    SoundState* s = StateOf(self);
    sound::SoundSystem* sounds = Sounds(act);
    if (!s || !sounds) return Value();
    if (!args.empty()) {
      // stop(name): every voice of that exported sound.
      auto movie = MovieOf(act, *s);
      const swf::Character* c = movie ? movie->FindExport(act.ToString(args[0])) : nullptr;
      if (c) {
        const void* owner = movie.get();
        uint16_t id = c->id;
        sounds->mixer().StopIf([&](const sound::Voice& v) { return v.owner == owner && v.soundId == id; });
      }
    } else if (!s->target) {
      sounds->StopAll();
    } else {
      sounds->mixer().Stop(s->voice);
    }
    return Value();
  });

  rt.Method(proto, "setVolume", [](Activation& act, Object* self, Args args) -> Value {
    SoundState* s = StateOf(self);
    sound::SoundSystem* sounds = Sounds(act);
    double v = act.ToNumber(Arg(args, 0));
    if (!s || !sounds || !std::isfinite(v)) return Value();
    if (s->target) s->transform->volume = v;
    else sounds->mixer().SetVolume(v);
    return Value();
  });
  rt.Method(proto, "getVolume", [](Activation& act, Object* self, Args) -> Value {
    SoundState* s = StateOf(self);
    sound::SoundSystem* sounds = Sounds(act);
    if (!s || !sounds) return Value();
    return Number(s->target ? s->transform->volume : sounds->mixer().Volume());
  });
  // Pan -100 (left only) .. 100 (right only): the far side is turned down.
  rt.Method(proto, "setPan", [](Activation& act, Object* self, Args args) -> Value {
    SoundState* s = StateOf(self);
    double p = act.ToNumber(Arg(args, 0));
    if (!s || !std::isfinite(p)) return Value();
    p = std::clamp(p, -100.0, 100.0);
    *s->transform = {p > 0 ? 100 - p : 100, 0, 0, p < 0 ? 100 + p : 100, s->transform->volume};
    return Value();
  });
  rt.Method(proto, "getPan", [](Activation&, Object* self, Args) -> Value {
    SoundState* s = StateOf(self);
    if (!s) return Value();
    const sound::Transform& t = *s->transform;
    return Number(t.ll < 100 ? 100 - t.ll : t.rr - 100);
  });
  rt.Method(proto, "setTransform", [](Activation& act, Object* self, Args args) -> Value {
    SoundState* s = StateOf(self);
    Object* o = Arg(args, 0).AsObject();
    if (!s || !o) return Value();
    auto take = [&](const char* name, double& field) {
      double v = act.ToNumber(act.Get(o, name));
      if (std::isfinite(v)) field = v;
    };
    take("ll", s->transform->ll);
    take("lr", s->transform->lr);
    take("rl", s->transform->rl);
    take("rr", s->transform->rr);
    return Value();
  });
  rt.Method(proto, "getTransform", [](Activation& act, Object* self, Args) -> Value {
    SoundState* s = StateOf(self);
    if (!s) return Value();
    Object* o = act.rt().NewObject();
    act.Set(o, "ll", Number(s->transform->ll));
    act.Set(o, "lr", Number(s->transform->lr));
    act.Set(o, "rl", Number(s->transform->rl));
    act.Set(o, "rr", Number(s->transform->rr));
    return Value(o);
  });

  rt.Accessor(
      proto, "duration",
      [](Activation&, Object* self, Args) -> Value {
        SoundState* s = StateOf(self);
        return s && s->pcm ? Number(PcmMs(s->pcm->Frames())) : Value();
      },
      nullptr);
  // Milliseconds into the sound of its latest voice (the last position once it ended).
  rt.Accessor(
      proto, "position",
      [](Activation& act, Object* self, Args) -> Value {
        SoundState* s = StateOf(self);
        sound::SoundSystem* sounds = Sounds(act);
        if (!s || !sounds || !s->pcm) return Value();
        const sound::Voice* v = sounds->mixer().Find(s->voice);
        return Number(v ? PcmMs(v->pos) : PcmMs(s->voice ? s->pcm->Frames() : 0));
      },
      nullptr);
}

}  // namespace quorvane::movie::avm1::builtins
