/*
 * Turns the option lines into typed ProjectorOptions fields by line position. Numbers and colours
 * are converted through a LineReader, which records only the first failed conversion in badLine
 * and badLineError. Parsing goes on after a failure and leaves that field absent, so callers use
 * UsableProjectorOptions to parse again only the lines before the bad one. SplitLines builds the
 * line list from the resource text, and BorderFromOption maps the border codes.
 */
#include "commands/ProjectorOptions.h"

#include <exception>

#include "bridge/Numbers.h"

namespace quorvane::commands {

namespace {

// Reads the lines in order; the first conversion that fails marks its line bad.
class LineReader {
 public:
  // Holds a reference to the options being filled, so failures are written straight into their
  // badLine and badLineError; the reader must not outlive them.
  explicit LineReader(ProjectorOptions& o) : o_(o) {}

  const std::string* At(size_t index) const { return index < o_.lines.size() ? &o_.lines[index] : nullptr; }
  // The line's text, or the empty text when the list is shorter.
  const std::string& Text(size_t index) const {
    // Function-local static, so the returned reference stays valid after the call even for a
    // missing line.
    static const std::string empty;
    const std::string* line = At(index);
    return line ? *line : empty;
  }
  // The result type follows the lambda: int for numbers and unsigned for colours, wrapped in
  // optional so a failed conversion leaves the field absent.
  template <typename Conversion>
  auto Convert(size_t line, Conversion convert) -> std::optional<decltype(convert())> {
    try {
      return convert();
    } catch (const std::exception& e) {
      // Only the first failure is recorded; a later one still yields nullopt but keeps the earlier
      // line and message.
      if (!o_.badLine) {
        o_.badLine = line;
        o_.badLineError = e.what();
      }
      return std::nullopt;
    }
  }
  std::optional<int> Number(size_t line, size_t from) {
    return Convert(line, [&] { return bridge::StrictInt(Text(from)); });
  }
  std::optional<uint32_t> Colour(size_t line) {
    const std::string& text = Text(line);
    // An empty line gives 0, which is black, without calling ColourFromText.
    return Convert(line, [&] { return text.empty() ? 0u : bridge::ColourFromText(text); });
  }

 private:
  ProjectorOptions& o_;
};

}  // namespace

platform::BorderStyle BorderFromOption(std::string_view text) {
  using platform::BorderStyle;
  if (text == "BT1") return BorderStyle::Single;
  if (text == "BT2") return BorderStyle::Sizeable;
  if (text == "BT3") return BorderStyle::Dialog;
  if (text == "BT4") return BorderStyle::ToolWindow;
  if (text == "BT5") return BorderStyle::SizeableToolWindow;
  if (text == "BT6") return BorderStyle::None;
  // Any other text, the empty line included, gives the same style as BT2.
  return BorderStyle::Sizeable;
}

ProjectorOptions ParseProjectorOptions(std::vector<std::string> lines) {
  ProjectorOptions o;
  o.lines = std::move(lines);
  LineReader r(o);
  for (size_t i = 0; i < o.lines.size() && i <= 33; ++i) {
    const std::string& t = o.lines[i];
    switch (i) {
      case 0: o.transparentBackground = t == "TBG"; break;
      case 1: o.borderType = BorderFromOption(t); break;
      case 2: o.windowTitle = t; break;
      case 3: o.stayOnTop = t == "SOT1"; break;
      case 4:
        o.sizeMode = t == "MAX"   ? SizeMode::Maximized
                     : t == "MIN" ? SizeMode::Offscreen
                     : t == "FLA" ? SizeMode::StageSize
                     : t == "CUS" ? SizeMode::Custom
                                  : SizeMode::Default;
        if (t == "CUS") {
          o.customHeight = r.Number(4, 5);
          o.customWidth = r.Number(4, 6);
        }
        break;
      case 7:
        o.positionMode = t == "CEN"   ? PositionMode::ScreenCentre
                         : t == "CUS" ? PositionMode::Custom
                                      : PositionMode::DesktopCentre;
        break;
      case 8: o.customTop = r.Number(8, 8); break;
      case 9: o.customLeft = r.Number(9, 9); break;
      case 10: o.lowQuality = t == "LO"; break;
      case 11: o.fullMenu = t == "SM1"; break;
      case 12:
        o.leftButtonMode = t == "LC1"      ? LeftButtonMode::Drag
                           : t == "ALLOFF" ? LeftButtonMode::InputDisabled
                                           : LeftButtonMode::Normal;
        break;
      case 13:
        o.rightButtonMode = t == "RC1"   ? RightButtonMode::Drag
                            : t == "RC3" ? RightButtonMode::CustomContextMenu
                                         : RightButtonMode::Normal;
        break;
      case 14:
        o.closeKeys = t == "NOKE" ? CloseKeys::NoKeys : t == "AF4" ? CloseKeys::AltF4 : CloseKeys::Any;
        break;
      case 15: o.transparency = t == "TR1"; break;
      case 16: o.alphaLevel = r.Number(16, 16); break;
      case 17: o.fadeIn = t == "FI1"; break;
      case 18: o.fadeInStep = r.Number(18, 18); break;
      case 19: o.fadeOut = t == "FO1"; break;
      case 20: o.fadeOutStep = r.Number(20, 20); break;
      case 21: o.base = t == "NO" ? std::string() : t; break;
      case 22: o.keepAspectRatio = t == "KAR1"; break;
      case 23:
        if (t == "SCA1") o.noScale = true;
        if (t == "SCA0") o.noScale = false;
        break;
      case 24:
        if (t != "NO") o.panelColour = r.Colour(24);
        break;
      case 25:
        o.movieColour = t;
        // One line feeds both fields: the text is kept as written and its colour is decoded as
        // well, so a bad colour still leaves movieColour set.
        o.keyColour = r.Colour(25);
        break;
      case 27: o.trayIcon = t == "SIT1"; break;
      case 28: o.hideTaskbarButton = t == "SIT1"; break;
      case 29: o.popupStyle = t == "SC1"; break;
      case 32: o.loop = t == "LM1"; break;
      case 33: o.reinstallPlayer = t == "Yes"; break;
      default: break;
    }
  }
  return o;
}

ProjectorOptions UsableProjectorOptions(const ProjectorOptions& options) {
  // Without a bad line, the options come back as an unchanged copy.
  if (!options.badLine) return options;
  std::vector<std::string> before(options.lines.begin(),
                                  options.lines.begin() + static_cast<long>(*options.badLine));
  return ParseProjectorOptions(std::move(before));
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // A CR directly followed by LF is one break: "\r\r\n" gives two empty lines, and "a\nb" gives
    // "a" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last break becomes a final line; a trailing break adds none, and empty text
  // gives no lines.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace quorvane::commands
