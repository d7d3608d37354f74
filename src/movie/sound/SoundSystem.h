#pragma once
// The movie's sound: event sounds started by the timeline (StartSound,
// StartSound2), button sounds, stream sounds fed by the frames that play, and
// the voices scripts start, all through one Mixer. The player hands it time
// (RenderUntil) and it passes the mixed samples to the output it was given:
// a device, a file, or nothing (then the mix is still made, so timing and
// completion events behave the same with or without a device).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "movie/sound/Decoder.h"
#include "movie/sound/Mixer.h"
#include "movie/swf/Movie.h"

namespace quorvane::movie::sound {

class SoundSystem {
 public:
  using Sink = std::function<void(std::span<const int16_t> interleavedStereo)>;
  using WarningSink = std::function<void(const std::string&)>;

  void SetSink(Sink sink) { sink_ = std::move(sink); }
  void SetWarningSink(WarningSink warn) { warn_ = std::move(warn); }
  Mixer& mixer() { return mixer_; }

  // The decoded samples of a DefineSound of movie; null (after one warning)
  // when the tag is damaged or its codec cannot be decoded.
  std::shared_ptr<const Pcm> Sound(const std::shared_ptr<const swf::Movie>& movie, uint16_t id);

  // A StartSound or StartSound2 tag of movie's timeline.
  void StartSoundTag(const std::shared_ptr<const swf::Movie>& movie, const swf::ControlTag& tag);
  // Starts (or, with sync stop, stops) sound id of movie as the SoundInfo says.
  void StartEventSound(const std::shared_ptr<const swf::Movie>& movie, uint16_t id, const SoundInfo& info);
  // The sound a button plays on a state change (swf::ButtonCondition bits of
  // the four transitions DefineButtonSound names).
  void ButtonSound(const std::shared_ptr<const swf::Movie>& movie, uint16_t buttonId, uint16_t condition);
  // A SoundStreamHead or SoundStreamBlock tag run by clip's frame.
  void StreamTag(const void* clip, const std::shared_ptr<const swf::Movie>& movie, const swf::ControlTag& tag,
                 int frame);
  // Forgets clip's stream (the clip left the stage).
  void EndStream(const void* clip);
  void StopAll();

  // Mixes the movie's sound up to ms of movie time and hands it to the sink.
  void RenderUntil(double ms);
  bool Active() const { return mixer_.VoiceCount() > 0; }

 private:
  struct Stream {
    std::shared_ptr<const swf::Movie> movie;
    SoundFormat format;
    std::unique_ptr<Decoder> decoder;
    std::shared_ptr<Pcm> pcm;
    uint64_t voice = 0;
    int lastFrame = 0;
    int firstFrame = 0;        // the frame whose block started the voice
    uint64_t trimmed = 0;      // samples played and dropped from the front of pcm
    double frameSamples = 0;   // mix samples a frame of the movie lasts
  };
  // Keeps the stream's voice with the timeline: samples that came too late
  // (the voice waited for them) are skipped once they lag by a frame.
  void KeepInStep(Stream& s, int frame);
  void Warn(const std::string& text);

  Mixer mixer_;
  Sink sink_;
  WarningSink warn_;
  std::map<std::pair<const swf::Movie*, uint16_t>, std::shared_ptr<const Pcm>> sounds_;
  std::map<const void*, Stream> streams_;
  uint64_t renderedFrames_ = 0;
  std::vector<int16_t> buffer_;
};

}  // namespace quorvane::movie::sound
