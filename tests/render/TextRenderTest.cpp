// Text: embedded fonts (DefineFont 1-3 with DefineFontInfo), static text, edit
// text with embedded and device fonts, the HTML subset, word wrap, multiline,
// password fields, borders, backgrounds and scrolling.

#include <gtest/gtest.h>

#include <cmath>

#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/render/MovieAssets.h"
#include "movie/render/TextLayout.h"
#include "render/RenderTestSupport.h"
#include "support/MovieRun.h"

namespace quorvane::testing::render {
namespace {

namespace swf = movie::swf;
using movie::display::EditText;
using movie::render::TextFormat;
using movie::render::Typesetter;

bool IsDark(uint32_t p) { return Ch(p, 16) < 100 && Ch(p, 8) < 100 && Ch(p, 0) < 100; }

// The movie loaded and played one frame, its trace lines collected in traced.
std::unique_ptr<movie::Player> PlayWithTraces(const std::vector<uint8_t>& swf, std::vector<std::string>& traced) {
  auto player = std::make_unique<movie::Player>();
  player->SetTraceSink([&traced](const std::string& line) { traced.push_back(line); });
  std::string error;
  EXPECT_TRUE(player->LoadBytes(swf, &error)) << error;
  player->AdvanceFrame();
  return player;
}

// A read-only field at (10, 10), 200 by 30, of font 1 at 20 pixels, drawn
// with the embedded glyphs in green (0xff008000 on the surface).
EditTextSpec GreenField(const std::string& text = "") {
  EditTextSpec e;
  e.x = 10, e.y = 10, e.w = 200, e.h = 30;
  e.text = text;
  e.fontId = 1;
  e.fontSize = 20;
  e.useOutlines = true;
  e.color = 0x008000ff;
  e.readOnly = true;
  return e;
}

int CountPixels(cairo_surface_t* s, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& pred) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (pred(PixelAt(s, x, y))) ++n;
  return n;
}

const std::string kChars = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*";

// DefineFont (version 1) with the block glyphs and a DefineFontInfo naming it.
void DefineFont1(SwfBuilder& movie, uint16_t id, const std::string& name) {
  auto glyphs = BlockGlyphs(kChars, false);
  std::vector<std::vector<uint8_t>> shapes;
  for (const auto& g : glyphs) {
    movie::swf::BitWriter s;
    s.UB(4, 1);
    s.UB(4, 0);
    g.shape.WriteRecords(s, true);
    shapes.push_back(s.Finish());
  }
  movie::swf::BitWriter w;
  w.U16(id);
  uint16_t offset = static_cast<uint16_t>(glyphs.size() * 2);
  for (const auto& s : shapes) {
    w.U16(offset);
    offset = static_cast<uint16_t>(offset + s.size());
  }
  for (const auto& s : shapes) w.Bytes(s);
  movie.Tag(10, w.Finish());
  movie::swf::BitWriter info;
  info.U16(id);
  info.U8(static_cast<uint8_t>(name.size()));
  info.Bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
  info.U8(0x01);  // wide codes
  for (const auto& g : glyphs) info.U16(static_cast<uint16_t>(g.code));
  movie.Tag(13, info.Finish());
}

TEST(TextRender, StaticTextWithEmbeddedFonts) {
  SwfBuilder movie(8, 12, 300, 120);
  auto glyphs2 = BlockGlyphs(kChars, false);
  movie.Tag(48, Font2Body(1, "Blocks", glyphs2, false, 900, 200, 0));
  auto glyphs3 = BlockGlyphs(kChars, true);
  movie.Tag(75, Font2Body(2, "Blocks3", glyphs3, true, 18000, 4000, 0));
  DefineFont1(movie, 3, "Blocks1");
  movie.Tag(33, StaticTextBody(10, 1, glyphs2, "ABC abc", 10, 40, 24, 0xc00000ff, false));
  movie.Tag(33, StaticTextBody(11, 2, glyphs3, "XYZ", 10, 80, 24, 0x0000c0ff, true));
  movie.Tag(33, StaticTextBody(12, 3, glyphs2, "Q1", 150, 80, 36, 0x008000ff, false));
  movie.PlaceObject2(1, 10).PlaceObject2(2, 11).PlaceObject2(3, 12).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 300, 120));
  // First glyph: a box from x 10+1.4 to 10+12.7, 16.4 pixels tall above the baseline,
  // with a hole below its top bar.
  EXPECT_EQ(PixelAt(s, 13, 38), 0xffc00000u);
  EXPECT_EQ(PixelAt(s, 16, 30), 0xffffffffu);  // the hole
  EXPECT_EQ(PixelAt(s, 16, 25), 0xffc00000u);  // the top bar
  EXPECT_EQ(PixelAt(s, 59, 38), 0xffffffffu);  // the space
  EXPECT_EQ(PixelAt(s, 13, 78), 0xff0000c0u);  // DefineFont3 glyphs at the same size
  EXPECT_EQ(PixelAt(s, 154, 78), 0xff008000u);  // DefineFont with DefineFontInfo
  EXPECT_EQ(CompareWithExpected(s, "static_text"), "");
}

