#pragma once
// Decoded sound: 16-bit stereo samples at the mixer's rate (44.1 kHz),
// interleaved left/right. Every sound the runtime plays is turned into this
// once, when it is first started, and shared by all its voices.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane::movie::sound {

inline constexpr int kMixRate = 44100;
inline constexpr int kMixChannels = 2;

struct Pcm {
  std::vector<int16_t> samples;  // left, right, left, right, ...
  size_t Frames() const { return samples.size() / kMixChannels; }
};

}  // namespace quorvane::movie::sound
