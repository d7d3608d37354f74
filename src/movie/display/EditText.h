#pragma once
// A text field: its text and the runs of character formats over it, the one
// text model (htmlText is written from the runs, getTextFormat reads them, and
// render::Typesetter lays them out and draws them); HTML flag, variable binding
// and basic properties.

#include <algorithm>
#include <functional>
#include <optional>

#include "movie/display/CharFormat.h"
#include "movie/display/DisplayObject.h"

namespace quorvane::movie::display {

class EditText : public DisplayObject {
 public:
  EditText(Stage& stage, avm1::Object* proto, std::shared_ptr<const swf::Movie> movie,
           std::shared_ptr<const swf::EditTextDef> def);
  // A new field of the definition (an empty one for createTextField), its own
  // first listener as AsBroadcaster makes it: the player's onChanged and
  // onScroller reach the field through its "_listeners".
  static EditText* Create(Stage& stage, std::shared_ptr<const swf::Movie> movie,
                          std::shared_ptr<const swf::EditTextDef> def);
  EditText* AsEditText() override { return this; }
  const char* ClassName() const override { return "TextField"; }
  Bounds LocalBounds() const override;
  // The box the field draws in, in its own coordinates: from the definition's
  // corner, width and height wide and high; a negative size reaches back from it.
  Bounds FieldBox() const;
  void Trace(std::vector<avm1::GcCell*>& work) const override;

  // duplicateMovieClip of a field: a new field of the same definition (an empty
  // one for a field made by createTextField) at the depth, with this one's
  // position, scale, rotation and colour transform; its text, settings,
  // visibility and filters are the definition's.
  DisplayObject* Duplicate(const std::string& newName, int depth);

  // Pulls the bound variable's value into the text; true when it changed.
  bool SyncFromVariable(avm1::Activation& act);
  // Writes the text to the bound variable (when the field changes).
  void SyncToVariable(avm1::Activation& act);
  // Text without markup.
  static std::string StripHtml(const std::string& html);
  struct HtmlOptions {
    bool multiline = false;      // <p>, <li> and <br> break lines
    bool condenseWhite = false;  // stretches of blanks become one space
    bool dropBlankText = false;  // text between tags that is only blanks is dropped
    bool letterSpacingAndKerning = true;  // <font> takes letterspacing and kerning
    // The style sheet's format for a selector (a tag name, "." and a class
    // name), applied below what a tag's attributes set; <span> then marks a class.
    std::function<const CharFormat*(std::string_view selector)> style;
  };
  // Text without markup, and the formats its tags give it (from base).
  static std::string ParseHtml(const std::string& html, const CharFormat& base, std::vector<FormatRun>& runs,
                               const HtmlOptions& options);
  // Gives every character of a paragraph the paragraph settings of its first.
  static void NormalizeParagraphs(const std::string& text, std::vector<FormatRun>& runs);
  // The HTML form of formatted text, one P (or LI) element per paragraph.
  static std::string HtmlFromRuns(const std::string& text, const std::vector<FormatRun>& runs);
  // Takes HTML text: the plain text and its formats (paragraphs left-aligned
  // unless they say otherwise).
  void SetHtml(const std::string& html);
  // The field's text and formats as HTML.
  std::string GetHtml();