TEST(TextRender, EditTextWithEmbeddedFontAndBorder) {
  SwfBuilder movie(8, 12, 240, 100);
  auto glyphs = BlockGlyphs(kChars, false);
  movie.Tag(48, Font2Body(1, "Blocks", glyphs, false, 900, 200, 0));
  EditTextSpec e;
  e.x = 10, e.y = 10, e.w = 200, e.h = 30;
  e.text = "Hello 42";
  e.fontId = 1;
  e.fontSize = 20;
  e.useOutlines = true;
  e.border = true;
  e.color = 0x2040a0ff;
  e.readOnly = true;
  movie.Tag(37, EditTextBody(5, e));
  EditTextSpec c = e;
  c.y = 50;
  c.text = "Mid";
  c.align = 2;  // centred
  c.border = false;
  movie.Tag(37, EditTextBody(6, c));
  movie.PlaceObject2(1, 5).PlaceObject2(2, 6).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 240, 100));
  EXPECT_TRUE(IsDark(PixelAt(s, 10, 20)));   // left border
  EXPECT_TRUE(IsDark(PixelAt(s, 100, 10)));  // top border
  // Text starts after the 2-pixel gutter: ascent 900/1024 * 20 = 17.6 above the baseline.
  EXPECT_EQ(PixelAt(s, 14, 27), 0xff2040a0u);
  EXPECT_EQ(PixelAt(s, 12, 27), 0xffffffffu);
  // Centred: three glyphs of 11.7 pixels in a 196-pixel line start near x = 10 + 2 + 80.4.
  EXPECT_EQ(CountPixels(s, 12, 52, 90, 75, [](uint32_t p) { return p == 0xff2040a0u; }), 0);
  EXPECT_GT(CountPixels(s, 92, 52, 130, 75, [](uint32_t p) { return p == 0xff2040a0u; }), 100);
  EXPECT_EQ(CompareWithExpected(s, "edit_text_embedded"), "");
}

// Two read-only 10x10 px fields on a stage of width x height px: "framed" (a
// border) at framedAt and "filled" (a red background set by script) at
// filledAt. Returns the picture of the first frame.
struct At {
  double x, y;
};
Surface FramedAndFilled(int width, int height, At framedAt, At filledAt) {
  SwfBuilder movie(8, 12, width, height);
  EditTextSpec plain;
  plain.w = 10, plain.h = 10;
  plain.readOnly = true;
  EditTextSpec framed = plain;
  framed.border = true;
  movie.Tag(37, EditTextBody(1, framed));
  movie.Tag(37, EditTextBody(2, plain));
  PlaceSpec p;
  p.depth = 1, p.characterId = 1, p.name = "framed", p.matrix = Translate(framedAt.x, framedAt.y);
  Place(movie, p);
  p.depth = 2, p.characterId = 2, p.name = "filled", p.matrix = Translate(filledAt.x, filledAt.y);
  Place(movie, p);
  ActionBuilder a;
  a.Push("filled").GetVariable().Push("background").Push(true).SetMember();
  a.Push("filled").GetVariable().Push("backgroundColor").Push(0xff0000).SetMember();
  movie.DoAction(a).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  return Surface(RenderCopy(*player, width, height));
}

// A border spans one pixel more than the box each way, less its bottom right
// pixel; a background covers the box's own pixels.
TEST(TextRender, BorderAndBackgroundPixels) {
  Surface s(FramedAndFilled(60, 40, {5, 10}, {30, 10}));
  struct Case {
    int x, y;
    bool dark;
  };
  for (const Case& c : {Case{5, 10, true}, Case{15, 10, true}, Case{5, 20, true}, Case{15, 19, true},
                        Case{14, 20, true}, Case{15, 20, false}, Case{10, 15, false}, Case{4, 9, false},
                        Case{16, 10, false}, Case{5, 21, false}}) {
    EXPECT_EQ(IsDark(PixelAt(s, c.x, c.y)), c.dark) << c.x << "," << c.y;
  }
  int red = CountPixels(s, 25, 5, 45, 25, [](uint32_t px) { return px == 0xffff0000u; });
  EXPECT_EQ(red, 100);
  EXPECT_EQ(PixelAt(s, 30, 10), 0xffff0000u);
  EXPECT_EQ(PixelAt(s, 39, 19), 0xffff0000u);
}

// A box that falls on half pixels snaps to the nearest pixel edges, halves
// going up and left: the background and the border keep their pixel counts.
TEST(TextRender, BoxOnHalfPixelsSnapsUpAndLeft) {
  Surface s(FramedAndFilled(80, 40, {50.5, 10.5}, {20.5, 10.5}));
  EXPECT_EQ(CountPixels(s, 15, 5, 35, 25, [](uint32_t px) { return px == 0xffff0000u; }), 100);
  EXPECT_EQ(PixelAt(s, 20, 10), 0xffff0000u);
  EXPECT_EQ(PixelAt(s, 29, 19), 0xffff0000u);
  EXPECT_TRUE(IsDark(PixelAt(s, 50, 10)));   // the border's top left corner
  EXPECT_TRUE(IsDark(PixelAt(s, 60, 19)));   // its right edge
  EXPECT_FALSE(IsDark(PixelAt(s, 61, 10)));
}

TEST(TextRender, ScriptTextInADefineFontFieldTakesTheFontInfoName) {
  // A field drawing with a DefineFont, whose name comes from DefineFontInfo: text a
  // script sets is drawn with the embedded glyphs and reports the font's name.
  SwfBuilder movie(8, 12, 240, 60);
  DefineFont1(movie, 1, "Blocks1");
  movie.Tag(37, EditTextBody(5, GreenField()));
  movie.PlaceObject2(1, 5, "f");
  ActionBuilder a;
  a.Push("f").GetVariable().Push("text").Push("HELLO").SetMember();
  a.Push(0).Push("f").GetVariable().Push("getTextFormat").Op(0x52).Push("font").GetMember().Trace();
  movie.DoAction(a).ShowFrame();
  std::vector<std::string> traced;
  auto player = PlayWithTraces(movie.Build(), traced);
  EXPECT_EQ(traced, std::vector<std::string>{"Blocks1"});
  Surface s(RenderCopy(*player, 240, 60));
  EXPECT_GT(CountPixels(s, 10, 10, 210, 40, [](uint32_t p) { return p == 0xff008000u; }), 100);
}

