// NetStream: plays an FLV (or MP4/F4V) file over a NetConnection(null), from
// a path relative to the movie or an http(s) address. A video::MediaStream
// reads and decodes on its own thread; here, on the main thread, play follows
// the movie clock: time moves while the stream plays, the pictures due reach
// the Video objects it is attached to, its sound plays as a streamed voice of
// the stage's mixer, and the script hears onStatus, onMetaData and
// onCuePoint as the player sends them:
//   play:  NetStream.Play.Start, then NetStream.Buffer.Full once bufferTime
//          seconds are decoded (or all of a shorter file);
//   end:   NetStream.Buffer.Flush, NetStream.Play.Stop, NetStream.Buffer.Empty;
//   a file that cannot be opened: NetStream.Play.StreamNotFound (level error);
//   play starved of data: NetStream.Buffer.Empty until it is full again;
//   seek:  NetStream.Seek.Notify once the nearest key frame was reached;
//   pause: NetStream.Pause.Notify and NetStream.Unpause.Notify.

#include <algorithm>
#include <cmath>
#include <memory>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/Video.h"
#include "movie/video/MediaStream.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// How long a frame-clock run waits at most for the pictures due (a reader on
// a stalled network must not hang the movie).
constexpr double kMaxWaitMs = 5000;

class StreamData : public NativeData {
 public:
  enum class State { Idle, Buffering, Playing, Ended };
  // A stream with a voice is always in the stage's list of streams, so it is
  // stopped (Close) before it can be collected.
  void StopSound() {
    if (mixer && voice) mixer->Stop(voice);
    voice = 0;
    pcm.reset();
  }

  std::unique_ptr<video::MediaStream> media;
  std::shared_ptr<display::BitmapPixels> picture = std::make_shared<display::BitmapPixels>();
  State state = State::Idle;
  bool paused = false;
  bool readerEnded = false;
  double time = 0;         // seconds played
  double bufferTime = 0.1;  // seconds decoded before play starts
  double lastNowMs = -1;
  double lastItem = 0;      // the time of the latest picture or sound taken
  // Script data waiting for play to reach its time (onCuePoint and the like).
  std::vector<video::MediaStream::Event> dueData;
  // The stream's sound: a streaming voice of the stage's mixer.
  sound::Mixer* mixer = nullptr;
  uint64_t voice = 0;
  std::shared_ptr<sound::Pcm> pcm;
  double soundUntil = -1;   // the stream time the voice's samples reach
};

StreamData* DataOf(Object* o) { return o ? dynamic_cast<StreamData*>(o->nativeData.get()) : nullptr; }

std::vector<Object*>& Playing(Runtime& rt) { return rt.stage->netStreams; }

void Status(Activation& act, Object* self, const char* level, const char* code) {
  // Enumerated as the player lists them: level, then code.
  Object* info = act.rt().NewObject();
  info->DefineValue("code", Value(code), 0);
  info->DefineValue("level", Value(level), 0);
  Value arg(info);
  act.CallMethod(self, "onStatus", std::span<const Value>(&arg, 1));
}

Value ToScript(Activation& act, const video::AmfValue& v) {
  using Type = video::AmfValue::Type;
  switch (v.type) {
    case Type::Number: return Value(v.number);
    case Type::Boolean: return Value(v.boolean);
    case Type::String: return Value(v.text);
    case Type::Null: return Value(static_cast<Object*>(nullptr));
    case Type::Undefined: return Value();
    case Type::Date: {
      Object* date = act.rt().Make<Object>(act.rt().dateProto);
      date->native = Object::Native::Date;
      date->primitive = Value(v.number);
      return Value(date);
    }
    case Type::Object:
    case Type::Array: {
      Object* o = v.type == Type::Array ? act.rt().NewArray() : act.rt().NewObject();
      auto* array = dynamic_cast<ArrayObject*>(o);
      for (const auto& [name, member] : v.members) {
        Value value = ToScript(act, member);
        char* end = nullptr;
        long index = std::strtol(name.c_str(), &end, 10);
        // Indices stay small: a file cannot make a script array of millions of slots.
        if (array && !name.empty() && *end == 0 && index >= 0 && index < (1 << 16))
          array->Put(act, static_cast<int32_t>(index), value);
        else
          o->DefineValue(name, value, 0);
      }
      return Value(o);
    }
  }
  return Value();
}

void CallData(Activation& act, Object* self, const video::AmfCall& call) {
  Value arg = ToScript(act, call.argument);
  act.CallMethod(self, call.name, std::span<const Value>(&arg, 1));
}

