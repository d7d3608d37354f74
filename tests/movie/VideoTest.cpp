// Video in the movie: embedded streams (DefineVideoStream and VideoFrame tags
// shown by their placements' ratio, jumps decoding from the key frame before)
// and NetStream playing FLV files written here by ffmpeg (Sorenson H.263,
// with and without sound) from a file and over HTTP: the pictures drawn at
// their times, the onStatus sequence, onMetaData, seek, pause, a truncated
// file and a missing one.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "movie/player.h"
#include "movie/render/Renderer.h"
#include "movie/video/VideoDecoder.h"
#include "support/ConsoleRun.h"
#include "support/FlvTags.h"
#include "support/PeerProcess.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::Null;
using quorvane::testing::RunFile;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TempDir;

namespace {

constexpr int kWidth = 64, kHeight = 48;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// How the clips' pictures and sound are coded (ffmpeg's options).
const char* const kSorenson = "-c:v flv1 -q:v 2";
const char* const kScreenVideo2 = "-c:v flashsv2";
const char* const kH264 = "-c:v libx264 -bf 0 -pix_fmt yuv420p -tune zerolatency";
const char* const kMp3 = "-c:a libmp3lame -ar 44100 -b:a 64k";
const char* const kAac = "-c:a aac -b:a 64k";

// The containers NetStream plays, each with its usual video codec.
struct Container {
  const char* file;
  const char* options;
};
const Container kContainers[] = {{"clip.flv", kSorenson}, {"clip.mp4", kH264}};

// Three seconds of 64x48 video at 10 frames a second: a second of red, one
// of green, one of blue; a key frame every fifth frame. With sound: a 440 Hz
// tone under it. The container follows the name (FLV, MP4).
std::string ColourClip(const TempDir& dir, const std::string& name, bool withSound = false,
                       const std::string& video = kSorenson, const std::string& audio = kMp3) {
  std::string size = "s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":r=10:d=1";
  std::string cmd = "ffmpeg -v error -y -f lavfi -i 'color=c=red:" + size + "[a];color=c=lime:" + size +
                    "[b];color=c=blue:" + size + "[c];[a][b][c]concat=n=3[out0]'";
  if (withSound) cmd += " -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=3'";
  cmd += " " + video + " -g 5";
  cmd += withSound ? " " + audio : " -an";
  cmd += " " + name;
  auto r = RunFile("/bin/sh", {"-c", cmd}, {}, {}, dir.path());
  EXPECT_EQ(r.status, 0) << cmd << "\n" << r.err;
  return dir / name;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

std::vector<uint8_t> DefineVideoStream(uint16_t id, uint16_t frames, uint8_t codec) {
  std::vector<uint8_t> b;
  Put16(b, id);
  Put16(b, frames);
  Put16(b, kWidth);
  Put16(b, kHeight);
  b.push_back(0);
  b.push_back(codec);
  return b;
}

std::vector<uint8_t> VideoFrame(uint16_t stream, uint16_t frame, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  Put16(b, stream);
  Put16(b, frame);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// PlaceObject2 of character id (or, with id 0, a move) at depth with a ratio and a name.
std::vector<uint8_t> PlaceVideo(uint16_t depth, uint16_t id, uint16_t ratio, const std::string& name = "") {
  std::vector<uint8_t> b;
  b.push_back(uint8_t((id ? 0x02 : 0x01) | 0x10 | (name.empty() ? 0 : 0x20)));
  Put16(b, depth);
  if (id) Put16(b, id);
  Put16(b, ratio);
  if (!name.empty()) {
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
  }
  return b;
}

// A player drawing its stage into pixels.
struct Screen {
  Player player;
  quorvane::movie::render::CairoRenderer renderer;
  std::vector<std::string> traces, warnings;
  std::vector<int16_t> mix;

  Screen() {
    player.SetTraceSink([this](const std::string& s) { traces.push_back(s); });
    player.SetWarningSink([this](const std::string& s) { warnings.push_back(s); });
    player.SetAudioSink([this](std::span<const int16_t> s) { mix.insert(mix.end(), s.begin(), s.end()); });
  }
  // Runs a frame; the loudness (RMS of the left side) of the sound it made.
  double FrameLoudness() {
    size_t before = mix.size();
    player.AdvanceFrame();
    double sum = 0;
    size_t n = (mix.size() - before) / 2;
    for (size_t i = before; i + 1 < mix.size(); i += 2) sum += double(mix[i]) * mix[i];
    return n ? std::sqrt(sum / double(n)) : 0;
  }
  // 0xRRGGBB of the stage's centre.
  uint32_t Centre() {
    cairo_surface_t* s =
        renderer.RenderToSurface(player, quorvane::movie::render::Viewport::For(player, kWidth, kHeight));
    cairo_surface_flush(s);
    const uint8_t* row = cairo_image_surface_get_data(s) + size_t(kHeight / 2) * cairo_image_surface_get_stride(s);
    uint32_t p;
    std::memcpy(&p, row + (kWidth / 2) * 4, 4);
    return p & 0xffffff;
  }
};

// The colour a pixel is closest to: 'r', 'g', 'b', 'w' (the white stage) or '?'.
char Named(uint32_t rgb) {
  int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
  auto near = [&](int R, int G, int B) { return std::abs(r - R) < 24 && std::abs(g - G) < 24 && std::abs(b - B) < 24; };
  if (near(255, 0, 0)) return 'r';
  if (near(0, 255, 0)) return 'g';
  if (near(0, 0, 255)) return 'b';
  if (near(255, 255, 255)) return 'w';
  return '?';
}

// Script helpers: target.method(args) (result dropped), name = new Class(args).
ActionBuilder& Call(ActionBuilder& a, const std::string& target, const std::string& method,
                    std::vector<quorvane::testing::PushArg> args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push(int(args.size())).Push(target).GetVariable().Push(method).Op(0x52).Pop();
  return a;
}

// The movie of the NetStream cases: a Video "v" on the stage, a NetStream
// "ns" over NetConnection(null) tracing its status codes and metadata,
// playing url; then script actions by frame (1-based), and frames frames.
SwfBuilder StreamMovie(const std::string& url, const std::map<int, ActionBuilder>& later = {}, int frames = 45) {
  SwfBuilder movie(8, 10, kWidth, kHeight);
  movie.Tag(60, DefineVideoStream(1, 0, 2));
  movie.Tag(26, PlaceVideo(1, 1, 0, "v"));
  ActionBuilder a;
  a.Push("nc").Push(0).Push("NetConnection").Op(0x40).SetVariable();
  Call(a, "nc", "connect", {Null{}});
  a.Push("ns").Push("nc").GetVariable().Push(1).Push("NetStream").Op(0x40).SetVariable();
  ActionBuilder onStatus;
  onStatus.Push("info").GetVariable().Push("code").GetMember().Trace();
  a.Push("ns").GetVariable().Push("onStatus").DefineFunction("", {"info"}, onStatus).SetMember();
  ActionBuilder onMeta;
  onMeta.Push("meta ").Push("m").GetVariable().Push("width").GetMember().Op(0x47);
  onMeta.Push(" ").Op(0x47).Push("m").GetVariable().Push("duration").GetMember().Op(0x47).Trace();
  a.Push("ns").GetVariable().Push("onMetaData").DefineFunction("", {"m"}, onMeta).SetMember();
  a.Push("ns").GetVariable().Push(1).Push("v").GetVariable().Push("attachVideo").Op(0x52).Pop();
  Call(a, "ns", "play", {url});
  movie.DoAction(a);
  for (int f = 1; f <= frames; ++f) {
    if (auto it = later.find(f); it != later.end() && f > 1) movie.DoAction(it->second);
    if (f == frames) movie.DoAction(ActionBuilder().Stop());
    movie.ShowFrame();
  }
  return movie;
}

}  // namespace

// A stream of 30 frames embedded in the movie; frame f of the timeline shows
// video frame f - 1. Playing on, and jumps forward and back, show the frame
// the placement names (decoded from the key frame before it). The codecs a
// movie embeds: Sorenson H.263, Screen Video 2, and H.264, whose set-up
// record comes first, in a frame of its own or before the first picture's
// NAL units.
TEST(EmbeddedVideo, ShowsTheFrameItsPlacementNames) {
  enum class Config { None, OwnFrame, BeforeFirstPicture };
  struct Case {
    const char* name;
    const char* options;
    uint8_t codec;
    Config config;
  } cases[] = {
      {"Sorenson H.263", kSorenson, 2, Config::None},
      {"Screen Video 2", kScreenVideo2, 6, Config::None},
      {"H.264, set-up record alone", kH264, 7, Config::OwnFrame},
      {"H.264, set-up record with the first picture", kH264, 7, Config::BeforeFirstPicture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto packets = quorvane::testing::FlvTagPayloads(ReadBytes(ColourClip(dir, "clip.flv", false, c.options)), 9);
    std::vector<uint8_t> config;
    if (c.codec == 7) {
      // FLV's H.264 packets: type (0 set-up record, 1 NAL units, 2 end of
      // the sequence) and a composition time before the data a movie stores.
      ASSERT_FALSE(packets.empty());
      ASSERT_EQ(packets[0][0], 0);
      config.assign(packets[0].begin() + 4, packets[0].end());
      std::vector<std::vector<uint8_t>> pictures;
      for (auto& p : packets)
        if (p[0] == 1) pictures.emplace_back(p.begin() + 4, p.end());
      packets = std::move(pictures);
    }
    ASSERT_EQ(packets.size(), 30u);
    // The stream frame that holds picture f.
    const uint16_t shift = c.config == Config::OwnFrame ? 1 : 0;
    SwfBuilder movie(8, 10, kWidth, kHeight);
    movie.Tag(60, DefineVideoStream(1, uint16_t(30 + shift), c.codec));
    if (c.config == Config::OwnFrame) movie.Tag(61, VideoFrame(1, 0, config));
    if (c.config == Config::BeforeFirstPicture) packets[0].insert(packets[0].begin(), config.begin(), config.end());
    for (uint16_t f = 0; f < 30; ++f) {
      movie.Tag(61, VideoFrame(1, uint16_t(f + shift), packets[f]));
      movie.Tag(26, f == 0 ? PlaceVideo(1, 1, shift) : PlaceVideo(1, 0, uint16_t(f + shift)));
      movie.ShowFrame();
    }
    Screen screen;
    std::string error;
    ASSERT_TRUE(screen.player.LoadBytes(movie.Build(), &error)) << error;
    std::string seen;
    for (int f = 1; f <= 25; ++f) {
      screen.player.AdvanceFrame();
      if (f % 4 == 1) seen += Named(screen.Centre());
    }
    EXPECT_EQ(seen, "rrrggbb");  // frames 1, 5, 9, 13, 17, 21, 25
    struct Jump {
      int frame;  // 0-based
      char colour;
    } jumps[] = {{3, 'r'}, {27, 'b'}, {12, 'g'}, {8, 'r'}, {19, 'g'}, {20, 'b'}, {0, 'r'}, {14, 'g'}};
    for (const auto& j : jumps) {
      screen.player.GotoFrame(j.frame);
      EXPECT_EQ(Named(screen.Centre()), j.colour) << "frame " << j.frame;
    }
    EXPECT_TRUE(screen.warnings.empty()) << screen.warnings[0];
  }
}

// Key frames are known from the frames themselves (an embedded stream has no
// frame types): they agree with the types ffmpeg wrote in the FLV tags, a
// key frame every fifth picture.
TEST(EmbeddedVideo, KeyFramesAreReadFromTheFrames) {
  struct Case {
    const char* options;
    uint8_t codec;
  } cases[] = {{kSorenson, 2}, {kScreenVideo2, 6}, {kH264, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    TempDir dir;
    int keys = 0;
    for (const auto& tag : quorvane::testing::FlvTags(ReadBytes(ColourClip(dir, "clip.flv", false, c.options)))) {
      if (tag.type != 9 || tag.data.size() < 2) continue;
      std::span<const uint8_t> frame(tag.data);
      frame = frame.subspan(1);
      if (c.codec == 7) {
        EXPECT_EQ(quorvane::movie::video::H264ConfigSize(frame.subspan(4)) > 0, frame[0] == 0);
        if (frame[0] != 1) continue;  // the set-up record, the end of the sequence
        frame = frame.subspan(4);
      }
      bool key = tag.data[0] >> 4 == 1;
      EXPECT_EQ(quorvane::movie::video::IsKeyFrame(c.codec, frame), key) << "at " << tag.time << " ms";
      keys += key;
    }
    EXPECT_EQ(keys, 6);
  }
}

// A damaged frame or a codec with no decoder: one warning, nothing drawn,
// the movie plays on.
TEST(EmbeddedVideo, BadStreamsWarnOnceAndPlayOn) {
  struct Case {
    uint8_t codec;
    std::vector<uint8_t> data;
  } cases[] = {{2, {0x00, 0x00, 0x84, 0xff, 0xff, 0x12}}, {9, {1, 2, 3}}, {2, {}}};
  for (const auto& c : cases) {
    SwfBuilder movie(8, 10, kWidth, kHeight);
    movie.Tag(60, DefineVideoStream(1, 3, c.codec));
    ActionBuilder trace;
    trace.TraceText("frame");
    for (uint16_t f = 0; f < 3; ++f) {
      movie.Tag(61, VideoFrame(1, f, c.data));
      movie.Tag(26, f == 0 ? PlaceVideo(1, 1, 0) : PlaceVideo(1, 0, f));
      movie.DoAction(trace);
      movie.ShowFrame();
    }
    Screen screen;
    ASSERT_TRUE(screen.player.LoadBytes(movie.Build()));
    for (int f = 0; f < 3; ++f) screen.player.AdvanceFrame();
    EXPECT_EQ(screen.traces.size(), 3u);
    EXPECT_EQ(Named(screen.Centre()), 'w');
    EXPECT_LE(screen.warnings.size(), 1u) << int(c.codec);
    if (!c.data.empty()) {
      EXPECT_EQ(screen.warnings.size(), 1u) << int(c.codec);
    }
  }
}

// A file played by NetStream from beside the movie (FLV with Sorenson H.263,
// MP4 with H.264): the status codes in the player's order, the metadata, and
// each picture drawn at its time.
TEST(NetStreamPlay, PlaysAFileInTime) {
  for (const auto& c : kContainers) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    ColourClip(dir, c.file, false, c.options);
    ASSERT_TRUE(StreamMovie(c.file).WriteFile(dir / "movie.swf"));
    Screen screen;
    ASSERT_TRUE(screen.player.LoadFile(dir / "movie.swf"));
    std::string seen;
    for (int f = 1; f <= 45; ++f) {
      screen.player.AdvanceFrame();
      if (f == 2 || f == 10 || f == 13 || f == 20 || f == 23 || f == 30) seen += Named(screen.Centre());
    }
    // After frame f, play has run (f - 1) tenths of a second.
    EXPECT_EQ(seen, "rrggbb");
    std::vector<std::string> expected = {"NetStream.Play.Start",   "meta 64 3",           "NetStream.Buffer.Full",
                                         "NetStream.Buffer.Flush", "NetStream.Play.Stop", "NetStream.Buffer.Empty"};
    EXPECT_EQ(screen.traces, expected);
    EXPECT_TRUE(screen.warnings.empty()) << screen.warnings[0];
    EXPECT_EQ(Named(screen.Centre()), 'b');  // the last picture stays
  }
}

// seek lands on the key frame before the time asked; pause holds the time and
// the picture; the stream's time and buffer as scripts read them.
TEST(NetStreamPlay, SeeksToKeyFramesAndPauses) {
  for (const auto& c : kContainers) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    ColourClip(dir, c.file, false, c.options);
    ActionBuilder seek, pause, resume, report;
    Call(seek, "ns", "seek", {2.2});
    Call(pause, "ns", "pause", {true});
    report.Push("time ").Push("ns").GetVariable().Push("time").GetMember().Op(0x47).Trace();
    resume = report;
    Call(resume, "ns", "pause", {false});
    ActionBuilder loaded;
    loaded.Push("loaded ").Push("ns").GetVariable().Push("bytesLoaded").GetMember().Push("ns").GetVariable();
    loaded.Push("bytesTotal").GetMember().Op(0x49).Op(0x47).Trace();  // Equals2
    ASSERT_TRUE(StreamMovie(c.file, {{3, loaded}, {5, seek}, {8, pause}, {12, report}, {16, resume}}, 30)
                    .WriteFile(dir / "movie.swf"));
    Screen screen;
    ASSERT_TRUE(screen.player.LoadFile(dir / "movie.swf"));
    std::string seen;
    for (int f = 1; f <= 30; ++f) {
      screen.player.AdvanceFrame();
      if (f == 4 || f == 6 || f == 14) seen += Named(screen.Centre());
    }
    EXPECT_EQ(seen, "rbb");
    std::vector<std::string> expected = {"NetStream.Play.Start", "meta 64 3",         "NetStream.Buffer.Full",
                                         "loaded true",          "NetStream.Seek.Notify", "NetStream.Pause.Notify",
                                         "time 2.2",             "time 2.2",          "NetStream.Unpause.Notify"};
    ASSERT_GE(screen.traces.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(screen.traces.begin(), screen.traces.begin() + long(expected.size())),
              expected);
  }
}

// A file cut short plays what it holds and ends with one warning; a missing
// file is reported to the script.
TEST(NetStreamPlay, TruncatedAndMissingFiles) {
  TempDir dir;
  struct Case {
    const char* file;
    const char* options;  // the video's, and where an MP4 keeps its index
    const char* warning;
    const char* colours;  // the pictures that may be left at the end
  } cases[] = {
      {"clip.flv", kSorenson, "ends inside a tag", "g"},
      {"clip.mp4", "-c:v libx264 -bf 0 -pix_fmt yuv420p -movflags +faststart", "ends early", "rg"},
      {"end.mp4", kH264, "holds no video or sound", "w"},  // the index was at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto bytes = ReadBytes(ColourClip(dir, c.file, false, c.options));
    // Cut 60% of the way through the media data (an MP4's index before it stays whole).
    size_t from = 0;
    if (c.file == std::string("clip.mp4")) {
      const char* mdat = "mdat";
      from = size_t(std::search(bytes.begin(), bytes.end(), mdat, mdat + 4) - bytes.begin());
      ASSERT_LT(from, bytes.size());
    }
    bytes.resize(from + (bytes.size() - from) * 6 / 10);
    WriteBytes(dir / "cut", bytes);
    ASSERT_TRUE(StreamMovie("cut").WriteFile(dir / "cut.swf"));
    Screen screen;
    ASSERT_TRUE(screen.player.LoadFile(dir / "cut.swf"));
    for (int f = 1; f <= 45; ++f) screen.player.AdvanceFrame();
    std::string said;
    for (const auto& t : screen.traces) said += t + "\n";
    for (const auto& w : screen.warnings) said += "warning: " + w + "\n";
    ASSERT_EQ(screen.warnings.size(), 1u) << said;
    EXPECT_NE(screen.warnings[0].find(c.warning), std::string::npos) << said;
    ASSERT_FALSE(screen.traces.empty());
    EXPECT_EQ(screen.traces.back(), "NetStream.Buffer.Empty") << said;
    EXPECT_NE(std::string(c.colours).find(Named(screen.Centre())), std::string::npos) << said;
  }
  ASSERT_TRUE(StreamMovie("missing.flv", {}, 5).WriteFile(dir / "missing.swf"));
  {
    Screen screen;
    ASSERT_TRUE(screen.player.LoadFile(dir / "missing.swf"));
    for (int f = 1; f <= 5; ++f) screen.player.AdvanceFrame();
    EXPECT_EQ(screen.traces, std::vector<std::string>{"NetStream.Play.StreamNotFound"});
    EXPECT_EQ(Named(screen.Centre()), 'w');
  }
}

// The stream's sound plays through the movie's mix while the video plays and
// stops with it: MP3 and AAC in FLV files, AAC in MP4 files.
TEST(NetStreamPlay, SoundOfTheStreamIsMixed) {
  struct Case {
    const char* file;
    const char* video;
    const char* audio;
  } cases[] = {{"clip.flv", kSorenson, kMp3}, {"clip.flv", kSorenson, kAac}, {"clip.mp4", kH264, kAac}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.audio);
    TempDir dir;
    ColourClip(dir, c.file, true, c.video, c.audio);
    ASSERT_TRUE(StreamMovie(c.file).WriteFile(dir / "movie.swf"));
    Screen screen;
    ASSERT_TRUE(screen.player.LoadFile(dir / "movie.swf"));
    std::vector<double> loudness;
    std::string seen;
    for (int f = 1; f <= 45; ++f) {
      loudness.push_back(screen.FrameLoudness());
      if (f == 5 || f == 15 || f == 25) seen += Named(screen.Centre());
    }
    EXPECT_TRUE(screen.warnings.empty()) << screen.warnings[0];
    EXPECT_EQ(seen, "rgb");
    for (int f : {5, 15, 25}) EXPECT_GT(loudness[f - 1], 1000) << "frame " << f;
    for (int f : {40, 45}) EXPECT_LT(loudness[f - 1], 10) << "frame " << f;
  }
}

// quorvane run --audio-out: the sound of an MP4 (H.264 and AAC) played by a
// NetStream is in the rendered mix while the clip plays, silence after it.
TEST(NetStreamPlay, RunWritesTheStreamSoundToTheMix) {
  TempDir dir;
  ColourClip(dir, "clip.mp4", true, kH264, kAac);
  ASSERT_TRUE(StreamMovie("clip.mp4").WriteFile(dir / "movie.swf"));
  auto r = quorvane::testing::RunProgram({"run", dir / "movie.swf", "--frames", "45", "--audio-out", dir / "out.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto rms = [&](const std::string& trim) {
    auto stat = RunFile("/bin/sh", {"-c", "sox out.wav -n trim " + trim + " stat 2>&1 | grep 'RMS     amplitude'"}, {},
                        {}, dir.path());
    return std::stod(stat.out.substr(stat.out.find(':') + 1));
  };
  EXPECT_GT(rms("0.3 2.4"), 0.05);  // ffmpeg's sine source: an amplitude of 1/8
  EXPECT_LT(rms("3.6"), 0.001);
}

// Cue points (script data tags named onCuePoint, added to the file here as
// ffmpeg writes none) reach the script when play reaches their time, with
// their name, time and parameters.
TEST(NetStreamPlay, CuePointsArriveAtTheirTimes) {
  TempDir dir;
  auto flv = ReadBytes(ColourClip(dir, "plain.flv"));
  // AMF0: the name as a string, then an object of name, time, type and parameters.
  auto str = [](std::vector<uint8_t>& b, const std::string& s, bool typed) {
    if (typed) b.push_back(2);
    b.push_back(uint8_t(s.size() >> 8));
    b.push_back(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  };
  auto cue = [&](const std::string& name, double time, const std::string& word) {
    std::vector<uint8_t> b;
    str(b, "onCuePoint", true);
    b.push_back(3);
    str(b, "name", false);
    str(b, name, true);
    str(b, "time", false);
    b.push_back(0);
    uint64_t bits;
    std::memcpy(&bits, &time, 8);
    for (int i = 7; i >= 0; --i) b.push_back(uint8_t(bits >> (8 * i)));
    str(b, "type", false);
    str(b, "event", true);
    str(b, "parameters", false);
    b.push_back(3);
    str(b, "word", false);
    str(b, word, true);
    b.insert(b.end(), {0, 0, 9, 0, 0, 9});
    return quorvane::testing::FlvTag{18, uint32_t(std::lround(time * 1000)), b};
  };
  WriteBytes(dir / "cues.flv", quorvane::testing::FlvWithTags(flv, {cue("one", 0.5, "alpha"), cue("two", 1.7, "beta"),
                                                                    cue("three", 2.5, "gamma")}));
  ActionBuilder onCue;
  onCue.Push("cue ").Push("c").GetVariable().Push("name").GetMember().Op(0x47).Push(" ").Op(0x47);
  onCue.Push("c").GetVariable().Push("time").GetMember().Op(0x47).Push(" ").Op(0x47);
  onCue.Push("c").GetVariable().Push("parameters").GetMember().Push("word").GetMember().Op(0x47);
  onCue.Push(" at ").Op(0x47).Push("ns").GetVariable().Push("time").GetMember().Op(0x47).Trace();
  ActionBuilder handler;
  handler.Push("ns").GetVariable().Push("onCuePoint").DefineFunction("", {"c"}, onCue).SetMember();
  ASSERT_TRUE(StreamMovie("cues.flv", {{2, handler}}).WriteFile(dir / "movie.swf"));
  Screen screen;
  ASSERT_TRUE(screen.player.LoadFile(dir / "movie.swf"));
  // Each cue with the stream's time when it arrived.
  for (int f = 1; f <= 45; ++f) screen.player.AdvanceFrame();
  std::vector<std::string> cues;
  for (const auto& t : screen.traces)
    if (t.rfind("cue ", 0) == 0) cues.push_back(t);
  std::vector<std::string> expected = {"cue one 0.5 alpha at 0.5", "cue two 1.7 beta at 1.7",
                                       "cue three 2.5 gamma at 2.5"};
  EXPECT_EQ(cues, expected);
  EXPECT_TRUE(screen.warnings.empty()) << screen.warnings[0];
}

// Damaged sound packets in the middle of an FLV (AAC): one warning, and the
// sound plays on after them.
TEST(NetStreamPlay, DamagedSoundWarnsOnceAndPlaysOn) {
  TempDir dir;
  auto flv = ReadBytes(ColourClip(dir, "clip.flv", true, kSorenson, kAac));
  auto tags = quorvane::testing::FlvTags(flv);
  int damaged = 0;
  for (auto& tag : tags) {
    if (tag.type == 8 && tag.time >= 1000 && tag.time < 1100 && tag.data.size() > 2) {
      std::fill(tag.data.begin() + 2, tag.data.end(), 0xff);  // past the format and packet type bytes
      ++damaged;
    }
  }
  ASSERT_GT(damaged, 1);
  std::vector<uint8_t> header(flv.begin(), flv.begin() + 13);
  WriteBytes(dir / "damaged.flv", quorvane::testing::FlvWithTags(header, tags));
  ASSERT_TRUE(StreamMovie("damaged.flv").WriteFile(dir / "movie.swf"));
  Screen screen;
  ASSERT_TRUE(screen.player.LoadFile(dir / "movie.swf"));
  std::vector<double> loudness;
  for (int f = 1; f <= 45; ++f) loudness.push_back(screen.FrameLoudness());
  ASSERT_EQ(screen.warnings.size(), 1u);
  EXPECT_NE(screen.warnings[0].find("damaged"), std::string::npos) << screen.warnings[0];
  for (int f : {5, 20, 25}) EXPECT_GT(loudness[f - 1], 1000) << "frame " << f;
}

// The same file over HTTP from a server on loopback: the same pictures and status codes.
TEST(NetStreamPlay, PlaysOverHttp) {
  TempDir dir;
  ColourClip(dir, "clip.flv");
  int port = quorvane::testing::FreePort();
  quorvane::testing::PeerProcess http({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind",
                                       "127.0.0.1", "--directory", dir.path()},
                                      quorvane::testing::PeerProcess::Ready::AcceptsTcp, port);
  ASSERT_TRUE(http.ready());
  ASSERT_TRUE(StreamMovie("http://127.0.0.1:" + std::to_string(port) + "/clip.flv").WriteFile(dir / "movie.swf"));
  Screen screen;
  ASSERT_TRUE(screen.player.LoadFile(dir / "movie.swf"));
  std::string seen;
  for (int f = 1; f <= 45; ++f) {
    screen.player.AdvanceFrame();
    if (f == 2 || f == 13 || f == 23) seen += Named(screen.Centre());
  }
  EXPECT_EQ(seen, "rgb");
  std::vector<std::string> expected = {"NetStream.Play.Start", "meta 64 3",        "NetStream.Buffer.Full",
                                       "NetStream.Buffer.Flush", "NetStream.Play.Stop", "NetStream.Buffer.Empty"};
  EXPECT_EQ(screen.traces, expected);
}
