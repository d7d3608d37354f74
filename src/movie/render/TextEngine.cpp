/*
 * Turns an edit field's text into styled runs and a laid-out, drawable block of lines. The styled
 * text comes from the field's script-set format runs, from its HTML text, or from the plain text.
 * Layout measures every character with an embedded font or with a Pango device font, breaks
 * paragraphs into lines, and applies margins, indent, alignment and justification. TextLayout's
 * queries map between byte offsets, points and lines for carets, selection and scrolling.
 * DrawField paints the background, border, glyphs, underlines and selection under the field's
 * matrix and colour transform. Pango glyphs and metrics are cached inside each TextEngine.
 */
#include "movie/render/TextEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "movie/display/CharFormat.h"
#include "movie/display/EditText.h"
#include "movie/swf/Utf8.h"

namespace quorvane::movie::render {

namespace {

// Kept on every side: lines start at x = kGutter, the first line's top is at y = kGutter, and
// avail subtracts 2 * kGutter.
constexpr double kGutter = 2;  // pixels between a field's box and its text

// Lower-cases ASCII bytes only; bytes of multibyte UTF-8 sequences pass through unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsBreak(uint32_t c) { return c == '\r' || c == '\n'; }
bool IsSpace(uint32_t c) { return c == ' ' || c == '\t'; }

// Maps the three device-font aliases, compared without case, to fontconfig generic families; an
// empty face counts as _sans. Any other name is returned exactly as given.
std::string FamilyFor(const std::string& face) {
  std::string l = Lower(face);
  if (l == "_sans" || l.empty()) return "Sans";
  if (l == "_serif") return "Serif";
  if (l == "_typewriter") return "Monospace";
  return face;
}

// Accepts an optional '#' and then an optional 0x, followed by one to eight hex digits, and keeps
// the low 24 bits. For example, "#FF8800" gives 0xff8800 and "0x123" gives 0x123. Anything else
// returns the fallback.
uint32_t ParseColor(std::string_view v, uint32_t fallback) {
  if (!v.empty() && v[0] == '#') v.remove_prefix(1);
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
  if (v.empty() || v.size() > 8) return fallback;
  uint32_t c = 0;
  for (char ch : v) {
    int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
            : (ch >= 'a' && ch <= 'f')                  ? ch - 'a' + 10
            : (ch >= 'A' && ch <= 'F')                  ? ch - 'A' + 10
                                                        : -1;
    if (d < 0) return fallback;
    c = (c << 4) | static_cast<uint32_t>(d);
  }
  return c & 0xffffff;
}

// The view is copied into a string first because strtod needs a terminated buffer. Text with no
// leading number, and infinite or NaN results, give the fallback; trailing text after the number
// is ignored.
double ParseNumber(std::string_view v, double fallback) {
  std::string s(v);
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(d)) return fallback;
  return d;
}

// One parsed tag, "<font size='+2'>" for example: the name is font and attrs holds size set to +2.
struct HtmlTag {
  std::string name;  // lower case, without '/'
  bool closing = false, selfClosing = false;
  std::map<std::string, std::string> attrs;  // lower-case names
};

// Parses the text between '<' and '>'. A leading '/' marks a closing tag and any later '/' marks
// it self-closing. Attribute values may be quoted or bare, and an attribute without '=' gets an
// empty value. A repeated attribute name keeps its last value.
HtmlTag ParseTag(std::string_view body) {
  HtmlTag t;
  size_t i = 0;
  while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
  if (i < body.size() && body[i] == '/') t.closing = true, ++i;
  size_t start = i;
  while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])) && body[i] != '/') ++i;
  t.name = Lower(body.substr(start, i - start));
  while (i < body.size()) {
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    if (i >= body.size()) break;
    if (body[i] == '/') {
      t.selfClosing = true;
      ++i;
      continue;
    }
    size_t ns = i;
    while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i])) && body[i] != '/') ++i;
    std::string name = Lower(body.substr(ns, i - ns));
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    std::string value;
    if (i < body.size() && body[i] == '=') {
      ++i;
      while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
      if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
        char q = body[i++];
        size_t vs = i;
        while (i < body.size() && body[i] != q) ++i;
        value = std::string(body.substr(vs, i - vs));
        if (i < body.size()) ++i;
      } else {
        size_t vs = i;
        while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
        value = std::string(body.substr(vs, i - vs));
      }
    }
    if (!name.empty()) t.attrs[name] = value;
    // If no character was consumed at this position, the loop steps over one byte so it cannot
    // stall, for example on a stray '='.
    if (i == ns) ++i;
  }
  return t;
}

// Appends plain text with one format, merging with the previous run when equal.
void AppendText(StyledText& st, std::string_view text, const TextFormat& f) {
  // Runs stay contiguous and ordered: each new run begins where the text ended before the append.
  if (text.empty()) return;
  size_t begin = st.text.size();
  st.text.append(text);
  if (!st.runs.empty() && st.runs.back().end == begin && st.runs.back().format == f) {
    st.runs.back().end = st.text.size();
    return;
  }
  st.runs.push_back({begin, st.text.size(), f});
}

}  // namespace

// Reads one code point at i and advances i past it. For example, bytes C3 A9 give (0x03 << 6) |
// 0x29 = 0xE9. A lead byte without enough continuation bytes, or a stray continuation byte, yields
// U+FFFD and consumes one byte, so the caller always makes progress. The caller must ensure i <
// s.size().
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xc0) == 0x80; };
  if (c < 0x80) {
    ++i;
    return c;
  }
  if ((c & 0xe0) == 0xc0 && cont(i + 1)) {
    uint32_t cp = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3fu);
    i += 2;
    return cp;
  }
  if ((c & 0xf0) == 0xe0 && cont(i + 1) && cont(i + 2)) {
    uint32_t cp = ((c & 0x0fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3fu) << 6) |
                  (static_cast<unsigned char>(s[i + 2]) & 0x3fu);
    i += 3;
    return cp;
  }
  if ((c & 0xf8) == 0xf0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    uint32_t cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3fu) << 12) |
                  ((static_cast<unsigned char>(s[i + 2]) & 0x3fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3fu);
    i += 4;
    return cp;
  }
  ++i;
  return 0xfffd;
}

// The returned index never passes s.size(), even at the end of the text.
size_t NextCharIndex(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  DecodeUtf8(s, i);
  return std::min(i, s.size());
}