// Appends the sound decoded for the stream to its voice, starting the voice
// when play starts or resumes; sound before the play position is cut off.
void FeedSound(Activation& act, StreamData& data, std::vector<video::MediaStream::TimedAudio> chunks) {
  sound::Mixer& mixer = act.rt().stage->sound.mixer();
  data.mixer = &mixer;
  for (auto& chunk : chunks) {
    double end = chunk.time + double(chunk.pcm.Frames()) / sound::kMixRate;
    data.lastItem = std::max(data.lastItem, end);
    if (data.state != StreamData::State::Playing || data.paused) continue;
    if (!data.pcm || !mixer.Playing(data.voice)) {
      data.pcm = std::make_shared<sound::Pcm>();
      sound::Voice v;
      v.pcm = data.pcm;
      v.owner = &data;
      v.streaming = true;
      data.voice = mixer.Start(std::move(v));
      data.soundUntil = data.time;
    }
    // Skip what lies before the sound already queued (or the play position).
    double from = std::max(chunk.time, data.soundUntil);
    if (from >= end) continue;
    size_t skip = static_cast<size_t>(std::llround((from - chunk.time) * sound::kMixRate));
    skip = std::min(skip, chunk.pcm.Frames());
    data.pcm->samples.insert(data.pcm->samples.end(), chunk.pcm.samples.begin() + long(skip * sound::kMixChannels),
                             chunk.pcm.samples.end());
    data.soundUntil = end;
    // Samples already played are dropped so a long stream keeps a short buffer.
    if (sound::Voice* v = mixer.Find(data.voice); v && v->pos > size_t(sound::kMixRate)) {
      data.pcm->samples.erase(data.pcm->samples.begin(), data.pcm->samples.begin() + long(v->pos * sound::kMixChannels));
      v->end -= std::min(v->end, v->pos);
      v->pos = 0;
    }
  }
}

void ShowPicture(StreamData& data, video::Picture& pic) {
  data.lastItem = std::max(data.lastItem, pic.pts / 1000.0);
  data.picture->width = pic.width;
  data.picture->height = pic.height;
  data.picture->transparent = true;
  data.picture->data.swap(pic.pixels);
  data.picture->Changed();
}

void Close(Runtime& rt, Object* self, StreamData& data) {
  data.media.reset();
  data.StopSound();
  data.state = StreamData::State::Idle;
  data.paused = false;
  data.dueData.clear();
  auto& list = Playing(rt);
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
}

void Update(Activation& act, Object* self, StreamData& data, double nowMs, bool waitForPictures) {
  double elapsed = data.lastNowMs < 0 ? 0 : std::max(0.0, nowMs - data.lastNowMs) / 1000.0;
  data.lastNowMs = nowMs;
  video::MediaStream* media = data.media.get();
  if (!media) return;
  bool advancing = data.state == StreamData::State::Playing && !data.paused;
  double target = advancing ? data.time + elapsed : data.time;
  media->SetPlayhead(target, data.bufferTime);
  if (waitForPictures && data.state != StreamData::State::Ended)
    media->WaitUntilDecoded(data.state == StreamData::State::Buffering ? data.time + data.bufferTime : target,
                            kMaxWaitMs);
  for (auto& e : media->TakeEvents()) {
    using Kind = video::MediaStream::Event::Kind;
    switch (e.kind) {
      case Kind::Opened:
        data.state = StreamData::State::Buffering;
        Status(act, self, "status", "NetStream.Play.Start");
        break;
      case Kind::NotFound:
        act.rt().host.Warn("NetStream: " + e.text);
        Status(act, self, "error", "NetStream.Play.StreamNotFound");
        Close(act.rt(), self, data);
        return;
      case Kind::Data:
        // Metadata arrives at once; cue points and other calls when play reaches them.
        if (e.call.name == "onMetaData") CallData(act, self, e.call);
        else data.dueData.push_back(std::move(e));
        break;
      case Kind::SeekDone:
        data.time = target = e.time;
        data.lastItem = e.time;
        data.readerEnded = false;
        data.StopSound();
        data.state = data.state == StreamData::State::Ended ? StreamData::State::Buffering : data.state;
        Status(act, self, "status", "NetStream.Seek.Notify");
        break;
      case Kind::Warning: act.rt().host.Warn("NetStream: " + e.text); break;
      case Kind::End: data.readerEnded = true; break;
    }
    if (!data.media) return;
  }
  if (data.state == StreamData::State::Idle || data.state == StreamData::State::Ended) return;
  double buffered = media->BufferedUntil();
  if (data.state == StreamData::State::Buffering) {
    if (buffered - data.time + 1e-9 >= data.bufferTime || data.readerEnded || media->Saturated()) {
      data.state = StreamData::State::Playing;
      Status(act, self, "status", "NetStream.Buffer.Full");
    }
  } else if (advancing) {
    data.time = target;
    if (!data.readerEnded && data.time > buffered && !media->Saturated()) {
      // Play caught up with the reader: it waits until the buffer is full again.
      data.time = std::max(buffered, data.time - elapsed);
      data.state = StreamData::State::Buffering;
      Status(act, self, "status", "NetStream.Buffer.Empty");
    }
  }
  media->SetPlayhead(data.time, data.bufferTime);
  video::Picture pic;
  if (data.state != StreamData::State::Buffering || data.picture->data.empty())
    if (media->TakePicture(data.time, pic)) ShowPicture(data, pic);
  FeedSound(act, data, media->TakeAudio());
  // Script data whose time came.
  while (!data.dueData.empty() && data.dueData.front().time <= data.time + 1e-6) {
    auto e = std::move(data.dueData.front());
    data.dueData.erase(data.dueData.begin());
    CallData(act, self, e.call);
    if (!data.media) return;
  }
  if (data.readerEnded && data.state == StreamData::State::Playing && data.time >= data.lastItem &&
      media->BufferedUntil() <= data.lastItem + 1e-6) {
    data.state = StreamData::State::Ended;
    data.StopSound();
    Status(act, self, "status", "NetStream.Buffer.Flush");
    Status(act, self, "status", "NetStream.Play.Stop");
    Status(act, self, "status", "NetStream.Buffer.Empty");
  }
}

