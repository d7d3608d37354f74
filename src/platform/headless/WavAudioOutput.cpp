// The WAV file output of headless and test runs: renders the mix in step with
// the frames, so a run's sound can be heard and measured afterwards.

#include <cstdio>
#include <cstring>

#include "platform/AudioOutput.h"

namespace quorvane::platform {

namespace {

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

class WavAudioOutput : public AudioOutput {
 public:
  explicit WavAudioOutput(std::FILE* file) : file_(file) { WriteHeader(); }
  ~WavAudioOutput() override {
    WriteHeader();
    std::fclose(file_);
  }
  void Write(std::span<const int16_t> samples) override {
    // Samples are stored little-endian, as this machine keeps them.
    std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file_);
    dataBytes_ += static_cast<uint32_t>(samples.size() * sizeof(int16_t));
  }

 private:
  // 44.1 kHz, two channels, 16 bits; sizes as written so far.
  void WriteHeader() {
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + dataBytes_);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, 2);
    PutU32(h + 24, 44100);
    PutU32(h + 28, 44100 * 4);
    PutU16(h + 32, 4);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes_);
    long at = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    if (at > 0) std::fseek(file_, at, SEEK_SET);
    std::fflush(file_);
  }
  std::FILE* file_;
  uint32_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeWavAudioOutput(const std::string& path, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write sound file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<WavAudioOutput>(f);
}

}  // namespace quorvane::platform
