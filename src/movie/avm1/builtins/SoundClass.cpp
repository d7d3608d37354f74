// Sound: the volume and channel mix of a clip's sounds (or of all sounds),
// and the sound a script attaches from the library or loads from an MP3 file.
// The owner is kept as the target path it was given, found again at each
// call from the target of the script calling (a relative path given in one
// clip finds nothing from another), so a Sound outlives its clip and serves
// the next clip placed at that path; while nothing is there its getters answer undefined and its setters do
// nothing. start() plays the sound through the stage's mixer; the voice
// follows the transform of the clip the path found when it started (or,
// without an owner, the global one, whose volume is the master volume of
// every sound). A Sound with a load in flight or a voice playing stays in
// Runtime::activeSounds until its events have run (RunSoundEvents).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"
#include "movie/sound/Id3.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// A loadSound in flight: the bytes so far and, for a streaming sound, the
// decoder that turns them into the voice's samples as they arrive.
struct SoundLoad {
  std::string url;
  bool streaming = false;
  std::unique_ptr<Download> download;  // null: a local file, read whole at the next events
  std::vector<uint8_t> bytes;
  uint64_t total = 0;        // 0 until known
  bool audioKnown = false;   // the leading ID3 tag is all there (or absent): the audio's start is known
  bool tagsTold = false;     // the tags went to id3 and onID3
  size_t fed = 0;            // bytes given to the decoder
  std::unique_ptr<sound::Decoder> decoder;
  std::shared_ptr<sound::Pcm> pcm;
};

class SoundData : public NativeData {
 public:
  void Trace(std::vector<GcCell*>&) const override {}

  bool hasOwner = false;
  std::string ownerPath;                   // as given (converted to text once)
  bool hasSound = false;                   // a library sound is attached
  double durationMs = 0;
  // What start() plays: the attached sound's samples and the voice last started.
  std::shared_ptr<const swf::Movie> movie;
  uint16_t soundId = 0;
  std::shared_ptr<const sound::Pcm> pcm;
  uint64_t voice = 0;
  // Set by the mixer when the voice ends by itself; onSoundComplete is told at the next events.
  std::shared_ptr<bool> completed;
  double positionMs = 0;  // where the last voice was when last looked at
  std::unique_ptr<SoundLoad> load;
  bool loadStarted = false;  // getBytesLoaded/Total answer numbers from then on
  uint64_t bytesLoaded = 0, bytesTotal = 0;
};

SoundData* DataOf(Object* o) { return o ? dynamic_cast<SoundData*>(o->nativeData.get()) : nullptr; }