TEST(TextRender, FieldsFindAFontByItsFamilyNotItsDefineFontName) {
  // A DefineFont3 "Blocks" with a DefineFontName "Blocks Regular": text a script
  // sets in a field of that font is drawn with its glyphs, also when the field
  // is a mask, where the glyphs reach past the field's box.
  for (bool asMask : {false, true}) {
    SCOPED_TRACE(asMask ? "mask" : "field");
    SwfBuilder movie(8, 12, 240, 60);
    movie.Tag(75, Font2Body(1, "Blocks", BlockGlyphs(kChars, true), true, 18000, 4000, 0));
    std::vector<uint8_t> fontName = {1, 0};
    for (char c : std::string("Blocks Regular")) fontName.push_back(static_cast<uint8_t>(c));
    fontName.push_back(0);
    fontName.push_back(0);  // no copyright
    movie.Tag(88, fontName);
    EditTextSpec e = GreenField();
    e.w = 40;
    movie.Tag(37, EditTextBody(5, e));
    movie.DefineShape(2, 0, 0, 240, 60);
    movie.PlaceObject2(1, 2, "back").PlaceObject2(2, 5, "f");
    ActionBuilder a;
    a.Push("f").GetVariable().Push("text").Push("HELLOHELLO").SetMember();
    if (asMask) a.Push("f").GetVariable().Push(1).Push("back").GetVariable().Push("setMask").Op(0x52).Pop();
    movie.DoAction(a).ShowFrame();
    auto player = LoadPlayer(movie.Build());
    Surface s(RenderCopy(*player, 240, 60));
    uint32_t ink = asMask ? 0xff808080u : 0xff008000u;
    EXPECT_GT(CountPixels(s, 10, 10, 50, 40, [&](uint32_t p) { return p == ink; }), 100);
    // Past the box's right edge at x 50: cut in a field, shown in a mask.
    int beyond = CountPixels(s, 52, 10, 200, 40, [&](uint32_t p) { return p == ink; });
    if (asMask)
      EXPECT_GT(beyond, 100);
    else
      EXPECT_EQ(beyond, 0);
  }
}

TEST(TextRender, DefineFont3CodesFollowTheWideCodesFlag) {
  // A DefineFont3 whose flags say 8-bit codes: its glyphs are found by those codes.
  SwfBuilder movie(8, 12, 240, 60);
  movie.Tag(75, Font2Body(1, "Narrow", BlockGlyphs(kChars, true), true, 18000, 4000, 0, false));
  EditTextSpec e = GreenField("HELLO");
  movie.Tag(37, EditTextBody(5, e));
  movie.PlaceObject2(1, 5).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 240, 60));
  EXPECT_GT(CountPixels(s, 10, 10, 210, 40, [](uint32_t p) { return p == 0xff008000u; }), 100);
}

TEST(TextRender, ANegativeIndentPullsTheFirstLineLeft) {
  // Two fields with the same text, one indented -10 pixels: scripts read -10,
  // and its glyphs stand 10 pixels further left (cut at the gutter).
  SwfBuilder movie(8, 12, 240, 80);
  movie.Tag(48, Font2Body(1, "Blocks", BlockGlyphs(kChars, false), false, 900, 200, 0));
  EditTextSpec e = GreenField("HELLO");
  movie.Tag(37, EditTextBody(5, e));
  e.y = 45;
  e.indent = -10;
  movie.Tag(37, EditTextBody(6, e));
  movie.PlaceObject2(1, 5, "plain").PlaceObject2(2, 6, "pulled");
  ActionBuilder a;
  a.Push(0).Push("pulled").GetVariable().Push("getNewTextFormat").Op(0x52).Push("indent").GetMember().Trace();
  movie.DoAction(a).ShowFrame();
  std::vector<std::string> traced;
  auto player = PlayWithTraces(movie.Build(), traced);
  EXPECT_EQ(traced, std::vector<std::string>{"-10"});
  Surface s(RenderCopy(*player, 240, 80));
  auto lastInk = [&](int y0, int y1) {
    for (int x = 239; x >= 0; --x)
      if (CountPixels(s, x, y0, x + 1, y1, [](uint32_t p) { return p == 0xff008000u; }) > 0) return x;
    return -1;
  };
  int plain = lastInk(10, 40), pulled = lastInk(45, 75);
  ASSERT_GE(plain, 0);
  ASSERT_GE(pulled, 0);
  EXPECT_EQ(plain - pulled, 10);
}

TEST(TextRender, ScrolledSidewaysGlyphsJoinAndStayOutOfTheGutters) {
  // Bars as wide as their advance, 19.9 pixels at 20 pixels a glyph, so they
  // meet at fractional pixels; the field scrolls to its end by script.
  SwfBuilder movie(8, 12, 80, 50);
  GlyphSpec bar;
  bar.code = 'c';
  bar.advance = 1021;
  bar.shape.Rect(0, -20, 51.05, 20, 1);
  movie.Tag(48, Font2Body(1, "Bars", {bar}, false, 900, 200, 0));
  EditTextSpec e = GreenField("cccccccccc");
  e.w = 50;
  movie.Tag(37, EditTextBody(5, e));
  movie.PlaceObject2(1, 5, "field");
  ActionBuilder a;
  a.Push("field").GetVariable().Push("hscroll").Push("field").GetVariable().Push("maxhscroll").GetMember().SetMember();
  a.Push("field").GetVariable().Push("hscroll").GetMember().Trace();
  movie.DoAction(a).ShowFrame();
  std::vector<std::string> traced;
  auto player = PlayWithTraces(movie.Build(), traced);
  EXPECT_EQ(traced, std::vector<std::string>{"153"});  // ceil(10 * 19.9 - (50 - 2 * 2))
  Surface s(RenderCopy(*player, 80, 50));
  // The text ends at the right gutter; the gutters on both sides stay empty and
  // the bars between them show as one.
  for (int x : {10, 11, 58, 59}) EXPECT_EQ(PixelAt(s, x, 25), 0xffffffffu) << x;
  EXPECT_EQ(CountPixels(s, 12, 25, 58, 26, [](uint32_t p) { return p == 0xff008000u; }), 46);
}

