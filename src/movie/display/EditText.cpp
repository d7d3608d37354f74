/*
 * Implements a script-facing text field. Its plain text is kept in UTF-8 beside runs of CharFormat
 * whose lengths count UTF-16 units, and html fields also keep their markup in htmlText. Edits go
 * through ReplaceUnits and ReplaceBytes, which rebuild the runs around the change. ParseHtml turns
 * markup into text and runs, NormalizeParagraphs gives each paragraph its first character's
 * settings, and HtmlFromRuns writes runs back as markup. Text can also be assigned directly, so
 * readers call SyncRuns first: when the runs no longer cover the text, it replaces them with one
 * run in newFormat.
 */
#include "movie/display/EditText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "movie/avm1/Activation.h"
#include "movie/avm1/MarkupEntities.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/StyleSheet.h"
#include "movie/avm1/Utf16.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"
#include "movie/swf/Font.h"

namespace quorvane::movie::display {

EditText::EditText(Stage& s, avm1::Object* proto, std::shared_ptr<const swf::Movie> m,
                   std::shared_ptr<const swf::EditTextDef> d)
    : DisplayObject(s, proto, std::move(m)), def(std::move(d)) {
  // Without a definition the field keeps its declared defaults and only newFormat and the runs are
  // set below.
  if (def) {
    html = def->html;
    multiline = def->multiline;
    wordWrap = def->wordWrap;
    password = def->password;
    selectable = !def->noSelect;
    border = background = def->border;  // the definition's border comes with a background
    autoSize = def->autoSize ? AutoSize::Left : AutoSize::None;
    readOnly = def->readOnly;
    embedFonts = def->useOutlines;
    textColor = def->textColor & 0xffffff;
    maxChars = def->maxLength;
    // A read-only definition makes a dynamic field, anything else an input field.
    type = def->readOnly ? Type::Dynamic : Type::Input;
    variable = def->variableName;
    // Definition bounds are in twips; the field box is kept in pixels.
    boxX = def->bounds.xMin / 20.0;
    boxY = def->bounds.yMin / 20.0;
    width = (def->bounds.xMax - def->bounds.xMin) / 20.0;
    height = (def->bounds.yMax - def->bounds.yMin) / 20.0;
    if (html) {
      htmlText = def->initialText;  // parsed once the field's format is known
    } else {
      text = def->initialText;
    }
  }
  // newFormat is filled only after text is set, and SyncRuns at the end then builds the single run
  // for plain initial text from the finished format.
  newFormat = CharFormat::Defaults();
  if (def) {
    // The field's own font, size, colour and paragraph settings.
    if (def->fontId && movie) {
      if (std::string name = swf::FontFamilyName(*movie, *def->fontId); !name.empty()) newFormat.font = name;
    }
    // Twips to whole points by integer division: 240 becomes 12.
    if (def->fontHeight) newFormat.size = def->fontHeight / 20;
    newFormat.color = def->textColor & 0xffffff;
    static const char* const kAlign[] = {"left", "right", "center", "justify"};
    // Only the low two bits index the table, so any value picks one of the four names.
    newFormat.align = kAlign[def->align & 3];
    newFormat.leftMargin = def->leftMargin / 20;
    newFormat.rightMargin = def->rightMargin / 20;
    newFormat.indent = def->indent / 20;
    newFormat.leading = def->leading / 20;
    // HTML text starts its paragraphs left-aligned whatever the field says.
    if (html) SetHtml(def->initialText);
  }
  // For html fields SetHtml has already built matching runs, so this returns at once.
  SyncRuns();
}

EditText* EditText::Create(Stage& stage, std::shared_ptr<const swf::Movie> movie,
                           std::shared_ptr<const swf::EditTextDef> def) {
  auto& rt = stage.rt;
  // Without a movie the runtime's default version picks the prototype's world.
  const int version = movie ? movie->header.version : rt.defaultSwfVersion;
  auto* field = rt.Make<EditText>(stage, rt.WorldFor(version).textFieldProto, std::move(movie), std::move(def));
  // In the field's world: its listener list is an array of that world.
  avm1::Activation act(rt, field->SwfVersion(), field, nullptr, field);
  // The field becomes a broadcaster and is pushed onto its own listener list, so it is that list's
  // first entry.
  avm1::builtins::InitializeBroadcaster(rt, field);
  const avm1::Property* listeners = field->Props().Find("_listeners", true);
  // The push is skipped when _listeners is missing or is not an array.
  if (auto* list = listeners ? dynamic_cast<avm1::ArrayObject*>(listeners->value.AsObject()) : nullptr)
    list->Push(act, avm1::Value(static_cast<avm1::Object*>(field)));
  return field;
}

DisplayObject* EditText::Duplicate(const std::string& newName, int d) {
  MovieClip* p = parent ? parent->AsMovieClip() : nullptr;
  // Only a field inside a movie clip can be duplicated; otherwise nullptr.
  if (!p) return nullptr;
  // A field placed from a character is placed again from it, and a scripted one is created afresh.
  DisplayObject* copy = character ? p->PlaceCharacter(*character, d, newName, true) : p->CreateTextField(newName, d);
  if (!copy) return nullptr;
  copy->CopyTransformFrom(*this);
  stage.InitializeObject(copy, nullptr, true);
  return copy;
}

void EditText::Trace(std::vector<avm1::GcCell*>& work) const {
  DisplayObject::Trace(work);
  // Marking styleSheet keeps the sheet alive while the field references it.
  avm1::Mark(work, styleSheet);
}

size_t EditText::TextLength() const { return avm1::Utf16Length(text); }

void EditText::SyncRuns() {
  size_t length = TextLength();
  size_t covered = 0;
  for (const auto& r : runs) covered += r.length;
  // Runs that cover exactly the text's UTF-16 length are kept. Otherwise all formatting is lost:
  // for example, runs totalling 5 under 7 units of text become one run of 7 in newFormat. Empty
  // text leaves no runs.
  if (covered == length) return;
  runs.clear();
  if (length) runs.push_back({length, newFormat});
}

CharFormat EditText::FormatOf(size_t begin, size_t end) {
  SyncRuns();
  CharFormat result;
  bool first = true;
  size_t pos = 0;
  for (const auto& r : runs) {
    size_t runEnd = pos + r.length;
    // A run counts when it ends after begin and starts before end. Several such runs are combined
    // with IntersectWith; when none overlaps, a default CharFormat comes back.
    if (runEnd > begin && pos < end) {
      if (first) result = r.format;
      else result.IntersectWith(r.format);
      first = false;
    }
    pos = runEnd;
  }
  return result;
}

void EditText::ApplyFormat(size_t begin, size_t end, const CharFormat& format) {
  SyncRuns();
  std::vector<FormatRun> out;
  size_t pos = 0;
  auto push = [&](size_t length, const CharFormat& f) {
    if (!length) return;
    if (!out.empty() && out.back().format == f) out.back().length += length;
    else out.push_back({length, f});
  };
  for (const auto& r : runs) {
    size_t runEnd = pos + r.length;
    // Each run is cut at begin and end, and only the middle part gets format merged over it.
    // Example: a run of 10 with [3,6) becomes 3 old, 3 changed, 4 old. Because push joins
    // neighbours with equal formats, runs stay as few as possible.
    size_t a = std::clamp(begin, pos, runEnd), b = std::clamp(end, pos, runEnd);
    push(a - pos, r.format);
    CharFormat changed = r.format;
    changed.MergeFrom(format);
    push(b - a, changed);
    push(runEnd - b, r.format);
    pos = runEnd;
  }
  runs = std::move(out);
}

void EditText::SetTextColor(uint32_t color) {
  textColor = color;
  newFormat.color = color;
  CharFormat f;
  f.color = color;
  // The colour goes to the field, to the format for new text and to every existing character.
  ApplyFormat(0, TextLength(), f);
}

uint32_t EditText::TextColor() const {
  // newFormat's colour wins over textColor; only the low 24 bits are returned.
  return newFormat.color.value_or(textColor) & 0xffffff;
}

void EditText::ReplaceBytes(size_t begin, size_t end, const std::string& inserted) {
  SyncRuns();
  end = std::min(end, text.size());
  begin = std::min(begin, end);
  // Byte offsets become UTF-16 positions so they can be matched against run lengths.
  const size_t from = avm1::Utf16Length(std::string_view(text).substr(0, begin));
  const size_t to = from + avm1::Utf16Length(std::string_view(text).substr(begin, end - begin));
  const size_t length = avm1::Utf16Length(inserted);
  CharFormat format = newFormat;
  // Inserted text takes the format of the unit before the insertion point, or of the first unit
  // when inserting at the start; newFormat is used only when there are no runs.
  if (!runs.empty()) format = from > 0 ? FormatOf(from - 1, from) : FormatOf(0, 1);
  std::vector<FormatRun> out;
  auto push = [&](size_t n, const CharFormat& f) {
    if (!n) return;
    if (!out.empty() && out.back().format == f) out.back().length += n;
    else out.push_back({n, f});
  };
  size_t pos = 0;
  bool placed = false;
  for (const auto& r : runs) {
    const size_t runEnd = pos + r.length;
    // From each run this keeps the part before from, inserts the new text once at the first run
    // that reaches from, and keeps the part after to. Example: runs [5 A][5 B], units 3..7
    // replaced by 2 units in A's format give [5 A][3 B], which is 10 - 4 + 2 units.
    push(std::min(runEnd, from) - std::min(pos, from), r.format);
    if (!placed && runEnd >= from) {
      push(length, format);
      placed = true;
    }
    push(runEnd - std::clamp(to, pos, runEnd), r.format);
    pos = runEnd;
  }
  // With no runs, the loop never placed the insertion.
  if (!placed) push(length, format);
  text = text.substr(0, begin) + inserted + text.substr(end);
  runs = std::move(out);
  // Regenerating the markup keeps htmlText in step with the edited text.
  if (html) htmlText = HtmlFromRuns(text, runs);
}

void EditText::SetSelection(size_t anchor, size_t caret) {
  const size_t length = TextLength();
  // Both ends are clamped to the text's UTF-16 length.
  selAnchor = std::min(anchor, length);
  selCaret = std::min(caret, length);
}

void EditText::ReplaceUnits(size_t begin, size_t end, const std::string& inserted) {
  const size_t length = TextLength();
  end = std::min(end, length);
  begin = std::min(begin, end);
  // UTF-16 positions are clamped and then turned into byte offsets for ReplaceBytes.
  ReplaceBytes(avm1::Utf8OffsetOfUnit(text, begin), avm1::Utf8OffsetOfUnit(text, end), inserted);
  // The caret lands after the inserted text with nothing selected: replacing 2..4 with "xyz" puts
  // it at 5.
  const size_t caret = begin + avm1::Utf16Length(inserted);
  SetSelection(caret, caret);
}

std::string EditText::Restricted(const std::string& typed) const {
  if (restrict.empty()) return typed;
  struct Range {
    char16_t from, to;
    bool allow;
  };
  std::vector<Range> ranges;
  const std::u16string spec = avm1::ToUtf16(restrict);
  // A leading '^' starts from every character allowed, anything else from none.
  const bool allowAll = spec[0] == u'^';
  bool allow = true;
  bool afterChar = false;  // the last item was a single character (a range may extend it)
  // Each item becomes a range tagged with the current allow state, which every '^' flips. "^0-9"
  // starts from everything allowed and then refuses the digits.
  for (size_t i = 0; i < spec.size(); ++i) {
    char16_t c = spec[i];
    if (c == u'^') {
      allow = !allow;
      afterChar = false;
      continue;
    }
    if (c == u'-') {
      // A range from the character before (the first one at the start) to the
      // one after; dashes in a row count as one, a dash at the end as nothing.
      while (i + 1 < spec.size() && spec[i + 1] == u'-') ++i;
      if (i + 1 >= spec.size()) break;
      char16_t to = spec[++i];
      if (to == u'\\' && i + 1 < spec.size()) to = spec[++i];
      char16_t from = 0;
      if (afterChar) {
        // The single character just added becomes the range's start, replacing its own entry.
        from = ranges.back().from;
        ranges.pop_back();
      }
      ranges.push_back({from, std::max(from, to), allow});
      // A reversed range such as "z-a" covers only its first character.
      if (to < from) ranges.back().to = from;
      afterChar = false;
      continue;
    }
    if (c == u'\\') {
      if (i + 1 >= spec.size()) break;  // a '\\' at the end escapes nothing
      c = spec[++i];
    }
    ranges.push_back({c, c, allow});
    afterChar = true;
  }
  // The last range naming a character decides.
  auto allowed = [&](char16_t c) {
    bool ok = allowAll;
    for (const auto& r : ranges)
      if (c >= r.from && c <= r.to) ok = r.allow;
    return ok;
  };
  // A refused ASCII letter is typed in its other case when that is allowed.
  auto otherCase = [](char16_t c) -> char16_t {
    if (c >= u'a' && c <= u'z') return c - u'a' + u'A';
    if (c >= u'A' && c <= u'Z') return c - u'A' + u'a';
    return c;
  };
  std::u16string out;
  // Example: with restrict "A-Z", typing "abc" gives "ABC".
  for (char16_t c : avm1::ToUtf16(typed)) {
    if (allowed(c)) out.push_back(c);
    else if (otherCase(c) != c && allowed(otherCase(c))) out.push_back(otherCase(c));
  }
  return avm1::ToUtf8(out);
}

Bounds EditText::LocalBounds() const {
  const Bounds box = FieldBox();
  // The box of the field itself, whatever text it holds.
  return {box.xMin, box.yMin, box.xMax, box.yMax, true};
}

Bounds EditText::FieldBox() const {
  const double x = boxX, y = boxY;
  // Negative width or height flips the box so min stays below max: boxX 10 and width -4 give
  // 6..10.
  return {x + std::min(0.0, width), y + std::min(0.0, height), x + std::max(0.0, width), y + std::max(0.0, height),
          true};
}

namespace {

// A <font color> value: '#', optional blanks, then hex digits (the last six
// count); nothing when no digit follows.
std::optional<uint32_t> HtmlColor(std::string_view v) {
  if (v.empty() || v[0] != '#') return std::nullopt;
  size_t i = 1;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  uint32_t value = 0;
  bool any = false;
  for (; i < v.size(); ++i) {
    char c = v[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) break;
    // Earlier digits shift out of the 24-bit mask: "#ff" is 0x0000ff.
    value = (value << 4) | static_cast<uint32_t>(d);
    any = true;
  }
  if (!any) return std::nullopt;
  return value & 0xffffff;
}

std::optional<int32_t> HtmlInt(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  bool neg = i < v.size() && v[i] == '-';
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  int64_t n = 0;
  bool any = false;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    // Capped at 2^30 so long digit strings cannot overflow. Parsing stops at the first non-digit,
    // so "12px" reads 12.
    n = std::min<int64_t>(n * 10 + (v[i] - '0'), 1 << 30);
    any = true;
  }
  if (!any) return std::nullopt;
  return static_cast<int32_t>(neg ? -n : n);
}

struct HtmlTag {
  std::string name;  // lower case, without '/'
  bool closing = false;
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower case
  const std::string* Attribute(std::string_view n) const {
    for (const auto& [k, v] : attributes)
      if (k == n) return &v;
    return nullptr;
  }
};

// t is the text between '<' and '>'. A '/' before the name marks a closing tag.
HtmlTag ParseTag(std::string_view t) {
  HtmlTag tag;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < t.size() && blank(t[i])) ++i;
  if (i < t.size() && t[i] == '/') {
    tag.closing = true;
    ++i;
  }
  size_t start = i;
  while (i < t.size() && !blank(t[i]) && t[i] != '/') ++i;
  tag.name = avm1::AsciiLower(t.substr(start, i - start));
  while (i < t.size()) {
    while (i < t.size() && (blank(t[i]) || t[i] == '/')) ++i;
    size_t ks = i;
    while (i < t.size() && !blank(t[i]) && t[i] != '=' && t[i] != '/') ++i;
    std::string key = avm1::AsciiLower(t.substr(ks, i - ks));
    while (i < t.size() && blank(t[i])) ++i;
    std::string value;
    // An attribute without '=' keeps an empty value.
    if (i < t.size() && t[i] == '=') {
      ++i;
      while (i < t.size() && blank(t[i])) ++i;
      if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
        char q = t[i++];
        size_t vs = i;
        while (i < t.size() && t[i] != q) ++i;
        value = std::string(t.substr(vs, i - vs));
        // When the closing quote is missing, the value runs to the end of the tag.
        if (i < t.size()) ++i;
      } else {
        size_t vs = i;
        while (i < t.size() && !blank(t[i])) ++i;
        value = std::string(t.substr(vs, i - vs));
      }
    }
    if (!key.empty()) tag.attributes.emplace_back(std::move(key), std::move(value));
  }
  return tag;
}