// The clip the sound's owner path finds now; nullptr when there is none.
display::MovieClip* OwnerClip(Activation& act, const SoundData& data) {
  auto* clip = dynamic_cast<display::MovieClip*>(act.ResolveTargetPath(act.TargetClipOrRoot(), data.ownerPath));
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


double MsOf(size_t frames) { return std::round(static_cast<double>(frames) * 1000.0 / sound::kMixRate); }

void Activate(Runtime& rt, Object* self) {
  if (std::find(rt.activeSounds.begin(), rt.activeSounds.end(), self) == rt.activeSounds.end())
    rt.activeSounds.push_back(self);
}

// Where the sound's last voice plays now, in milliseconds of the sound (it
// stays where the voice stopped or ended).
double PositionMs(Activation& act, SoundData& data) {
  sound::SoundSystem* sounds = Sounds(act);
  if (const sound::Voice* v = sounds && data.voice ? sounds->mixer().Find(data.voice) : nullptr)
    data.positionMs = MsOf(v->pos);
  return data.positionMs;
}

// Plays the sound's samples from frame offset, loops times, through the
// owner's transform; false when the owner's path finds no clip. A streaming
// voice waits for samples still to come.
bool StartVoice(Activation& act, Object* self, SoundData& data, size_t offset, int loops, bool streaming) {
  sound::SoundSystem* sounds = Sounds(act);
  if (!sounds || !data.pcm) return false;
  std::shared_ptr<const display::SoundTransform> owner;
  if (data.hasOwner) {
    display::MovieClip* clip = OwnerClip(act, data);
    if (!clip) return false;
    owner = clip->soundTransform;
  }
  sound::Voice v;
  v.pcm = data.pcm;
  v.owner = data.movie.get();
  v.soundId = data.soundId;
  v.start = std::min(offset, data.pcm->Frames());
  v.loopsLeft = std::max(loops, 1);
  v.streaming = streaming;
  v.transform = MixOf(std::move(owner), &act.rt().stage->globalSound);
  data.completed = std::make_shared<bool>(false);
  v.onComplete = [done = data.completed] { *done = true; };
  data.voice = sounds->mixer().Start(std::move(v));
  data.positionMs = MsOf(std::min(offset, data.pcm->Frames()));
  Activate(act.rt(), self);
  return true;
}

// The sound's length as the script sees it: the tag's for a library sound,
// what has been decoded for a loaded one.
void SetDuration(Object* self, SoundData& data, double ms) {
  data.durationMs = ms;
  self->DefineValue("duration", Value(ms), kDontEnum);
}

void CallHandler(Activation& act, Object* self, std::string_view name, std::vector<Value> args) {
  act.CallMethod(self, name, args);
}

// Reads the leading ID3 tag once it is all there, or the whole file's tags
// (a version 1 tag at its end) when the load ends: the tags become the id3
// object (each frame under its name and the player's alias, comments as an
// array) and onID3 is told. An id3 property the script set first is kept.
void ReadTags(Activation& act, Object* self, SoundLoad& load, bool whole) {
  if (load.tagsTold) return;
  sound::Id3Read read = sound::ReadId3(load.bytes, whole);
  if (!read.complete && !whole) return;
  load.audioKnown = true;
  // Without a leading tag, one at the end may still come.
  if (!read.tags.present && !whole) return;
  load.tagsTold = true;
  if (!read.tags.present || read.tags.frames.empty()) return;
  if (!self->HasOwn(act, "id3")) {
    Object* id3 = act.rt().Make<Object>(nullptr);
    ArrayObject* comments = nullptr;
    for (const auto& frame : read.tags.frames) {
      Value text(frame.text);
      std::string_view alias = sound::Id3Alias(frame.id);
      if (!alias.empty()) id3->DefineValue(alias, text, 0);
      if (frame.id == "COMM") {
        if (!comments) {
          comments = act.rt().NewArray();
          id3->DefineValue("COMM", Value(static_cast<Object*>(comments)), 0);
        }
        comments->Push(act, text);
      } else {
        id3->DefineValue(frame.id, text, 0);
      }
    }
    self->DefineValue("id3", Value(id3), kDontEnum | kReadOnly);
  }
  Value yes(true);
  CallHandler(act, self, "onID3", {yes});
}

// Gives a streaming load's decoder the audio bytes that arrived (all but the
// last 128, which may be a version 1 tag, until the load ends).
void FeedStream(SoundLoad& load, bool whole) {
  if (!load.decoder || !load.audioKnown) return;
  size_t start = std::max(load.fed, sound::Id3v2Size(load.bytes));
  size_t end = load.bytes.size();
  if (!whole) end = end > 128 ? end - 128 : 0;
  if (whole) {
    sound::Id3Tags tags = sound::ReadId3(load.bytes, true).tags;
    end = std::min(end, tags.audioEnd);
  }
  if (end > start) load.decoder->Feed(std::span<const uint8_t>(load.bytes).subspan(start, end - start), *load.pcm);
  load.fed = std::max(load.fed, end);
  if (whole) load.decoder->Finish(*load.pcm);
}

// One round of a load: takes what arrived, reads the tags, feeds a streaming
// voice, and at the end decodes the sound and tells onLoad. The load is held
// here while handlers run: one that calls loadSound replaces it.
void AdvanceLoad(Activation& act, Object* self, SoundData& data) {
  std::unique_ptr<SoundLoad> held = std::move(data.load);
  SoundLoad& load = *held;
  bool finished = true, failed = false;
  if (load.download) {
    // Whether it ended is read first: what arrived before the end is then all taken.
    finished = load.download->Finished();
    failed = load.download->Failed();
    load.download->Take(load.bytes);
    load.total = load.download->Total();
  } else {
    std::string text;
    failed = !act.rt().host.LoadText(load.url, text);
    load.bytes.assign(text.begin(), text.end());
  }
  data.bytesLoaded = load.bytes.size();
  data.bytesTotal = finished ? load.bytes.size() : load.total;
  if (!failed) ReadTags(act, self, load, finished);
  if (data.load) return;  // onID3 started another load
  if (load.streaming && !failed) {
    if (!load.decoder) {
      load.decoder = std::make_unique<sound::Decoder>(sound::SoundFormat{static_cast<uint8_t>(sound::Codec::Mp3)});
      load.pcm = std::make_shared<sound::Pcm>();
      data.pcm = load.pcm;
    }
    FeedStream(load, finished);
    if (!data.voice && load.pcm->Frames() > 0) StartVoice(act, self, data, 0, 1, true);
    SetDuration(self, data, MsOf(load.pcm->Frames()));
  }
  if (!finished) {
    data.load = std::move(held);
    return;
  }
  if (!failed && !load.streaming) {
    sound::Id3Tags tags = sound::ReadId3(load.bytes, true).tags;
    auto pcm = std::make_shared<sound::Pcm>();
    sound::Decoder decoder(sound::SoundFormat{static_cast<uint8_t>(sound::Codec::Mp3)});
    decoder.Feed(std::span<const uint8_t>(load.bytes).subspan(tags.audioStart, tags.audioEnd - tags.audioStart), *pcm);
    decoder.Finish(*pcm);
    data.pcm = std::move(pcm);
  }
  // The streaming voice, fed to the end, ends as any other and tells onSoundComplete.
  if (sound::SoundSystem* sounds = Sounds(act); sounds && load.streaming && data.voice) {
    if (sound::Voice* v = sounds->mixer().Find(data.voice)) {
      v->streaming = false;
      v->end = v->pcm->Frames();
    }
  }
  const bool ok = !failed && data.pcm && data.pcm->Frames() > 0;
  if (!ok) data.pcm.reset();
  data.hasSound = ok;
  SetDuration(self, data, ok ? MsOf(data.pcm->Frames()) : 0);
  if (!ok && !failed) act.rt().host.Warn("the sound at " + load.url + " holds no MP3 data that plays");
  Value success(ok);
  CallHandler(act, self, "onLoad", {success});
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
    // Only the object's own fields count: inherited ones are ignored.
    for (const auto& [name, field] : fields)
      if (o->HasOwn(act, name)) t->*field = act.ToInt32(act.Get(o, name));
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
      if (auto* d = dynamic_cast<display::DisplayObject*>(act.ResolveTargetPath(owner, data->ownerPath))) owner = d;
    }
    const swf::Character* c = owner && owner->movie ? owner->movie->FindExport(act.ToString(args[0])) : nullptr;
    if (!c || c->kind != swf::CharacterKind::Sound) return Value();
    data->load.reset();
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
    if (!data || !data->pcm) return Value();
    const double offset = args.size() > 0 ? act.ToNumber(args[0]) : 0;
    const double loops = args.size() > 1 ? act.ToNumber(args[1]) : 1;
    StartVoice(act, self, *data,
               std::isfinite(offset) && offset > 0 ? static_cast<size_t>(std::min(offset, 1e9) * sound::kMixRate) : 0,
               std::isfinite(loops) && loops > 1 ? static_cast<int>(std::min(loops, 65535.0)) : 1,
               data->load != nullptr);
    return Value();
  });
  rt.Method(proto, "getDuration", [](Activation&, Object* self, Args) -> Value {
    SoundData* data = DataOf(self);
    return data && (data->hasSound || data->load) ? Value(data->durationMs) : Value();
  }, kDontEnum | kVersion6);
  rt.Method(proto, "setDuration", [](Activation&, Object*, Args) { return Value(); }, kDontEnum | kVersion6);
  rt.Method(proto, "getPosition", [](Activation& act, Object* self, Args) -> Value {
    SoundData* data = DataOf(self);
    return data && (data->hasSound || data->load) ? Value(PositionMs(act, *data)) : Value();
  }, kDontEnum | kVersion6);
  rt.Method(proto, "setPosition", [](Activation&, Object*, Args) { return Value(); }, kDontEnum | kVersion6);
  rt.Method(proto, "loadSound", [](Activation& act, Object* self, Args args) -> Value {
    SoundData* data = DataOf(self);
    if (!data || args.empty() || args[0].IsNullish()) return Value();
    if (Sounds(act) && data->voice) Sounds(act)->mixer().Stop(data->voice);
    auto load = std::make_unique<SoundLoad>();
    load->url = act.ToString(args[0]);
    load->streaming = args.size() > 1 && act.ToBoolean(args[1]);
    const std::string_view url = load->url;
    if (url.starts_with("http://") || url.starts_with("https://")) {
      load->download = act.rt().host.StartDownload(load->url);
      if (!load->download) act.rt().host.Warn("cannot fetch " + load->url);
    }
    data->load = std::move(load);
    data->loadStarted = true;
    data->hasSound = false;
    data->pcm.reset();
    data->voice = 0;
    data->movie.reset();
    data->soundId = 0;
    data->bytesLoaded = 0;
    data->bytesTotal = 0;
    SetDuration(self, *data, 0);
    self->DefineValue("position", Value(0.0), kDontEnum);
    data->positionMs = 0;
    Activate(act.rt(), self);
    return Value();
  }, kDontEnum | kVersion6);
  rt.Method(proto, "getBytesLoaded", [](Activation&, Object* self, Args) -> Value {
    SoundData* data = DataOf(self);
    return data && data->loadStarted ? Value(static_cast<double>(data->bytesLoaded)) : Value();
  }, kDontEnum | kVersion6);
  rt.Method(proto, "getBytesTotal", [](Activation&, Object* self, Args) -> Value {
    SoundData* data = DataOf(self);
    return data && data->loadStarted && data->bytesTotal ? Value(static_cast<double>(data->bytesTotal)) : Value();
  }, kDontEnum | kVersion6);
}