// Walks back over at most three continuation bytes to a lead byte. For example, in "aé" (61 C3 A9)
// from i = 3 it tests index 2, which is a continuation byte, and stops at 1.
size_t PrevCharIndex(std::string_view s, size_t i) {
  if (i == 0) return 0;
  i = std::min(i, s.size());
  size_t j = i - 1;
  while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xc0) == 0x80 && i - j < 4) --j;
  return j;
}

// Returns the run that contains the byte, or a shared default format when there are no runs.
const TextFormat& StyledText::FormatAt(size_t byte) const {
  static const TextFormat kDefault;
  if (runs.empty()) return kDefault;
  for (const auto& r : runs)
    if (byte >= r.begin && byte < r.end) return r.format;
  // A byte at or after the end of the text takes the last run's format, so a caret at the end
  // matches the text before it. A byte in a gap between runs takes the first run's format.
  return byte >= text.size() ? runs.back().format : runs.front().format;
}

// The result always has exactly one run covering all of the converted text, even when the text is
// empty.
StyledText PlainStyledText(std::string_view text, const TextFormat& base) {
  StyledText st;
  st.text.reserve(text.size());
  // Line breaks: CR LF and LF become CR.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    st.text.push_back(text[i] == '\n' ? '\r' : text[i]);
  }
  st.runs.push_back({0, st.text.size(), base});
  return st;
}

// Walks the HTML once and accumulates literal text in pending. pending is flushed into a run with
// the current format before each tag changes the format. Formats nest on a stack whose bottom
// frame holds base and is never popped. A '<' with no matching '>' is kept as literal text.
// Comments, doctype and processing-instruction tags are skipped.
StyledText ParseHtmlText(std::string_view html, const TextFormat& base, bool condenseWhite) {
  StyledText st;
  struct Frame {
    std::string tag;
    TextFormat format;
  };
  std::vector<Frame> stack{{"", base}};
  auto cur = [&]() -> TextFormat& { return stack.back().format; };
  auto newParagraph = [&]() {
    if (!st.text.empty() && st.text.back() != '\r') AppendText(st, "\r", cur());
  };
  // Drops the newest frame with this tag together with every frame above it. A mis-nested close
  // such as "<b><i></b>" therefore also ends the <i>. A close tag with no open frame changes
  // nothing.
  auto pop = [&](const std::string& tag) {
    for (size_t k = stack.size(); k-- > 1;) {
      if (stack[k].tag == tag) {
        stack.resize(k);
        return;
      }
    }
  };
  std::string pending;
  bool lastWasSpace = false;
  auto flush = [&]() {
    AppendText(st, pending, cur());
    pending.clear();
  };
  for (size_t i = 0; i < html.size();) {
    char c = html[i];
    if (c == '<') {
      size_t close = html.find('>', i);
      if (close == std::string_view::npos) {
        pending.push_back(c);
        ++i;
        continue;
      }
      flush();
      HtmlTag t = ParseTag(html.substr(i + 1, close - i - 1));
      i = close + 1;
      // Names starting with '!' or '?' cover comments and declarations; an empty name such as "<>"
      // is dropped too.
      if (t.name.empty() || t.name[0] == '!' || t.name[0] == '?') continue;
      // Closing a paragraph or list item adds a CR in the format outside it. Consecutive
      // paragraphs therefore get one break each, and newParagraph skips a second break.
      if (t.closing) {
        if (t.name == "p") {
          pop("p");
          AppendText(st, "\r", cur());
        } else if (t.name == "li") {
          pop("li");
          AppendText(st, "\r", cur());
        } else {
          pop(t.name);
        }
        continue;
      }
      // br and sbr are handled before the stack push, so they never open a frame. The break takes
      // the current format.
      if (t.name == "br" || t.name == "sbr") {
        AppendText(st, "\r", cur());
        lastWasSpace = false;
        continue;
      }
      TextFormat f = cur();
      if (t.name == "b") {
        f.bold = true;
      } else if (t.name == "i") {
        f.italic = true;
      } else if (t.name == "u") {
        f.underline = true;
      } else if (t.name == "a") {
        if (auto it = t.attrs.find("href"); it != t.attrs.end()) f.url = it->second;
      } else if (t.name == "font") {
        if (auto it = t.attrs.find("face"); it != t.attrs.end()) f.face = it->second;
        if (auto it = t.attrs.find("color"); it != t.attrs.end()) f.color = ParseColor(it->second, f.color);
        if (auto it = t.attrs.find("letterspacing"); it != t.attrs.end()) {
          f.letterSpacing = ParseNumber(it->second, f.letterSpacing);
        }
        // A signed value is relative to the current size, and either kind is at least 1. For
        // example, 12 with "+2" becomes 14, 12 with "-20" becomes 1, and "9" sets 9.
        if (auto it = t.attrs.find("size"); it != t.attrs.end() && !it->second.empty()) {
          const std::string& v = it->second;
          double n = ParseNumber(v, f.size);
          if (v[0] == '+' || v[0] == '-')
            f.size = std::max(1.0, f.size + n);
          else
            f.size = std::max(1.0, n);
        }
      } else if (t.name == "p") {
        // A paragraph opened in the middle of a line first ends that line, unless the text already
        // ends with a CR.
        newParagraph();
        if (auto it = t.attrs.find("align"); it != t.attrs.end()) {
          std::string a = Lower(it->second);
          f.align = a == "right" ? 1 : a == "center" ? 2 : a == "justify" ? 3 : 0;
        }
      } else if (t.name == "li") {
        // A list item starts on its own line and is indented 20 pixels more than its parent.
        newParagraph();
        f.indent = f.indent + 0;
        f.leftMargin += 20;
      } else if (t.name == "textformat") {
        auto num = [&](const char* key, double& field) {
          if (auto it = t.attrs.find(key); it != t.attrs.end()) field = std::max(0.0, ParseNumber(it->second, field));
        };
        num("leftmargin", f.leftMargin);
        num("rightmargin", f.rightMargin);
        num("indent", f.indent);
        if (auto it = t.attrs.find("leading"); it != t.attrs.end()) f.leading = ParseNumber(it->second, f.leading);
        double block = 0;
        num("blockindent", block);
        f.leftMargin += block;
      } else if (!t.selfClosing) {
        // Unknown tags keep the current format so their closing tag pops cleanly.
      }
      if (t.selfClosing) continue;
      stack.push_back({t.name, f});
      // The bullet, U+2022 followed by a space, is appended after the push, so it takes the item's
      // own format.
      if (t.name == "li") {
        AppendText(st, "\xE2\x80\xA2 ", cur());
      }
      continue;
    }
    if (c == '&') {
      size_t semi = html.find(';', i);
      // Only entities whose name is at most nine characters are considered. An unknown name, or a
      // numeric value of 0, leaves cp at 0, and the '&' then falls through as a literal character.
      if (semi != std::string_view::npos && semi - i <= 10) {
        std::string ent = Lower(html.substr(i + 1, semi - i - 1));
        uint32_t cp = 0;
        if (ent == "lt") cp = '<';
        else if (ent == "gt") cp = '>';
        else if (ent == "amp") cp = '&';
        else if (ent == "quot") cp = '"';
        else if (ent == "apos") cp = '\'';
        else if (ent == "nbsp") cp = 0xa0;
        else if (ent.size() > 1 && ent[0] == '#') {
          // The entity was lower-cased, so both "&#X41;" and "&#x41;" read as hex 41.
          bool hex = ent[1] == 'x';
          std::string digits = ent.substr(hex ? 2 : 1);
          if (!digits.empty() && digits.size() <= 8 &&
              digits.find_first_not_of(hex ? "0123456789abcdef" : "0123456789") == std::string::npos)
            cp = static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
        }
        // A numeric reference that is not a Unicode scalar value, such as a surrogate, becomes
        // U+FFFD.
        if (cp) {
          swf::AppendUtf8(pending, swf::IsScalarValue(cp) ? cp : 0xFFFD);
          lastWasSpace = false;
          i = semi + 1;
          continue;
        }
      }
    }
    // With condenseWhite, a run of whitespace becomes one space. Whitespace before any text is
    // dropped entirely. Tags do not reset lastWasSpace, so "a <b> b" still gets a single space.
    if (condenseWhite && std::isspace(static_cast<unsigned char>(c))) {
      if (!lastWasSpace && !(st.text.empty() && pending.empty())) pending.push_back(' ');
      lastWasSpace = true;
      ++i;
      continue;
    }
    lastWasSpace = false;
    // Without condenseWhite, a CR LF pair is reduced to its CR, and a lone LF becomes CR below.
    if (c == '\r' && i + 1 < html.size() && html[i + 1] == '\n') {
      ++i;
      continue;
    }
    pending.push_back(c == '\n' ? '\r' : c);
    ++i;
  }
  flush();
  // The last paragraph's end adds no empty line.
  if (!st.text.empty() && st.text.back() == '\r') {
    st.text.pop_back();
    // Removing the final CR shortens the last run. If that leaves the run empty, it is removed.
    if (!st.runs.empty()) {
      st.runs.back().end = st.text.size();
      if (st.runs.back().begin >= st.runs.back().end) st.runs.pop_back();
    }
  }
  // Text with no runs at all, such as empty HTML, still gets one base run so FormatAt and Layout
  // have a format.
  if (st.runs.empty()) st.runs.push_back({0, st.text.size(), base});
  return st;
}

