#include "movie/render/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "movie/display/CharFormat.h"
#include "movie/display/EditText.h"
#include "movie/render/MovieAssets.h"

namespace quorvane::movie::render {

namespace {

constexpr double kGutter = kTextGutter;

bool IsBreak(uint32_t c) { return c == '\r' || c == '\n'; }
bool IsSpace(uint32_t c) { return c == ' ' || c == '\t'; }

// Appends plain text with one format, merging with the previous run when equal.
void AppendText(StyledText& st, std::string_view text, const TextFormat& f) {
  if (text.empty()) return;
  size_t begin = st.text.size();
  st.text.append(text);
  if (!st.runs.empty() && st.runs.back().end == begin && st.runs.back().format == f) {
    st.runs.back().end = st.text.size();
    return;
  }
  st.runs.push_back({begin, st.text.size(), f});
}

// What a run's format stands on: the field definition's exact font height and
// paragraph settings, in pixels. (A run names every attribute; its size is in
// whole pixels, hence the rule in Merge.)
TextFormat FieldBase(const display::EditText& field) {
  TextFormat f;
  f.color = field.textColor & 0xffffff;
  if (const auto* def = field.def.get()) {
    if (def->fontHeight) f.size = def->fontHeight / 20.0;
    f.align = def->align <= 3 ? def->align : 0;
    f.leftMargin = def->leftMargin / 20.0;
    f.rightMargin = def->rightMargin / 20.0;
    f.indent = def->indent / 20.0;
    f.leading = def->leading / 20.0;
  }
  return f;
}

// A run's character format over the field's base.
TextFormat Merge(const TextFormat& base, const display::CharFormat& f) {
  TextFormat t = base;
  if (f.font) t.face = *f.font;
  // A size that is the definition's height rounded down keeps the exact height.
  if (f.size && *f.size > 0 && *f.size != static_cast<int32_t>(base.size)) t.size = *f.size;
  if (f.color) t.color = *f.color & 0xffffff;
  if (f.bold) t.bold = *f.bold;
  if (f.italic) t.italic = *f.italic;
  if (f.underline) t.underline = *f.underline;
  if (f.url) t.url = *f.url;
  if (f.target) t.target = *f.target;
  if (f.letterSpacing) t.letterSpacing = *f.letterSpacing;
  if (f.align) t.align = *f.align == "right" ? 1 : *f.align == "center" ? 2 : *f.align == "justify" ? 3 : 0;
  if (f.leftMargin) t.leftMargin = std::max(0, *f.leftMargin);
  if (f.rightMargin) t.rightMargin = std::max(0, *f.rightMargin);
  if (f.indent) t.indent = *f.indent;
  if (f.leading) t.leading = *f.leading;
  if (f.blockIndent) t.leftMargin += std::max(0, *f.blockIndent);
  if (f.bullet && *f.bullet) {
    t.bullet = true;
    t.leftMargin += kTextBulletIndent;
  }
  return t;
}

// An embedded font's measures (advances, ascent, descent) are kept in whole
// twips, the fraction cut off, as the player keeps them.
double WholeTwips(double pixels) { return std::floor(pixels * 20 + 1e-6) / 20; }

// Spreads a wrapped line over the available width: the room left over goes to
// the spaces between its words (trailing spaces take none).
void Justify(LaidLine& line, double avail) {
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

size_t NextCharIndex(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  DecodeUtf8(s, i);
  return std::min(i, s.size());
}

size_t PrevCharIndex(std::string_view s, size_t i) {
  if (i == 0) return 0;
  i = std::min(i, s.size());
  size_t j = i - 1;
  while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xc0) == 0x80 && i - j < 4) --j;
  return j;
}

const TextFormat& StyledText::FormatAt(size_t byte) const {
  static const TextFormat kDefault;
  if (runs.empty()) return kDefault;
  for (const auto& r : runs)
    if (byte >= r.begin && byte < r.end) return r.format;
  return byte >= text.size() ? runs.back().format : runs.front().format;
}

int TextLayout::LineOf(size_t byte) const {
  if (lines.empty()) return 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool last = i + 1 == lines.size();
    if (byte < lines[i].begin) return static_cast<int>(i > 0 ? i - 1 : 0);
    if (byte <= lines[i].end && (last || byte < lines[i + 1].begin)) return static_cast<int>(i);
  }
  return static_cast<int>(lines.size() - 1);
}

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