bool RunSoundEvents(Activation& act) {
  Runtime& rt = act.rt();
  sound::SoundSystem* sounds = Sounds(act);
  const std::vector<Object*> active = rt.activeSounds;
  for (Object* self : active) {
    SoundData* data = DataOf(self);
    if (!data) continue;
    if (data->load) AdvanceLoad(act, self, *data);
    data = DataOf(self);
    if (!data) continue;
    if (data->completed && *data->completed) {
      data->completed.reset();
      if (data->pcm) data->positionMs = MsOf(data->pcm->Frames());
      self->DefineValue("position", Value(data->positionMs), kDontEnum);
      CallHandler(act, self, "onSoundComplete", {});
    } else if (data->hasSound && data->voice) {
      self->DefineValue("position", Value(PositionMs(act, *data)), kDontEnum);
    }
  }
  // What has nothing more to tell leaves the list; a load a handler started stays.
  bool pending = false;
  std::erase_if(rt.activeSounds, [&](Object* self) {
    SoundData* data = DataOf(self);
    if (!data) return true;
    const bool loading = data->load != nullptr;
    if (loading && !data->load->download) pending = true;
    const bool playing = sounds && data->voice && sounds->mixer().Playing(data->voice);
    return !loading && !playing && !(data->completed && *data->completed);
  });
  return pending;
}

}  // namespace quorvane::movie::avm1::builtins
