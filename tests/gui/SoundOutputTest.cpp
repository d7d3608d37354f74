// The projector's sound reaches the desktop's sound server: a movie looping a
// tone plays in a window while a recorder on the null sink's monitor hears it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "support/BackgroundProcess.h"
#include "support/SoundServer.h"
#include "support/SwfBuilder.h"

namespace quorvane::testing {
namespace {

// A movie that starts a second of a 440 Hz tone (16-bit mono PCM at 22050 Hz,
// at half scale), looped 60 times.
SwfBuilder ToneMovie() {
  std::vector<uint8_t> define = {1, 0, 0x3a, 0x22, 0x56, 0, 0};  // id 1, PCM LE 22 kHz 16-bit mono, 22050 samples
  for (int i = 0; i < 22050; ++i) {
    const auto v = static_cast<int16_t>(16384 * std::sin(2 * M_PI * 440 * i / 22050.0));
    define.push_back(static_cast<uint8_t>(v & 0xff));
    define.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
  }
  SwfBuilder m(8, 12);
  m.Tag(14, define);
  m.Tag(15, {1, 0, 0x04, 60, 0});  // StartSound: loops 60
  m.ShowFrame();
  return m;
}

// The loudness of 16-bit little-endian stereo samples, full scale 32768.
double Rms(const std::string& raw) {
  double sum = 0;
  const size_t n = raw.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const double v = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
    sum += v * v;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

TEST(SoundOutput, TheMovieIsHeardOnTheSoundServer) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  SoundServer sound;
  ASSERT_TRUE(sound.ready());
  TempDir dir;
  ASSERT_TRUE(ToneMovie().WriteFile(dir / "tone.swf"));
  const std::string capture = dir / "capture.raw";
  BackgroundProcess recorder({"/bin/sh", "-c", "exec parec -d null.monitor --raw --format=s16le --channels=2 > " + capture},
                             {sound.Setting()});
  // The monitor delivers silence (zero samples) until something plays.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(capture) && std::filesystem::file_size(capture) > 0; }));
  BackgroundProcess projector({QUORVANE_BINARY, "run", dir / "tone.swf"}, {sound.Setting()});
  // The stream shows on the server under the program's name, and the tone is heard.
  EXPECT_TRUE(WaitUntil([&] { return sound.Pactl("list sink-inputs").find("quorvane") != std::string::npos; }));
  EXPECT_TRUE(WaitUntil([&] {
    const std::string raw = ReadText(capture);
    return raw.size() > 88200 && Rms(raw.substr(raw.size() - 88200)) > 5000;  // the last quarter second
  })) << "captured " << std::filesystem::file_size(capture) << " bytes";
  EXPECT_TRUE(projector.Running());
}

}  // namespace
}  // namespace quorvane::testing
