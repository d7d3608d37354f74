// "asfunction:" addresses: getURL with one calls a function (found as a
// variable or a dotted path, called on the object it was found on) with the
// text after the first comma; a click on a text field's link (press and
// release on the same link, also in a field that cannot be selected) opens
// its address the same way from the field's parent clip.

#include <gtest/gtest.h>

#include "movie/input/InputRouter.h"
#include "movie/player.h"
#include "support/MovieRun.h"

using quorvane::movie::Player;
using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TracesOfMovie;
using quorvane::testing::TracesOfScript;

namespace {

// name = "main"; o = {name: "o", report: function (x) { trace(this.name + ":" + x + ":" + arguments.length); }}
// (a timeline function "report" does the same).
void DefineReporters(ActionBuilder& a) {
  ActionBuilder report;
  report.Push("this").GetVariable().Push("name").GetMember().Push(":").Op(0x47);
  report.Push("x").GetVariable().Op(0x47).Push(":").Op(0x47);
  report.Push("arguments").GetVariable().Push("length").GetMember().Op(0x47).Trace();
  a.SetVar("name", "main");
  a.Push({"o", "name", "o", "report"}).DefineFunction("", {"x"}, report).Push(2).Op(0x43).SetVariable();
  a.DefineFunction("report", {"x"}, report);
}

}  // namespace

TEST(TextLink, GetUrlWithAsfunctionCallsTheNamedFunction) {
  ActionBuilder a;
  DefineReporters(a);
  for (const char* url : {"asfunction:o.report,a,b", "asfunction:o.report", "asfunction:report, spaced",
                          "asfunction:", "asfunction:missing,1", "asfunction:,x"})
    a.GetUrl(url, "");
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"o:a,b:1", "o:undefined:0", "main: spaced:1"}));
}

TEST(TextLink, ClickingALinkOfAFieldOpensItsAddress) {
  ActionBuilder a;
  DefineReporters(a);
  CallOn(a, "_root", "createTextField", {"field", 1, 0, 0, 300, 40}).Pop();
  a.Push("field").GetVariable().Push({"html", true}).SetMember();
  a.Push("field").GetVariable().Push({"selectable", false}).SetMember();
  a.Push("field").GetVariable().Push("htmlText");
  a.Push("<a href='asfunction:o.report,clicked'>WWWWWWWWWW</a> plain text");
  a.SetMember();
  a.Stop();
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame();
  struct Click {
    double downX, upX;  // pressed and released on the field's first line
    const char* what;
  };
  const Click clicks[] = {
      {20, 20, "on the link"},
      {20, 290, "released away from the link"},
      {290, 290, "beside the text"},
  };
  auto traces = TracesOfMovie(movie, [&](Player& player) {
    quorvane::movie::input::InputRouter router(player);
    for (const Click& c : clicks) {
      router.StagePointerMove(c.downX, 10);
      router.PointerDown();
      router.StagePointerMove(c.upX, 10);
      router.PointerUp();
    }
  });
  EXPECT_EQ(traces, (std::vector<std::string>{"o:clicked:1"}));
}
