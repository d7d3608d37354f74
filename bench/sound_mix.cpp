// Sound cost: what the runtime spends on 8 MP3 event sounds playing at once
// plus an MP3 stream fed a block a frame (decoding each event sound once, as a
// DefineSound is, decoding the stream as its blocks arrive, and mixing every
// frame's share), in processor time per second of audio, beside `ffmpeg -f
// null` decoding the same nine files in the same run. The goal is under 5% of
// one core. Prints one table; the best of RUNS (default 3) runs counts.
//
//   build/bench/bench_sound_mix

#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movie/sound/Decoder.h"
#include "movie/sound/Mixer.h"

namespace {

namespace sound = quorvane::movie::sound;

constexpr int kSeconds = 60;
constexpr int kFps = 24;
constexpr int kEventSounds = 8;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto s = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The runtime's share: decode, feed and mix kSeconds of movie.
void PlayInRuntime(const std::vector<std::vector<uint8_t>>& events, const std::vector<uint8_t>& stream) {
  sound::Mixer mixer;
  for (const auto& data : events) {
    sound::SoundDefinition def;
    def.format = sound::SoundFormat::FromByte(0x2f);  // MP3 44.1 kHz 16-bit stereo
    def.data = data;
    sound::Voice v;
    v.pcm = sound::DecodeSound(def, nullptr);
    mixer.Start(std::move(v));
  }
  sound::Decoder decoder(sound::SoundFormat::FromByte(0x2e));
  auto streamPcm = std::make_shared<sound::Pcm>();
  sound::Voice sv;
  sv.pcm = streamPcm;
  sv.streaming = true;
  mixer.Start(std::move(sv));
  const size_t blockBytes = stream.size() / (kSeconds * kFps) + 1;
  std::vector<int16_t> out(static_cast<size_t>(sound::kMixRate / kFps) * sound::kMixChannels);
  for (size_t at = 0, frame = 0; frame < size_t(kSeconds * kFps); ++frame, at += blockBytes) {
    if (at < stream.size())
      decoder.Feed(std::span<const uint8_t>(stream).subspan(at, std::min(blockBytes, stream.size() - at)), *streamPcm);
    mixer.Render(out);
  }
}

template <typename F>
double Best(int runs, F&& measure) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, measure());
  return best;
}

}  // namespace

int main() {
  const int runs = std::getenv("RUNS") ? std::max(1, std::atoi(std::getenv("RUNS"))) : 3;
  const std::string dir = (std::filesystem::temp_directory_path() / ("sound_mix_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::vector<std::string> files;
  for (int i = 0; i <= kEventSounds; ++i) {
    const bool isStream = i == kEventSounds;
    const std::string file = dir + "/" + std::to_string(i) + ".mp3";
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(220 + 55 * i) +
                            ":duration=" + std::to_string(kSeconds) + ":sample_rate=44100 -ac " +
                            (isStream ? "1" : "2") + " -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 " +
                            file;
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "bench_sound_mix: ffmpeg (with libmp3lame) is needed\n");
      return 1;
    }
    files.push_back(file);
  }
  std::vector<std::vector<uint8_t>> events;
  for (int i = 0; i < kEventSounds; ++i) events.push_back(ReadBytes(files[size_t(i)]));
  const std::vector<uint8_t> stream = ReadBytes(files.back());

  const double ours = Best(runs, [&] {
    const double t0 = ProcessCpuSeconds();
    PlayInRuntime(events, stream);
    return ProcessCpuSeconds() - t0;
  });
  const double theirs = Best(runs, [&] {
    const double t0 = ChildrenCpuSeconds();
    for (const auto& f : files) {
      const std::string cmd = "ffmpeg -v error -i " + f + " -f null -";
      if (std::system(cmd.c_str()) != 0) return 1e9;
    }
    return ChildrenCpuSeconds() - t0;
  });
  std::filesystem::remove_all(dir);

  std::printf("%d MP3 event sounds and an MP3 stream, %d s of audio at %d fps (best of %d)\n", kEventSounds,
              kSeconds, kFps, runs);
  std::printf("%-34s %10s %14s\n", "", "CPU s", "core share");
  std::printf("%-34s %10.3f %13.2f%%\n", "ours: decode + stream + mix", ours, 100 * ours / kSeconds);
  std::printf("%-34s %10.3f %13.2f%%\n", "ffmpeg -f null on the same files", theirs, 100 * theirs / kSeconds);
  std::printf("ratio ours / ffmpeg: %.2f    goal: under 5%% of one core: %s\n", ours / std::max(theirs, 1e-9),
              ours / kSeconds < 0.05 ? "met" : "missed");
  return 0;
}
