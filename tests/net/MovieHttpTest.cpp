// A projector's movie loading over HTTP from a server on loopback: variables
// fetched with GET, the movie's own variables posted form encoded, and a
// missing resource leaving the movie as it was.

#include <gtest/gtest.h>

#include "app/MovieHttp.h"
#include "movie/player.h"
#include "support/PeerProcess.h"
#include "support/SwfBuilder.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::PeerProcess;
using quorvane::testing::PeerScript;
using quorvane::testing::SwfBuilder;

namespace {

// Frame 1 runs load (a stop keeps it from running again), frame 2 report.
std::vector<std::string> Play(ActionBuilder load, const ActionBuilder& report) {
  quorvane::movie::Player player;
  player.SetFetcher(quorvane::app::FetchOverHttp);
  std::vector<std::string> traces;
  player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
  ActionBuilder second = report;
  second.Stop();
  SwfBuilder movie(8);
  movie.DoAction(load).ShowFrame().DoAction(second).ShowFrame();
  std::string error;
  EXPECT_TRUE(player.LoadBytes(movie.Build(), &error, "file:///tmp/movie.swf")) << error;
  for (int i = 0; i < 3; ++i) player.AdvanceFrame();
  return traces;
}

}  // namespace

TEST(MovieHttp, LoadVariablesOverHttp) {
  PeerProcess server({"/usr/bin/python3", PeerScript("movie_http_peer.py")});
  ASSERT_TRUE(server.ready());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

  ActionBuilder get;
  get.Push({base + "/vars", "_root"}).GetUrl2(0x80 | 0x01);
  ActionBuilder showVars;
  showVars.TraceVar("a").TraceVar("b");
  EXPECT_EQ(Play(get, showVars), (std::vector<std::string>{"1", "two words"}));

  ActionBuilder post;
  post.SetVar("q", "x y").Push({base + "/echo", "_root"}).GetUrl2(0x80 | 0x02);
  ActionBuilder showEcho;
  showEcho.TraceVar("method").TraceVar("type").TraceVar("body");
  EXPECT_EQ(Play(post, showEcho),
            (std::vector<std::string>{"POST", "application/x-www-form-urlencoded",
                                      "q=x+y&%24version=LNX+32%2C0%2C0%2C0"}));

  ActionBuilder missing;
  missing.SetVar("a", "kept").Push({base + "/nothing", "_root"}).GetUrl2(0x80 | 0x01);
  ActionBuilder showKept;
  showKept.TraceVar("a");
  EXPECT_EQ(Play(missing, showKept), (std::vector<std::string>{"kept"}));
}
