#pragma once
// Plays a one-frame movie built from a script and returns what it traced:
//
//   ActionBuilder a;  a.TraceText("hi");
//   EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"hi"}));

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "movie/player.h"
#include "support/SwfBuilder.h"

namespace quorvane::testing {

// Plays the movie's first frame; afterwards calls after (if any) with the
// player, whose further traces are kept too.
std::vector<std::string> TracesOfMovie(const SwfBuilder& movie,
                                       const std::function<void(movie::Player&)>& after = nullptr);

// Runs the script as the first frame of a movie of that version; afterwards
// calls after (if any) with the player, whose further traces are kept too.
std::vector<std::string> TracesOfScript(const ActionBuilder& script, uint8_t version = 8,
                                        const std::function<void(movie::Player&)>& after = nullptr);

// object.method(args...) with its result left on the stack; object is a variable name.
ActionBuilder& CallOn(ActionBuilder& a, const std::string& object, const std::string& method,
                      std::vector<PushArg> args = {});

// Pins the player's clock as the reference suites were recorded: the date is
// 2001-02-03 04:05:06 local time in a zone of UTC+05:45.
void PinSuiteClock(movie::Player& player);

}  // namespace quorvane::testing
