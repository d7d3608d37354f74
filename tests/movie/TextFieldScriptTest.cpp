// Text fields as scripts see them: the field as its own broadcaster, textColor, the
// rendering settings (antiAliasType, gridFitType, sharpness, thickness,
// tabIndex) and their version visibility, and TextField.StyleSheet from CSS
// text to the formats of a field's HTML.

#include <gtest/gtest.h>

#include "movie/avm1/builtins/StyleSheet.h"
#include "movie/player.h"
#include "support/MovieRun.h"
#include "support/SwfBuilder.h"

using quorvane::movie::avm1::builtins::CssRule;
using quorvane::movie::avm1::builtins::ParseCss;
using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::PushArg;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TracesOfMovie;
using quorvane::testing::TracesOfScript;

namespace {

// object.name = value
ActionBuilder& SetOn(ActionBuilder& a, const std::string& object, const std::string& name, PushArg value) {
  a.Push(object).GetVariable().Push(name).Push(value).SetMember();
  return a;
}

// trace(object.name)
ActionBuilder& TraceOf(ActionBuilder& a, const std::string& object, const std::string& name) {
  a.Push(object).GetVariable().Push(name).GetMember().Trace();
  return a;
}

// _root.createTextField(name, 1, 0, 0, 100, 20)
ActionBuilder& CreateField(ActionBuilder& a, const std::string& name) {
  CallOn(a, "_root", "createTextField", {name, 1, 0, 0, 100, 20}).Pop();
  return a;
}

}  // namespace

// A new field is a broadcaster whose first listener is itself, so the events
// it broadcasts reach its own handlers and those of added listeners.
TEST(TextFieldScript, FieldIsItsOwnFirstListener) {
  ActionBuilder a;
  CreateField(a, "tf");
  a.Push("tf").GetVariable().Push("_listeners").GetMember().Push("length").GetMember().Trace();
  a.Push("tf").GetVariable().Push("_listeners").GetMember().Push(0).GetMember();
  a.Push("tf").GetVariable().Op(0x49).Trace();  // _listeners[0] == tf
  a.Push("tf").GetVariable().Push("onChanged");
  ActionBuilder body;
  body.Push("changed ").Push("x").GetVariable().Op(0x47).Trace();
  a.DefineFunction("", {"x"}, body).SetMember();
  CallOn(a, "tf", "broadcastMessage", {"onChanged", "1"}).Pop();
  a.Push("tf").GetVariable().Push(1).Push("tf").GetVariable().Push("removeListener").Op(0x52).Pop();
  CallOn(a, "tf", "broadcastMessage", {"onChanged", "2"}).Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"1", "true", "changed 1", "undefined"}));
}

// Moving the scroll position tells the field's listeners; setting the same
// line again does not.
TEST(TextFieldScript, ScrollingTellsListeners) {
  ActionBuilder a;
  CreateField(a, "tf");
  SetOn(a, "tf", "multiline", true);
  SetOn(a, "tf", "text", "one\rtwo\rthree\rfour");
  a.Push("tf").GetVariable().Push("onScroller");
  ActionBuilder body;
  body.Push("scrolled ").Push("x").GetVariable().Push("scroll").GetMember().Op(0x47).Trace();
  a.DefineFunction("", {"x"}, body).SetMember();
  SetOn(a, "tf", "scroll", 2);
  SetOn(a, "tf", "scroll", 2);
  SetOn(a, "tf", "scroll", 1);
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"scrolled 2", "scrolled 1"}));
}

// The rendering settings keep the names and numbers the player takes and
// ignore the rest; they exist from version 8 on.
TEST(TextFieldScript, RenderingSettingsTakeKnownNamesAndAnyNumber) {
  struct Case {
    const char* property;
    PushArg value;
    const char* shown;
  };
  const Case cases[] = {
      {"antiAliasType", "ADVANCED", "advanced"}, {"antiAliasType", "crisp", "normal"},
      {"gridFitType", "subpixel", "subpixel"},   {"gridFitType", "bogus", "pixel"},
      {"sharpness", 500, "500"},                 {"thickness", -7.5, "-7.5"},
      {"thickness", "many", "0"},                {"tabIndex", 5, "5"},
  };
  for (const Case& c : cases) {
    ActionBuilder a;
    CreateField(a, "tf");
    SetOn(a, "tf", c.property, c.value);
    TraceOf(a, "tf", c.property);
    EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{c.shown})) << c.property;
  }
  ActionBuilder old;
  CreateField(old, "tf");
  TraceOf(old, "tf", "antiAliasType");
  TraceOf(old, "tf", "tabIndex");
  EXPECT_EQ(TracesOfScript(old, 7), (std::vector<std::string>{"undefined", "undefined"}));
}