const TextFormat* TextLayout::LinkAt(double x, double y) const {
  for (const auto& line : lines) {
    if (y < line.y || y >= line.y + line.Height()) continue;
    for (const auto& g : line.glyphs) {
      if (g.byte >= line.end || x < line.x + g.x || x >= line.x + g.x + g.width) continue;
      const TextFormat& f = styled.runs[g.run].format;
      return f.url.empty() ? nullptr : &f;
    }
  }
  return nullptr;
}

void TextLayout::CaretAt(size_t byte, double& x, double& top, double& bottom) const {
  if (lines.empty()) {
    x = kGutter;
    top = kGutter;
    bottom = kGutter + 12;
    return;
  }
  const LaidLine& line = lines[LineOf(byte)];
  x = line.x;
  for (const auto& g : line.glyphs) {
    if (g.byte >= byte) break;
    x = line.x + g.x + g.width;
  }
  top = line.y;
  bottom = line.y + line.ascent + line.descent;
}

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

double TextLayout::MaxHScroll() const {
  // Widths add up in whole twips; the sum is taken back to twips first so a
  // float's last bit does not round a whole pixel up.
  const double over = std::round((textWidth - (fieldWidth - 2 * kGutter)) * 20) / 20;
  return std::max(0.0, std::ceil(over));
}

int TextLayout::MaxScroll() const {
  if (lines.empty()) return 1;
  // The highest first line that still shows the last line.
  int n = static_cast<int>(lines.size());
  for (int first = 1; first <= n; ++first)
    if (first + VisibleLines(first) - 1 >= n) return first;
  return n;
}

StyledText Typesetter::FieldText(const display::EditText& field) {
  const TextFormat base = FieldBase(field);
  // The field's formats by UTF-16 ranges, mapped onto the text as it is drawn
  // (every line break becomes CR, so CR LF breaks twice). Text the runs do not
  // reach yet (it was just replaced) takes the last run's format, or the
  // new-text format.
  const std::vector<display::FormatRun>& runs = field.runs;
  StyledText st;
  st.swfVersion = field.SwfVersion();
  const std::string& text = field.text;
  size_t unit = 0, run = 0, runEnd = runs.empty() ? 0 : runs[0].length;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    uint32_t cp = DecodeUtf8(text, i);
    while (run + 1 < runs.size() && unit >= runEnd) runEnd += runs[++run].length;
    unit += cp >= 0x10000 ? 2 : 1;
    const display::CharFormat& format = runs.empty() ? field.newFormat : runs[run].format;
    std::string piece = cp == '\n' ? std::string("\r") : text.substr(start, i - start);
    AppendText(st, piece, Merge(base, format));
  }
  if (st.runs.empty()) st.runs.push_back({0, 0, Merge(base, field.newFormat)});
  return st;
}

TextLayout Typesetter::Layout(const display::EditText& field, MovieAssets* assets) {
  StyledText st = FieldText(field);
  using AutoSize = display::EditText::AutoSize;
  const bool autoSize = field.autoSize != AutoSize::None;
  // A box of negative size reaches back from the field's origin (see FieldBox).
  const double boxWidth = std::fabs(field.width), boxHeight = std::fabs(field.height);
  TextLayout layout = Layout(st, boxWidth, boxHeight, field.wordWrap, field.embedFonts, assets, field.password);
  if (autoSize) {
    double h = layout.textHeight + 2 * kGutter;
    if (!field.wordWrap) {
      // The box fits the text: lay out again at that width so alignment follows it.
      double w = std::round(layout.textWidth * 20) / 20 + 2 * kGutter;  // in whole twips
      double shift = field.autoSize == AutoSize::Right    ? boxWidth - w
                     : field.autoSize == AutoSize::Center ? (boxWidth - w) / 2
                                                          : 0;
      layout = Layout(st, w, h, false, field.embedFonts, assets, field.password);
      layout.boxX = shift;
      for (auto& line : layout.lines) line.x += shift;
    }
    layout.fieldHeight = h;
  }
  return layout;
}

