// libFuzzer target: parses arbitrary bytes as a movie and runs it for a bounded
// number of frames and actions. Not part of the default build; build and run it with
//
//   tests/fuzz/movie_fuzz.sh [SECONDS]
// or by hand:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc tests/fuzz/movie_fuzzer.cpp
//       $(find src/movie -name '*.cpp') src/bridge/MovieHost.cpp
//       $(pkg-config --cflags --libs cairo pangocairo) -ljpeg -lpng -lz -llzma -o movie_fuzzer
//   ./movie_fuzzer -max_total_time=60 corpus/
// (the compile is one command line; the conformance movies make a good seed corpus)
//
// Inputs without a SWF signature are wrapped as the action block of a one-frame
// movie, so the fuzzer reaches the interpreter quickly.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/player.h"
#include "movie/swf/BitWriter.h"

namespace {

std::vector<uint8_t> WrapAsActions(const uint8_t* data, size_t size) {
  using namespace quorvane::movie::swf;
  BitWriter tags;
  TagWriter::WriteTag(tags, kTagDoAction, {data, size});
  TagWriter::WriteTagHeader(tags, kTagShowFrame, 0);
  TagWriter::WriteTagHeader(tags, kTagShowFrame, 0);
  TagWriter::WriteTagHeader(tags, kTagEnd, 0);
  auto body = tags.Finish();
  return TagWriter::WriteMovie(8, {0, 2000, 0, 2000}, 24, 2, body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes;
  bool swf = size >= 3 && (data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') && data[1] == 'W' && data[2] == 'S';
  if (swf)
    bytes.assign(data, data + size);
  else
    bytes = WrapAsActions(data, size);
  quorvane::movie::Player player;
  player.SetInstructionLimit(20000);
  // Nothing a fuzzed movie does reaches the disk or the network.
  player.SetSharedObjectFolder("");
  player.SetSocketRoute([](const std::string&, int) { return std::pair<std::string, int>("", 0); });
  player.PinClock(0, 0);
  if (!player.LoadBytes(std::move(bytes))) return 0;
  for (int i = 0; i < 4 && !player.QuitRequested(); ++i) player.AdvanceFrame();
  player.AdvanceTime(100);
  (void)player.GetVariable("a.b:c");
  player.SetVariable("/x:y", "1");
  return 0;
}
