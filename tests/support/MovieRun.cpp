/*
 * Runs built movies and scripts in a fresh Player, collecting their trace output, and pins a
 * player's clock to the reference suites' date and zone.
 */
#include "support/MovieRun.h"

#include <ctime>

#include <gtest/gtest.h>

namespace quorvane::testing {

std::vector<std::string> TracesOfMovie(const SwfBuilder& movie, const std::function<void(movie::Player&)>& after) {
  movie::Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  std::string error;
  // A load failure is recorded as a non-fatal test failure; the frame still advances.
  EXPECT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  player.AdvanceFrame();
  // after runs while the player and its trace sink still exist; both end with this function.
  if (after) after(player);
  return traces;
}

std::vector<std::string> TracesOfScript(const ActionBuilder& script, uint8_t version,
                                        const std::function<void(movie::Player&)>& after) {
  SwfBuilder movie(version);
  movie.DoAction(script).ShowFrame();
  return TracesOfMovie(movie, after);
}

ActionBuilder& CallOn(ActionBuilder& a, const std::string& object, const std::string& method,
                      std::vector<PushArg> args) {
  // Arguments are pushed in reverse so the first argument sits nearest the top, below the count,
  // object and method name.
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push({static_cast<int>(args.size()), object}).GetVariable().Push(method).Op(0x52);
  return a;
}

void PinSuiteClock(movie::Player& player) {
  struct tm t {};
  // tm_year counts from 1900 and tm_mon from 0, so 101 and 1 mean February 2001.
  t.tm_year = 101;
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 6;
  constexpr int kZoneMinutes = 5 * 60 + 45;
  // timegm reads the fields as UTC; subtracting 5:45 makes 04:05:06 the local time, which is
  // 22:20:06 UTC on 2 February, passed in milliseconds.
  player.PinClock((static_cast<double>(timegm(&t)) - kZoneMinutes * 60) * 1000.0, kZoneMinutes);
}

}  // namespace quorvane::testing