// ---- layout helpers ----

int TextLayout::LineOf(size_t byte) const {
  // Finds the line whose begin..end holds the byte. A wrapped line's end equals the next line's
  // begin, so a byte on that boundary belongs to the next line. A paragraph line ends on its CR,
  // so a caret on the CR stays on that line.
  if (lines.empty()) return 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool last = i + 1 == lines.size();
    // A byte before this line's start falls in the gap after the previous line and is reported as
    // that line.
    if (byte < lines[i].begin) return static_cast<int>(i > 0 ? i - 1 : 0);
    if (byte <= lines[i].end && (last || byte < lines[i + 1].begin)) return static_cast<int>(i);
  }
  return static_cast<int>(lines.size() - 1);
}

// Chooses the first line whose bottom is below y, or the last line. Then it returns the byte of
// the first glyph whose midpoint lies right of x, so clicking the left half of a glyph puts the
// caret before it. Points past every glyph give line.end.
size_t TextLayout::IndexAt(double x, double y) const {
  if (lines.empty()) return 0;
  size_t li = 0;
  while (li + 1 < lines.size() && y >= lines[li].y + lines[li].Height()) ++li;
  const LaidLine& line = lines[li];
  double lx = x - line.x;
  for (const auto& g : line.glyphs) {
    if (g.byte >= line.end) break;
    if (lx < g.x + g.width / 2) return g.byte;
  }
  return line.end;
}

// With no lines, the caret sits in the top-left gutter and is 12 pixels tall.
void TextLayout::CaretAt(size_t byte, double& x, double& top, double& bottom) const {
  if (lines.empty()) {
    x = kGutter;
    top = kGutter;
    bottom = kGutter + 12;
    return;
  }
  const LaidLine& line = lines[LineOf(byte)];
  x = line.x;
  // The caret x is the right edge of the last glyph that starts before the byte, or the line's
  // left edge if there is none.
  for (const auto& g : line.glyphs) {
    if (g.byte >= byte) break;
    x = line.x + g.x + g.width;
  }
  top = line.y;
  bottom = line.y + line.ascent + line.descent;
}

// scroll is 1-based. The function counts lines from the first shown one while each line's bottom,
// measured from that first line's top plus the gutter, stays within fieldHeight - kGutter. For
// example, with fieldHeight 100 and 20-pixel lines it counts 4, because the fifth line reaches 102
// > 98. At least one line is always counted, even one that is taller than the field.
int TextLayout::VisibleLines(int scroll) const {
  int first = std::clamp(scroll, 1, std::max<int>(1, lines.size())) - 1;
  if (lines.empty()) return 1;
  double top = lines[first].y, limit = fieldHeight - kGutter;
  int n = 0;
  for (size_t i = first; i < lines.size(); ++i) {
    if (lines[i].y + lines[i].ascent + lines[i].descent - top + kGutter > limit && n > 0) break;
    ++n;
  }
  return std::max(n, 1);
}

// Linear search over first lines, calling VisibleLines each time. For example, with 10 lines and 4
// visible per page it returns 7, since 7 + 4 - 1 = 10.
int TextLayout::MaxScroll() const {
  if (lines.empty()) return 1;
  // The highest first line that still shows the last line.
  int n = static_cast<int>(lines.size());
  for (int first = 1; first <= n; ++first)
    if (first + VisibleLines(first) - 1 >= n) return first;
  return n;
}

