#pragma once
// A text field: its text, HTML flag, variable binding and basic properties.

#include "movie/display/DisplayObject.h"

namespace quorvane::movie::display {

class EditText : public DisplayObject {
 public:
  EditText(Stage& stage, avm1::Object* proto, std::shared_ptr<const swf::Movie> movie,
           std::shared_ptr<const swf::EditTextDef> def);
  EditText* AsEditText() override { return this; }
  const char* ClassName() const override { return "TextField"; }
  Bounds LocalBounds() const override;

  // Pulls the bound variable's value into the text; true when it changed.
  bool SyncFromVariable(avm1::Activation& act);
  // Writes the text to the bound variable (when the field changes).
  void SyncToVariable(avm1::Activation& act);
  // Text without markup.
  static std::string StripHtml(const std::string& html);

  std::shared_ptr<const swf::EditTextDef> def;
  std::string text;
  std::string htmlText;
  std::string variable;
  bool html = false;
  bool multiline = false, wordWrap = false, password = false, selectable = true, border = false;
  bool background = false, embedFonts = false, condenseWhite = false, readOnly = false;
  uint32_t textColor = 0, backgroundColor = 0xffffff, borderColor = 0;
  int maxChars = 0;
  std::string autoSize = "none";
  std::string type = "dynamic";
  double width = 0, height = 0;  // pixels
  double scroll = 1, hscroll = 0;
};

}  // namespace quorvane::movie::display