TEST(TextRender, DeviceFontsHtmlWrapPasswordAndBackground) {
  SwfBuilder movie(8, 12, 320, 200);
  EditTextSpec plain;
  plain.x = 10, plain.y = 10, plain.w = 140, plain.h = 80;
  plain.text = "The quick brown fox jumps over the lazy dog";
  plain.wordWrap = true;
  plain.multiline = true;
  plain.border = true;
  plain.readOnly = true;
  plain.fontSize = 14;
  movie.Tag(37, EditTextBody(1, plain));
  EditTextSpec html;
  html.x = 170, html.y = 10, html.w = 140, html.h = 80;
  html.html = true;
  html.multiline = true;
  html.readOnly = true;
  html.text = "<p align=\"center\"><font color=\"#ff0000\" size=\"20\">Red</font></p><p><b>Bold</b> <i>it</i> <u>under</u></p>";
  movie.Tag(37, EditTextBody(2, html));
  EditTextSpec pw;
  pw.x = 10, pw.y = 110, pw.w = 140, pw.h = 24;
  pw.text = "secret";
  pw.password = true;
  pw.border = true;
  movie.Tag(37, EditTextBody(3, pw));
  movie.PlaceObject2(1, 1, "wrapped").PlaceObject2(2, 2, "rich").PlaceObject2(3, 3, "pass");
  ActionBuilder a;
  a.Push("pass").GetVariable().Push("background").Push(true).SetMember();
  a.Push("pass").GetVariable().Push("backgroundColor").Push(0xffff80).SetMember();
  movie.DoAction(a).ShowFrame();
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 320, 200));
  // Wrapped into two lines: dark pixels in the first and the second, none below.
  EXPECT_GT(CountPixels(s, 12, 12, 148, 28, IsDark), 30);
  EXPECT_GT(CountPixels(s, 12, 29, 148, 44, IsDark), 10);
  EXPECT_EQ(CountPixels(s, 12, 50, 148, 88, IsDark), 0);
  // Centred red heading, nothing red at the left edge of the field.
  auto red = [](uint32_t p) { return Ch(p, 16) > 200 && Ch(p, 8) < 80 && Ch(p, 0) < 80; };
  EXPECT_GT(CountPixels(s, 215, 12, 265, 40, red), 20);
  EXPECT_EQ(CountPixels(s, 172, 12, 205, 40, red), 0);
  EXPECT_GT(CountPixels(s, 172, 40, 300, 70, IsDark), 20);
  // Password: a yellow background and asterisks, no letters.
  EXPECT_EQ(PixelAt(s, 140, 128), 0xffffff80u);
  EXPECT_GT(CountPixels(s, 12, 112, 148, 132, IsDark), 10);
  // Device fonts come from the system: the image comparison allows for small differences.
  EXPECT_EQ(CompareWithExpected(s, "edit_text_device", 48, 0.06), "");
}

// A field with no text of its own, for the layout of the text given to it.
struct FieldMovie {
  std::unique_ptr<movie::Player> player;
  EditText* field = nullptr;
  movie::render::AssetCache cache;
  Typesetter typesetter;

  explicit FieldMovie(EditTextSpec e) {
    SwfBuilder movie(8, 12, 200, 200);
    movie.Tag(48, Font2Body(1, "Blocks", BlockGlyphs(kChars, false), false, 800, 224, 0));
    movie.Tag(37, EditTextBody(5, e));
    movie.PlaceObject2(1, 5, "field").ShowFrame();
    player = LoadPlayer(movie.Build());
    field = player->Root()->ChildByName("field", true)->AsEditText();
  }
  movie::render::StyledText Styled() { return typesetter.FieldText(*field); }
};

EditTextSpec HtmlSpec() {
  EditTextSpec e;
  e.w = 180, e.h = 80;
  e.html = true;
  e.multiline = true;
  e.readOnly = true;
  e.fontSize = 12;
  e.text = "";
  return e;
}