// ---- the engine ----

TextEngine::TextEngine() {
  // All Pango shaping and metrics go through this one context. DeviceGlyphFor changes its font
  // description on every cache miss.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  context_ = pango_font_map_create_context(map);
  cairo_font_options_t* opts = cairo_font_options_create();
  // Metric hinting off and unrounded glyph positions keep advances fractional. Measured widths
  // then do not depend on the pixel grid or the current scale.
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_, opts);
  cairo_font_options_destroy(opts);
  pango_context_set_round_glyph_positions(context_, FALSE);
  pango_context_set_language(context_, pango_language_from_string("en"));
}

// fonts_ holds one reference per cached device glyph, taken in DeviceGlyphFor. All of them are
// released together here.
TextEngine::~TextEngine() {
  for (PangoFont* f : fonts_) g_object_unref(f);
  if (context_) g_object_unref(context_);
}

// Cache key: resolved family, bold, italic and the size clamped to 0.5..2048 in 1/64 units. For
// example, 12.3 gives lround(787.2) = 787, so sizes closer together than about 1/128 share cache
// entries.
TextEngine::FontKey TextEngine::KeyFor(const TextFormat& f) const {
  return {FamilyFor(f.face), f.bold, f.italic, static_cast<int>(std::lround(std::clamp(f.size, 0.5, 2048.0) * 64))};
}

PangoFontDescription* TextEngine::Description(const TextFormat& f) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, FamilyFor(f.face).c_str());
  pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(d, std::clamp(f.size, 0.5, 2048.0) * PANGO_SCALE);
  return d;
}

// Shapes a single code point with the best device font Pango picks for it. The result is cached
// per (font key, code point), and a failed lookup is cached as an empty DeviceGlyph whose font is
// null. A tab is shaped as a space and a non-scalar code as U+FFFD.
TextEngine::DeviceGlyph TextEngine::DeviceGlyphFor(const TextFormat& f, uint32_t code) {
  FontKey key = KeyFor(f);
  auto k = std::make_pair(key, code);
  if (auto it = glyphs_.find(k); it != glyphs_.end()) return it->second;
  DeviceGlyph out;
  std::string s;
  swf::AppendUtf8(s, code == '\t' ? ' ' : swf::IsScalarValue(code) ? code : 0xFFFD);
  PangoFontDescription* desc = Description(f);
  pango_context_set_font_description(context_, desc);
  pango_font_description_free(desc);
  GList* items = pango_itemize(context_, s.c_str(), 0, static_cast<int>(s.size()), nullptr, nullptr);
  if (items) {
    auto* item = static_cast<PangoItem*>(items->data);
    PangoGlyphString* gs = pango_glyph_string_new();
    pango_shape(s.c_str() + item->offset, item->length, &item->analysis, gs);
    // Only the first item is shaped. Its first glyph is the one drawn, while the advance sums
    // every glyph in that item.
    if (gs->num_glyphs > 0 && item->analysis.font) {
      out.font = item->analysis.font;
      g_object_ref(out.font);
      fonts_.push_back(out.font);
      out.glyph = gs->glyphs[0].glyph;
      double adv = 0;
      for (int i = 0; i < gs->num_glyphs; ++i) adv += gs->glyphs[i].geometry.width;
      out.advance = adv / PANGO_SCALE;
    }
    pango_glyph_string_free(gs);
    for (GList* l = items; l; l = l->next) pango_item_free(static_cast<PangoItem*>(l->data));
    g_list_free(items);
  }
  // A miss is stored as well, so a missing glyph is not shaped again for the same key.
  glyphs_[k] = out;
  return out;
}

// Ascent and descent of the device font for this format, cached by the same key as the glyphs.
TextEngine::DeviceMetrics TextEngine::DeviceMetricsFor(const TextFormat& f) {
  FontKey key = KeyFor(f);
  if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
  DeviceMetrics m;
  PangoFontDescription* desc = Description(f);
  PangoFontMetrics* pm = pango_context_get_metrics(context_, desc, pango_language_from_string("en"));
  pango_font_description_free(desc);
  if (pm) {
    m.ascent = pango_font_metrics_get_ascent(pm) / double(PANGO_SCALE);
    m.descent = pango_font_metrics_get_descent(pm) / double(PANGO_SCALE);
    pango_font_metrics_unref(pm);
  }
  // Nonpositive metrics fall back to 0.9 and 0.2 of the size, the same ratios Layout uses for
  // embedded fonts without layout data.
  if (m.ascent <= 0) m.ascent = f.size * 0.9;
  if (m.descent <= 0) m.descent = f.size * 0.2;
  metrics_[key] = m;
  return m;
}

// Builds the base format from the field's definition. Twip values are divided by 20 to give
// pixels. Alignment codes above 3 read as 0, where 0 is left, 1 right, 2 center and 3 justify. The
// face, bold and italic come from the definition's font when the assets can load it.
TextFormat TextEngine::DefaultFormat(const display::EditText& field, MovieAssets* assets) {
  TextFormat f;
  f.color = field.textColor & 0xffffff;
  if (const auto* def = field.def.get()) {
    if (def->fontHeight) f.size = def->fontHeight / 20.0;
    f.align = def->align <= 3 ? def->align : 0;
    f.leftMargin = def->leftMargin / 20.0;
    f.rightMargin = def->rightMargin / 20.0;
    f.indent = def->indent / 20.0;
    f.leading = def->leading / 20.0;
    if (def->fontId && assets) {
      if (const LoadedFont* font = assets->Font(*def->fontId)) {
        if (!font->def.name.empty()) f.face = font->def.name;
        f.bold = font->def.bold;
        f.italic = font->def.italic;
      }
    }
  }
  return f;
}