void Pause(Activation& act, Object* self, StreamData& data, bool pause) {
  if (!data.media || data.paused == pause) return;
  data.paused = pause;
  if (pause) data.StopSound();
  Status(act, self, "status", pause ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify");
}

}  // namespace

void UpdateNetStreams(Runtime& rt, double nowMs, bool waitForPictures) {
  if (!rt.stage) return;
  std::vector<Object*> streams = Playing(rt);
  display::MovieClip* root = rt.host.Level(0);
  if (!root) return;
  for (Object* self : streams) {
    StreamData* data = DataOf(self);
    if (!data) continue;
    Activation act(rt, root->SwfVersion(), root, rt.stage->ScopeFor(root), root);
    rt.RunScript(act, [&] { Update(act, self, *data, nowMs, waitForPictures); });
    rt.stage->RunQueue();
  }
}

void InstallNetStream(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  MakeClass(rt, "NetStream", proto, [](Activation&, Object* self, Args) -> Value {
    if (!self) return Value();
    self->nativeData = std::make_unique<StreamData>();
    return Value();
  });
  rt.Method(proto, "play", [](Activation& act, Object* self, Args args) -> Value {
    StreamData* data = DataOf(self);
    if (!data || args.empty()) return Value();
    Close(act.rt(), self, *data);
    const std::string url = act.ToString(args[0]);
    data->media = std::make_unique<video::MediaStream>(act.rt().host.MediaAddress(url));
    data->time = 0;
    data->lastItem = 0;
    data->readerEnded = false;
    data->lastNowMs = -1;
    data->state = StreamData::State::Idle;
    Playing(act.rt()).push_back(self);
    return Value();
  });
  rt.Method(proto, "close", [](Activation& act, Object* self, Args) -> Value {
    if (StreamData* data = DataOf(self)) {
      Close(act.rt(), self, *data);
      data->time = 0;
    }
    return Value();
  });
  // pause() toggles, pause(flag) pauses or resumes.
  rt.Method(proto, "pause", [](Activation& act, Object* self, Args args) -> Value {
    if (StreamData* data = DataOf(self))
      Pause(act, self, *data, args.empty() || Arg(args, 0).IsUndefined() ? !data->paused : act.ToBoolean(args[0]));
    return Value();
  });
  rt.Method(proto, "togglePause", [](Activation& act, Object* self, Args) -> Value {
    if (StreamData* data = DataOf(self)) Pause(act, self, *data, !data->paused);
    return Value();
  });
  rt.Method(proto, "seek", [](Activation& act, Object* self, Args args) -> Value {
    StreamData* data = DataOf(self);
    if (!data || !data->media) return Value();
    double to = act.ToNumber(Arg(args, 0));
    if (!std::isfinite(to)) to = 0;
    data->media->Seek(std::max(0.0, to));
    return Value();
  });
  rt.Method(proto, "setBufferTime", [](Activation& act, Object* self, Args args) -> Value {
    if (StreamData* data = DataOf(self)) {
      double t = act.ToNumber(Arg(args, 0));
      data->bufferTime = std::isfinite(t) && t > 0 ? t : 0;
    }
    return Value();
  });
  auto getter = [&rt, proto](const char* name, double (*read)(const StreamData&)) {
    rt.Accessor(proto, name, [read](Activation&, Object* self, Args) -> Value {
      StreamData* data = DataOf(self);
      return data ? Value(read(*data)) : Value();
    }, nullptr);
  };
  getter("time", [](const StreamData& d) { return d.time; });
  getter("bufferTime", [](const StreamData& d) { return d.bufferTime; });
  getter("bufferLength", [](const StreamData& d) {
    return d.media ? std::max(0.0, d.media->BufferedUntil() - d.time) : 0.0;
  });
  getter("bytesLoaded", [](const StreamData& d) { return d.media ? double(d.media->BytesLoaded()) : 0.0; });
  getter("bytesTotal", [](const StreamData& d) { return d.media ? double(d.media->BytesTotal()) : 0.0; });
}

// The picture a NetStream object shows (for Video.attachVideo); null for
// other objects.
std::shared_ptr<display::BitmapPixels> StreamPicture(Object* stream) {
  StreamData* data = DataOf(stream);
  return data ? data->picture : nullptr;
}

}  // namespace quorvane::movie::avm1::builtins