// The field's runs are the one text model: the text and formats htmlText gives
// the field are what the layout draws.
TEST(TextLayout, HtmlRunsAreWhatIsLaidOut) {
  FieldMovie m(HtmlSpec());
  ASSERT_NE(m.field, nullptr);
  m.field->SetHtml(
      "<P ALIGN=\"RIGHT\"><FONT FACE=\"Arial\" SIZE=\"+4\" COLOR=\"#00FF00\">big &amp; green</FONT></P>"
      "<p>x<br>y<b>b<i>bi</i></b><u>u</u> &lt;tag&gt; &#65;&#x42;</p><li>item</li>");
  auto st = m.Styled();
  EXPECT_EQ(st.text, m.field->text);
  EXPECT_EQ(st.text, "big & green\rx\ryb" "bi" "u <tag> AB\ritem\r");
  EXPECT_EQ(st.FormatAt(0).face, "Arial");
  EXPECT_EQ(st.FormatAt(0).size, 16);
  EXPECT_EQ(st.FormatAt(0).color, 0x00ff00u);
  EXPECT_EQ(st.FormatAt(0).align, 1);
  size_t b = st.text.find('b', 12);
  EXPECT_TRUE(st.FormatAt(b).bold);
  EXPECT_FALSE(st.FormatAt(b).italic);
  EXPECT_TRUE(st.FormatAt(b + 1).bold && st.FormatAt(b + 1).italic);
  EXPECT_TRUE(st.FormatAt(st.text.find('u', b)).underline);
  EXPECT_FALSE(st.FormatAt(st.text.find('<')).underline);
  EXPECT_EQ(st.FormatAt(st.text.find('x')).align, 0);
  EXPECT_EQ(st.FormatAt(st.text.find('x')).size, 12);
  // A list item is a bulleted paragraph: its text is indented, a bullet stands before it.
  size_t item = st.text.find("item");
  EXPECT_TRUE(st.FormatAt(item).bullet);
  EXPECT_FALSE(st.FormatAt(0).bullet);
  auto L = m.typesetter.Layout(*m.field, &m.cache.For(m.field->movie));
  const auto& itemLine = L.lines[L.LineOf(item)];
  EXPECT_TRUE(itemLine.bullet);
  EXPECT_NEAR(itemLine.x, movie::render::kTextGutter + movie::render::kTextBulletIndent, 1e-6);
  EXPECT_FALSE(L.lines[0].bullet);
  // What getTextFormat reports is what is laid out.
  auto f = m.field->FormatOf(0, 1);
  EXPECT_EQ(f.font, "Arial");
  EXPECT_EQ(f.size, 16);
}

// textColor colours the text there is and the text to come: what
// getTextFormat reports is the colour drawn.
TEST(TextLayout, TextColorColoursTheRuns) {
  FieldMovie m(HtmlSpec());
  ASSERT_NE(m.field, nullptr);
  m.field->SetHtml("<font color=\"#00ff00\">green</font> plain");
  EXPECT_EQ(m.Styled().FormatAt(0).color, 0x00ff00u);
  m.field->SetTextColor(0x123456);
  auto st = m.Styled();
  for (size_t i : {size_t{0}, st.text.find("plain")}) {
    EXPECT_EQ(st.FormatAt(i).color, 0x123456u);
    EXPECT_EQ(m.field->FormatOf(i, i + 1).color, 0x123456u);
  }
  m.field->ReplaceBytes(m.field->text.size(), m.field->text.size(), " more");
  EXPECT_EQ(m.Styled().FormatAt(m.field->text.size() - 1).color, 0x123456u);
  m.field->text.clear();
  m.field->runs.clear();
  EXPECT_EQ(m.field->newFormat.color, 0x123456u);
  EXPECT_EQ(m.Styled().FormatAt(0).color, 0x123456u);
}