namespace {

// A script's character format over the field's default.
TextFormat Merge(const TextFormat& base, const display::CharFormat& f, uint32_t defaultColor, uint32_t textColor) {
  // Only set fields override base. For example, with base size 12.5 (a 250-twip height), a script
  // size of 12 keeps 12.5 while 14 replaces it. A run with no colour, or with the definition's
  // colour, draws in textColor.
  TextFormat t = base;
  if (f.font) t.face = *f.font;
  // A size that is the definition's height rounded down keeps the exact height.
  if (f.size && *f.size > 0 && *f.size != static_cast<int32_t>(base.size)) t.size = *f.size;
  // The field's textColor wins over a run that still has the definition's colour.
  t.color = f.color && (*f.color & 0xffffff) != defaultColor ? (*f.color & 0xffffff) : textColor;
  if (f.bold) t.bold = *f.bold;
  if (f.italic) t.italic = *f.italic;
  if (f.underline) t.underline = *f.underline;
  if (f.url) t.url = *f.url;
  if (f.letterSpacing) t.letterSpacing = *f.letterSpacing;
  if (f.align) t.align = *f.align == "right" ? 1 : *f.align == "center" ? 2 : *f.align == "justify" ? 3 : 0;
  // Negative margins and block indents count as 0. The block indent adds to the left margin.
  if (f.leftMargin) t.leftMargin = std::max(0, *f.leftMargin);
  if (f.rightMargin) t.rightMargin = std::max(0, *f.rightMargin);
  if (f.indent) t.indent = *f.indent;
  if (f.leading) t.leading = *f.leading;
  if (f.blockIndent) t.leftMargin += std::max(0, *f.blockIndent);
  return t;
}

}  // namespace

// Picks the source of the styled text. Script runs are used when present, except on an HTML field
// with at most one run, which is parsed from htmlText. Fields without runs use the plain text.
StyledText TextEngine::FieldText(const display::EditText& field, MovieAssets* assets) {
  TextFormat base = DefaultFormat(field, assets);
  size_t covered = 0;
  for (const auto& r : field.runs) covered += r.length;
  bool useRuns = !field.runs.empty() && (!field.html || field.runs.size() > 1);
  if (field.html && !useRuns) return ParseHtmlText(field.htmlText, base, field.condenseWhite);
  if (!useRuns) return PlainStyledText(field.text, base);
  // The field's formats by UTF-16 ranges, mapped onto the text as it is drawn
  // (line breaks become CR).
  uint32_t defaultColor = field.def ? field.def->textColor & 0xffffff : 0;
  uint32_t textColor = field.textColor & 0xffffff;
  StyledText st;
  const std::string& text = field.text;
  // unit counts UTF-16 code units. runEnd is the end unit of run, and the inner loop advances run
  // until the current unit falls inside it. Characters past the last run keep the last run's
  // format.
  size_t unit = 0, run = 0, runEnd = field.runs[0].length;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    uint32_t cp = DecodeUtf8(text, i);
    while (run + 1 < field.runs.size() && unit >= runEnd) runEnd += field.runs[++run].length;
    // A code point above U+FFFF takes two units. For example, with runs of length 3 and 2 over
    // "ab😀c", the emoji covers units 2..3 of run 0 and c begins run 1.
    unit += cp >= 0x10000 ? 2 : 1;
    // The LF of a CR LF pair is counted as a unit but not emitted, since the CR already stands for
    // the break.
    if (cp == '\n' && start > 0 && text[start - 1] == '\r') continue;
    TextFormat f = Merge(base, field.runs[run].format, defaultColor, textColor);
    std::string piece = cp == '\n' ? std::string("\r") : text.substr(start, i - start);
    AppendText(st, piece, f);
  }
  (void)covered;
  // Empty text still gets a zero-length base run.
  if (st.runs.empty()) st.runs.push_back({0, 0, base});
  return st;
}

TextLayout TextEngine::Layout(const display::EditText& field, MovieAssets* assets) {
  StyledText st = FieldText(field, assets);
  // Any autoSize value other than "none" makes the box height follow the text.
  bool autoSize = field.autoSize != "none";
  TextLayout layout = Layout(st, field.width, field.height, field.wordWrap, field.embedFonts, assets, field.password);
  if (autoSize) {
    double h = layout.textHeight + 2 * kGutter;
    if (!field.wordWrap) {
      // The box fits the text: lay out again at that width so alignment follows it.
      double w = std::ceil(layout.textWidth) + 2 * kGutter;
      // The new box is positioned within the original width. For example, with width 200 and
      // textWidth 50.3, w = 55, "right" shifts by 145 and "center" by 72.5; "left" and other
      // values stay at 0.
      double shift = field.autoSize == "right" ? field.width - w : field.autoSize == "center" ? (field.width - w) / 2 : 0;
      layout = Layout(st, w, h, false, field.embedFonts, assets, field.password);
      // boxX moves the background, border and clip in DrawField, and the line shift moves the text
      // with them.
      layout.boxX = shift;
      for (auto& line : layout.lines) line.x += shift;
    }
    layout.fieldHeight = h;
  }
  return layout;
}

namespace {

// Spreads a wrapped line over the available width: the room left over goes to
// the spaces between its words (trailing spaces take none).
void Justify(LaidLine& line, double avail) {
  // last excludes trailing spaces, so they get no extra room.
  size_t last = line.glyphs.size();
  while (last > 0 && IsSpace(line.glyphs[last - 1].code)) --last;
  size_t gaps = 0;
  for (size_t k = 0; k < last; ++k) gaps += IsSpace(line.glyphs[k].code) ? 1 : 0;
  if (gaps == 0) return;
  const double extra = (avail - line.width) / static_cast<double>(gaps);
  double shift = 0;
  for (size_t k = 0; k < line.glyphs.size(); ++k) {
    line.glyphs[k].x += shift;
    if (k < last && IsSpace(line.glyphs[k].code)) {
      line.glyphs[k].width += extra;
      shift += extra;
    }
  }
  line.width = avail;
}

}  // namespace