// CSS text: selectors up to '{' (commas list several), declarations up to ';'
// or '}', dashed names camel-cased, values kept from their first non-blank;
// malformed text gives nothing at all.
TEST(TextFieldScript, CssTextParsesAsThePlayerReadsIt) {
  using Properties = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* css;
    std::optional<std::vector<CssRule>> rules;
  };
  const Case cases[] = {
      {"p { color: #FF0000; }", std::vector<CssRule>{{"p", Properties{{"color", "#FF0000"}}}}},
      {"h, .x{font-size: 12 }",
       std::vector<CssRule>{{"h", Properties{{"fontSize", "12 "}}}, {".x", Properties{{"fontSize", "12 "}}}}},
      {"a{x--y:1;Z-z:2}", std::vector<CssRule>{{"a", Properties{{"x-y", "1"}, {"ZZ", "2"}}}}},
      {"a{", std::vector<CssRule>{{"a", Properties{}}}},
      {"a{k:;", std::vector<CssRule>{{"a", Properties{{"k", ""}}}}},
      {"a{;;k: v;;}", std::nullopt},
      {"two words { k: v }", std::nullopt},
      {"a{name}", std::nullopt},
      {"a{k: v", std::nullopt},
      {"{k: v}", std::nullopt},
      {"a{k: v} junk", std::nullopt},
      {"", std::vector<CssRule>{}},
  };
  for (const Case& c : cases) {
    auto rules = ParseCss(c.css);
    ASSERT_EQ(rules.has_value(), c.rules.has_value()) << c.css;
    if (!rules) continue;
    ASSERT_EQ(rules->size(), c.rules->size()) << c.css;
    for (size_t i = 0; i < rules->size(); ++i) {
      EXPECT_EQ((*rules)[i].selector, (*c.rules)[i].selector) << c.css;
      EXPECT_EQ((*rules)[i].properties, (*c.rules)[i].properties) << c.css;
    }
  }
}

// A sheet keeps copies of the styles it is given, transforms them into text
// formats, and a field with the sheet formats its tags and classes by them,
// handing back the HTML as it was given.
TEST(TextFieldScript, StyleSheetFormatsHtmlByTagAndClass) {
  ActionBuilder a;
  a.Push("s").Push(0).Push("TextField").GetVariable().Push("StyleSheet").Op(0x53).SetVariable();
  CallOn(a, "s", "parseCSS", {"p { font-size: 20px; } .hot { color: #FF0000; font-weight: bold }"}).Trace();
  CallOn(a, "s", "parseCSS", {"broken { k: v"}).Trace();
  CallOn(a, "s", "getStyle", {"p"}).Push("fontSize").GetMember().Trace();
  CreateField(a, "tf");
  SetOn(a, "tf", "html", true);
  a.Push("tf").GetVariable().Push("styleSheet").Push("s").GetVariable().SetMember();
  SetOn(a, "tf", "htmlText", "<p>a<span class=\"hot\">b</span></p>");
  CallOn(a, "tf", "getTextFormat", {0, 1}).Push("size").GetMember().Trace();
  CallOn(a, "tf", "getTextFormat", {1, 2}).Push("color").GetMember().Trace();
  CallOn(a, "tf", "getTextFormat", {1, 2}).Push("bold").GetMember().Trace();
  TraceOf(a, "tf", "htmlText");
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"true", "false", "20px", "20", "16711680", "true",
                                                         "<p>a<span class=\"hot\">b</span></p>"}));
}