// The format inside an opening tag.
void ApplyTag(const HtmlTag& tag, CharFormat& f, bool spacing) {
  const std::string& n = tag.name;
  if (n == "b") {
    f.bold = true;
  } else if (n == "i") {
    f.italic = true;
  } else if (n == "u") {
    f.underline = true;
  } else if (n == "li") {
    f.bullet = true;
  } else if (n == "font") {
    if (const auto* v = tag.Attribute("color"))
      if (auto c = HtmlColor(*v)) f.color = *c;
    if (const auto* v = tag.Attribute("face")) f.font = *v;
    if (const auto* v = tag.Attribute("size")) {
      if (auto sz = HtmlInt(*v)) {
        bool relative = !v->empty() && ((*v)[0] == '+' || (*v)[0] == '-');
        // A leading sign makes the size relative to the current one, else 12: "+2" on 12 gives 14.
        // Either way the result is clamped to 1..127.
        f.size = std::clamp(relative ? f.size.value_or(12) + *sz : *sz, 1, 127);
      }
    }
    if (const auto* v = spacing ? tag.Attribute("letterspacing") : nullptr) {
      char* end = nullptr;
      double d = std::strtod(v->c_str(), &end);
      if (end != v->c_str() && std::isfinite(d)) f.letterSpacing = d;
    }
    if (const auto* v = spacing ? tag.Attribute("kerning") : nullptr)
      if (auto k = HtmlInt(*v)) f.kerning = *k != 0;
  } else if (n == "a") {
    if (const auto* v = tag.Attribute("href")) f.url = *v;
    if (const auto* v = tag.Attribute("target")) f.target = *v;
  } else if (n == "p") {
    if (const auto* v = tag.Attribute("align")) {
      std::string a = avm1::AsciiLower(*v);
      // Alignments other than these four are ignored.
      if (a == "left" || a == "right" || a == "center" || a == "justify") f.align = a;
    }
  } else if (n == "textformat") {
    auto num = [&](const char* name, std::optional<int32_t>& field) {
      if (const auto* v = tag.Attribute(name))
        if (auto x = HtmlInt(*v)) field = *x;
    };
    num("leftmargin", f.leftMargin);
    num("rightmargin", f.rightMargin);
    num("indent", f.indent);
    num("leading", f.leading);
    num("blockindent", f.blockIndent);
    if (const auto* v = tag.Attribute("tabstops")) {
      std::vector<int32_t> stops;
      size_t pos = 0;
      // Splits at commas, including an empty piece after a trailing comma; entries that do not
      // parse as numbers are skipped.
      while (pos <= v->size()) {
        size_t comma = v->find(',', pos);
        if (comma == std::string::npos) comma = v->size();
        if (auto x = HtmlInt(std::string_view(*v).substr(pos, comma - pos))) stops.push_back(*x);
        pos = comma + 1;
      }
      f.tabStops = std::move(stops);
    }
  }
}

}  // namespace