// Lays out styled text in a box of width x height pixels. Runs are resolved to fonts, then every
// character is measured, then each CR-delimited paragraph is split into lines. Lines are stacked
// from y = kGutter. The layout keeps its own copy of the styled text, which glyph run indices and
// byte offsets refer to.
TextLayout TextEngine::Layout(const StyledText& st, double width, double height, bool wordWrap, bool embedFonts,
                              MovieAssets* assets, bool password) {
  TextLayout L;
  L.styled = st;
  L.fieldWidth = width;
  L.fieldHeight = height;
  const std::string& text = L.styled.text;

  // Per run: font choice and metrics.
  struct RunInfo {
    const LoadedFont* embedded = nullptr;
    double ascent = 0, descent = 0, scale = 0;
  };
  std::vector<RunInfo> runInfo(L.styled.runs.size());
  for (size_t r = 0; r < L.styled.runs.size(); ++r) {
    const TextFormat& f = L.styled.runs[r].format;
    RunInfo& ri = runInfo[r];
    // An embedded font is used only when embedFonts is set and the assets hold a font matching the
    // face, bold and italic.
    if (embedFonts && assets) ri.embedded = assets->FontByName(f.face, f.bold, f.italic);
    if (ri.embedded) {
      const auto& d = ri.embedded->def;
      ri.scale = f.size / d.emSquare;
      // Embedded metrics are in font units scaled by size / emSquare. Fonts without layout data
      // use 0.9 and 0.2 of the size.
      ri.ascent = d.hasLayout && d.ascent > 0 ? d.ascent * ri.scale : f.size * 0.9;
      ri.descent = d.hasLayout && d.descent > 0 ? d.descent * ri.scale : f.size * 0.2;
    } else if (!embedFonts) {
      DeviceMetrics m = DeviceMetricsFor(f);
      ri.ascent = m.ascent;
      ri.descent = m.descent;
    } else {
      // Embedded fonts were requested but none matched: estimated metrics only, and the characters
      // below draw nothing.
      ri.ascent = f.size * 0.9;
      ri.descent = f.size * 0.2;
    }
  }

  // Characters with their widths.
  struct Char {
    size_t byte, end;
    uint32_t code;
    int run;
    double width;
    LaidGlyph glyph;
  };
  std::vector<Char> chars;
  chars.reserve(text.size());
  size_t runIndex = 0;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    uint32_t code = DecodeUtf8(text, i);
    while (runIndex + 1 < L.styled.runs.size() && start >= L.styled.runs[runIndex].end) ++runIndex;
    const TextFormat& f = L.styled.runs.empty() ? TextFormat{} : L.styled.runs[runIndex].format;
    const RunInfo& ri = runInfo.empty() ? RunInfo{} : runInfo[runIndex];
    Char c{start, i, code, static_cast<int>(runIndex), 0, {}};
    c.glyph.byte = start;
    c.glyph.byteEnd = i;
    c.glyph.code = code;
    c.glyph.run = static_cast<int>(runIndex);
    // Password fields measure and draw '*' for every character except line breaks.
    uint32_t shown = password && !IsBreak(code) ? '*' : code;
    // Line breaks, other C0 controls except tab, and DEL take no width.
    if (IsBreak(code) || (code < 0x20 && code != '\t') || code == 0x7f) {
      c.glyph.visible = false;  // line breaks and control characters take no room
    } else if (ri.embedded) {
      const auto& d = ri.embedded->def;
      // A no-break space uses the font's space glyph.
      if (auto g = d.GlyphFor(shown == 0xa0 ? ' ' : shown)) {
        c.glyph.embedded = ri.embedded;
        c.glyph.glyph = *g;
        double adv = d.glyphs[*g].advance;
        // Without a usable advance, the glyph's right edge plus 5% of the em is used, or 30% of
        // the em when the glyph has no extent to the right of its origin.
        if (!d.hasLayout || adv <= 0) {
          const auto& b = d.glyphs[*g].shape.bounds;
          adv = b.xMax > 0 ? b.xMax + d.emSquare * 0.05 : d.emSquare * 0.3;
        }
        c.width = adv * ri.scale;
        c.glyph.visible = !IsSpace(shown);
      } else {
        c.glyph.visible = false;  // an embedded font without the glyph shows nothing
      }
    } else if (!embedFonts) {
      DeviceGlyph g = DeviceGlyphFor(f, shown == 0xa0 ? ' ' : shown);
      c.glyph.device = g.font;
      c.glyph.glyph = g.glyph;
      c.width = g.advance;
      c.glyph.visible = g.font && !IsSpace(shown);
    } else {
      c.glyph.visible = false;
    }
    // Letter spacing is added to every character except breaks, invisible ones included, and a
    // negative total clamps to 0.
    if (!IsBreak(code)) c.width = std::max(0.0, c.width + f.letterSpacing);
    c.glyph.width = c.width;
    chars.push_back(c);
  }

  // Lines, paragraph by paragraph.
  double y = kGutter;
  // Builds one line from chars[from, to). lineEndByte is where the next line begins, or the
  // paragraph's CR. paraByte is the paragraph's first byte; its format supplies alignment,
  // margins, indent and leading for every line of the paragraph.
  auto emitLine = [&](size_t from, size_t to, size_t lineEndByte, bool firstOfParagraph, size_t paraByte,
                      bool lastOfParagraph) {
    LaidLine line;
    line.begin = from < chars.size() ? chars[from].byte : text.size();
    line.end = lineEndByte;
    const TextFormat& pf = L.styled.FormatAt(paraByte);
    int pr = 0;
    // pr is the run holding the paragraph start; its metrics give an empty line its height.
    for (size_t r = 0; r < L.styled.runs.size(); ++r)
      if (paraByte >= L.styled.runs[r].begin && paraByte < L.styled.runs[r].end) pr = static_cast<int>(r);
    double x = 0, ascent = 0, descent = 0, trailing = 0;
    for (size_t k = from; k < to; ++k) {
      LaidGlyph g = chars[k].glyph;
      g.x = x;
      x += chars[k].width;
      const RunInfo& ri = runInfo[chars[k].run];
      ascent = std::max(ascent, ri.ascent);
      descent = std::max(descent, ri.descent);
      // trailing sums the spaces at the end of the line, so they do not count towards width or
      // alignment.
      trailing = IsSpace(chars[k].code) ? trailing + chars[k].width : 0;
      line.glyphs.push_back(g);
    }
    if (from == to && !runInfo.empty()) {
      ascent = runInfo[pr].ascent;
      descent = runInfo[pr].descent;
    }
    line.width = x - trailing;
    line.ascent = ascent;
    line.descent = descent;
    line.leading = pf.leading;
    // Room for text: the box minus both gutters and both margins, and minus the indent on a
    // paragraph's first line.
    double avail = width - 2 * kGutter - pf.leftMargin - pf.rightMargin - (firstOfParagraph ? pf.indent : 0);
    double off = 0;
    // Right or center alignment offsets the line. Justify spreads only lines that are not a
    // paragraph's last and that are narrower than avail.
    if (pf.align == 1) off = avail - line.width;
    else if (pf.align == 2) off = (avail - line.width) / 2;
    else if (pf.align == 3 && !lastOfParagraph && avail > line.width) Justify(line, avail);
    // A negative offset clamps to 0, so text wider than the box starts at the left margin.
    line.x = kGutter + pf.leftMargin + (firstOfParagraph ? pf.indent : 0) + std::max(0.0, off);
    line.y = y;
    y += line.Height();
    L.textWidth = std::max(L.textWidth, line.width + pf.leftMargin + pf.rightMargin + (firstOfParagraph ? pf.indent : 0));
    L.lines.push_back(std::move(line));
  };

  // Each pass handles the paragraph from p up to the break at q. Text ending in a CR produces a
  // final empty line, and empty text produces one empty line.
  size_t p = 0;
  while (true) {
    size_t q = p;
    while (q < chars.size() && !IsBreak(chars[q].code)) ++q;
    size_t paraByte = p < chars.size() ? chars[p].byte : text.size();
    const TextFormat& pf = L.styled.FormatAt(paraByte);
    size_t lineStart = p;
    bool first = true;
    // Without wordWrap a paragraph is always a single line, however wide.
    if (wordWrap) {
      double x = 0;
      size_t lastBreak = SIZE_MAX;
      for (size_t k = p; k < q; ++k) {
        double avail = width - 2 * kGutter - pf.leftMargin - pf.rightMargin - (first ? pf.indent : 0);
        double w = chars[k].width;
        // Only a non-space character that overflows forces a break, so spaces hang past the edge.
        // k > lineStart keeps at least one character per line, even a character wider than the
        // box.
        if (x + w > avail && k > lineStart && !IsSpace(chars[k].code)) {
          // Breaks after the last space or hyphen on this line, so the hyphen stays on the first
          // line. If there is none, the word is split before k. For example, with avail 50 and
          // 12-wide chars, "ab cd" breaks at d into "ab " and "cd".
          size_t breakAt = lastBreak != SIZE_MAX && lastBreak >= lineStart ? lastBreak + 1 : k;
          emitLine(lineStart, breakAt, chars[breakAt].byte, first, paraByte, false);
          first = false;
          lineStart = breakAt;
          x = 0;
          // x restarts with the widths of the characters carried onto the new line.
          for (size_t m = lineStart; m < k; ++m) x += chars[m].width;
          lastBreak = SIZE_MAX;
        }
        x += w;
        if (IsSpace(chars[k].code) || chars[k].code == '-') lastBreak = k;
      }
    }
    // endByte is the paragraph's CR, or the text's end when the last paragraph has no CR.
    size_t endByte = q < chars.size() ? chars[q].byte : text.size();
    emitLine(lineStart, q, endByte, first, paraByte, true);
    if (q >= chars.size()) break;
    p = q + 1;
  }
  // The text height runs from the first line's top to the bottom of the last line's Height(),
  // minus that line's leading.
  if (!L.lines.empty()) L.textHeight = y - kGutter - L.lines.back().leading;
  return L;
}

