// Video in the movie: embedded streams (DefineVideoStream and VideoFrame tags
// shown by their placements' ratio, jumps decoding from the key frame before)
// and NetStream playing FLV files written here by ffmpeg (Sorenson H.263,
// with and without sound) from a file and over HTTP: the pictures drawn at
// their times, the onStatus sequence, onMetaData, seek, pause, a truncated
// file and a missing one.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "movie/player.h"
#include "movie/render/Renderer.h"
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

// Three seconds of 64x48 video at 10 frames a second: a second of red, one
// of green, one of blue; a key frame every fifth frame. With sound: a 440 Hz
// tone under it, as the movie's (MP3) sound.
std::string ColourClip(const TempDir& dir, const std::string& name, bool withSound = false) {
  std::string size = "s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":r=10:d=1";
  std::string cmd = "ffmpeg -v error -y -f lavfi -i 'color=c=red:" + size + "[a];color=c=lime:" + size +
                    "[b];color=c=blue:" + size + "[c];[a][b][c]concat=n=3[out0]'";
  if (withSound) cmd += " -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=3'";
  cmd += " -c:v flv1 -q:v 2 -g 5";
  cmd += withSound ? " -c:a libmp3lame -ar 44100 -b:a 64k" : " -an";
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
// the placement names (decoded from the key frame before it).
TEST(EmbeddedVideo, ShowsTheFrameItsPlacementNames) {
  TempDir dir;
  auto packets = quorvane::testing::FlvTagPayloads(ReadBytes(ColourClip(dir, "clip.flv")), 9);
  ASSERT_EQ(packets.size(), 30u);
  SwfBuilder movie(8, 10, kWidth, kHeight);
  movie.Tag(60, DefineVideoStream(1, 30, 2));
  for (uint16_t f = 0; f < 30; ++f) {
    movie.Tag(61, VideoFrame(1, f, packets[f]));
    movie.Tag(26, f == 0 ? PlaceVideo(1, 1, 0) : PlaceVideo(1, 0, f));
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
  } jumps[] = {{3, 'r'}, {27, 'b'}, {12, 'g'}, {8, 'r'}, {19, 'g'}, {20, 'b'}};
  for (const auto& j : jumps) {
    screen.player.GotoFrame(j.frame);
    EXPECT_EQ(Named(screen.Centre()), j.colour) << "frame " << j.frame;
  }
  EXPECT_TRUE(screen.warnings.empty());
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

// An FLV played by NetStream from a file beside the movie: the status codes
// in the player's order, the metadata, and each picture drawn at its time.
TEST(NetStreamPlay, PlaysAnFlvFileInTime) {
  TempDir dir;
  ColourClip(dir, "clip.flv");
  ASSERT_TRUE(StreamMovie("clip.flv").WriteFile(dir / "movie.swf"));
  Screen screen;
  ASSERT_TRUE(screen.player.LoadFile(dir / "movie.swf"));
  std::string seen;
  for (int f = 1; f <= 45; ++f) {
    screen.player.AdvanceFrame();
    if (f == 2 || f == 10 || f == 13 || f == 20 || f == 23 || f == 30) seen += Named(screen.Centre());
  }
  // After frame f, play has run (f - 1) tenths of a second.
  EXPECT_EQ(seen, "rrggbb");
  std::vector<std::string> expected = {"NetStream.Play.Start", "meta 64 3",        "NetStream.Buffer.Full",
                                       "NetStream.Buffer.Flush", "NetStream.Play.Stop", "NetStream.Buffer.Empty"};
  EXPECT_EQ(screen.traces, expected);
  EXPECT_TRUE(screen.warnings.empty());
  EXPECT_EQ(Named(screen.Centre()), 'b');  // the last picture stays
}

// seek lands on the key frame before the time asked; pause holds the time and
// the picture; the stream's time and buffer as scripts read them.
TEST(NetStreamPlay, SeeksToKeyFramesAndPauses) {
  TempDir dir;
  ColourClip(dir, "clip.flv");
  ActionBuilder seek, pause, resume, report;
  Call(seek, "ns", "seek", {2.2});
  Call(pause, "ns", "pause", {true});
  report.Push("time ").Push("ns").GetVariable().Push("time").GetMember().Op(0x47).Trace();
  resume = report;
  Call(resume, "ns", "pause", {false});
  ActionBuilder loaded;
  loaded.Push("loaded ").Push("ns").GetVariable().Push("bytesLoaded").GetMember().Push("ns").GetVariable();
  loaded.Push("bytesTotal").GetMember().Op(0x49).Op(0x47).Trace();  // Equals2
  ASSERT_TRUE(StreamMovie("clip.flv", {{3, loaded}, {5, seek}, {8, pause}, {12, report}, {16, resume}}, 30)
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
  EXPECT_EQ(std::vector<std::string>(screen.traces.begin(), screen.traces.begin() + long(expected.size())), expected);
}

// A file cut short plays what it holds and ends with one warning; a missing
// file is reported to the script.
TEST(NetStreamPlay, TruncatedAndMissingFiles) {
  TempDir dir;
  auto flv = ReadBytes(ColourClip(dir, "clip.flv"));
  flv.resize(flv.size() * 6 / 10);
  WriteBytes(dir / "cut.flv", flv);
  ASSERT_TRUE(StreamMovie("cut.flv").WriteFile(dir / "cut.swf"));
  ASSERT_TRUE(StreamMovie("missing.flv", {}, 5).WriteFile(dir / "missing.swf"));
  {
    Screen screen;
    ASSERT_TRUE(screen.player.LoadFile(dir / "cut.swf"));
    for (int f = 1; f <= 45; ++f) screen.player.AdvanceFrame();
    ASSERT_EQ(screen.warnings.size(), 1u);
    EXPECT_NE(screen.warnings[0].find("ends inside a tag"), std::string::npos) << screen.warnings[0];
    ASSERT_FALSE(screen.traces.empty());
    EXPECT_EQ(screen.traces.back(), "NetStream.Buffer.Empty");
    EXPECT_EQ(Named(screen.Centre()), 'g');
  }
  {
    Screen screen;
    ASSERT_TRUE(screen.player.LoadFile(dir / "missing.swf"));
    for (int f = 1; f <= 5; ++f) screen.player.AdvanceFrame();
    EXPECT_EQ(screen.traces, std::vector<std::string>{"NetStream.Play.StreamNotFound"});
    EXPECT_EQ(Named(screen.Centre()), 'w');
  }
}

// The stream's sound plays through the movie's mix while the video plays and
// stops with it.
TEST(NetStreamPlay, SoundOfTheStreamIsMixed) {
  TempDir dir;
  ColourClip(dir, "clip.flv", true);
  ASSERT_TRUE(StreamMovie("clip.flv").WriteFile(dir / "movie.swf"));
  Screen screen;
  ASSERT_TRUE(screen.player.LoadFile(dir / "movie.swf"));
  std::vector<double> loudness;
  for (int f = 1; f <= 45; ++f) {
    size_t before = screen.mix.size();
    screen.player.AdvanceFrame();
    double sum = 0;
    size_t n = (screen.mix.size() - before) / 2;
    for (size_t i = before; i + 1 < screen.mix.size(); i += 2) sum += double(screen.mix[i]) * screen.mix[i];
    loudness.push_back(n ? std::sqrt(sum / double(n)) : 0);
  }
  EXPECT_TRUE(screen.warnings.empty()) << screen.warnings[0];
  for (int f : {5, 15, 25}) EXPECT_GT(loudness[f - 1], 1000) << "frame " << f;
  for (int f : {40, 45}) EXPECT_LT(loudness[f - 1], 10) << "frame " << f;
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
