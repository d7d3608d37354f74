/*
 * Runs the movie's sounds through one Mixer. Decoded sounds are cached per movie pointer and id,
 * failures included. StartSoundTag and ButtonSound both end in StartEventSound, which turns a
 * SoundInfo into a voice. Each clip's stream gets a decoder from its head tag. Its blocks feed a
 * Pcm shared with a streaming voice, which is trimmed from the front and kept in time by
 * KeepInStep. RenderUntil turns movie time into a sample count and mixes only what is new.
 */
#include "movie/sound/SoundSystem.h"

#include <cmath>

#include "movie/sound/Decoder.h"

namespace quorvane::movie::sound {

namespace {

uint16_t U16(std::span<const uint8_t> d, size_t at) {
  // Reads past the end give 0.
  return at + 2 <= d.size() ? static_cast<uint16_t>(d[at] | d[at + 1] << 8) : 0;
}

// Button transitions in the order DefineButtonSound lists their sounds.
constexpr uint16_t kButtonSoundConditions[4] = {swf::kCondOverUpToIdle, swf::kCondIdleToOverUp,
                                                 swf::kCondOverUpToOverDown, swf::kCondOverDownToOverUp};

}  // namespace

void SoundSystem::Warn(const std::string& text) {
  if (warn_) warn_(text);
}

std::shared_ptr<const Pcm> SoundSystem::Sound(const std::shared_ptr<const swf::Movie>& movie, uint16_t id) {
  if (!movie) return nullptr;
  auto key = std::make_pair(movie.get(), id);
  // A null entry is also a hit, so a sound that cannot be decoded warns only once.
  if (auto it = sounds_.find(key); it != sounds_.end()) return it->second;
  std::shared_ptr<const Pcm> pcm;
  const swf::Character* c = movie->FindCharacter(id);
  if (c && c->kind == swf::CharacterKind::Sound) {
    std::string error;
    auto def = SoundDefinition::Parse(c->body);
    if (def) pcm = DecodeSound(*def, &error);
    else error = "the tag is too short";
    // Only a sound character that fails warns; an unknown id or another kind of character gives
    // null silently.
    if (!pcm) Warn("sound " + std::to_string(id) + " cannot be played: " + error);
  }
  sounds_[key] = pcm;
  return pcm;
}

void SoundSystem::StartSoundTag(const std::shared_ptr<const swf::Movie>& movie, const swf::ControlTag& tag) {
  std::span<const uint8_t> body = tag.body;
  uint16_t id = 0;
  if (tag.code == swf::kTagStartSound2) {
    // A class name: the sound exported under that name.
    size_t end = 0;
    while (end < body.size() && body[end]) ++end;
    // Without a terminator the whole body is the name and the SoundInfo that follows is empty.
    std::string name(body.begin(), body.begin() + static_cast<long>(end));
    const swf::Character* c = movie ? movie->FindExport(name) : nullptr;
    if (!c) return;
    id = c->id;
    body = body.subspan(std::min(end + 1, body.size()));
  } else {
    if (body.size() < 2) return;
    id = U16(body, 0);
    body = body.subspan(2);
  }
  StartEventSound(movie, id, SoundInfo::Parse(body));
}

void SoundSystem::StartEventSound(const std::shared_ptr<const swf::Movie>& movie, uint16_t id, const SoundInfo& info) {
  const void* owner = movie.get();
  auto same = [&](const Voice& v) { return v.owner == owner && v.soundId == id; };
  // Sync stop ends every voice of this sound of this movie and starts none.
  if (info.syncStop) {
    mixer_.StopIf(same);
    return;
  }
  if (info.syncNoMultiple && mixer_.AnyPlaying(same)) return;
  auto pcm = Sound(movie, id);
  if (!pcm) return;
  Voice v;
  v.pcm = pcm;
  v.owner = owner;
  v.soundId = id;
  if (info.inPoint) v.start = *info.inPoint;
  if (info.outPoint) v.end = *info.outPoint;
  // Missing in and out points leave 0, which Mixer::Start reads as the whole sound; a loop count
  // of 0 plays once.
  v.loopsLeft = std::max<int>(info.loops, 1);
  v.envelope = info.envelope;
  mixer_.Start(std::move(v));
}

void SoundSystem::ButtonSound(const std::shared_ptr<const swf::Movie>& movie, uint16_t buttonId, uint16_t condition) {
  if (!movie) return;
  auto it = movie->buttonSounds.find(buttonId);
  if (it == movie->buttonSounds.end()) return;
  std::span<const uint8_t> d = it->second;
  size_t at = 0;
  // Each entry is a sound id and, when the id is not 0, a SoundInfo. Every record is read even for
  // transitions that don't match, so the next entry is found.
  for (uint16_t cond : kButtonSoundConditions) {
    if (at + 2 > d.size()) return;
    uint16_t id = U16(d, at);
    at += 2;
    if (!id) continue;
    size_t used = 0;
    SoundInfo info = SoundInfo::Parse(d.subspan(at), &used);
    at += used;
    if (condition & cond) StartEventSound(movie, id, info);
  }
}

void SoundSystem::StreamTag(const void* clip, const std::shared_ptr<const swf::Movie>& movie,
                            const swf::ControlTag& tag, int frame) {
  std::span<const uint8_t> body = tag.body;
  if (tag.code != swf::kTagSoundStreamBlock) {
    // SoundStreamHead(2): playback format byte, stream format byte, sample count.
    EndStream(clip);
    if (body.size() < 4) return;
    Stream s;
    s.movie = movie;
    s.format = SoundFormat::FromByte(body[1]);
    s.decoder = std::make_unique<Decoder>(s.format);
    if (!s.decoder->Ok()) Warn("stream sound cannot be played: " + s.decoder->Error());
    streams_[clip] = std::move(s);
    return;
  }
  auto it = streams_.find(clip);
  if (it == streams_.end() || !it->second.decoder->Ok()) return;
  Stream& s = it->second;
  // A jump in the timeline starts the stream afresh from this block.
  if (s.pcm && frame != s.lastFrame + 1) {
    mixer_.Stop(s.voice);
    s.pcm.reset();
    s.decoder = std::make_unique<Decoder>(s.format);
  }
  s.lastFrame = frame;
  // The first four bytes of an MP3 block are not coded audio and are dropped.
  if (s.format.codec == static_cast<uint8_t>(Codec::Mp3)) body = body.size() >= 4 ? body.subspan(4) : body.subspan(0, 0);
  // A new voice is needed at the first block, after a jump, or when the voice was stopped
  // elsewhere, as by StopAll. At 24 frames a second a frame lasts 1837.5 samples; with no movie or
  // rate, 12 is assumed.
  if (!s.pcm || !mixer_.Playing(s.voice)) {
    s.pcm = std::make_shared<Pcm>();
    Voice v;
    v.pcm = s.pcm;
    v.owner = movie.get();
    v.streaming = true;
    s.voice = mixer_.Start(std::move(v));
    s.firstFrame = frame;
    s.trimmed = 0;
    const double rate = movie && movie->header.frameRate > 0 ? movie->header.frameRate : 12.0;
    s.frameSamples = kMixRate / rate;
  }
  // Samples already played are dropped so a long stream keeps a short buffer.
  if (Voice* v = mixer_.Find(s.voice); v && v->pos > kMixRate) {
    // With pos at 50000, 100000 samples go, end drops by 50000, trimmed grows by 50000 and pos
    // returns to 0.
    s.pcm->samples.erase(s.pcm->samples.begin(), s.pcm->samples.begin() + static_cast<long>(v->pos * kMixChannels));
    v->end -= std::min(v->end, v->pos);
    s.trimmed += v->pos;
    v->pos = 0;
  }
  s.decoder->Feed(body, *s.pcm);
  KeepInStep(s, frame);
}

void SoundSystem::KeepInStep(Stream& s, int frame) {
  Voice* v = mixer_.Find(s.voice);
  if (!v) return;
  // When this frame's share of the mix starts, the voice should be this far in.
  const double due = (frame - s.firstFrame) * s.frameSamples;
  const double at = static_cast<double>(s.trimmed + v->pos);
  if (due - at <= s.frameSamples) return;
  const size_t lag = static_cast<size_t>(due - at);
  v->pos += std::min(lag, s.pcm->Frames() - std::min(s.pcm->Frames(), v->pos));
}

void SoundSystem::EndStream(const void* clip) {
  auto it = streams_.find(clip);
  if (it == streams_.end()) return;
  mixer_.Stop(it->second.voice);
  streams_.erase(it);
}

void SoundSystem::StopAll() {
  mixer_.StopAll();
  // Decoders are kept; resetting pcm makes the next block start a fresh voice.
  for (auto& [clip, s] : streams_) s.pcm.reset();
}

void SoundSystem::RenderUntil(double ms) {
  // ms is total movie time, so after 500 ms (22050 frames) a call at 1000 ms mixes 22050 more; a
  // time at or before what was mixed does nothing.
  uint64_t target = static_cast<uint64_t>(std::llround(ms * kMixRate / 1000.0));
  if (target <= renderedFrames_) return;
  size_t frames = static_cast<size_t>(target - renderedFrames_);
  renderedFrames_ = target;
  buffer_.resize(frames * kMixChannels);
  // Mixing happens with or without a sink, so voices advance and completions fire the same way.
  mixer_.Render(buffer_);
  if (sink_) sink_(buffer_);
}

}  // namespace quorvane::movie::sound
