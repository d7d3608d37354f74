#pragma once
// A PulseAudio server of the test's own with one null sink ("null", whose
// monitor "null.monitor" records what plays), for its clients through
// PULSE_SERVER:
//
//   SoundServer sound;  ASSERT_TRUE(sound.ready());
//   RunConsole(script, {}, {sound.Setting()});

#include <string>

#include "support/BackgroundProcess.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {

class SoundServer {
 public:
  SoundServer();
  bool ready() const { return ready_; }
  // The environment setting that points clients at this server.
  std::string Setting() const { return "PULSE_SERVER=unix:" + dir_ / "native"; }
  // What `pactl ARGUMENTS` prints against this server.
  std::string Pactl(const std::string& arguments) const;
  // "LEFT RIGHT" of the default sink, in the server's units (65536 is full).
  std::string Volume() const;
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  BackgroundProcess server_;
  bool ready_ = false;
};

}  // namespace quorvane::testing