// Markup the text model reads leniently: malformed tags never fail, blanks
// condense when asked; the layout shows exactly the field's text.
TEST(TextLayout, HtmlTextCases) {
  struct Case {
    const char* html;
    bool condenseWhite;
    const char* text;
  } cases[] = {
      {"a<b>b<blink>c</blink>d<", false, "abcd"},        // unknown tags vanish, an unfinished one ends the text
      {"  a \n\n  b  ", true, "a b "},                  // blanks condense
      {"a\r\nb\nc", false, "a\rb\rc"},                  // line breaks become CR
      {"&lt;&gt;&amp;&quot;&apos;&nbsp;", false, "<>&\"'\xC2\xA0"},
      {"&#x1F600;&#128512;&#0;&bogus;&amp", false, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80&#0;&bogus;&amp"},
      {"<p>one</p><p>two</p>", false, "one\rtwo\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    FieldMovie m(HtmlSpec());
    ASSERT_NE(m.field, nullptr);
    m.field->condenseWhite = c.condenseWhite;
    m.field->SetHtml(c.html);
    EXPECT_EQ(m.field->text, c.text);
    EXPECT_EQ(m.Styled().text, c.text);
  }
}

TEST(TextLayout, WrapScrollAndCaretPositions) {
  SwfBuilder movie(8, 12, 200, 200);
  auto glyphs = BlockGlyphs(kChars, false);
  movie.Tag(48, Font2Body(1, "Blocks", glyphs, false, 800, 224, 0));
  EditTextSpec e;
  e.w = 124, e.h = 40;  // 120 pixels of text: eight 15-pixel glyphs (size 25.6)
  e.fontId = 1;
  e.fontSize = 25.6;
  e.useOutlines = true;
  e.wordWrap = true;
  e.multiline = true;
  e.text = "ABC DEFG HIJKLMNOPQRS TUVWXYZ";
  movie.Tag(37, EditTextBody(5, e));
  movie.PlaceObject2(1, 5, "field").ShowFrame();
  auto player = LoadPlayer(movie.Build());
  auto* field = player->Root()->ChildByName("field", true)->AsEditText();
  ASSERT_NE(field, nullptr);
  Typesetter engine;
  movie::render::AssetCache cache;
  auto& assets = cache.For(field->movie);
  auto L = engine.Layout(*field, &assets);
  // "ABC DEFG " fits (its trailing space may pass the edge), then the long word
  // breaks by character, then "PQRS " wraps before "TUVWXYZ".
  ASSERT_EQ(L.lines.size(), 4u);
  auto line = [&](int i) { return L.styled.text.substr(L.lines[i].begin, L.lines[i].end - L.lines[i].begin); };
  EXPECT_EQ(line(0), "ABC DEFG ");
  EXPECT_EQ(line(1), "HIJKLMNO");
  EXPECT_EQ(line(2), "PQRS ");
  EXPECT_EQ(line(3), "TUVWXYZ");
  EXPECT_NEAR(L.lines[0].Height(), 25.6, 1e-6);
  EXPECT_EQ(L.VisibleLines(1), 1);
  EXPECT_EQ(L.MaxScroll(), 4);
  double x, top, bottom;
  L.CaretAt(2, x, top, bottom);
  EXPECT_NEAR(x, 2 + 30, 1e-6);
  EXPECT_EQ(L.IndexAt(2 + 31, 2 + 25.6 + 5), 11u);
  // Scrolling shows the second line at the top.
  field->scroll = 2;
  Surface s(RenderCopy(*player, 200, 200));
  EXPECT_EQ(CompareWithExpected(s, "text_scrolled"), "");
  auto metrics = movie::render::MeasureField(*field);
  EXPECT_EQ(metrics.lines, 4);
  EXPECT_EQ(metrics.maxScroll, 4);
  EXPECT_EQ(metrics.bottomScroll, 2);  // scrolled to line 2; one line fits
  EXPECT_NEAR(metrics.textWidth, 8 * 15, 1e-6);
  EXPECT_NEAR(metrics.textHeight, 4 * 25.6, 1e-6);
  // Password layout keeps the text's byte positions but shows asterisks.
  field->password = true;
  auto P = engine.Layout(*field, &assets);
  EXPECT_EQ(P.lines[0].glyphs[0].code, static_cast<uint32_t>('A'));
}

// Justified paragraphs spread every wrapped line but the last over the field's
// width, the room going to the spaces between words; letter spacing widens
// every character.
TEST(TextLayout, JustifyAndLetterSpacing) {
  SwfBuilder movie(8, 12, 200, 200);
  movie.Tag(48, Font2Body(1, "Blocks", BlockGlyphs(kChars, false), false, 800, 224, 0));
  EditTextSpec e;
  e.w = 124, e.h = 80;  // 120 pixels of text: eight 15-pixel glyphs (size 25.6)
  e.fontId = 1;
  e.fontSize = 25.6;
  e.useOutlines = true;
  e.wordWrap = true;
  e.multiline = true;
  e.align = 3;
  e.text = "AB CD EFG HIJ";
  movie.Tag(37, EditTextBody(5, e));
  movie.PlaceObject2(1, 5, "field").ShowFrame();
  auto player = LoadPlayer(movie.Build());
  auto* field = player->Root()->ChildByName("field", true)->AsEditText();
  ASSERT_NE(field, nullptr);
  Typesetter engine;
  movie::render::AssetCache cache;
  auto& assets = cache.For(field->movie);
  auto L = engine.Layout(*field, &assets);
  ASSERT_EQ(L.lines.size(), 2u);
  // "AB CD": 75 pixels on a 120-pixel line, the 45 left over widen the one gap.
  EXPECT_NEAR(L.lines[0].glyphs[3].x, 90, 1e-6);   // C
  EXPECT_NEAR(L.lines[0].glyphs[4].x, 105, 1e-6);  // D
  EXPECT_NEAR(L.lines[0].width, 120, 1e-6);
  EXPECT_NEAR(L.lines[1].glyphs[4].x, 60, 1e-6);   // the last line keeps its spacing: H
  TextFormat base;
  base.face = "Blocks";
  base.size = 25.6;
  TextFormat wide = base;
  wide.letterSpacing = 3;
  movie::render::StyledText text{"ABC", {{0, 2, wide}, {2, 3, base}}};
  auto spaced = engine.Layout(text, 200, 40, false, true, &assets, false);
  ASSERT_EQ(spaced.lines.size(), 1u);
  EXPECT_NEAR(spaced.lines[0].glyphs[1].x, 18, 1e-6);
  EXPECT_NEAR(spaced.lines[0].glyphs[2].x, 36, 1e-6);
}


// Scripts read a field's metrics from the layout it is drawn with: a field made
// by createTextField and given longer and longer text reports growing sizes,
// and its scroll range opens once the lines overflow the box.
TEST(TextFieldMetrics, ScriptsReadTheLayout) {
  const char* const texts[] = {"A", "A wider line", "one\rtwo", "one\rtwo\rthree\rfour\rfive\rsix"};
  const char* const props[] = {"textWidth", "textHeight", "maxscroll", "bottomScroll", "scroll", "maxhscroll"};
  SwfBuilder movie(8, 12, 200, 200);
  ActionBuilder a;
  a.Push({40, 100, 10, 10, 1, "f", 6}).Push("_root").GetVariable().Push("createTextField").Op(0x52).Pop();
  a.Push("f").GetVariable().Push("multiline").Push(true).SetMember();
  for (const char* text : texts) {
    a.Push("f").GetVariable().Push("text").Push(text).SetMember();
    for (const char* prop : props) a.Push("f").GetVariable().Push(prop).GetMember().Trace();
  }
  // Scrolling stops at the last page; a scrolled field shows its last line at the bottom.
  a.Push("f").GetVariable().Push("scroll").Push(100).SetMember();
  for (const char* prop : {"scroll", "bottomScroll"}) a.Push("f").GetVariable().Push(prop).GetMember().Trace();
  a.Push("f").GetVariable().Push("scroll").Push(-5).SetMember();
  a.Push("f").GetVariable().Push("scroll").GetMember().Trace();
  // The first line's index (scroll - 1) wraps as a 32-bit integer before it
  // is clamped: 2^31 wraps to -2^31, one less is the largest index.
  for (double wraps : {2147483648.0, 2147483649.0}) {
    a.Push("f").GetVariable().Push("scroll").Push(wraps).SetMember();
    a.Push("f").GetVariable().Push("scroll").GetMember().Trace();
  }
  // Shorter text brings a scrolled field back to its first line.
  a.Push("f").GetVariable().Push("scroll").Push(100).SetMember();
  a.Push("f").GetVariable().Push("text").Push("A").SetMember();
  a.Push("f").GetVariable().Push("scroll").GetMember().Trace();
  movie.DoAction(a).ShowFrame();
  std::vector<double> traced;
  movie::Player player;
  player.SetTraceSink([&](const std::string& line) { traced.push_back(std::stod(line)); });
  std::string error;
  ASSERT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
  player.AdvanceFrame();
  const size_t n = std::size(props);
  ASSERT_EQ(traced.size(), std::size(texts) * n + 6);
  struct Metrics {
    double width, height, maxScroll, bottomScroll, scroll, maxHScroll;
  };
  std::vector<Metrics> m;
  for (size_t i = 0; i < std::size(texts); ++i) {
    const double* v = &traced[i * n];
    m.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
  }
  EXPECT_GT(m[0].width, 0);
  EXPECT_GT(m[0].height, 0);
  for (const auto& each : m) {  // whole pixels, the fraction cut off
    EXPECT_EQ(each.width, std::floor(each.width));
    EXPECT_EQ(each.height, std::floor(each.height));
  }
  EXPECT_GT(m[1].width, m[0].width);           // a longer line is wider
  EXPECT_DOUBLE_EQ(m[1].height, m[0].height);  // and as tall
  EXPECT_GT(m[2].height, 1.5 * m[0].height);   // two lines are taller
  EXPECT_GT(m[3].height, m[2].height);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m[i].maxScroll, 1) << texts[i];
    EXPECT_EQ(m[i].scroll, 1) << texts[i];
    EXPECT_EQ(m[i].maxHScroll, 0) << texts[i];
  }
  EXPECT_EQ(m[2].bottomScroll, 2);
  // Six lines in a 40-pixel box: only some show, the rest scroll into view.
  EXPECT_GT(m[3].maxScroll, 1);
  EXPECT_LT(m[3].bottomScroll, 6);
  EXPECT_EQ(m[3].bottomScroll + m[3].maxScroll - 1, 6);
  const double* end = &traced[std::size(texts) * n];
  EXPECT_EQ(end[0], m[3].maxScroll);
  EXPECT_EQ(end[1], 6);
  EXPECT_EQ(end[2], 1);
  EXPECT_EQ(end[3], m[3].maxScroll);
  EXPECT_EQ(end[4], 1);
  EXPECT_EQ(end[5], 1);
}

