#pragma once
// The runtime's one mixer: voices of decoded sounds (and streams fed as they
// play) summed into 44.1 kHz 16-bit stereo. It knows nothing of any device: the
// player asks it for the samples of each span of movie time and hands them to
// the output it was given.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "movie/sound/Pcm.h"
#include "movie/sound/SoundFormat.h"

namespace quorvane::movie::sound {

// How a voice's two channels reach the output, in percent: the Sound class's
// transform (ll, lr, rl, rr) and volume.
struct Transform {
  double ll = 100, lr = 0, rl = 0, rr = 100;
  double volume = 100;
};

struct Voice {
  std::shared_ptr<const Pcm> pcm;
  uint64_t id = 0;         // handed out by Start
  const void* owner = nullptr;  // the movie (or object) the sound belongs to
  uint16_t soundId = 0;    // the character id, 0 for scripted and streamed voices
  size_t start = 0, end = 0;  // frames of the pcm played (in and out points)
  size_t pos = 0;             // next frame to play
  int loopsLeft = 1;          // plays left, this one included
  uint64_t elapsed = 0;       // frames played since the start, loops included
  std::vector<EnvelopePoint> envelope;
  std::function<const Transform*()> transform;  // looked up at every render; null: none
  bool streaming = false;  // fed as the timeline plays; stays while starved
  std::function<void()> onComplete;  // called once when the voice ends by itself
};

class Mixer {
 public:
  // Starts a voice; returns its id.
  uint64_t Start(Voice v);
  void Stop(uint64_t id);
  // Stops every voice matching the predicate.
  void StopIf(const std::function<bool(const Voice&)>& match);
  void StopAll() { voices_.clear(); }
  bool Playing(uint64_t id) const;
  bool AnyPlaying(const std::function<bool(const Voice&)>& match) const;
  Voice* Find(uint64_t id);
  size_t VoiceCount() const { return voices_.size(); }

  // Master volume in percent (the global Sound's setVolume).
  void SetVolume(double percent) { volume_ = percent; }
  double Volume() const { return volume_; }

  // Mixes the next frames into out (frames * 2 samples). Voices that end are
  // removed and their completion callbacks run after mixing.
  void Render(std::span<int16_t> out);

 private:
  std::vector<Voice> voices_;
  uint64_t nextId_ = 1;
  double volume_ = 100;
  std::vector<int32_t> accum_;
};

}  // namespace quorvane::movie::sound