  // Formatting of the text, by UTF-16 code unit ranges [begin, end).
  CharFormat FormatOf(size_t begin, size_t end);
  void ApplyFormat(size_t begin, size_t end, const CharFormat& format);
  size_t TextLength() const;
  // Colours the whole text and the text to come.
  void SetTextColor(uint32_t color);
  // textColor as scripts read it: the new text format's colour (setTextFormat
  // on the text leaves it alone).
  uint32_t TextColor() const;
  // The selection in UTF-16 code units: anchor is where it started, caret its
  // moving end; both are kept within the text whatever replaces it.
  size_t SelectionAnchor() const { return std::min(selAnchor, TextLength()); }
  size_t SelectionCaret() const { return std::min(selCaret, TextLength()); }
  size_t SelectionBegin() const { return std::min(SelectionAnchor(), SelectionCaret()); }
  size_t SelectionEnd() const { return std::max(SelectionAnchor(), SelectionCaret()); }
  void SetSelection(size_t anchor, size_t caret);
  void SelectAll() { SetSelection(0, TextLength()); }
  // Replaces the text's UTF-16 units [begin, end) as ReplaceBytes does; the
  // selection becomes a caret after the new text.
  void ReplaceUnits(size_t begin, size_t end, const std::string& inserted);
  // Text an input method is composing (UTF-16 units of the text): shown and
  // read as part of the text, but not typed yet, so nobody is told of it
  // until the focus leaves the field and it stays as typed.
  struct Composition {
    size_t begin = 0, length = 0;
    bool active = false;
  };
  Composition composition;
  // What the user may type (TextField.restrict): characters and ranges (a-z),
  // '^' switching between allowed and refused ones (a leading one starts from
  // every character allowed), '\\' taking the next character as it is. An
  // ASCII letter refused in its case but allowed in the other is typed in that
  // case; refused characters are dropped. Empty: no limit.
  std::string restrict;
  std::string Restricted(const std::string& typed) const;
  // Replaces the text's bytes [begin, end) with `inserted`, which takes the
  // format of the character before it (of the first one at the start); the
  // other characters keep theirs, and an HTML field's htmlText follows.
  void ReplaceBytes(size_t begin, size_t end, const std::string& inserted);

  std::shared_ptr<const swf::EditTextDef> def;
  std::string text;
  std::string htmlText;
  std::string variable;
  bool html = false;
  bool multiline = false, wordWrap = false, password = false, selectable = true, border = false;
  bool background = false, embedFonts = false, condenseWhite = false, readOnly = false;
  uint32_t textColor = 0, backgroundColor = 0xffffff, borderColor = 0;
  int maxChars = 0;
  // Whether the user can type into the field.
  enum class Type { Dynamic, Input };
  // How the box follows the text: not at all, or fitted to it keeping its left
  // edge, its centre or its right edge.
  enum class AutoSize { None, Left, Center, Right };
  AutoSize autoSize = AutoSize::None;
  Type type = Type::Dynamic;
  // How glyphs are smoothed and fitted to pixels (antiAliasType, gridFitType),
  // with the advanced smoothing's sharpness and thickness as scripts set them.
  enum class AntiAlias { Normal, Advanced };
  enum class GridFit { None, Pixel, Subpixel };
  AntiAlias antiAlias = AntiAlias::Normal;
  GridFit gridFit = GridFit::Pixel;
  double sharpness = 0, thickness = 0;
  std::optional<int32_t> tabIndex;  // none until a script gives one
  // The TextField.StyleSheet object (or any object) styling the HTML text.
  // While a field has one, text set to it is read as HTML, and htmlText gives
  // that HTML back as it was set (styledSource).
  avm1::Object* styleSheet = nullptr;
  bool styledSource = false;
  // Takes HTML under the style sheet, keeping it as given.
  void SetStyledHtml(const std::string& html);
  // A new sheet (or none): HTML set under a sheet is read again with the new
  // one; taking the sheet away keeps the text as it is.
  void SetStyleSheet(avm1::Object* sheet);
  double width = 0, height = 0;  // pixels
  // The box's corner in the field's own coordinates: the definition's, moved
  // as an auto-sized box keeps its right edge or centre. _x and _y include it.
  double boxX = 0, boxY = 0;
  double scroll = 1, hscroll = 0;
  bool mouseWheelEnabled = true;
  CharFormat newFormat;          // given to text that is set or typed
  std::vector<FormatRun> runs;   // the formats of the current text
  size_t selAnchor = 0, selCaret = 0;  // UTF-16 units, see SelectionAnchor

 private:
  // Brings the runs back in line with the text when it was replaced directly.
  void SyncRuns();
};

}  // namespace quorvane::movie::display