// Placing a field with a variable name creates the variable from the field's
// text, empty or not; what a script then stores shows in the field.
TEST(TextFieldScript, PlacedFieldCreatesItsVariable) {
  SwfBuilder movie(8);
  movie.DefineEditText(1, "empty", "");
  movie.DefineEditText(2, "given", "own text");
  movie.DefineEditText(3, "preset", "field text");
  movie.DoAction(ActionBuilder().SetVar("preset", "script text"));
  movie.PlaceObject2(1, 1, "a").PlaceObject2(2, 2, "b").PlaceObject2(3, 3, "c");
  ActionBuilder a;
  a.Push("empty").GetVariable().Op(0x44).Trace();  // typeof
  a.TraceVar("given");
  a.Push("c").GetVariable().Push("text").GetMember().Trace();
  movie.DoAction(a).ShowFrame();
  EXPECT_EQ(TracesOfMovie(movie), (std::vector<std::string>{"string", "own text", "script text"}));
}

// duplicateMovieClip of a text field makes a new field of its definition (an
// empty one for a created field) with the original's position, scale and
// alpha; what scripts changed since (text, border, visibility, size) is not copied.
TEST(TextFieldScript, DuplicatedFieldIsANewFieldOfItsDefinition) {
  SwfBuilder movie(8);
  movie.DefineEditText(1, "", "initial", 100, 20);
  movie.PlaceObject2(1, 1, "t");
  ActionBuilder a;
  CallOn(a, "_root", "createTextField", {"d", 10, 5, 6, 70, 30}).Pop();
  for (const char* field : {"t", "d"}) {
    SetOn(a, field, "text", "changed");
    SetOn(a, field, "border", true);
    SetOn(a, field, "_x", 30);
    SetOn(a, field, "_xscale", 200);
    SetOn(a, field, "_alpha", 50);
    SetOn(a, field, "_visible", false);
  }
  a.Push("t").GetVariable().Push("tc").Push(16389).Op(0x24);  // duplicateMovieClip(t, "tc", 5)
  a.Push("d").GetVariable().Push("dc").Push(16390).Op(0x24);
  for (const char* copy : {"tc", "dc"})
    for (const char* prop : {"_x", "_y", "_xscale", "_alpha", "_visible", "text", "border", "_height"})
      TraceOf(a, copy, prop);
  movie.DoAction(a).ShowFrame();
  EXPECT_EQ(TracesOfMovie(movie), (std::vector<std::string>{"30", "0", "200", "50", "true", "initial", "false", "20",
                                                           "30", "6", "200", "50", "true", "", "false", "0"}));
}

// A field's position includes its box's corner: the definition's, or where an
// auto-sized box moved it. _width and _height size the box (an auto-sized one
// fits its text again), not the scale; a copy takes the original's transform
// and the definition's box.
TEST(TextFieldScript, BoxCornerIsPartOfThePosition) {
  SwfBuilder movie(8);
  movie.DefineEditText(1, "", "", 50, 20, 6, 7);
  movie.PlaceObject2(1, 1, "t");
  ActionBuilder a;
  TraceOf(a, "t", "_x");
  TraceOf(a, "t", "_y");
  SetOn(a, "t", "_x", 10);
  TraceOf(a, "t", "_x");
  SetOn(a, "t", "_width", 40);
  TraceOf(a, "t", "_width");
  TraceOf(a, "t", "_xscale");
  // An empty auto-sized box is its two gutters wide, at its right edge.
  CallOn(a, "_root", "createTextField", {"r", 2, 10, 0, 100, 20}).Pop();
  SetOn(a, "r", "autoSize", "right");
  TraceOf(a, "r", "_x");
  SetOn(a, "r", "_width", 50);
  TraceOf(a, "r", "_x");
  TraceOf(a, "r", "_width");
  a.Push("t").GetVariable().Push("tc").Push(16389).Op(0x24);  // duplicateMovieClip(t, "tc", 5)
  a.Push("r").GetVariable().Push("rc").Push(16390).Op(0x24);
  for (const char* copy : {"tc", "rc"})
    for (const char* prop : {"_x", "_width"}) TraceOf(a, copy, prop);
  movie.DoAction(a).ShowFrame();
  EXPECT_EQ(TracesOfMovie(movie), (std::vector<std::string>{"6", "7", "10", "40", "100", "106", "152", "4", "10",
                                                           "50", "10", "0"}));
}

