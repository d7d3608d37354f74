#include "movie/display/EditText.h"

#include <algorithm>

#include "movie/avm1/Activation.h"
#include "movie/avm1/Utf16.h"
#include "movie/display/Stage.h"

namespace quorvane::movie::display {

EditText::EditText(Stage& s, avm1::Object* proto, std::shared_ptr<const swf::Movie> m,
                   std::shared_ptr<const swf::EditTextDef> d)
    : DisplayObject(s, proto, std::move(m)), def(std::move(d)) {
  if (def) {
    html = def->html;
    multiline = def->multiline;
    wordWrap = def->wordWrap;
    password = def->password;
    selectable = !def->noSelect;
    border = def->border;
    readOnly = def->readOnly;
    embedFonts = def->useOutlines;
    textColor = def->textColor & 0xffffff;
    maxChars = def->maxLength;
    type = def->readOnly ? "dynamic" : "input";
    variable = def->variableName;
    width = (def->bounds.xMax - def->bounds.xMin) / 20.0;
    height = (def->bounds.yMax - def->bounds.yMin) / 20.0;
    if (html) {
      htmlText = def->initialText;  // parsed once the field's format is known
    } else {
      text = def->initialText;
    }
  }
  newFormat = CharFormat::Defaults();
  if (def) {
    // The field's own font, size, colour and paragraph settings.
    if (def->fontId && movie)
      if (const swf::Character* c = movie->FindCharacter(*def->fontId); c && (c->tagCode == 48 || c->tagCode == 75)) {
        // DefineFont2/3: id, flags, language, then the length-prefixed name.
        if (c->body.size() >= 5) {
          size_t len = c->body[4];
          if (5 + len <= c->body.size()) {
            std::string name(reinterpret_cast<const char*>(c->body.data()) + 5, len);
            while (!name.empty() && name.back() == '\0') name.pop_back();
            newFormat.font = name;
          }
        }
      }
    if (def->fontHeight) newFormat.size = def->fontHeight / 20;
    newFormat.color = def->textColor & 0xffffff;
    static const char* const kAlign[] = {"left", "right", "center", "justify"};
    newFormat.align = kAlign[def->align & 3];
    newFormat.leftMargin = def->leftMargin / 20;
    newFormat.rightMargin = def->rightMargin / 20;
    newFormat.indent = def->indent / 20;
    newFormat.leading = def->leading / 20;
    // HTML text starts its paragraphs left-aligned whatever the field says.
    if (html) SetHtml(def->initialText);
  }
  SyncRuns();
}

size_t EditText::TextLength() const { return avm1::Utf16Length(text); }

void EditText::SyncRuns() {
  size_t length = TextLength();
  size_t covered = 0;
  for (const auto& r : runs) covered += r.length;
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

Bounds EditText::LocalBounds() const {
  if (!def) return {0, 0, width, height, true};
  return {def->bounds.xMin / 20.0, def->bounds.yMin / 20.0, def->bounds.xMin / 20.0 + width,
          def->bounds.yMin / 20.0 + height, true};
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
    if (i < t.size() && t[i] == '=') {
      ++i;
      while (i < t.size() && blank(t[i])) ++i;
      if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
        char q = t[i++];
        size_t vs = i;
        while (i < t.size() && t[i] != q) ++i;
        value = std::string(t.substr(vs, i - vs));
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
void ApplyTag(const HtmlTag& tag, CharFormat& f) {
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
        f.size = relative ? f.size.value_or(12) + *sz : *sz;
      }
    }
  } else if (n == "a") {
    if (const auto* v = tag.Attribute("href")) f.url = *v;
    if (const auto* v = tag.Attribute("target")) f.target = *v;
  } else if (n == "p") {
    if (const auto* v = tag.Attribute("align")) {
      std::string a = avm1::AsciiLower(*v);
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
  }
}

}  // namespace

std::string EditText::ParseHtml(const std::string& h, const CharFormat& base, std::vector<FormatRun>& runs) {
  std::string out;
  runs.clear();
  // Open tags with the format each one started.
  std::vector<std::pair<std::string, CharFormat>> open;
  CharFormat current = base;
  auto append = [&](std::string_view piece) {
    if (piece.empty()) return;
    out.append(piece);
    size_t units = avm1::Utf16Length(piece);
    if (!runs.empty() && runs.back().format == current) runs.back().length += units;
    else runs.push_back({units, current});
  };
  for (size_t i = 0; i < h.size(); ++i) {
    char c = h[i];
    if (c == '<') {
      size_t close = h.find('>', i + 1);
      if (close == std::string::npos) break;  // an unfinished tag ends the text
      HtmlTag tag = ParseTag(std::string_view(h).substr(i + 1, close - i - 1));
      i = close;
      if (tag.name == "br") {
        append("\r");
        continue;
      }
      if (tag.closing) {
        if ((tag.name == "p" || tag.name == "li") && !out.empty()) append("\r");
        for (size_t k = open.size(); k-- > 0;) {
          if (open[k].first != tag.name) continue;
          current = open[k].second;
          open.resize(k);
          break;
        }
        continue;
      }
      open.emplace_back(tag.name, current);
      ApplyTag(tag, current);
      continue;
    }
    if (c == '&') {
      size_t semi = h.find(';', i);
      if (semi != std::string::npos && semi - i <= 6) {
        std::string ent = h.substr(i + 1, semi - i - 1);
        const char* rep = ent == "lt" ? "<" : ent == "gt" ? ">" : ent == "amp" ? "&" : ent == "quot" ? "\"" : ent == "apos" ? "'" : ent == "nbsp" ? "\xc2\xa0" : nullptr;
        if (rep) {
          append(rep);
          i = semi;
          continue;
        }
      }
    }
    size_t next = i;
    while (next < h.size() && h[next] != '<' && h[next] != '&') ++next;
    append(std::string_view(h).substr(i, next - i));
    i = next - 1;
  }
  if (!out.empty() && out.back() == '\r') {
    out.pop_back();
    if (!runs.empty() && --runs.back().length == 0) runs.pop_back();
  }
  return out;
}

std::string EditText::StripHtml(const std::string& h) {
  std::vector<FormatRun> runs;
  return ParseHtml(h, CharFormat(), runs);
}

void EditText::SetHtml(const std::string& h) {
  htmlText = h;
  newFormat.align = "left";
  text = ParseHtml(h, newFormat, runs);
}

bool EditText::SyncFromVariable(avm1::Activation& act) {
  if (variable.empty() || !parent) return false;
  avm1::Activation local(act.rt(), SwfVersion(), parent, stage.ScopeFor(parent), parent);
  avm1::Value v = local.GetVariable(variable);
  if (v.IsUndefined()) return false;
  std::string s = local.ToString(v);
  std::string current = html ? htmlText : text;
  if (s == current) return false;
  if (html) {
    SetHtml(s);
  } else {
    text = s;
  }
  return true;
}

void EditText::SyncToVariable(avm1::Activation& act) {
  if (variable.empty() || !parent) return;
  avm1::Activation local(act.rt(), SwfVersion(), parent, stage.ScopeFor(parent), parent);
  local.SetVariable(variable, avm1::Value(html ? htmlText : text));
}

}  // namespace quorvane::movie::display