namespace {

bool HtmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Character attributes (everything but the paragraph's) taken from one format
// into another.
void TakeCharacterAttributes(CharFormat& to, const CharFormat& from) {
  to.font = from.font;
  to.size = from.size;
  to.color = from.color;
  to.letterSpacing = from.letterSpacing;
  to.kerning = from.kerning;
  to.bold = from.bold;
  to.italic = from.italic;
  to.underline = from.underline;
  to.url = from.url;
  to.target = from.target;
}

}  // namespace

std::string EditText::ParseHtml(const std::string& h, const CharFormat& base, std::vector<FormatRun>& runs,
                                const HtmlOptions& options) {
  std::string out;
  runs.clear();
  // Open elements with the format each one started from.
  struct Open {
    std::string name;
    CharFormat outer;
  };
  // Each opening tag saves the format in effect before it; its matching closing tag restores that,
  // so nested formats unwind in order.
  std::vector<Open> open;
  CharFormat current = base;
  // The format inside the <font> element closed last: a paragraph that </p>
  // ends takes its character attributes from there.
  CharFormat lastFont = base;
  bool paragraphOpen = false;
  bool lineBreaks = options.multiline;
  // Lengths count UTF-16 units, and a piece whose format equals the last run's extends that run.
  auto appendWith = [&](std::string_view piece, const CharFormat& f) {
    if (piece.empty()) return;
    out.append(piece);
    size_t units = avm1::Utf16Length(piece);
    if (!runs.empty() && runs.back().format == f) runs.back().length += units;
    else runs.push_back({units, f});
  };
  auto append = [&](std::string_view piece) { appendWith(piece, current); };
  // Line breaks are stored as '\r'.
  auto atLineStart = [&] { return out.empty() || out.back() == '\r'; };
  // Text between tags: newlines end paragraphs, or with condensed white space
  // every stretch of blanks becomes one space (none at a line's start).
  auto appendText = [&](std::string_view piece) {
    if (options.condenseWhite) {
      std::string buf;
      for (char c : piece) {
        if (HtmlBlank(c)) {
          // A blank is dropped right after a space already written or at a line's start: "a  \n b"
          // becomes "a b".
          bool afterBlank = !buf.empty() ? buf.back() == ' ' : (atLineStart() || out.back() == ' ');
          if (!afterBlank) buf.push_back(' ');
        } else {
          buf.push_back(c);
        }
      }
      append(buf);
      return;
    }
    if (options.dropBlankText) {
      bool blank = true;
      for (char c : piece) blank = blank && HtmlBlank(c);
      if (blank) return;
    }
    std::string buf;
    for (size_t k = 0; k < piece.size(); ++k) {
      char c = piece[k];
      // CR LF becomes one CR, and LF becomes CR.
      if (c == '\r' && k + 1 < piece.size() && piece[k + 1] == '\n') continue;
      buf.push_back(c == '\n' ? '\r' : c);
    }
    append(buf);
  };
  std::string pending;  // text gathered since the last tag
  auto flush = [&] {
    appendText(pending);
    pending.clear();
  };
  for (size_t i = 0; i < h.size(); ++i) {
    char c = h[i];
    if (c == '<') {
      size_t close = h.find('>', i + 1);
      if (close == std::string::npos) break;  // an unfinished tag ends the text
      // Text before the tag takes the format in effect before it.
      flush();
      HtmlTag tag = ParseTag(std::string_view(h).substr(i + 1, close - i - 1));
      i = close;
      const std::string& n = tag.name;
      bool known = n == "b" || n == "i" || n == "u" || n == "font" || n == "a" || n == "p" || n == "li" ||
                   n == "textformat" || (options.style && n == "span");
      // <br> and <sbr> never enter the open stack and add a break only when breaks are on.
      if (n == "br" || n == "sbr") {
        if (lineBreaks) append("\r");
        continue;
      }
      // Unknown tags vanish while their text is kept.
      if (!known) continue;
      if (tag.closing) {
        // A closing tag only ends the innermost element, and only when it names it.
        if (open.empty() || open.back().name != n) continue;
        if (n == "p") {
          // The break ending a paragraph takes its paragraph settings from the current format and
          // its character settings from the last closed <font>.
          if (lineBreaks && paragraphOpen) {
            CharFormat f = current;
            TakeCharacterAttributes(f, lastFont);
            appendWith("\r", f);
          }
          paragraphOpen = false;
        } else if (n == "li") {
          if (lineBreaks) append("\r");
        } else if (n == "font") {
          lastFont = current;
        }
        current = open.back().outer;
        open.pop_back();
        continue;
      }
      // A list item starts on a fresh line.
      if (n == "li" && lineBreaks && !atLineStart()) append("\r");
      if (n == "p") paragraphOpen = true;
      // Pushed before the tag's own format is applied, so the saved outer format is the one from
      // before the tag.
      open.push_back({n, current});
      if (options.style) {
        // The sheet's style for the element (paragraphs, list items and
        // links), then for its class; the tag's own attributes win over both.
        if (n == "p" || n == "li" || n == "a")
          if (const CharFormat* f = options.style(n)) current.MergeFrom(*f);
        if (const std::string* cls = tag.Attribute("class"))
          if (const CharFormat* f = options.style("." + *cls)) current.MergeFrom(*f);
      }
      ApplyTag(tag, current, options.letterSpacingAndKerning);
      continue;
    }
    if (c == '&') {
      size_t next = i;
      // A decoded entity is written into pending and next points past it; i is set one before
      // because the loop increments it. An '&' that does not decode is kept as text.
      if (avm1::DecodeEntityAt(h, next, pending, true)) {
        i = next - 1;
        continue;
      }
    }
    pending.push_back(c);
  }
  flush();
  // A paragraph takes its settings from its first character.
  NormalizeParagraphs(out, runs);
  return out;
}

void EditText::NormalizeParagraphs(const std::string& text, std::vector<FormatRun>& runs) {
  // Per UTF-16 unit: the format index; then paragraph attributes copied from
  // each paragraph's first unit.
  std::vector<CharFormat> units;
  // Runs are expanded to one format per UTF-16 unit.
  for (const auto& r : runs)
    for (size_t k = 0; k < r.length; ++k) units.push_back(r.format);
  size_t unit = 0, paraStart = 0;
  for (size_t i = 0; i < text.size() && unit < units.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // UTF-8 continuation bytes are skipped; a lead byte of 0xF0 or above begins a character that
    // takes two UTF-16 units.
    if ((b & 0xc0) == 0x80) continue;
    size_t width = b >= 0xf0 ? 2 : 1;
    if (unit != paraStart) {
      const CharFormat& first = units[paraStart];
      for (size_t k = 0; k < width && unit + k < units.size(); ++k) {
        CharFormat& f = units[unit + k];
        f.align = first.align;
        f.bullet = first.bullet;
        f.leftMargin = first.leftMargin;
        f.rightMargin = first.rightMargin;
        f.indent = first.indent;
        f.leading = first.leading;
        f.blockIndent = first.blockIndent;
        f.tabStops = first.tabStops;
      }
    }
    unit += width;
    // The '\r' belongs to the paragraph it ends, and the next unit starts a new one.
    if (b == '\r') paraStart = unit;
  }
  runs.clear();
  // Equal neighbouring units are joined back into runs.
  for (auto& f : units) {
    if (!runs.empty() && runs.back().format == f) ++runs.back().length;
    else runs.push_back({1, std::move(f)});
  }
}

namespace {

std::string HtmlNumber(double v) { return avm1::NumberToString(v); }

std::string HtmlColorText(uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", c & 0xffffff);
  return buf;
}

struct FontAttributes {
  std::string face;
  int32_t size = 12;
  uint32_t color = 0;
  double letterSpacing = 0;
  bool kerning = false;
  bool operator==(const FontAttributes&) const = default;
};

FontAttributes FontOf(const CharFormat& f) {
  return {f.font.value_or(""), f.size.value_or(12), f.color.value_or(0), f.letterSpacing.value_or(0),
          f.kerning.value_or(false)};
}

// The FONT attributes in which b differs from a (all of them when a is null).
std::string FontTagAttributes(const FontAttributes* a, const FontAttributes& b) {
  std::string s;
  if (!a || a->face != b.face) s += " FACE=\"" + avm1::EscapeEntities(b.face) + "\"";
  if (!a || a->size != b.size) s += " SIZE=\"" + std::to_string(b.size) + "\"";
  if (!a || a->color != b.color) s += " COLOR=\"" + HtmlColorText(b.color) + "\"";
  if (!a || a->letterSpacing != b.letterSpacing) s += " LETTERSPACING=\"" + HtmlNumber(b.letterSpacing) + "\"";
  if (!a || a->kerning != b.kerning) s += std::string(" KERNING=\"") + (b.kerning ? "1" : "0") + "\"";
  return s;
}

bool SameCharacterAttributes(const CharFormat& a, const CharFormat& b) {
  return FontOf(a) == FontOf(b) && a.bold.value_or(false) == b.bold.value_or(false) &&
         a.italic.value_or(false) == b.italic.value_or(false) &&
         a.underline.value_or(false) == b.underline.value_or(false) && a.url.value_or("") == b.url.value_or("") &&
         a.target.value_or("") == b.target.value_or("");
}

}  // namespace

std::string EditText::HtmlFromRuns(const std::string& text, const std::vector<FormatRun>& runs) {
  // Pieces of text with their formats; a paragraph's CR ends it as an empty piece.
  struct Piece {
    std::string text;
    CharFormat format;
  };
  std::vector<std::vector<Piece>> paragraphs(1);
  size_t run = 0, runLeft = runs.empty() ? 0 : runs[0].length;
  CharFormat fallback = CharFormat::Defaults();
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    len = std::min(len, text.size() - i);
    size_t width = len == 4 ? 2 : 1;
    while (run < runs.size() && runLeft == 0 && run + 1 < runs.size()) runLeft = runs[++run].length;
    const CharFormat& f = run < runs.size() ? runs[run].format : fallback;
    runLeft = runLeft > width ? runLeft - width : 0;
    auto& para = paragraphs.back();
    // A CR adds an empty piece carrying its format and starts a new paragraph, so a paragraph made
    // only of a CR still has one piece.
    std::string piece = b == '\r' ? std::string() : text.substr(i, len);
    if (!para.empty() && SameCharacterAttributes(para.back().format, f)) para.back().text += piece;
    else para.push_back({piece, f});
    if (b == '\r') paragraphs.emplace_back();
    i += len;
  }
  // Text ending in a CR produces no trailing empty paragraph, and empty text produces no markup at
  // all; this keeps para.front() below from reading an empty paragraph.
  if (paragraphs.back().empty()) paragraphs.pop_back();
  std::string out;
  for (const auto& para : paragraphs) {
    const CharFormat& pf = para.front().format;
    std::string tf;
    auto num = [&](const char* name, const std::optional<int32_t>& v) {
      // Unset or zero settings are left out.
      if (v && *v) tf += std::string(" ") + name + "=\"" + std::to_string(*v) + "\"";
    };
    num("LEFTMARGIN", pf.leftMargin);
    num("RIGHTMARGIN", pf.rightMargin);
    num("INDENT", pf.indent);
    num("LEADING", pf.leading);
    num("BLOCKINDENT", pf.blockIndent);
    if (pf.tabStops && !pf.tabStops->empty()) {
      tf += " TABSTOPS=\"";
      for (size_t k = 0; k < pf.tabStops->size(); ++k) tf += (k ? "," : "") + std::to_string((*pf.tabStops)[k]);
      tf += "\"";
    }
    if (!tf.empty()) out += "<TEXTFORMAT" + tf + ">";
    bool bullet = pf.bullet.value_or(false);
    if (bullet) {
      out += "<LI>";
    } else {
      std::string align = pf.align.value_or("left");
      for (char& ch : align) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      out += "<P ALIGN=\"" + align + "\">";
    }
    // The first FONT tag carries every attribute and the stack holds the open ones. When a piece
    // differs from the innermost, an enclosing FONT that matches is returned to by closing tags;
    // otherwise a nested FONT opens with only the changed attributes. Example: outer size 12, a
    // size-14 piece opens <FONT SIZE="14">, and a later size-12 piece closes it.
    std::vector<FontAttributes> fonts{FontOf(pf)};
    out += "<FONT" + FontTagAttributes(nullptr, fonts.back()) + ">";
    for (const auto& piece : para) {
      FontAttributes fa = FontOf(piece.format);
      if (!(fa == fonts.back())) {
        size_t k = fonts.size() - 1;
        while (k > 0 && !(fonts[k - 1] == fa)) --k;
        if (k > 0) {
          while (fonts.size() > k) {
            out += "</FONT>";
            fonts.pop_back();
          }
        } else {
          out += "<FONT" + FontTagAttributes(&fonts.back(), fa) + ">";
          fonts.push_back(fa);
        }
      }
      const CharFormat& f = piece.format;
      std::string url = f.url.value_or("");
      if (!url.empty())
        out += "<A HREF=\"" + avm1::EscapeEntities(url) + "\" TARGET=\"" + avm1::EscapeEntities(f.target.value_or("")) + "\">";
      if (f.bold.value_or(false)) out += "<B>";
      if (f.italic.value_or(false)) out += "<I>";
      if (f.underline.value_or(false)) out += "<U>";
      out += avm1::EscapeEntities(piece.text);
      if (f.underline.value_or(false)) out += "</U>";
      if (f.italic.value_or(false)) out += "</I>";
      if (f.bold.value_or(false)) out += "</B>";
      if (!url.empty()) out += "</A>";
    }
    for (size_t k = 0; k < fonts.size(); ++k) out += "</FONT>";
    out += bullet ? "</LI>" : "</P>";
    if (!tf.empty()) out += "</TEXTFORMAT>";
  }
  return out;
}