// A field's type and autoSize take their names in any case; another name
// leaves the type as it is and turns autoSize off.
TEST(TextFieldMetrics, NamedValuesInAnyCase) {
  SwfBuilder movie(8, 12, 200, 200);
  ActionBuilder a;
  a.Push({40, 100, 10, 10, 1, "f", 6}).Push("_root").GetVariable().Push("createTextField").Op(0x52).Pop();
  for (const char* type : {"Input", "bogus", "dYnAmIc", "", "INPUT"}) {
    a.Push("f").GetVariable().Push("type").Push(type).SetMember();
    a.Push("f").GetVariable().Push("type").GetMember().Trace();
  }
  for (const char* size : {"RIGHT", "cEnter", "lefts", "Left"}) {
    a.Push("f").GetVariable().Push("autoSize").Push(size).SetMember();
    a.Push("f").GetVariable().Push("autoSize").GetMember().Trace();
  }
  movie.DoAction(a).ShowFrame();
  EXPECT_EQ(TracesOfMovie(movie), (std::vector<std::string>{"input", "input", "dynamic", "dynamic", "input",
                                                                 "right", "center", "none", "left"}));
}

// createTextField takes its box in whole pixels (numbers cut to integers, NaN
// and infinities 0), and a box of negative size reaches back from its corner:
// it is drawn there and measured as wide as it reaches.
TEST(TextRender, CreatedFieldBoxInWholePixelsAndNegativeSizes) {
  SwfBuilder movie(8, 12, 100, 100);
  ActionBuilder a;
  // Arguments go in reverse: height, width, y, x, depth, name, their count.
  a.Push({"-2.5", 1.7, -2.9, 2.9, 1, "g", 6}).Push("_root").GetVariable().Push("createTextField").Op(0x52).Pop();
  a.Push({"text", "text", "text", "text", 3, "h", 6});
  a.Push("_root").GetVariable().Push("createTextField").Op(0x52).Pop();
  a.Push({-30, -40, 50, 60, 2, "f", 6}).Push("_root").GetVariable().Push("createTextField").Op(0x52).Pop();
  for (const char* field : {"g", "h", "f"})
    for (const char* prop : {"_x", "_y", "_width", "_height"})
      a.Push(field).GetVariable().Push(prop).GetMember().Trace();
  a.Push("f").GetVariable().Push("background").Push(true).SetMember();
  a.Push("f").GetVariable().Push("backgroundColor").Push(0x0000ff).SetMember();
  movie.DoAction(a).ShowFrame();
  EXPECT_EQ(TracesOfMovie(movie),
            (std::vector<std::string>{"2", "-2", "1", "2", "0", "0", "0", "0", "60", "50", "40", "30"}));
  auto player = LoadPlayer(movie.Build());
  Surface s(RenderCopy(*player, 100, 100));
  EXPECT_EQ(PixelAt(s, 25, 25), 0xff0000ffu);  // inside the box from (20, 20) to (60, 50)
  EXPECT_EQ(PixelAt(s, 55, 45), 0xff0000ffu);
  EXPECT_EQ(PixelAt(s, 65, 25), 0xffffffffu);  // beyond its corner
  EXPECT_EQ(PixelAt(s, 25, 55), 0xffffffffu);
}