FieldMetrics TextEngine::Measure(const display::EditText& field, MovieAssets* assets) {
  TextLayout L = Layout(field, assets);
  FieldMetrics m;
  m.textWidth = L.textWidth;
  m.textHeight = L.textHeight;
  // A field reports at least one line, even with no laid-out lines.
  m.lines = std::max<int>(1, L.lines.size());
  m.maxScroll = L.MaxScroll();
  int scroll = std::clamp(static_cast<int>(field.scroll), 1, m.lines);
  // bottomScroll is the 1-based last visible line when scrolled to the clamped scroll position.
  m.bottomScroll = std::min(m.lines, scroll + L.VisibleLines(scroll) - 1);
  return m;
}

FieldMetrics MeasureField(const display::EditText& field) {
  // Function-local statics: the same engine caches and asset cache serve every call. Prune runs
  // before each measurement.
  static TextEngine engine;
  static AssetCache assets;
  assets.Prune();
  return engine.Measure(field, field.movie ? &assets.For(field.movie) : nullptr);
}

// Draws the field in its own pixel space: translated by the definition's bounds origin in twips /
// 20, then by m. The layout is rebuilt on every call.
void TextEngine::DrawField(cairo_t* cr, const display::EditText& field, const cairo_matrix_t& m, const Cxform& cx,
                           MovieAssets* assets, const TextHighlight* highlight, bool maskOnly, bool antialias) {
  TextLayout L = Layout(field, assets);
  double ox = field.def ? field.def->bounds.xMin / 20.0 : 0, oy = field.def ? field.def->bounds.yMin / 20.0 : 0;
  cairo_matrix_t fm;
  cairo_matrix_init_translate(&fm, ox, oy);
  cairo_matrix_multiply(&fm, &fm, &m);
  cairo_save(cr);
  cairo_set_matrix(cr, &fm);
  double bx = L.boxX, bw = L.fieldWidth, bh = L.fieldHeight;
  // The negated test also rejects a NaN width or height.
  if (!(bw > 0) || !(bh > 0)) {
    cairo_restore(cr);
    return;
  }
  // Applies the colour transform. It returns false for a fully transparent result, and callers
  // then skip that drawing.
  auto setColor = [&](uint32_t rgb, uint8_t alpha = 255) -> bool {
    swf::Rgba c{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), alpha};
    c = cx.Apply(c);
    if (c.a == 0) return false;
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    return true;
  };
  // Mask mode paints the box as opaque black and draws neither text nor decorations.
  if (maskOnly) {
    cairo_rectangle(cr, bx, 0, bw, bh);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    cairo_restore(cr);
    return;
  }
  if (field.background && setColor(field.backgroundColor)) {
    cairo_rectangle(cr, bx, 0, bw, bh);
    cairo_fill(cr);
  }
  if (field.border && setColor(field.borderColor)) {
    cairo_save(cr);
    // The border is drawn in device space. The corners are transformed by fm and snapped to pixel
    // centres with +0.5, and the size is shrunk by 1, so a 1-pixel line stays crisp inside the box
    // at any scale.
    cairo_identity_matrix(cr);
    cairo_set_line_width(cr, 1);
    double x0 = bx, y0 = 0, x1 = bx + bw, y1 = bh;
    cairo_matrix_transform_point(&fm, &x0, &y0);
    cairo_matrix_transform_point(&fm, &x1, &y1);
    cairo_rectangle(cr, std::floor(std::min(x0, x1)) + 0.5, std::floor(std::min(y0, y1)) + 0.5,
                    std::max(0.0, std::round(std::fabs(x1 - x0)) - 1), std::max(0.0, std::round(std::fabs(y1 - y0)) - 1));
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  cairo_rectangle(cr, bx, 0, bw, bh);
  cairo_clip(cr);
  int scroll = std::clamp(static_cast<int>(field.scroll), 1, std::max<int>(1, L.lines.size()));
  // yoff moves the first visible line up to the top gutter, and hscroll moves text left.
  double yoff = L.lines.empty() ? 0 : L.lines[scroll - 1].y - kGutter;
  double xoff = -std::max(0.0, field.hscroll);
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  for (size_t li = scroll - 1; li < L.lines.size(); ++li) {
    const LaidLine& line = L.lines[li];
    double top = line.y - yoff;
    // Lines below the box bottom are not drawn.
    if (top > bh) break;
    double baseline = top + line.ascent;
    size_t k = 0;
    while (k < line.glyphs.size()) {
      const LaidGlyph& g = line.glyphs[k];
      const TextFormat& f = L.styled.runs.empty() ? TextFormat{} : L.styled.runs[g.run].format;
      if (!g.visible) {
        ++k;
        continue;
      }
      if (!setColor(f.color)) {
        ++k;
        continue;
      }
      // An embedded glyph is an outline in font units. It is scaled by size / emSquare and placed
      // with its origin on the baseline.
      if (g.embedded) {
        const auto& d = g.embedded->def;
        double s = f.size / d.emSquare;
        cairo_matrix_t gm;
        cairo_matrix_init(&gm, s, 0, 0, s, line.x + g.x + xoff, baseline);
        cairo_matrix_multiply(&gm, &gm, &fm);
        cairo_save(cr);
        cairo_set_matrix(cr, &gm);
        if (g.glyph < g.embedded->outlines.size()) g.embedded->outlines[g.glyph].Append(cr);
        // The path survives cairo_restore, so the fill below paints it after the glyph matrix is
        // undone.
        cairo_restore(cr);
        cairo_fill(cr);
        ++k;
        continue;
      }
      // Device glyphs: one glyph string per run of the same font and format.
      size_t e = k;
      while (e < line.glyphs.size() && line.glyphs[e].device == g.device && line.glyphs[e].run == g.run) ++e;
      // The glyph string covers a batch of consecutive glyphs with the same device font and run.
      // Each glyph gets its layout width, so letter spacing and justification match the layout.
      // Invisible members become PANGO_GLYPH_EMPTY.
      PangoGlyphString* gs = pango_glyph_string_new();
      pango_glyph_string_set_size(gs, static_cast<int>(e - k));
      for (size_t j = k; j < e; ++j) {
        PangoGlyphInfo& gi = gs->glyphs[j - k];
        const LaidGlyph& lg = line.glyphs[j];
        gi.glyph = lg.visible ? lg.glyph : PANGO_GLYPH_EMPTY;
        gi.geometry.width = static_cast<int>(std::lround(lg.width * PANGO_SCALE));
        gi.geometry.x_offset = 0;
        gi.geometry.y_offset = 0;
        // Every glyph starts its own cluster, and each log_clusters entry is set to 0.
        gi.attr.is_cluster_start = 1;
        gs->log_clusters[j - k] = 0;
      }
      // A batch without a device font, where no glyph was found, is skipped.
      if (g.device) {
        cairo_move_to(cr, line.x + g.x + xoff, baseline);
        pango_cairo_show_glyph_string(cr, g.device, gs);
        // Clears the current point left by showing the glyphs, so the next shape starts a fresh
        // path.
        cairo_new_path(cr);
      }
      pango_glyph_string_free(gs);
      k = e;
    }
    // Underlines, per run.
    for (size_t j = 0; j < line.glyphs.size();) {
      // Each underline spans a run's full extent on the line, trailing spaces and invisible glyphs
      // included. It sits size / 16 below the baseline and is size / 18 thick, each at least 1
      // pixel.
      const LaidGlyph& g = line.glyphs[j];
      const TextFormat& f = L.styled.runs.empty() ? TextFormat{} : L.styled.runs[g.run].format;
      size_t e = j;
      double w = 0;
      while (e < line.glyphs.size() && line.glyphs[e].run == g.run) w += line.glyphs[e++].width;
      if (f.underline && w > 0 && setColor(f.color)) {
        cairo_rectangle(cr, line.x + g.x + xoff, baseline + std::max(1.0, f.size / 16), w, std::max(1.0, f.size / 18));
        cairo_fill(cr);
      }
      j = e;
    }
  }
  // Only the field that owns the highlight draws a selection or caret.
  if (highlight && highlight->field == &field) {
    size_t a = std::min(highlight->selBegin, highlight->selEnd), b = std::max(highlight->selBegin, highlight->selEnd);
    if (a < b) {
      cairo_save(cr);
      // Difference with white inverts what lies under the selection, so the text stays readable
      // over any colours.
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr, 1, 1, 1);
      for (const auto& line : L.lines) {
        // The selection is clipped to each line it touches. Rectangles are gathered and filled
        // once at the end.
        if (line.end < a || line.begin > b) continue;
        double x0, t0, b0, x1, t1, b1;
        L.CaretAt(std::max(a, line.begin), x0, t0, b0);
        L.CaretAt(std::min(b, line.end), x1, t1, b1);
        // Skips a line when the two clipped ends resolve to different lines, as when the selection
        // end is exactly a wrapped line's end, which LineOf assigns to the next line.
        if (L.LineOf(std::max(a, line.begin)) != L.LineOf(std::min(b, line.end))) continue;
        cairo_rectangle(cr, x0 + xoff, line.y - yoff, std::max(1.0, x1 - x0), line.ascent + line.descent);
      }
      cairo_fill(cr);
      cairo_restore(cr);
    } else if (highlight->showCaret) {
      double x, top, bottom;
      // The caret is drawn only when nothing is selected. It is a 1-pixel vertical line in device
      // space, snapped to a pixel centre, in the field's text colour under the colour transform.
      L.CaretAt(highlight->caret, x, top, bottom);
      if (setColor(field.textColor)) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        double dx = x + xoff, dt = top - yoff, db = bottom - yoff;
        cairo_matrix_transform_point(&fm, &dx, &dt);
        double dx2 = x + xoff;
        cairo_matrix_transform_point(&fm, &dx2, &db);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, std::floor(dx) + 0.5, dt);
        cairo_line_to(cr, std::floor(dx2) + 0.5, db);
        cairo_stroke(cr);
        cairo_restore(cr);
      }
    }
  }
  cairo_restore(cr);
}

}  // namespace quorvane::movie::render
