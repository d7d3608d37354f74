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
      htmlText = def->initialText;
      text = StripHtml(def->initialText);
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
    if (html) newFormat.align = "left";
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

std::string EditText::StripHtml(const std::string& h) {
  std::string out;
  bool inTag = false;
  std::string tag;
  for (size_t i = 0; i < h.size(); ++i) {
    char c = h[i];
    if (inTag) {
      if (c == '>') {
        inTag = false;
        std::string t = avm1::AsciiLower(tag);
        if ((t == "br" || t == "br/" || t == "/p" || t == "/li") && !out.empty()) out += "\r";
      } else {
        tag.push_back(c);
      }
      continue;
    }
    if (c == '<') {
      inTag = true;
      tag.clear();
      continue;
    }
    if (c == '&') {
      size_t semi = h.find(';', i);
      if (semi != std::string::npos && semi - i <= 6) {
        std::string ent = h.substr(i + 1, semi - i - 1);
        const char* rep = ent == "lt" ? "<" : ent == "gt" ? ">" : ent == "amp" ? "&" : ent == "quot" ? "\"" : ent == "apos" ? "'" : ent == "nbsp" ? "\xc2\xa0" : nullptr;
        if (rep) {
          out += rep;
          i = semi;
          continue;
        }
      }
    }
    out.push_back(c);
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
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
    htmlText = s;
    text = StripHtml(s);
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