// Wrapped lines fit the box, so a wrapping field never scrolls sideways; text
// in an embedded font the movie lacks shows nothing and takes no room.
TEST(TextFieldScript, WrappedAndFontlessTextTakeNoExtraRoom) {
  ActionBuilder a;
  CallOn(a, "_root", "createTextField", {"w", 1, 0, 0, 10, 20}).Pop();
  SetOn(a, "w", "wordWrap", true);
  SetOn(a, "w", "text", "abcdefghijklmnopqrstuvwxyz");
  SetOn(a, "w", "hscroll", 10);
  TraceOf(a, "w", "maxhscroll");
  TraceOf(a, "w", "hscroll");
  CallOn(a, "_root", "createTextField", {"e", 2, 0, 0, 10, 20}).Pop();
  SetOn(a, "e", "embedFonts", true);
  SetOn(a, "e", "autoSize", "left");
  SetOn(a, "e", "text", "ab\rcd");
  TraceOf(a, "e", "_width");
  TraceOf(a, "e", "_height");
  TraceOf(a, "e", "textHeight");
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"0", "0", "4", "4", "0"}));
}

// A position a script sets is kept in whole twips, the fraction of a twip cut
// off toward zero, for text fields and clips alike.
TEST(TextFieldScript, PositionsKeepWholeTwipsCutTowardZero) {
  ActionBuilder a;
  CallOn(a, "_root", "createTextField", {"f", 1, 0, 0, 10, 20}).Pop();
  CallOn(a, "_root", "createEmptyMovieClip", {"m", 2}).Pop();
  const std::vector<std::pair<const char*, double>> cases = {{"_y", 3.94}, {"_x", -3.94}, {"_x", 0.049}};
  for (const char* target : {"f", "m"})
    for (const auto& [prop, value] : cases) {
      SetOn(a, target, prop, value);
      TraceOf(a, target, prop);
    }
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"3.9", "-3.9", "0", "3.9", "-3.9", "0"}));
}

// textColor reads the colour of text to come: setNewTextFormat changes it,
// setTextFormat on the text there is does not, and setting it does both.
TEST(TextFieldScript, TextColorIsTheNewTextFormatsColour) {
  ActionBuilder a;
  CreateField(a, "tf");
  SetOn(a, "tf", "text", "abc");
  SetOn(a, "tf", "textColor", 0x123456);
  TraceOf(a, "tf", "textColor");
  a.Push("fmt").Push(0).Push("TextFormat").Op(0x40 /* NewObject */).SetVariable();
  SetOn(a, "fmt", "color", 0x00ff00);
  a.Push("fmt").GetVariable().Push(1).Push("tf").GetVariable().Push("setTextFormat").Op(0x52).Pop();
  TraceOf(a, "tf", "textColor");
  CallOn(a, "tf", "getTextFormat", {0, 1}).Push("color").GetMember().Trace();
  SetOn(a, "fmt", "color", 0x0000ff);
  a.Push("fmt").GetVariable().Push(1).Push("tf").GetVariable().Push("setNewTextFormat").Op(0x52).Pop();
  TraceOf(a, "tf", "textColor");
  CallOn(a, "tf", "getTextFormat", {0, 1}).Push("color").GetMember().Trace();
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"1193046", "1193046", "65280", "255", "65280"}));
}

// _width and _height give a field's box that side whatever its scale: at twice
// the size the field reads back twice the value, and its scale stays.
TEST(TextFieldScript, WidthAndHeightSetTheBoxSideNotTheSizeShown) {
  ActionBuilder a;
  CreateField(a, "tf");
  SetOn(a, "tf", "_xscale", 200);
  SetOn(a, "tf", "_yscale", 50);
  SetOn(a, "tf", "_width", 30);
  SetOn(a, "tf", "_height", 16);
  for (const char* prop : {"_width", "_height", "_xscale", "_yscale"}) TraceOf(a, "tf", prop);
  SetOn(a, "tf", "_xscale", 100);
  TraceOf(a, "tf", "_width");
  EXPECT_EQ(TracesOfScript(a), (std::vector<std::string>{"60", "8", "200", "50", "30"}));
}
