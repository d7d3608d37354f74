#pragma once
// Where the movie's mixed sound goes: 44.1 kHz 16-bit stereo samples,
// interleaved, written as the movie plays. On the desktop the sound server
// (PulseAudio, which PipeWire also serves); in test runs a WAV file.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quorvane::platform {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Queues samples for playing; never blocks the caller for long.
  virtual void Write(std::span<const int16_t> interleavedStereo) = 0;
};

// The desktop's sound server; null when none answers (the movie then plays
// silent: having no sound device is not an error).
std::unique_ptr<AudioOutput> MakePulseAudioOutput(const std::string& appName);

// A WAV file holding everything written (the header is completed when the
// output is destroyed); null with a reason in error when it cannot be created.
std::unique_ptr<AudioOutput> MakeWavAudioOutput(const std::string& path, std::string* error);

}  // namespace quorvane::platform