// An auto-sized field's box fits its text whenever the text or its settings
// change: as tall as the text and 2 pixels more each side, as wide unless it
// wraps, keeping its left edge, centre or right edge. Before SWF 8 the spaces
// that end a paragraph take room; from SWF 8 only where it is not
// right-aligned or centred. Empty text has no height.
TEST(TextFieldMetrics, AutoSizeFitsTheBoxToTheText) {
  struct Case {
    uint8_t version;
    const char* autoSize;
    const char* align;
    const char* text;
    std::vector<std::string> xWidthHeightTextWidth;
  };
  // Glyphs of 10240 units in a 20480-unit em are 10 pixels wide at 20 pixels;
  // the font's ascent and descent make 20 pixels.
  const Case cases[] = {
      {8, "left", "left", "AB ", {"100", "34", "24", "30"}},
      {8, "right", "right", "AB ", {"86", "24", "24", "20"}},
      {7, "right", "right", "AB ", {"76", "34", "24", "30"}},
      {8, "center", "center", "AB ", {"93", "24", "24", "20"}},
      {7, "center", "left", " ", {"98", "14", "24", "10"}},
      {8, "right", "left", "", {"106", "4", "4", "0"}},
      {8, "none", "left", "AB ", {"100", "10", "10", "30"}},
  };
  std::vector<GlyphSpec> glyphs = BlockGlyphs(" AB", true);
  for (GlyphSpec& g : glyphs) g.advance = 10240;
  for (const Case& c : cases) {
    SwfBuilder movie(c.version, 12, 200, 100);
    movie.Tag(75, Font2Body(1, "Blocks3", glyphs, true, 16384, 4096, 0));
    ActionBuilder a;
    a.Push({10, 10, 0, 100, 1, "f", 6}).Push("_root").GetVariable().Push("createTextField").Op(0x52).Pop();
    a.Push("f").GetVariable().Push("embedFonts").Push(true).SetMember();
    a.Push("tf").Push(20).Push("Blocks3").Push(2).Push("TextFormat").Op(0x40).SetVariable();  // new TextFormat
    a.Push("tf").GetVariable().Push("align").Push(c.align).SetMember();
    a.Push("tf").GetVariable().Push(1).Push("f").GetVariable().Push("setNewTextFormat").Op(0x52).Pop();
    a.Push("f").GetVariable().Push("autoSize").Push(c.autoSize).SetMember();
    a.Push("f").GetVariable().Push("text").Push(c.text).SetMember();
    for (const char* prop : {"_x", "_width", "_height", "textWidth"})
      a.Push("f").GetVariable().Push(prop).GetMember().Trace();
    movie.DoAction(a).ShowFrame();
    EXPECT_EQ(TracesOfMovie(movie), c.xWidthHeightTextWidth)
        << "SWF " << int(c.version) << ", " << c.autoSize << ", " << c.align << " \"" << c.text << "\"";
  }
}

// An embedded font's advances, ascent and descent are kept in whole twips
// (the fraction cut off); a field's text height counts the leading between
// its lines and, for a single line, the leading after it; each half of CR LF
// breaks a line; the space a line wraps at counts in the text's width.
TEST(TextFieldMetrics, EmbeddedMeasuresInWholeTwipsAndLinesWithTheirLeading) {
  struct Case {
    const char* text;
    bool wordWrap;
    std::vector<std::string> textWidthHeightLines;
  };
  // At 10 pixels (200 twips) an "a" of 1023 units is 199.8 twips, kept as
  // 199; the ascent of 1023 units and descent of 2 make 199 + 0 twips, so a
  // line is 9.95 pixels high, with 3 pixels of leading.
  const Case cases[] = {
      {"aaaaaaaaaaaaaaaaaaaaaaaaa", false, {"248", "12", "1"}},  // 25 x 9.95; 9.95 + 3
      {"a\ra\ra", false, {"9", "35", "3"}},                      // 3 x 9.95 + 2 x 3
      {"a\r\na", false, {"9", "35", "3"}},
      {"a\n\na", false, {"9", "35", "3"}},
      {"aaaa aaaa", true, {"44", "22", "2"}},  // "aaaa " 39.8 + 5 wide within a 60-pixel line
  };
  std::vector<GlyphSpec> glyphs;
  glyphs.push_back({'a', ShapeBuilder{0}, 1023});
  glyphs.push_back({' ', ShapeBuilder{0}, 512});
  for (const Case& c : cases) {
    SwfBuilder movie(8, 12, 200, 100);
    movie.Tag(48, Font2Body(1, "Odd", glyphs, false, 1023, 2, 0));
    ActionBuilder a;
    a.Push({100, 64, 0, 0, 1, "f", 6}).Push("_root").GetVariable().Push("createTextField").Op(0x52).Pop();
    a.Push("f").GetVariable().Push("embedFonts").Push(true).SetMember();
    a.Push("f").GetVariable().Push("multiline").Push(true).SetMember();
    a.Push("f").GetVariable().Push("wordWrap").Push(c.wordWrap).SetMember();
    a.Push("tf").Push(10).Push("Odd").Push(2).Push("TextFormat").Op(0x40).SetVariable();  // new TextFormat
    a.Push("tf").GetVariable().Push("leading").Push(3).SetMember();
    a.Push("tf").GetVariable().Push(1).Push("f").GetVariable().Push("setNewTextFormat").Op(0x52).Pop();
    a.Push("f").GetVariable().Push("text").Push(c.text).SetMember();
    for (const char* prop : {"textWidth", "textHeight", "bottomScroll"})
      a.Push("f").GetVariable().Push(prop).GetMember().Trace();
    movie.DoAction(a).ShowFrame();
    EXPECT_EQ(TracesOfMovie(movie), c.textWidthHeightLines) << c.text;
  }
}

}  // namespace
}  // namespace quorvane::testing::render
