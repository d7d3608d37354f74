// Speech and the wave output volume.
#pragma once
#include <optional>
#include <string>

namespace quorvane::platform {

// Speaks the text with the speech engine through the sound server and returns when
// it has been spoken. The engine is started on first use and kept. Throws
// std::runtime_error when there is no engine or no sound output.
void Speak(const std::string& text);

// The two channels of the wave output, 0 (silent) to 65535 (full volume).
struct ChannelVolume {
  int left = 0, right = 0;
};

// The default output's volume; nullopt when there is no output whose volume can be
// set (no sound server).
std::optional<ChannelVolume> WaveVolume();
// Sets the default output's volume; does nothing without one.
void SetWaveVolume(ChannelVolume volume);

}  // namespace quorvane::platform
