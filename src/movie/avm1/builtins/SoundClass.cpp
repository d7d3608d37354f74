// Sound: the volume and channel mix of a clip's sounds (or of all sounds),
// and the library sound a script attaches. The owner is kept as the target
// path it was given, found again at each call, so a Sound outlives its clip
// and serves the next clip placed at that path; while nothing is there its
// getters answer undefined and its setters do nothing. start() plays the
// attached sound through the stage's mixer; the voice follows the transform of
// the clip the path found when it started (or, without an owner, the global
// one, whose volume is the master volume of every sound).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"

namespace quorvane::movie::avm1::builtins {

namespace {

class SoundData : public NativeData {
 public:
  void Trace(std::vector<GcCell*>& work) const override { Mark(work, base); }

  bool hasOwner = false;
  std::string ownerPath;                   // as given (converted to text once)
  display::DisplayObject* base = nullptr;  // the clip a relative path starts from
  bool hasSound = false;                   // a library sound is attached
  double durationMs = 0;
  // What start() plays: the attached sound's samples and the voice last started.
  std::shared_ptr<const swf::Movie> movie;
  uint16_t soundId = 0;
  std::shared_ptr<const sound::Pcm> pcm;
  uint64_t voice = 0;
};

SoundData* DataOf(Object* o) { return o ? dynamic_cast<SoundData*>(o->nativeData.get()) : nullptr; }

// The clip the sound's owner path finds now; nullptr when there is none.
display::MovieClip* OwnerClip(Activation& act, const SoundData& data) {
  display::DisplayObject* start = data.base && !data.base->removed ? data.base : act.TargetClipOrRoot();
  auto* clip = dynamic_cast<display::MovieClip*>(act.ResolveTargetPath(start, data.ownerPath));
  return clip && !clip->removed ? clip : nullptr;
}

// The transform the sound's owner carries now; nullptr when its path finds no clip.
display::SoundTransform* TransformOf(Activation& act, Object* self) {
  SoundData* data = DataOf(self);
  if (!data) return nullptr;
  if (!data->hasOwner) return &act.rt().stage->globalSound;
  display::MovieClip* clip = OwnerClip(act, *data);
  return clip ? clip->soundTransform.get() : nullptr;
}

sound::SoundSystem* Sounds(Activation& act) { return act.rt().stage ? &act.rt().stage->sound : nullptr; }

// A script's percentages as the mixer takes them: any 32-bit value may be
// stored, but what plays is held to ten times full scale either way.
double MixPercent(int32_t v) { return std::clamp<double>(v, -1000, 1000); }

// The mixer's view of a transform, read again at every render. Without an owner
// only the global channels apply (the global volume is the mixer's master volume).
std::function<const sound::Transform*()> MixOf(std::shared_ptr<const display::SoundTransform> owner,
                                               const display::SoundTransform* global) {
  return [owner = std::move(owner), global, mix = sound::Transform{}]() mutable -> const sound::Transform* {
    const display::SoundTransform& t = owner ? *owner : *global;
    mix = {MixPercent(t.ll), MixPercent(t.lr), MixPercent(t.rl), MixPercent(t.rr),
           owner ? MixPercent(t.volume) : 100.0};
    return &mix;
  };
}

// Volume and pan take a whole number as the player's native conversion does:
// truncated, with NaN and anything outside 32 bits becoming the lowest value.
int32_t NativeInt(Activation& act, Args args) {
  if (args.empty()) return 0;
  const double n = act.ToNumber(args[0]);
  if (std::isnan(n) || n >= 2147483648.0 || n < -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(n);
}

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The pan the mix amounts to: the left channel's loss when it is not at 100,
// else the right channel's.
int32_t PanOf(const display::SoundTransform& t) {
  if (t.ll != 100) return Wrap(100 - std::llabs(static_cast<int64_t>(t.ll)));
  return Wrap(std::llabs(static_cast<int64_t>(t.rr)) - 100);
}

// The length of a DefineSound's samples in milliseconds.
double SoundDurationMs(const swf::Character& c) {
  if (c.body.size() < 7) return 0;
  static const double kRates[] = {5512.5, 11025, 22050, 44100};
  const double rate = kRates[(c.body[2] >> 2) & 3];
  const uint32_t samples = c.body[3] | c.body[4] << 8 | c.body[5] << 16 | static_cast<uint32_t>(c.body[6]) << 24;
  return std::round(samples * 1000.0 / rate);
}

}  // namespace

void InstallSound(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.soundProto = proto;
  MakeClass(rt, "Sound", proto, [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    auto data = std::make_unique<SoundData>();
    if (!args.empty() && !args[0].IsNullish()) {
      data->hasOwner = true;
      data->ownerPath = act.ToString(args[0]);
      data->base = act.TargetClipOrRoot();
    }
    self->native = Object::Native::Sound;
    self->nativeData = std::move(data);
    return Value(self);
  });

  rt.Method(proto, "getPan", [](Activation& act, Object* self, Args) -> Value {
    auto* t = TransformOf(act, self);
    return t ? Value(static_cast<double>(PanOf(*t))) : Value();
  });
  rt.Method(proto, "getTransform", [](Activation& act, Object* self, Args) -> Value {
    auto* t = TransformOf(act, self);
    if (!t) return Value();
    Object* o = act.rt().NewObject();
    o->DefineValue("ll", Value(static_cast<double>(t->ll)), 0);
    o->DefineValue("lr", Value(static_cast<double>(t->lr)), 0);
    o->DefineValue("rr", Value(static_cast<double>(t->rr)), 0);
    o->DefineValue("rl", Value(static_cast<double>(t->rl)), 0);
    return Value(o);
  });
  rt.Method(proto, "getVolume", [](Activation& act, Object* self, Args) -> Value {
    auto* t = TransformOf(act, self);
    return t ? Value(static_cast<double>(t->volume)) : Value();
  });
  rt.Method(proto, "setPan", [](Activation& act, Object* self, Args args) -> Value {
    const int32_t pan = NativeInt(act, args);
    if (auto* t = TransformOf(act, self)) {
      // One channel stays whole, the other loses what the pan turns away from it.
      t->ll = pan >= 0 ? Wrap(100 - static_cast<int64_t>(pan)) : 100;
      t->rr = pan >= 0 ? 100 : Wrap(100 + static_cast<int64_t>(pan));
      t->lr = t->rl = 0;
    }
    return Value();
  });
  rt.Method(proto, "setTransform", [](Activation& act, Object* self, Args args) -> Value {
    Object* o = Arg(args, 0).AsObject();
    auto* t = o ? TransformOf(act, self) : nullptr;
    if (!t) return Value();
    const std::pair<const char*, int32_t display::SoundTransform::*> fields[] = {
        {"ll", &display::SoundTransform::ll}, {"lr", &display::SoundTransform::lr},
        {"rr", &display::SoundTransform::rr}, {"rl", &display::SoundTransform::rl}};
    for (const auto& [name, field] : fields)
      if (act.Has(o, name)) t->*field = act.ToInt32(act.Get(o, name));
    return Value();
  });
  rt.Method(proto, "setVolume", [](Activation& act, Object* self, Args args) -> Value {
    const int32_t volume = NativeInt(act, args);
    auto* t = TransformOf(act, self);
    if (!t) return Value();
    t->volume = volume;
    if (t == &act.rt().stage->globalSound) act.rt().stage->sound.mixer().SetVolume(MixPercent(volume));
    return Value();
  });
  rt.Method(proto, "stop", [](Activation& act, Object* self, Args args) -> Value {
    SoundData* data = DataOf(self);
    sound::SoundSystem* sounds = Sounds(act);
    if (!data || !sounds) return Value();
    if (!args.empty()) {
      // stop(name): every voice of that exported sound.
      display::MovieClip* owner = data->hasOwner ? OwnerClip(act, *data) : nullptr;
      display::DisplayObject* from = owner ? owner : act.TargetClipOrRoot();
      const swf::Character* c = from && from->movie ? from->movie->FindExport(act.ToString(args[0])) : nullptr;
      if (c) {
        const void* movie = from->movie.get();
        const uint16_t id = c->id;
        sounds->mixer().StopIf([&](const sound::Voice& v) { return v.owner == movie && v.soundId == id; });
      }
    } else if (!data->hasOwner) {
      sounds->StopAll();
    } else {
      sounds->mixer().Stop(data->voice);
    }
    return Value();
  });
  rt.Method(proto, "attachSound", [](Activation& act, Object* self, Args args) -> Value {
    SoundData* data = DataOf(self);
    if (!data || args.empty()) return Value();
    display::DisplayObject* owner = act.TargetClipOrRoot();
    if (data->hasOwner) {
      display::DisplayObject* start = data->base && !data->base->removed ? data->base : owner;
      if (auto* d = dynamic_cast<display::DisplayObject*>(act.ResolveTargetPath(start, data->ownerPath))) owner = d;
    }
    const swf::Character* c = owner && owner->movie ? owner->movie->FindExport(act.ToString(args[0])) : nullptr;
    if (!c || c->kind != swf::CharacterKind::Sound) return Value();
    data->hasSound = true;
    data->durationMs = SoundDurationMs(*c);
    data->movie = owner->movie;
    data->soundId = c->id;
    data->pcm = Sounds(act) ? Sounds(act)->Sound(owner->movie, c->id) : nullptr;
    self->DefineValue("duration", Value(data->durationMs), kDontEnum);
    self->DefineValue("position", Value(0.0), kDontEnum);
    return Value();
  });
  rt.Method(proto, "start", [](Activation& act, Object* self, Args args) -> Value {
    SoundData* data = DataOf(self);
    sound::SoundSystem* sounds = Sounds(act);
    if (!data || !sounds || !data->pcm) return Value();
    std::shared_ptr<const display::SoundTransform> owner;
    if (data->hasOwner) {
      display::MovieClip* clip = OwnerClip(act, *data);
      if (!clip) return Value();
      owner = clip->soundTransform;
    }
    const double offset = args.size() > 0 ? act.ToNumber(args[0]) : 0;
    const double loops = args.size() > 1 ? act.ToNumber(args[1]) : 1;
    sound::Voice v;
    v.pcm = data->pcm;
    v.owner = data->movie.get();
    v.soundId = data->soundId;
    v.start = std::isfinite(offset) && offset > 0
                  ? std::min(static_cast<size_t>(std::min(offset, 1e9) * sound::kMixRate), data->pcm->Frames())
                  : 0;
    v.loopsLeft = std::isfinite(loops) && loops > 1 ? static_cast<int>(std::min(loops, 65535.0)) : 1;
    v.transform = MixOf(std::move(owner), &act.rt().stage->globalSound);
    data->voice = sounds->mixer().Start(std::move(v));
    return Value();
  });
  rt.Method(proto, "getDuration", [](Activation&, Object* self, Args) -> Value {
    SoundData* data = DataOf(self);
    return data && data->hasSound ? Value(data->durationMs) : Value();
  }, kDontEnum | kVersion6);
  rt.Method(proto, "setDuration", [](Activation&, Object*, Args) { return Value(); }, kDontEnum | kVersion6);
  rt.Method(proto, "getPosition", [](Activation&, Object* self, Args) -> Value {
    SoundData* data = DataOf(self);
    return data && data->hasSound ? Value(0.0) : Value();
  }, kDontEnum | kVersion6);
  rt.Method(proto, "setPosition", [](Activation&, Object*, Args) { return Value(); }, kDontEnum | kVersion6);
  rt.Method(proto, "loadSound", [](Activation&, Object*, Args) { return Value(); }, kDontEnum | kVersion6);
  rt.Method(proto, "getBytesLoaded", [](Activation&, Object*, Args) { return Value(); }, kDontEnum | kVersion6);
  rt.Method(proto, "getBytesTotal", [](Activation&, Object*, Args) { return Value(); }, kDontEnum | kVersion6);
}

}  // namespace quorvane::movie::avm1::builtins
