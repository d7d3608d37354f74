// "quorvane.blowfishenc_file" on a 50 MB file against libgcrypt's own Blowfish CFB-8
// over the same bytes in memory. The command also reads the file, Base64-encodes and
// writes 67 MB. The counters "ratio" (wall clock) and "cpu_ratio" (this thread's CPU
// time, which a busy machine disturbs less) are command time / library time, each the
// best of its runs (aim: below 1.5).

#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "bridge/MemoryMovie.h"
#include "commands/system/StringsCipher.h"
#include "platform/headless/HeadlessServices.h"
#include "shell/Session.h"

namespace {

// 50 MiB, which is 52,428,800 bytes; its Base64 form is 69,905,068 bytes.
constexpr size_t kBytes = 50u * 1024 * 1024;

// The fixed seed gives both benchmarks the same bytes. Each 64-bit draw fills eight bytes, low
// byte first, and the inner bound stops at the end of the buffer.
std::vector<uint8_t> Data() {
  std::vector<uint8_t> data(kBytes);
  std::mt19937_64 random(42);
  for (size_t i = 0; i < data.size(); i += 8) {
    uint64_t v = random();
    for (size_t k = 0; k < 8 && i + k < data.size(); ++k) data[i + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  return data;
}

struct Times {
  double wall = 0, cpu = 0;
  // Zero means no time is recorded yet. Each field keeps its own minimum, so the best wall time
  // and the best CPU time may come from different runs.
  void Best(const Times& t) {
    if (wall == 0 || t.wall < wall) wall = t.wall;
    if (cpu == 0 || t.cpu < cpu) cpu = t.cpu;
  }
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Times one call of fn.
template <typename Fn>
Times Measure(Fn&& fn) {
  double cpu = ThreadCpuSeconds();
  auto start = std::chrono::steady_clock::now();
  fn();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ThreadCpuSeconds() - cpu};
}

// Shared between the two benchmarks. It is filled by BM_LibgcryptCfb8, or by the fallback in
// BM_BlowfishEncFileCommand when it is still empty.
Times g_library;  // best times of the library runs

void LibraryOnce(std::vector<uint8_t>& data) {
  // Sets up the crypto library before any gcry call.
  quorvane::commands::InitCrypto();
  uint8_t key[20], iv[8] = {};
  // The 20-byte key is the SHA-1 of the 13 bytes of "benchmark key", and the IV is all zeros.
  gcry_md_hash_buffer(GCRY_MD_SHA1, key, "benchmark key", 13);
  gcry_cipher_hd_t h;
  gcry_cipher_open(&h, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_CFB8, 0);
  gcry_cipher_setkey(h, key, sizeof key);
  gcry_cipher_setiv(h, iv, sizeof iv);
  // Encrypts in place, so later runs encrypt the previous ciphertext; the amount of work stays the
  // same.
  gcry_cipher_encrypt(h, data.data(), data.size(), nullptr, 0);
  gcry_cipher_close(h);
}

void BM_LibgcryptCfb8(benchmark::State& state) {
  std::vector<uint8_t> data = Data();
  for (auto _ : state) {
    g_library.Best(Measure([&] { LibraryOnce(data); }));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_BlowfishEncFileCommand(benchmark::State& state) {
  namespace fs = std::filesystem;
  // Naming the directory by process id keeps runs started at the same time from sharing files.
  fs::path dir = fs::temp_directory_path() / ("qvn-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string in = (dir / "plain.bin").string(), out = (dir / "cipher.txt").string();
  {
    std::vector<uint8_t> data = Data();
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  quorvane::platform::AnswerQueue answers;
  quorvane::platform::EventLog log(stderr);
  quorvane::shell::Session session({}, quorvane::platform::MakeHeadlessServices(answers, log),
                                   std::make_unique<quorvane::bridge::MemoryMovie>());
  const std::string arguments = "\"benchmark key\",\"" + in + "\",\"" + out + "\"";
  Times best;
  // Each run covers reading, encrypting, Base64-encoding and writing the file through the bridge.
  for (auto _ : state) best.Best(Measure([&] { session.bridge().OnFSCommand("quorvane.blowfishenc_file", arguments); }));
  std::error_code ec;
  // Base64 turns every 3 bytes into 4, rounded up: (52,428,800 + 2) / 3 * 4 = 69,905,068.
  if (fs::file_size(out, ec) != (kBytes + 2) / 3 * 4) state.SkipWithError("the command wrote the wrong size");
  fs::remove_all(dir, ec);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  // Covers a run where the library benchmark was filtered out or has not run yet, so that the
  // ratios never divide by zero.
  if (g_library.wall == 0) {
    std::vector<uint8_t> data = Data();
    g_library.Best(Measure([&] { LibraryOnce(data); }));
  }
  state.counters["ratio"] = best.wall / g_library.wall;
  state.counters["cpu_ratio"] = best.cpu / g_library.cpu;
  std::printf(
      "blowfishenc_file 50 MB: wall %.3f s, cpu %.3f s; libgcrypt CFB-8 alone: wall %.3f s, cpu %.3f s; "
      "ratio wall %.2f, cpu %.2f\n",
      best.wall, best.cpu, g_library.wall, g_library.cpu, best.wall / g_library.wall, best.cpu / g_library.cpu);
}

// Three fixed iterations each, so every "best" is the best of three.
BENCHMARK(BM_LibgcryptCfb8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlowfishEncFileCommand)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
