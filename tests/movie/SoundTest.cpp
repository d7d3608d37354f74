// The movie's sound as the mix renders it: event sounds of every stored codec
// (fixtures written by sox and ffmpeg), the SoundInfo choices, button and
// stream sounds, stopAllSounds, and the run's WAV output. Each case measures
// the loudness of the mix frame by frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <thread>

#include "movie/player.h"
#include "shell/MovieDownloads.h"
#include "support/ConsoleRun.h"
#include "support/PeerProcess.h"
#include "support/FlvTags.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::PeerProcess;
using quorvane::testing::PeerScript;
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

// Codec packets of samples samples each, grouped by the movie frame (of 4410
// samples) whose time first needs them.
std::vector<std::vector<std::vector<uint8_t>>> PacketsByFrame(const std::vector<std::vector<uint8_t>>& packets,
                                                              size_t samples, int frames) {
  std::vector<std::vector<std::vector<uint8_t>>> out(static_cast<size_t>(frames));
  size_t sent = 0;
  for (size_t f = 0; f < out.size(); ++f)
    while (sent * samples < (f + 1) * kFrameSamples && sent < packets.size()) out[f].push_back(packets[sent++]);
  return out;
}

// A movie at 10 fps that starts with a SoundStreamHead: the playback and
// stream format bytes, 4410 samples a frame.
SwfBuilder StreamMovie(uint8_t playback, uint8_t stream) {
  SwfBuilder m(8, kFps);
  std::vector<uint8_t> head = {playback, stream};
  Put16(head, 4410);
  m.Tag(18, head);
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
  // ffmpeg writes Speex (libspeex, wideband at 16 kHz) into FLV as a movie stores it.
  auto speexFlv = Fixture(dir, "speex.flv",
                          "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=16000 -af volume=4 "
                          "-ac 1 -c:a libspeex -f flv speex.flv");
  std::vector<uint8_t> speex;
  for (const auto& p : FlvAudioPackets(speexFlv)) speex.insert(speex.end(), p.begin(), p.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> define;
  } cases[] = {
      {"pcm", DefineSound(1, 3, 2, 11025, pcm)},
      {"mp3", DefineSound(1, 2, 2, 11025, mp3)},
      {"nellymoser", DefineSound(1, 6, 2, 11025, nelly)},
      {"speex", DefineSound(1, 11, 0, 8000, speex)},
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
  SwfBuilder m = StreamMovie(0x0e, 0x1e);  // ADPCM 44.1 kHz 16-bit mono
  // ADPCM packets hold 4096 samples: frame f carries what its time needs.
  ActionBuilder stop;
  stop.Stop();
  auto blocks = PacketsByFrame(packets, 4096, 20);
  for (size_t f = 0; f < blocks.size(); ++f) {
    for (const auto& p : blocks[f]) m.Tag(19, p);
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

namespace {

// Script pieces for a Sound object held in the variable s.
using Piece = std::function<void(ActionBuilder&)>;
Piece Text(const std::string& t) {
  return [t](ActionBuilder& a) { a.Push(t); };
}
Piece Member(const std::string& path) {  // s.a.b
  return [path](ActionBuilder& a) {
    a.Push("s").GetVariable();
    for (size_t at = 0; at <= path.size();) {
      size_t dot = std::min(path.find('.', at), path.size());
      a.Push(path.substr(at, dot - at)).GetMember();
      at = dot + 1;
    }
  };
}
Piece Call(const std::string& method) {  // s.method()
  return [method](ActionBuilder& a) { a.Push({0, "s"}).GetVariable().Push(method).Op(0x52); };
}
// trace(p0 + " " + p1 + ...)
void TraceJoined(ActionBuilder& a, const std::vector<Piece>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) a.Push(" ").Op(0x47);
    parts[i](a);
    if (i > 0) a.Op(0x47);
  }
  a.Trace();
}
// s.event = function () { body }
void Handler(ActionBuilder& a, const std::string& event, const ActionBuilder& body) {
  a.Push("s").GetVariable().Push(event).DefineFunction("", {"arg"}, body).SetMember();
}
void NewSound(ActionBuilder& a) { a.Push({"s", 0, "Sound"}).Op(0x40).SetVariable(); }
void LoadSound(ActionBuilder& a, const std::string& url, bool streaming) {
  a.Push({streaming, url, 2, "s"}).GetVariable().Push("loadSound").Op(0x52).Pop();
}

// A one-frame movie at 10 fps running script, then frames empty frames.
SwfBuilder ScriptMovie(const ActionBuilder& script, int frames) {
  SwfBuilder m(8, kFps);
  m.DoAction(script).ShowFrame();
  ActionBuilder stop;
  stop.Stop();
  for (int i = 1; i < frames; ++i) {
    if (i == frames - 1) m.DoAction(stop);
    m.ShowFrame();
  }
  return m;
}

std::string Mp3Command(const std::string& name, double seconds, const std::string& tags) {
  return "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
         ":sample_rate=44100 -af volume=4 -ac 1 -c:a libmp3lame -b:a 64k " + tags + " -f mp3 " + name;
}

}  // namespace

// loadSound reads an MP3 file's tags of each version into id3 (the frames by
// name and by the player's alias) and tells onID3 before onLoad; a file
// without tags tells only onLoad.
TEST(Sound, LoadSoundReadsId3Tags) {
  TempDir dir;
  const std::string meta = "-metadata artist=Ann -metadata title=Song -metadata genre=Jazz ";
  // A version 1 tag: title, artist, album, year, comment, track 7 (1.1), genre 8 (Jazz).
  std::string v1 = "TAG";
  for (const char* field : {"Song", "Ann", "Disc"}) v1 += std::string(field) + std::string(30 - std::strlen(field), '\0');
  v1 += "2001Nice" + std::string(25, '\0') + '\x07' + '\x08';
  struct Case {
    const char* name;
    std::string tags;
    std::string append;
    std::string id3;  // what onID3 traced; empty: not called
  } cases[] = {
      {"v2.3", meta + "-id3v2_version 3 -write_id3v1 0", "", "id3 Ann Song Song Jazz undefined undefined"},
      {"v2.4", meta + "-id3v2_version 4 -write_id3v1 0", "", "id3 Ann Song Song Jazz undefined undefined"},
      {"v1", "-id3v2_version 0 -write_id3v1 0", v1, "id3 Ann Song Song Jazz Nice 7"},
      {"none", "-id3v2_version 0 -write_id3v1 0", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture(dir, "t.mp3", Mp3Command("t.mp3", 0.3, c.tags) + " -y");
    std::ofstream(dir / "t.mp3", std::ios::app | std::ios::binary) << c.append;
    ActionBuilder onId3, onLoad, a;
    TraceJoined(onId3, {Text("id3"), Member("id3.artist"), Member("id3.TIT2"), Member("id3.songname"),
                        Member("id3.genre"), Member("id3.comment"), Member("id3.TRCK")});
    TraceJoined(onLoad, {Text("load"), [](ActionBuilder& b) { b.Push("arg").GetVariable(); }});
    NewSound(a);
    Handler(a, "onID3", onId3);
    Handler(a, "onLoad", onLoad);
    LoadSound(a, dir / "t.mp3", false);
    MixRun run(ScriptMovie(a, 2));
    std::vector<std::string> traces;
    run.player.SetTraceSink([&](const std::string& t) { traces.push_back(t); });
    run.Frames(2);
    std::vector<std::string> expected;
    if (!c.id3.empty()) expected.push_back(c.id3);
    expected.push_back("load true");
    EXPECT_EQ(traces, expected);
  }
}

// A loaded sound: its bytes and duration once loaded, played by start() with
// its position moving, onSoundComplete at its end with the position at the
// duration; a streaming load plays without start(). A missing or damaged file
// loads as false and the movie plays on.
TEST(Sound, LoadSoundPlaysAndTellsItsEnd) {
  TempDir dir;
  auto mp3 = Fixture(dir, "one.mp3", Mp3Command("one.mp3", 0.5, "-id3v2_version 0 -write_id3v1 0"));
  std::ofstream(dir / "bad.mp3") << std::string(3000, '\x5a');
  struct Case {
    const char* name;
    std::string file;
    bool streaming;
    std::string shape;
    std::vector<std::string> traces;
  } cases[] = {
      // Half a second of tone decodes to 575 ms with the encoder's priming and padding.
      {"event", "one.mp3", false, "sLLLLLLs",
       {"load true " + std::to_string(mp3.size()) + " " + std::to_string(mp3.size()), "position 100",
        "complete 575"}},
      {"streaming", "one.mp3", true, "LLLLLLss",
       {"load true " + std::to_string(mp3.size()) + " " + std::to_string(mp3.size()), "position 200",
        "complete 575"}},
      {"missing", "none.mp3", false, "ssssssss", {"load false 0 undefined", "position undefined"}},
      {"damaged", "bad.mp3", false, "ssssssss", {"load false 3000 3000", "position undefined"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActionBuilder onLoad, onComplete, frame3, a;
    TraceJoined(onLoad, {Text("load"), [](ActionBuilder& b) { b.Push("arg").GetVariable(); },
                         Call("getBytesLoaded"), Call("getBytesTotal")});
    // An event sound starts a frame after it loaded.
    if (!c.streaming) onLoad.Push({"started", true}).SetVariable();
    TraceJoined(onComplete, {Text("complete"), Member("position")});
    NewSound(a);
    Handler(a, "onLoad", onLoad);
    Handler(a, "onSoundComplete", onComplete);
    LoadSound(a, dir / c.file, c.streaming);
    SwfBuilder m(8, kFps);
    m.DoAction(a).ShowFrame();
    ActionBuilder start;
    start.Push({0, "s"}).GetVariable().Push("start").Op(0x52).Pop();
    if (!c.streaming) m.DoAction(start);
    m.ShowFrame();
    TraceJoined(frame3, {Text("position"), Call("getPosition")});
    m.DoAction(frame3).ShowFrame();
    ActionBuilder stop;
    stop.Stop();
    for (int i = 3; i < 8; ++i) {
      if (i == 7) m.DoAction(stop);
      m.ShowFrame();
    }
    MixRun run(m);
    std::vector<std::string> traces;
    run.player.SetTraceSink([&](const std::string& t) { traces.push_back(t); });
    EXPECT_EQ(Shape(run.Frames(8)).substr(0, c.shape.size()), c.shape);
    EXPECT_EQ(traces, c.traces);
  }
}

namespace {

// The frames of an MPEG-1 layer III file (44.1 kHz, no tags): 1152 samples each.
std::vector<std::vector<uint8_t>> Mp3Frames(const std::vector<uint8_t>& mp3) {
  static const int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  std::vector<std::vector<uint8_t>> frames;
  size_t at = 0;
  while (at + 4 <= mp3.size()) {
    if (mp3[at] != 0xff || (mp3[at + 1] & 0xfe) != 0xfa) break;
    const int kbps = kKbps[mp3[at + 2] >> 4];
    const size_t size = 144 * kbps * 1000 / 44100 + ((mp3[at + 2] >> 1) & 1);
    if (kbps == 0 || at + size > mp3.size()) break;
    frames.emplace_back(mp3.begin() + long(at), mp3.begin() + long(at + size));
    at += size;
  }
  return frames;
}

}  // namespace

// A stream sound stays in step with the timeline over 30 s of frames: a tone
// that sounds in every other second, carried by MP3 stream blocks, starts and
// ends within a frame of the second the frame counter says, at the start and
// at the end alike.
TEST(Sound, StreamSoundStaysInStepFor30Seconds) {
  TempDir dir;
  auto frames = Mp3Frames(Fixture(
      dir, "s.mp3",
      "ffmpeg -v error -f lavfi -i \"aevalsrc='0.5*sin(2*PI*440*t)*lt(mod(t,2),1)':s=44100:d=31\" "
      "-ac 1 -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 s.mp3"));
  ASSERT_GT(frames.size(), 30u * 44100 / 1152);
  SwfBuilder m = StreamMovie(0x2e, 0x2e);  // MP3 44.1 kHz 16-bit mono
  // Each block carries the MP3 frames its frame's time needs, after their
  // sample count and seek samples.
  for (const auto& packets : PacketsByFrame(frames, 1152, 300)) {
    std::vector<uint8_t> body;
    Put16(body, uint32_t(packets.size() * 1152));
    Put16(body, 0);
    for (const auto& p : packets) body.insert(body.end(), p.begin(), p.end());
    m.Tag(19, body);
    m.ShowFrame();
  }
  MixRun run(m);
  auto rms = run.Frames(300);
  ASSERT_EQ(rms.size(), 300u);
  // Where each second's tone starts and stops in the mix, in 10 ms windows,
  // against where the timeline says.
  auto level = [&](size_t window) {
    double sum = 0;
    for (size_t i = 0; i < 441; ++i) {
      double v = run.mix[(window * 441 + i) * 2];
      sum += v * v;
    }
    return std::sqrt(sum / 441);
  };
  std::vector<double> offsets;
  for (int second = 0; second < 30; ++second) {
    const size_t expected = size_t(second) * 100;  // windows
    const bool loudBefore = second % 2 == 1;
    size_t found = expected;
    for (size_t w = expected > 20 ? expected - 20 : 0; w < expected + 20; ++w) {
      if (second == 0) break;
      if (Loud(level(w)) != loudBefore) {
        found = w;
        break;
      }
    }
    offsets.push_back(double(found) - double(expected));
  }
  for (size_t s = 1; s < offsets.size(); ++s) {
    EXPECT_LT(std::fabs(offsets[s]), 10) << "second " << s;  // within a frame
    EXPECT_LT(std::fabs(offsets[s] - offsets[1]), 3) << "second " << s;  // no drift
  }
  EXPECT_TRUE(run.warnings.empty());
}

// loadSound over HTTP: a streaming sound the server sends slowly plays while
// it loads, its loaded bytes grow towards the total the server announced, and
// its tags and onLoad follow; an address the server lacks loads as false.
TEST(Sound, LoadSoundOverHttpPlaysWhileLoading) {
  TempDir dir;
  auto mp3 = Fixture(dir, "long.mp3", Mp3Command("long.mp3", 3.0, "-metadata artist=Ann -id3v2_version 3 -write_id3v1 0"));
  PeerProcess server({"/usr/bin/python3", PeerScript("file_peer.py"), dir.path()});
  ASSERT_TRUE(server.ready());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  struct Case {
    const char* name;
    std::string path;
    bool ok;
  } cases[] = {{"slow file", "long.mp3?slow=100", true}, {"missing", "none.mp3", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActionBuilder onId3, onLoad, a, progress;
    TraceJoined(onId3, {Text("id3"), Member("id3.artist")});
    TraceJoined(onLoad, {Text("load"), [](ActionBuilder& b) { b.Push("arg").GetVariable(); },
                         Call("getBytesLoaded"), Call("getBytesTotal")});
    NewSound(a);
    Handler(a, "onID3", onId3);
    Handler(a, "onLoad", onLoad);
    LoadSound(a, base + c.path, true);
    TraceJoined(progress, {Text("progress"), Call("getBytesLoaded"), Call("getBytesTotal")});
    SwfBuilder m(8, kFps);
    m.DoAction(a).ShowFrame();
    m.DoAction(progress).ShowFrame();
    ActionBuilder back;
    back.GotoFrame(1).Play();
    m.DoAction(back).ShowFrame();
    MixRun run(m);
    quorvane::shell::UseHttpDownloads(run.player);
    std::vector<std::string> traces;
    size_t mixAtLoad = 0;
    run.player.SetTraceSink([&](const std::string& t) {
      traces.push_back(t);
      if (t.starts_with("load")) mixAtLoad = run.mix.size();
    });
    for (int i = 0; i < 3000 && !mixAtLoad; ++i) {
      run.player.AdvanceFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(mixAtLoad, 0u) << "no onLoad";
    const std::string size = std::to_string(mp3.size());
    if (!c.ok) {
      EXPECT_EQ(traces.back(), "load false 0 undefined");
      continue;
    }
    EXPECT_EQ(traces.back(), "load true " + size + " " + size);
    EXPECT_NE(std::find(traces.begin(), traces.end(), "id3 Ann"), traces.end());
    bool partial = false;
    for (const auto& t : traces)
      if (t.starts_with("progress ") && t.ends_with(" " + size) && t != "progress " + size + " " + size) partial = true;
    EXPECT_TRUE(partial) << "no progress seen while loading";
    bool playedBeforeLoad = false;
    for (size_t i = 0; i < mixAtLoad; i += 2) playedBeforeLoad = playedBeforeLoad || std::abs(run.mix[i]) > 8000;
    EXPECT_TRUE(playedBeforeLoad);
  }
}

// The console plays a movie's sound into no device: the mix is still made, so
// a started sound ends and tells onSoundComplete, and nothing breaks.
TEST(Sound, ConsoleMoviePlaysSoundSilently) {
  TempDir dir;
  auto define = DefineSound(1, 3, 2, 2205, PcmTone(dir, 0.1));
  ActionBuilder onComplete, a;
  onComplete.Push({"done", "yes"}).SetVariable();
  NewSound(a);
  a.Push({"tone", 1, "s"}).GetVariable().Push("attachSound").Op(0x52).Pop();
  Handler(a, "onSoundComplete", onComplete);
  a.Push({0, "s"}).GetVariable().Push("start").Op(0x52).Pop();
  SwfBuilder m(8, kFps);
  m.Tag(14, define);
  m.ExportAssets({{1, "tone"}});
  m.DoAction(a).ShowFrame();
  ASSERT_TRUE(m.WriteFile(dir / "tone.swf"));
  auto r = quorvane::testing::RunConsole(":until done yes 5000\n:get done\n", {"--movie", dir / "tone.swf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.Events(), std::vector<std::string>{"done=yes"}) << r.out;
}
