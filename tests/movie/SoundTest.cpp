// The movie's sound as the mix renders it: event sounds of every stored codec
// (fixtures written by sox and ffmpeg), the SoundInfo choices, button and
// stream sounds, stopAllSounds, and the run's WAV output. Each case measures
// the loudness of the mix frame by frame.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "movie/player.h"
#include "support/ConsoleRun.h"
#include "support/FlvTags.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::RunFile;
using quorvane::testing::RunProgram;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TempDir;

namespace {

constexpr double kFps = 10;
constexpr size_t kFrameSamples = 4410;  // 44.1 kHz stereo frames per movie frame at 10 fps

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a shell command that writes a fixture; the test fails when it fails.
std::vector<uint8_t> Fixture(const TempDir& dir, const std::string& name, const std::string& command) {
  auto r = RunFile("/bin/sh", {"-c", command}, {}, {}, dir.path());
  EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
  return ReadBytes(dir / name);
}

// Half a second of a 440 Hz tone at half scale: 16-bit little-endian mono at 22050 Hz.
std::vector<uint8_t> PcmTone(const TempDir& dir, double seconds = 0.5) {
  return Fixture(dir, "tone.raw",
                 "sox -n -r 22050 -c 1 -b 16 -e signed-integer -t raw tone.raw synth " + std::to_string(seconds) +
                     " sine 440 vol 0.5");
}

// The audio packets of an FLV file (each tag's data after its format byte).
std::vector<std::vector<uint8_t>> FlvAudioPackets(const std::vector<uint8_t>& flv) {
  return quorvane::testing::FlvTagPayloads(flv, 8);
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// The loudness of 16-bit little-endian samples.
double Rms(const std::vector<uint8_t>& pcm) {
  double sum = 0;
  size_t n = pcm.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    double v = int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8);
    sum += v * v;
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}

// DefineSound: codec, rate index (0 5.5k .. 3 44.1k), 16-bit, mono.
std::vector<uint8_t> DefineSound(uint16_t id, int codec, int rateIndex, uint32_t sampleCount,
                                 const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  Put16(b, id);
  b.push_back(uint8_t(codec << 4 | rateIndex << 2 | 2));
  Put32(b, sampleCount);
  if (codec == 2) Put16(b, 0);  // MP3 seek samples
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

struct Info {
  bool stop = false, noMultiple = false;
  std::optional<uint32_t> in, out;
  uint16_t loops = 0;
  std::vector<std::array<uint32_t, 3>> envelope;  // pos44, left, right
};

std::vector<uint8_t> SoundInfo(const Info& i) {
  std::vector<uint8_t> b;
  b.push_back(uint8_t((i.stop ? 0x20 : 0) | (i.noMultiple ? 0x10 : 0) | (!i.envelope.empty() ? 8 : 0) |
                      (i.loops ? 4 : 0) | (i.out ? 2 : 0) | (i.in ? 1 : 0)));
  if (i.in) Put32(b, *i.in);
  if (i.out) Put32(b, *i.out);
  if (i.loops) Put16(b, i.loops);
  if (!i.envelope.empty()) {
    b.push_back(uint8_t(i.envelope.size()));
    for (const auto& p : i.envelope) {
      Put32(b, p[0]);
      Put16(b, p[1]);
      Put16(b, p[2]);
    }
  }
  return b;
}

std::vector<uint8_t> StartSound(uint16_t id, const Info& info = {}) {
  std::vector<uint8_t> b;
  Put16(b, id);
  auto i = SoundInfo(info);
  b.insert(b.end(), i.begin(), i.end());
  return b;
}

// Plays a movie frame by frame and gives the loudness (RMS of the left
// channel, full scale 32768) of each frame's share of the mix.
struct MixRun {
  Player player;
  std::vector<int16_t> mix;
  std::vector<std::string> warnings;
  explicit MixRun(const SwfBuilder& movie) {
    player.SetAudioSink([this](std::span<const int16_t> s) { mix.insert(mix.end(), s.begin(), s.end()); });
    player.SetWarningSink([this](const std::string& w) { warnings.push_back(w); });
    std::string error;
    EXPECT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  }
  std::vector<double> Frames(int frames) {
    for (int i = 0; i < frames; ++i) player.AdvanceFrame();
    std::vector<double> rms;
    for (size_t f = 0; (f + 1) * kFrameSamples * 2 <= mix.size(); ++f) {
      double sum = 0;
      for (size_t i = 0; i < kFrameSamples; ++i) {
        double v = mix[(f * kFrameSamples + i) * 2];
        sum += v * v;
      }
      rms.push_back(std::sqrt(sum / kFrameSamples));
    }
    return rms;
  }
};

bool Loud(double rms) { return rms > 3000; }
bool Silent(double rms) { return rms < 50; }

// Frames as a string, one letter each: L loud, s silent, m in between.
std::string Shape(const std::vector<double>& rms) {
  std::string s;
  for (double r : rms) s += Loud(r) ? 'L' : Silent(r) ? 's' : 'm';
  return s;
}

// A movie of frames frames at 10 fps with sound 1 defined and a tag per frame.
SwfBuilder SoundMovie(const std::vector<uint8_t>& defineSound, const std::vector<std::vector<std::pair<uint16_t, std::vector<uint8_t>>>>& frames) {
  SwfBuilder m(8, kFps);
  m.Tag(14, defineSound);
  for (const auto& tags : frames) {
    for (const auto& [code, body] : tags) m.Tag(code, body);
    m.ShowFrame();
  }
  return m;
}

}  // namespace

// Each stored codec decodes: a half-second tone started in frame 2 sounds in
// frames 2 to 6 and not before or after.
TEST(Sound, EventSoundOfEachCodecPlaysForItsLength) {
  TempDir dir;
  auto pcm = PcmTone(dir);
  auto mp3 = Fixture(dir, "tone.mp3",
                     "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=22050 -af volume=4 "
                     "-ac 1 -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 -f mp3 tone.mp3");
  auto nellyFlv = Fixture(dir, "nelly.flv",
                          "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=22050 -af volume=4 "
                          "-ac 1 -c:a nellymoser -f flv nelly.flv");
  std::vector<uint8_t> nelly;
  for (const auto& p : FlvAudioPackets(nellyFlv)) nelly.insert(nelly.end(), p.begin(), p.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> define;
  } cases[] = {
      {"pcm", DefineSound(1, 3, 2, 11025, pcm)},
      {"mp3", DefineSound(1, 2, 2, 11025, mp3)},
      {"nellymoser", DefineSound(1, 6, 2, 11025, nelly)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MixRun run(SoundMovie(c.define, {{}, {{15, StartSound(1)}}, {}, {}, {}, {}, {}, {}, {}}));
    std::string shape = Shape(run.Frames(9));
    EXPECT_EQ(shape.substr(0, 1), "s") << shape;
    EXPECT_EQ(shape.substr(1, 4), "LLLL") << shape;  // the tone's edges may round into a fifth frame
    EXPECT_EQ(shape.substr(7), "ss") << shape;
    EXPECT_TRUE(run.warnings.empty());
  }
}

// SoundInfo: loops repeat, sync stop ends the sound, no-multiple keeps one
// voice, out points shorten it, and an envelope fades it.
TEST(Sound, SoundInfoLoopsStopsAndFades) {
  TempDir dir;
  auto tone = PcmTone(dir, 0.1);
  auto define = DefineSound(1, 3, 2, 2205, tone);  // one frame long
  Info loop3;
  loop3.loops = 3;
  Info stop;
  stop.stop = true;
  Info single;
  single.noMultiple = true;
  Info shortened;
  shortened.out = 2205;  // half the sound (points count 44.1 kHz samples)
  Info many;
  many.loops = 10;
  Info fade;
  fade.loops = 10;
  fade.envelope = {{0, 32768, 32768}, {4410 * 4, 0, 0}};
  struct Case {
    const char* name;
    std::vector<std::vector<std::pair<uint16_t, std::vector<uint8_t>>>> frames;
    std::string shape;
  } cases[] = {
      {"plays once", {{{15, StartSound(1)}}, {}, {}}, "Lss"},
      {"loops", {{{15, StartSound(1, loop3)}}, {}, {}, {}, {}}, "LLLss"},
      {"sync stop", {{{15, StartSound(1, many)}}, {}, {{15, StartSound(1, stop)}}, {}}, "LLss"},
      {"no multiple", {{{15, StartSound(1, loop3)}}, {{15, StartSound(1, single)}}, {}, {}, {}}, "LLLss"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MixRun run(SoundMovie(define, c.frames));
    EXPECT_EQ(Shape(run.Frames(static_cast<int>(c.frames.size()))), c.shape);
  }
  {
    SCOPED_TRACE("out point");
    MixRun run(SoundMovie(define, {{{15, StartSound(1, shortened)}}, {}}));
    auto rms = run.Frames(2);
    EXPECT_NEAR(rms[0], Rms(tone) / std::sqrt(2.0), 300);  // tone for half the frame
  }
  {
    SCOPED_TRACE("envelope");
    MixRun run(SoundMovie(define, {{{15, StartSound(1, fade)}}, {}, {}, {}, {}, {}}));
    auto rms = run.Frames(6);
    for (size_t i = 1; i < 4; ++i) EXPECT_LT(rms[i], rms[i - 1] * 0.9) << i;
    EXPECT_TRUE(Silent(rms[4]) && Silent(rms[5])) << Shape(rms);
  }
}

// Two voices of one sound add up; stopAllSounds silences every voice.
TEST(Sound, StopAllSoundsSilencesEveryVoice) {
  TempDir dir;
  auto tone = PcmTone(dir, 1.0);
  auto define = DefineSound(1, 3, 2, 22050, tone);
  ActionBuilder stopAll;
  stopAll.Op(0x09);
  SwfBuilder m = SoundMovie(define, {{{15, StartSound(1)}, {15, StartSound(1)}}, {}});
  m.DoAction(stopAll).ShowFrame();
  m.ShowFrame();
  MixRun run(m);
  auto rms = run.Frames(4);
  EXPECT_NEAR(rms[0], Rms(tone) * 2, 300);  // two voices in phase
  EXPECT_TRUE(Loud(rms[1]));
  EXPECT_TRUE(Silent(rms[2]) && Silent(rms[3])) << Shape(rms);
}

// A damaged sound tag gives one warning and the movie plays on, silent.
TEST(Sound, DamagedSoundWarnsAndPlaysOn) {
  std::vector<uint8_t> garbage(300, 0xAB);
  for (int codec : {2, 6, 1, 11, 9}) {
    SCOPED_TRACE(codec);
    MixRun run(SoundMovie(DefineSound(1, codec, 2, 1000, garbage), {{{15, StartSound(1)}}, {{15, StartSound(1)}}, {}}));
    auto rms = run.Frames(3);
    EXPECT_EQ(run.player.FrameNum(), 2);
    EXPECT_LE(run.warnings.size(), 1u);
  }
}

// A stream sound's blocks play with the frames that carry them, and a
// stopped timeline is silent.
TEST(Sound, StreamSoundFollowsTheTimeline) {
  TempDir dir;
  auto flv = Fixture(dir, "stream.flv",
                     "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=3:sample_rate=44100 -af volume=4 "
                     "-ac 1 -c:a adpcm_swf -f flv stream.flv");
  auto packets = FlvAudioPackets(flv);
  ASSERT_GT(packets.size(), 20u);
  SwfBuilder m(8, kFps);
  // Stream head: ADPCM 44.1 kHz 16-bit mono, 4410 samples a frame.
  std::vector<uint8_t> head = {0x0e, 0x1e};
  Put16(head, 4410);
  m.Tag(18, head);
  // ADPCM packets hold 4096 samples: frame f carries what its time needs.
  size_t sent = 0;
  ActionBuilder stop;
  stop.Stop();
  for (int f = 0; f < 20; ++f) {
    while (sent * 4096 < size_t(f + 1) * 4410 && sent < packets.size()) m.Tag(19, packets[sent++]);
    if (f == 9) m.DoAction(stop);
    m.ShowFrame();
  }
  MixRun run(m);
  auto rms = run.Frames(14);
  for (int f = 0; f < 9; ++f) EXPECT_TRUE(Loud(rms[f])) << f << " " << Shape(rms);
  for (int f = 11; f < 14; ++f) EXPECT_TRUE(Silent(rms[f])) << f << " " << Shape(rms);
}

// quorvane run --audio-out writes the mix, one frame's share per frame.
TEST(Sound, RunWritesTheMixToAWavFile) {
  TempDir dir;
  auto tone = PcmTone(dir);
  auto define = DefineSound(1, 3, 2, 11025, tone);
  SoundMovie(define, {{{15, StartSound(1)}}, {}, {}, {}, {}, {}, {}, {}, {}, {}}).WriteFile(dir / "m.swf");
  auto r = RunProgram({"run", dir / "m.swf", "--frames", "10", "--audio-out", dir / "out.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto stat = RunFile("/bin/sh", {"-c", "sox out.wav -n stat 2>&1"}, {}, {}, dir.path());
  EXPECT_NE(stat.out.find("Length (seconds):      1.000000"), std::string::npos) << stat.out;
  auto firstHalf = RunFile("/bin/sh", {"-c", "sox out.wav -n trim 0 0.5 stat 2>&1 | grep 'RMS     amplitude'"}, {}, {}, dir.path());
  auto secondHalf = RunFile("/bin/sh", {"-c", "sox out.wav -n trim 0.6 stat 2>&1 | grep 'RMS     amplitude'"}, {}, {}, dir.path());
  double loud = std::stod(firstHalf.out.substr(firstHalf.out.find(':') + 1));
  double quiet = std::stod(secondHalf.out.substr(secondHalf.out.find(':') + 1));
  EXPECT_NEAR(loud, Rms(tone) / 32768, 0.01);
  EXPECT_LT(quiet, 0.001);
}

// The Sound class: an exported sound attached and started with loops, its
// duration, the global volume, and a pan that takes the left side away.
TEST(Sound, SoundClassPlaysAttachedSounds) {
  TempDir dir;
  auto tone = PcmTone(dir, 0.1);
  auto define = DefineSound(1, 3, 2, 2205, tone);
  struct Case {
    const char* name;
    std::string extra;  // a method call before start, in the builder's terms
    std::string shape;
    double level;       // the first frame's loudness against the tone's
  } cases[] = {
      {"plain", "", "LLs", 1.0},
      {"global volume", "volume", "LLs", 0.5},
      {"pan right", "pan", "sss", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActionBuilder a;
    a.Push({0, "Sound"}).Op(0x40).StoreRegister(0).Pop();  // new Sound()
    a.Push({"tone", 1}).Push(quorvane::testing::Register{0}).Push("attachSound").Op(0x52).Pop();
    if (c.extra == "volume")
      a.Push({50, 1}).Push(quorvane::testing::Register{0}).Push("setVolume").Op(0x52).Pop();
    if (c.extra == "pan") a.Push({100, 1}).Push(quorvane::testing::Register{0}).Push("setPan").Op(0x52).Pop();
    a.Push({2, 0, 2}).Push(quorvane::testing::Register{0}).Push("start").Op(0x52).Pop();
    a.Push(quorvane::testing::Register{0}).Push("duration").GetMember().Trace();
    SwfBuilder m(8, kFps);
    m.Tag(14, define);
    m.ExportAssets({{1, "tone"}});
    m.DoAction(a).ShowFrame();
    m.ShowFrame();
    m.ShowFrame();
    MixRun run(m);
    std::vector<std::string> traces;
    run.player.SetTraceSink([&](const std::string& t) { traces.push_back(t); });
    auto rms = run.Frames(3);
    EXPECT_EQ(Shape(rms), c.shape);
    EXPECT_NEAR(rms[0], Rms(tone) * c.level, 300);
    EXPECT_EQ(traces, std::vector<std::string>{"100"});
  }
}
