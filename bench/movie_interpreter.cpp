// Interpreter throughput (actions per second) on typical script shapes, and the
// cost of loading and starting a 1 MB movie.

#include <benchmark/benchmark.h>

#include "movie/avm1/Runtime.h"
#include "movie/player.h"
#include "movie/swf/BitWriter.h"
#include "movie/swf/Movie.h"

namespace {

using namespace quorvane::movie;

// A small action assembler (the test builder lives with the tests).
struct Asm {
  // The assembled action bytes, in the order they will run.
  std::vector<uint8_t> code;
  void Op(uint8_t c) { code.push_back(c); }
  // Writes one record: the code byte, the payload length as 16-bit little-endian, then the
  // payload. For example, PushStr("i") gives a three-byte payload, so the record is 0x96, 3, 0,
  // then the payload.
  void Rec(uint8_t c, const std::vector<uint8_t>& p) {
    code.push_back(c);
    code.push_back(static_cast<uint8_t>(p.size()));
    code.push_back(static_cast<uint8_t>(p.size() >> 8));
    code.insert(code.end(), p.begin(), p.end());
  }
  void PushStr(const std::string& s) {
    // The payload is a type byte 0, then the string's bytes and a terminating zero.
    std::vector<uint8_t> p = {0};
    p.insert(p.end(), s.begin(), s.end());
    p.push_back(0);
    Rec(0x96, p);
  }
  void PushInt(int32_t v) {
    // The payload is a type byte 7, then the value as four little-endian bytes; for 20000 that is
    // 7, 0x20, 0x4E, 0, 0.
    std::vector<uint8_t> p = {7};
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
    Rec(0x96, p);
  }
  size_t Here() const { return code.size(); }
  void Branch(uint8_t c, size_t target) {
    // The offset counts from the end of this five-byte record (code, two length bytes, two offset
    // bytes). At size 100 with target 40, off = 40 - 105 = -65, stored as 0xBF 0xFF.
    long off = static_cast<long>(target) - static_cast<long>(code.size() + 5);
    Rec(c, {static_cast<uint8_t>(off & 0xff), static_cast<uint8_t>((off >> 8) & 0xff)});
  }
};

// for (i = 0; i < n; i++) { body }
std::vector<uint8_t> Loop(int n, const std::function<void(Asm&)>& setup, const std::function<void(Asm&)>& body) {
  Asm a;
  setup(a);
  a.PushStr("i");
  a.PushInt(0);
  a.Op(0x1D);
  // The loop head; the closing branch jumps back here.
  size_t top = a.Here();
  a.PushStr("i");
  a.Op(0x1C);
  a.PushInt(n);
  // The head computes i < n and negates it, so the record at jumpOut leaves the loop once i >= n.
  a.Op(0x48);  // Less2
  a.Op(0x12);  // Not
  size_t jumpOut = a.Here();
  // The offset starts as zero because the body's length is not yet known; it is patched after the
  // back branch is written.
  a.Rec(0x9D, {0, 0});
  body(a);
  a.PushStr("i");
  a.PushStr("i");
  a.Op(0x1C);
  a.Op(0x50);
  a.Op(0x1D);
  a.Branch(0x99, top);
  // Measured, like Branch, from the end of the five-byte record at jumpOut. Bytes 3 and 4 of that
  // record hold the offset, so the exit lands just past the back branch.
  long off = static_cast<long>(a.Here()) - static_cast<long>(jumpOut + 5);
  a.code[jumpOut + 3] = static_cast<uint8_t>(off & 0xff);
  a.code[jumpOut + 4] = static_cast<uint8_t>((off >> 8) & 0xff);
  a.Op(0x07);
  a.Op(0x00);
  return a.code;
}

// An optional first tag holds padding bytes of 0x5a after two leading bytes, to make the file
// large. The actions go in a DoAction tag, followed by one ShowFrame and End.
std::vector<uint8_t> MovieWithActions(const std::vector<uint8_t>& actions, size_t padding = 0) {
  swf::BitWriter tags;
  if (padding) {
    std::vector<uint8_t> blob(padding, 0x5a);
    std::vector<uint8_t> body = {0xff, 0x7f};
    body.insert(body.end(), blob.begin(), blob.end());
    swf::TagWriter::WriteTag(tags, swf::kTagDefineBinaryData, body);
  }
  swf::TagWriter::WriteTag(tags, swf::kTagDoAction, actions);
  swf::TagWriter::WriteTagHeader(tags, swf::kTagShowFrame, 0);
  swf::TagWriter::WriteTagHeader(tags, swf::kTagEnd, 0);
  auto body = tags.Finish();
  return swf::TagWriter::WriteMovie(8, {0, 11000, 0, 8000}, 24, 1, body);
}

void RunScript(benchmark::State& state, const std::vector<uint8_t>& movie) {
  uint64_t actions = 0;
  for (auto _ : state) {
    // A fresh Player is built on each iteration, so loading and the first frame's setup are timed
    // along with the script.
    Player player;
    // 2^40 instructions, far above what these loops execute, so the limit set here should not stop
    // them.
    player.SetInstructionLimit(1ull << 40);
    player.LoadBytes(movie);
    player.AdvanceFrame();
    // The instructions the VM counted are summed. kIsRate divides the total by the elapsed time to
    // give actions per second.
    actions += player.Vm().instructionsUsed;
  }
  state.counters["actions/s"] = benchmark::Counter(static_cast<double>(actions), benchmark::Counter::kIsRate);
}

void BM_ArithmeticLoop(benchmark::State& state) {
  // 20000 passes over x, which the setup starts at 0.
  auto code = Loop(
      20000, [](Asm& a) { a.PushStr("x"); a.PushInt(0); a.Op(0x1D); },
      [](Asm& a) {
        a.PushStr("x");
        a.PushStr("x");
        a.Op(0x1C);
        a.PushInt(3);
        a.Op(0x0C);
        a.PushInt(7);
        a.Op(0x3F);
        a.Op(0x1D);
      });
  RunScript(state, MovieWithActions(code));
}
BENCHMARK(BM_ArithmeticLoop);

void BM_StringBuilding(benchmark::State& state) {
  // With + applied to strings, s grows by "ab" on each pass, reaching 10000 characters after 5000
  // passes, so the cost of each append rises as the loop goes on.
  auto code = Loop(
      5000, [](Asm& a) { a.PushStr("s"); a.PushStr(""); a.Op(0x1D); },
      [](Asm& a) {
        a.PushStr("s");
        a.PushStr("s");
        a.Op(0x1C);
        a.PushStr("ab");
        a.Op(0x47);
        a.Op(0x1D);
      });
  RunScript(state, MovieWithActions(code));
}
BENCHMARK(BM_StringBuilding);

void BM_ObjectAndArrayAccess(benchmark::State& state) {
  // The setup creates an empty object o and an empty array arr once, before the loop.
  auto code = Loop(
      10000,
      [](Asm& a) {
        a.PushStr("o");
        a.PushInt(0);
        a.Op(0x43);  // {}
        a.Op(0x1D);
        a.PushStr("arr");
        a.PushInt(0);
        a.Op(0x42);  // []
        a.Op(0x1D);
      },
      [](Asm& a) {
        a.PushStr("o");
        a.Op(0x1C);
        a.PushStr("field");
        a.PushStr("i");
        a.Op(0x1C);
        a.Op(0x4F);  // o.field = i
        a.PushStr("arr");
        a.Op(0x1C);
        a.PushStr("i");
        a.Op(0x1C);
        a.PushStr("o");
        a.Op(0x1C);
        a.PushStr("field");
        a.Op(0x4E);
        a.Op(0x4F);  // arr[i] = o.field
      });
  RunScript(state, MovieWithActions(code));
}
BENCHMARK(BM_ObjectAndArrayAccess);

void BM_FunctionCalls(benchmark::State& state) {
  auto code = Loop(
      10000,
      [](Asm& a) {
        // function f(a) { return a + 1; }
        Asm body;
        body.PushStr("a");
        body.Op(0x1C);
        body.PushInt(1);
        body.Op(0x47);
        body.Op(0x3E);
        // The payload holds the name "f", a 16-bit parameter count of 1, the parameter "a" and the
        // body's 16-bit length. The body's bytes follow the record instead of sitting inside it.
        // The body is 17 bytes (6+1+8+1+1), so the high length byte is 0.
        std::vector<uint8_t> p = {'f', 0, 1, 0, 'a', 0};
        p.push_back(static_cast<uint8_t>(body.code.size()));
        p.push_back(0);
        a.Rec(0x9B, p);
        a.code.insert(a.code.end(), body.code.begin(), body.code.end());
      },
      [](Asm& a) {
        // Each pass calls f with i and stores the result in r.
        a.PushStr("r");
        a.PushStr("i");
        a.Op(0x1C);
        a.PushInt(1);
        a.PushStr("f");
        a.Op(0x3D);
        a.Op(0x1D);
      });
  RunScript(state, MovieWithActions(code));
}
BENCHMARK(BM_FunctionCalls);

// The script only sets ready to 1, so the time goes mostly to loading the 1 MiB padding tag and
// starting the first frame.
void BM_LoadAndStartOneMegabyteMovie(benchmark::State& state) {
  Asm a;
  a.PushStr("ready");
  a.PushInt(1);
  a.Op(0x1D);
  a.Op(0x07);
  a.Op(0x00);
  auto movie = MovieWithActions(a.code, 1 << 20);
  for (auto _ : state) {
    Player player;
    player.LoadBytes(movie);
    player.AdvanceFrame();
    // Reading "ready" keeps the run from being optimised away and shows the script has run.
    benchmark::DoNotOptimize(player.GetVariable("ready"));
  }
  // Bytes counted are the whole movie for each iteration, so the rate reads as load throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(movie.size()));
}
BENCHMARK(BM_LoadAndStartOneMegabyteMovie);

}  // namespace
