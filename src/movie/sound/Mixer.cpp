/*
 * Keeps the voices that play and sums them into 44.1 kHz stereo. Start clamps a voice's range,
 * sets its loops and gives it an id from a counter that begins at 1. Render moves each voice
 * forward frame by frame, applying its transform, volume and envelope, and sums into 32-bit
 * accumulators. The master volume is then applied and the sum clamped to 16 bits. Finished voices
 * are removed before their completion callbacks run, so a callback that starts or stops voices
 * does not change the voice list while it is being walked.
 */
#include "movie/sound/Mixer.h"

#include <algorithm>

namespace quorvane::movie::sound {

namespace {

// The envelope's levels (0..32768 each) at a position of the sound.
void EnvelopeAt(const std::vector<EnvelopePoint>& env, uint64_t pos, double& left, double& right) {
  // No envelope leaves both levels at 1.
  left = right = 1;
  if (env.empty()) return;
  // Before the first point its levels hold; between points they move in a straight line; past the
  // last point its levels hold. With points at 0 (level 0) and 44100 (level 32768), position 11025
  // gives t 0.25 and level 0.25.
  if (pos <= env.front().pos44) {
    left = env.front().left / 32768.0;
    right = env.front().right / 32768.0;
    return;
  }
  for (size_t i = 1; i < env.size(); ++i) {
    const EnvelopePoint& a = env[i - 1];
    const EnvelopePoint& b = env[i];
    if (pos < b.pos44) {
      double t = b.pos44 > a.pos44 ? double(pos - a.pos44) / double(b.pos44 - a.pos44) : 1;
      left = (a.left + (b.left - a.left) * t) / 32768.0;
      right = (a.right + (b.right - a.right) * t) / 32768.0;
      return;
    }
  }
  left = env.back().left / 32768.0;
  right = env.back().right / 32768.0;
}

}  // namespace

uint64_t Mixer::Start(Voice v) {
  v.id = nextId_++;
  if (v.pcm) {
    // An end of 0 means the whole pcm. The end is clamped to the frame count and the start to the
    // end: with 1000 frames, start 1200 and end 0 give start and end 1000, so the voice plays
    // nothing.
    v.end = std::min(v.end ? v.end : v.pcm->Frames(), v.pcm->Frames());
    v.start = std::min(v.start, v.end);
  }
  v.pos = v.start;
  if (v.loopsLeft < 1) v.loopsLeft = 1;
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

void Mixer::Stop(uint64_t id) {
  std::erase_if(voices_, [&](const Voice& v) { return v.id == id; });
}

void Mixer::StopIf(const std::function<bool(const Voice&)>& match) { std::erase_if(voices_, match); }

bool Mixer::Playing(uint64_t id) const {
  return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == id; });
}

bool Mixer::AnyPlaying(const std::function<bool(const Voice&)>& match) const {
  return std::any_of(voices_.begin(), voices_.end(), match);
}

Voice* Mixer::Find(uint64_t id) {
  for (Voice& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

void Mixer::Render(std::span<int16_t> out) {
  // out holds interleaved pairs; only frames * 2 samples are written.
  const size_t frames = out.size() / kMixChannels;
  accum_.assign(frames * kMixChannels, 0);
  std::vector<std::function<void()>> completed;
  for (Voice& v : voices_) {
    if (!v.pcm) continue;
    // A missing transform mixes each channel to its own side at full volume.
    const Transform* t = v.transform ? v.transform() : nullptr;
    double vol = t ? t->volume / 100.0 : 1.0;
    double ll = t ? t->ll / 100.0 : 1, lr = t ? t->lr / 100.0 : 0;
    double rl = t ? t->rl / 100.0 : 0, rr = t ? t->rr / 100.0 : 1;
    const int16_t* src = v.pcm->samples.data();
    for (size_t i = 0; i < frames; ++i) {
      // At its end a stream takes up whatever has been fed since, and stops for this render while
      // starved. Other voices restart at start until their plays run out; an empty range does not
      // loop.
      if (v.pos >= v.end) {
        if (v.streaming) {
          // A stream keeps its place: it is fed more as the timeline plays.
          v.end = v.pcm->Frames();
          if (v.pos >= v.end) break;
        } else if (--v.loopsLeft > 0 && v.end > v.start) {
          v.pos = v.start;
        } else {
          break;
        }
      }
      double el = 1, er = 1;
      // elapsed keeps counting across loops, so envelope positions run over all plays of the
      // voice.
      EnvelopeAt(v.envelope, v.elapsed, el, er);
      double l = src[v.pos * 2], r = src[v.pos * 2 + 1];
      // Left output takes the left input through ll and the right through rl; with ll and rl both
      // at 50 the left output is the two channels at half each.
      accum_[i * 2] += static_cast<int32_t>((l * ll + r * rl) * vol * el);
      accum_[i * 2 + 1] += static_cast<int32_t>((l * lr + r * rr) * vol * er);
      ++v.pos;
      ++v.elapsed;
    }
    // A voice that reached its end on its last play is done, even if it got there on this render's
    // last frame. Moving the callback out makes it run only once.
    if (!v.streaming && v.pos >= v.end && v.loopsLeft <= 1) {
      v.loopsLeft = 0;
      if (v.onComplete) completed.push_back(std::move(v.onComplete));
    }
  }
  std::erase_if(voices_, [](const Voice& v) { return !v.pcm || (!v.streaming && v.loopsLeft == 0); });
  const double master = volume_ / 100.0;
  for (size_t i = 0; i < accum_.size(); ++i)
    out[i] = static_cast<int16_t>(std::clamp<double>(accum_[i] * master, -32768, 32767));
  for (auto& f : completed) f();
}

}  // namespace quorvane::movie::sound