std::string EditText::StripHtml(const std::string& h) {
  std::vector<FormatRun> runs;
  // Only the text is returned; the runs are discarded.
  return ParseHtml(h, CharFormat(), runs, HtmlOptions{});
}

void EditText::SetHtml(const std::string& h) {
  htmlText = h;
  // Setting newFormat's alignment here makes every later parse start paragraphs left-aligned.
  newFormat.align = "left";
  HtmlOptions options;
  options.multiline = multiline;
  options.condenseWhite = condenseWhite;
  if (SwfVersion() < 7) {
    // Older movies break lines at <p>, <li> and <br> whether the field is
    // multiline or not, and drop text between tags that is only blanks.
    options.multiline = true;
    options.dropBlankText = true;
    options.letterSpacingAndKerning = false;
  }
  if (styleSheet) {
    avm1::Object* sheet = styleSheet;
    // Lookups use the element names "p", "li", "a" and "." plus a class name.
    options.style = [sheet](std::string_view selector) { return avm1::builtins::StyleSheetFormat(sheet, selector); };
  }
  // The markup stays in htmlText as given, and the plain text and runs come from parsing it over
  // newFormat.
  text = ParseHtml(h, newFormat, runs, options);
}

void EditText::SetStyledHtml(const std::string& h) {
  SetHtml(h);
  // Set after SetHtml so GetHtml returns this source unchanged while a sheet is attached.
  styledSource = true;
}