TextLayout Typesetter::Layout(const StyledText& st, double width, double height, bool wordWrap, bool embedFonts,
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
    if (embedFonts && assets) ri.embedded = assets->FontByName(f.face, f.bold, f.italic);
    if (ri.embedded) {
      const auto& d = ri.embedded->def;
      ri.scale = f.size / d.emSquare;
      ri.ascent = WholeTwips(d.hasLayout && d.ascent > 0 ? d.ascent * ri.scale : f.size * 0.9);
      ri.descent = WholeTwips(d.hasLayout && d.descent > 0 ? d.descent * ri.scale : f.size * 0.2);
    } else if (!embedFonts) {
      DeviceFonts::Metrics m = fonts_.MetricsFor({f.face, f.size, f.bold, f.italic});
      ri.ascent = m.ascent;
      ri.descent = m.descent;
    }
    // A run whose embedded font is missing shows nothing and takes no height.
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
    uint32_t shown = password && !IsBreak(code) ? '*' : code;
    if (IsBreak(code) || (code < 0x20 && code != '\t') || code == 0x7f) {
      c.glyph.visible = false;  // line breaks and control characters take no room
    } else if (ri.embedded) {
      const auto& d = ri.embedded->def;
      if (auto g = d.GlyphFor(shown == 0xa0 ? ' ' : shown)) {
        c.glyph.embedded = ri.embedded;
        c.glyph.glyph = *g;
        double adv = d.glyphs[*g].advance;
        if (!d.hasLayout || adv <= 0) {
          const auto& b = d.glyphs[*g].shape.bounds;
          adv = b.xMax > 0 ? b.xMax + d.emSquare * 0.05 : d.emSquare * 0.3;
        }
        c.width = WholeTwips(adv * ri.scale);
        c.glyph.visible = !IsSpace(shown);
      } else {
        c.glyph.visible = false;  // an embedded font without the glyph shows nothing
      }
    } else if (!embedFonts) {
      DeviceFonts::Glyph g = fonts_.GlyphFor({f.face, f.size, f.bold, f.italic}, shown == 0xa0 ? ' ' : shown);
      c.glyph.device = g.font;
      c.glyph.glyph = g.glyph;
      c.width = g.advance;
      c.glyph.visible = g.font && !IsSpace(shown);
    } else {
      c.glyph.visible = false;
    }
    if (!IsBreak(code)) c.width = std::max(0.0, c.width + f.letterSpacing);
    c.glyph.width = c.width;
    chars.push_back(c);
  }

  // Lines, paragraph by paragraph.
  double y = kGutter;
  auto emitLine = [&](size_t from, size_t to, size_t lineEndByte, bool firstOfParagraph, size_t paraByte,
                      bool lastOfParagraph) {
    LaidLine line;
    line.begin = from < chars.size() ? chars[from].byte : text.size();
    line.end = lineEndByte;
    const TextFormat& pf = L.styled.FormatAt(paraByte);
    int pr = 0;
    for (size_t r = 0; r < L.styled.runs.size(); ++r)
      if (paraByte >= L.styled.runs[r].begin && paraByte < L.styled.runs[r].end) pr = static_cast<int>(r);
    double x = 0, ascent = 0, descent = 0, trailing = 0;
    // Closing spaces of a paragraph may take room (see StyledText::swfVersion);
    // the space a line wraps at never does.
    const bool spacesTakeRoom =
        lastOfParagraph && (L.styled.swfVersion < 8 || (pf.align != 1 && pf.align != 2));
    for (size_t k = from; k < to; ++k) {
      LaidGlyph g = chars[k].glyph;
      g.x = x;
      x += chars[k].width;
      const RunInfo& ri = runInfo[chars[k].run];
      ascent = std::max(ascent, ri.ascent);
      descent = std::max(descent, ri.descent);
      trailing = IsSpace(chars[k].code) ? trailing + chars[k].width : 0;
      line.glyphs.push_back(g);
    }
    if (from == to && !runInfo.empty()) {
      ascent = runInfo[pr].ascent;
      descent = runInfo[pr].descent;
    }
    line.width = spacesTakeRoom ? x : x - trailing;
    line.ascent = ascent;
    line.descent = descent;
    line.leading = pf.leading;
    double avail = width - 2 * kGutter - pf.leftMargin - pf.rightMargin - (firstOfParagraph ? pf.indent : 0);
    double off = 0;
    if (pf.align == 1) off = avail - line.width;
    else if (pf.align == 2) off = (avail - line.width) / 2;
    else if (pf.align == 3 && !lastOfParagraph && avail > line.width) Justify(line, avail);
    line.x = kGutter + pf.leftMargin + (firstOfParagraph ? pf.indent : 0) + std::max(0.0, off);
    line.bullet = firstOfParagraph && pf.bullet;
    line.y = y;
    y += line.Height();
    // The spaces a line wraps at take no room in the line but count in the
    // text's width as far as the line has room for them.
    const double extent = lastOfParagraph ? line.width : std::max(line.width, std::min(x, avail));
    L.textWidth = std::max(L.textWidth, extent + pf.leftMargin + pf.rightMargin + (firstOfParagraph ? pf.indent : 0));
    L.lines.push_back(std::move(line));
  };

  size_t p = 0;
  while (true) {
    size_t q = p;
    while (q < chars.size() && !IsBreak(chars[q].code)) ++q;
    size_t paraByte = p < chars.size() ? chars[p].byte : text.size();
    const TextFormat& pf = L.styled.FormatAt(paraByte);
    size_t lineStart = p;
    bool first = true;
    if (wordWrap) {
      double x = 0;
      size_t lastBreak = SIZE_MAX;
      for (size_t k = p; k < q; ++k) {
        double avail = width - 2 * kGutter - pf.leftMargin - pf.rightMargin - (first ? pf.indent : 0);
        double w = chars[k].width;
        if (x + w > avail && k > lineStart && !IsSpace(chars[k].code)) {
          size_t breakAt = lastBreak != SIZE_MAX && lastBreak >= lineStart ? lastBreak + 1 : k;
          emitLine(lineStart, breakAt, chars[breakAt].byte, first, paraByte, false);
          first = false;
          lineStart = breakAt;
          x = 0;
          for (size_t m = lineStart; m < k; ++m) x += chars[m].width;
          lastBreak = SIZE_MAX;
        }
        x += w;
        if (IsSpace(chars[k].code) || chars[k].code == '-') lastBreak = k;
      }
    }
    size_t endByte = q < chars.size() ? chars[q].byte : text.size();
    emitLine(lineStart, q, endByte, first, paraByte, true);
    if (q >= chars.size()) break;
    p = q + 1;
  }
  // Empty text has no height.
  // The leading after the last line counts only when it is the only one.
  if (!L.lines.empty() && !text.empty())
    L.textHeight = y - kGutter - (L.lines.size() > 1 ? L.lines.back().leading : 0);
  return L;
}

