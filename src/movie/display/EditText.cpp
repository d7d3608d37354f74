#include "movie/display/EditText.h"

#include "movie/avm1/Activation.h"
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
