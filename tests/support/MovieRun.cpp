#include "support/MovieRun.h"

#include <gtest/gtest.h>

namespace quorvane::testing {

std::vector<std::string> TracesOfScript(const ActionBuilder& script, uint8_t version,
                                        const std::function<void(movie::Player&)>& after) {
  movie::Player player;
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  SwfBuilder movie(version);
  movie.DoAction(script).ShowFrame();
  std::string error;
  EXPECT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  player.AdvanceFrame();
  if (after) after(player);
  return traces;
}

}  // namespace quorvane::testing