FieldMetrics Typesetter::Measure(const display::EditText& field, MovieAssets* assets) {
  TextLayout L = Layout(field, assets);
  FieldMetrics m;
  m.textWidth = L.textWidth;
  m.textHeight = L.textHeight;
  m.lines = std::max<int>(1, L.lines.size());
  m.maxScroll = L.MaxScroll();
  int scroll = std::clamp(static_cast<int>(field.scroll), 1, m.maxScroll);
  m.bottomScroll = std::min(m.lines, scroll + L.VisibleLines(scroll) - 1);
  // Wrapped lines are fitted to the box, so such a field never scrolls sideways.
  m.maxHScroll = field.wordWrap ? 0 : L.MaxHScroll();
  return m;
}

namespace {

// The typesetter and font cache the runtime measures with (main thread only).
struct RuntimeTypesetter {
  Typesetter typesetter;
  AssetCache assets;
  MovieAssets* AssetsFor(const display::EditText& field) {
    assets.Prune();
    return field.movie ? &assets.For(field.movie) : nullptr;
  }
};

RuntimeTypesetter& SharedTypesetter() {
  static RuntimeTypesetter shared;
  return shared;
}

}  // namespace

FieldMetrics MeasureField(const display::EditText& field) {
  RuntimeTypesetter& shared = SharedTypesetter();
  return shared.typesetter.Measure(field, shared.AssetsFor(field));
}

void FitAutoSize(display::EditText& field) {
  if (field.autoSize == display::EditText::AutoSize::None) return;
  RuntimeTypesetter& shared = SharedTypesetter();
  const TextLayout L = shared.typesetter.Layout(field, shared.AssetsFor(field));
  if (!field.wordWrap) {
    // The box's new left edge, in the field's own coordinates.
    field.boxX += L.boxX;
    field.width = L.fieldWidth;
  }
  field.height = L.fieldHeight;
}

}  // namespace quorvane::movie::render
