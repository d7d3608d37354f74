// The store shared by several projectors: two writing at once, and one killed in the
// middle of its writes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include "platform/RegistryStore.h"
#include "registry/RegistryHelpers.h"

namespace quorvane::testing {
namespace {

using platform::RegistryRoot;
using platform::RegistryStatus;
using platform::RegistryStore;
using platform::RegistryValue;

// One writer's script: creates shared keys (both writers create the same ones) and
// writes its own values.
std::string WriterScript(const std::string& who, int count) {
  // Each round first creates one of ten shared keys, K0 to K9 from i % 10. This also makes sure
  // Software\Shared exists before the first savetoreg_str, which fails on a missing key. The round
  // then writes a value whose name contains the writer's letter, so the two writers never share a
  // value name.
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += "quorvane.regcreatekey \"2\",\"Software\\Shared\\K" + std::to_string(i % 10) + "\",\"" + who + "\"\n";
    s += "quorvane.savetoreg_str \"2\",\"Software\\Shared\",\"" + who + std::to_string(i) + "\",\"" +
         std::to_string(i) + "\"\n";
  }
  s += "quorvane.reggetkeynames \"2\",\"Software\\Shared\",keys\n";
  return s;
}

// Each thread starts its own console process on the same file, so the two processes write to it at
// the same time.
TEST(RegistryProcesses, TwoProjectorsWriteAtOnce) {
  RegistryRun reg;
  constexpr int kCount = 150;
  ConsoleResult a, b;
  std::thread ta([&] { a = reg.Run(WriterScript("a", kCount)); });
  std::thread tb([&] { b = reg.Run(WriterScript("b", kCount)); });
  ta.join();
  tb.join();
  for (const ConsoleResult* r : {&a, &b}) {
    EXPECT_EQ(r->status, 0) << r->err;
    EXPECT_EQ(EventLines(*r), std::vector<std::string>{"keys=K0;K1;K2;K3;K4;K5;K6;K7;K8;K9"}) << r->err;
  }
  RegistryStore store(reg.file);
  std::vector<std::string> names;
  ASSERT_EQ(store.ValueNames(RegistryRoot::CurrentUser, "Software\\Shared", names), RegistryStatus::Ok);
  // Software\Shared is only an intermediate level and has no default value. Its list should
  // therefore hold exactly the 300 written names, which shows that neither process lost a write to
  // the other.
  EXPECT_EQ(names.size(), 2u * kCount);
  for (const char* who : {"a", "b"}) {
    for (int i = 0; i < kCount; ++i) {
      RegistryValue v;
      ASSERT_EQ(store.GetValue(RegistryRoot::CurrentUser, "Software\\Shared", who + std::to_string(i), v),
                RegistryStatus::Ok);
      EXPECT_EQ(v.Text(), std::to_string(i));
    }
  }
}

// A console fed by a thread, with its output read line by line.
class LiveConsole {
 public:
  // Forks a console that reads its commands from one pipe and writes its output to another. The
  // child sets QUORVANE_REGISTRY before exec and exits with 127 if exec fails. The parent closes
  // the child's ends of both pipes. Once the child is gone, writes to it fail and reads reach end
  // of file.
  explicit LiveConsole(const std::string& registry) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::setenv("QUORVANE_REGISTRY", registry.c_str(), 1);
      ::execl(QUORVANE_BINARY, QUORVANE_BINARY, "console", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
  }
  // The child is killed and reaped before the pipes are closed.
  ~LiveConsole() {
    Kill();
    if (input_ >= 0) ::close(input_);
    if (output_) std::fclose(output_);
  }

  // Loops because write may accept only part of the text. It returns false once a write fails,
  // which is how the feeder notices that the console is gone.
  bool Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // The next output line; false at the end of output.
  bool ReadLine(std::string& line) {
    char buffer[4096];
    // fgets also stops at 4095 characters, so a longer line would come back in pieces.
    if (!std::fgets(buffer, sizeof buffer, output_)) return false;
    line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return true;
  }
  // Setting pid_ to -1 makes a second call, such as the one from the destructor after an explicit
  // Kill, do nothing. waitpid reaps the child.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

// SIGPIPE is ignored so that writing to the killed console's pipe returns an error and does not
// end the test process.
TEST(RegistryProcesses, AKilledWriterLosesNoCompletedWrite) {
  ::signal(SIGPIPE, SIG_IGN);
  RegistryRun reg;
  {
    RegistryStore store(reg.file);
    // The key is created beforehand because savetoreg_str needs an existing key.
    ASSERT_EQ(store.CreateKey(RegistryRoot::CurrentUser, "Software\\Crash"), RegistryStatus::Ok);
  }
  constexpr int kConfirmed = 200;
  int lastConfirmed = -1;
  {
    LiveConsole console(reg.file);
    std::atomic<bool> stop{false};
    // Writes and confirms without end: each value is read back after its write.
    std::thread feeder([&] {
      for (int i = 0; !stop; ++i) {
        std::string n = std::to_string(i);
        std::string lines = "quorvane.savetoreg_str \"2\",\"Software\\Crash\",\"v" + n + "\",\"" + n +
                            "\"\nquorvane.loadfromreg_str \"2\",\"Software\\Crash\",\"v" + n + "\",done\n";
        if (!console.Write(lines)) break;
      }
    });
    std::string line;
    // A "done=N" line means write N has finished, because each read follows its own write. After
    // 200 confirmations the console is killed mid-stream.
    while (lastConfirmed < kConfirmed && console.ReadLine(line)) {
      if (line.rfind("done=", 0) == 0) lastConfirmed = std::stoi(line.substr(5));
    }
    // The console is killed before the feeder is stopped. The feeder may be blocked on a full
    // pipe, and only the failed writes after the child dies let it leave its loop so that join can
    // return.
    console.Kill();  // while the feeder still sends writes
    stop = true;
    feeder.join();
  }
  ASSERT_GE(lastConfirmed, kConfirmed);

  sqlite3* db = nullptr;
  // The file is opened without SQLITE_OPEN_CREATE, so a missing file fails here and is not created
  // empty.
  ASSERT_EQ(sqlite3_open_v2(reg.file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);

  RegistryStore store(reg.file);
  // Every write confirmed before the kill must still be there with its own number.
  for (int i = 0; i <= lastConfirmed; ++i) {
    RegistryValue v;
    ASSERT_EQ(store.GetValue(RegistryRoot::CurrentUser, "Software\\Crash", "v" + std::to_string(i), v),
              RegistryStatus::Ok)
        << i;
    EXPECT_EQ(v.Text(), std::to_string(i));
  }
  // The store takes new writes afterwards.
  ConsoleResult r = reg.Run(
      "quorvane.savetoreg_str \"2\",\"Software\\Crash\",\"after\",\"yes\"\n"
      "quorvane.loadfromreg_str \"2\",\"Software\\Crash\",\"after\",after\n");
  // After the kill, a fresh console can still write to and read from the store.
  EXPECT_EQ(EventLines(r), std::vector<std::string>{"after=yes"});
}

}  // namespace
}  // namespace quorvane::testing