void EditText::SetStyleSheet(avm1::Object* sheet) {
  styleSheet = sheet;
  // Removing the sheet stops the source from being returned as given; a new sheet parses the
  // stored source again so its styles apply.
  if (!sheet) styledSource = false;
  else if (styledSource) SetHtml(htmlText);
}

std::string EditText::GetHtml() {
  // A styled field gives back the HTML it was given: its formats come from the sheet.
  if (styleSheet && styledSource) return htmlText;
  SyncRuns();
  // Otherwise the markup is generated from the current runs.
  return HtmlFromRuns(text, runs);
}

bool EditText::SyncFromVariable(avm1::Activation& act) {
  if (variable.empty() || !parent) return false;
  // The variable is read in the parent clip's scope.
  avm1::Activation local(act.rt(), SwfVersion(), parent, stage.ScopeFor(parent), parent);
  avm1::Value v = local.GetVariable(variable);
  // An undefined variable leaves the field as it is; true is returned only when the content
  // changed.
  if (v.IsUndefined()) return false;
  std::string s = local.ToString(v);
  std::string current = html ? htmlText : text;
  if (s == current) return false;
  if (html) {
    SetHtml(s);
  } else {
    // Runs are left as they are here; the next SyncRuns resets them to newFormat when the length
    // changed.
    text = s;
  }
  return true;
}

void EditText::SyncToVariable(avm1::Activation& act) {
  if (variable.empty() || !parent) return;
  avm1::Activation local(act.rt(), SwfVersion(), parent, stage.ScopeFor(parent), parent);
  // Html fields write their markup, others their plain text.
  local.SetVariable(variable, avm1::Value(html ? htmlText : text));
}

}  // namespace quorvane::movie::display
