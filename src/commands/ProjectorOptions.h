#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MainWindow.h"

namespace quorvane::commands {

// The option list parsed once into named, typed settings. The list is the text of
// the INIRES resource split into lines; line N controls one setting, compared as a
// whole, case-sensitive line. A line the list does not have is absent (nullopt):
// its setting keeps its default. Numbers and colours are converted here; the first
// line (in line order) that does not convert is reported in `badLine`, and the
// set-up applies only the lines before it.
//
//   ProjectorOptions o = ParseProjectorOptions(SplitLines(text));
//   if (o.popupStyle.value_or(false)) window.SetDecorated(false);
//   if (o.badLine) throw bridge::CommandError(o.badLineError);

enum class SizeMode { Default, Maximized, Offscreen, StageSize, Custom };  // line 4: -, MAX, MIN, FLA, CUS
enum class PositionMode { DesktopCentre, ScreenCentre, Custom };         // line 7: -, CEN, CUS
enum class LeftButtonMode { Normal, Drag, InputDisabled };                // line 12: -, LC1, ALLOFF
enum class RightButtonMode { Normal, Drag, CustomContextMenu };           // line 13: -, RC1, RC3
enum class CloseKeys { Any, NoKeys, AltF4 };                              // line 14: ESC (or other), NOKE, AF4

struct ProjectorOptions {
  // The lines as read, for what is handed on verbatim.
  std::vector<std::string> lines;

  std::optional<bool> transparentBackground;         // 0 "TBG"
  std::optional<platform::BorderStyle> borderType;   // 1 "BT1".."BT6", else sizeable
  std::optional<std::string> windowTitle;            // 2
  std::optional<bool> stayOnTop;                     // 3 "SOT1"
  std::optional<SizeMode> sizeMode;                  // 4
  std::optional<int> customHeight, customWidth;      // 5, 6: read only with sizeMode Custom
  std::optional<PositionMode> positionMode;          // 7
  std::optional<int> customTop;                      // 8
  std::optional<int> customLeft;                     // 9
  std::optional<bool> lowQuality;                    // 10 "LO"
  std::optional<bool> fullMenu;                      // 11 "SM1"
  std::optional<LeftButtonMode> leftButtonMode;      // 12
  std::optional<RightButtonMode> rightButtonMode;    // 13
  std::optional<CloseKeys> closeKeys;                // 14
  std::optional<bool> transparency;                  // 15 "TR1"
  std::optional<int> alphaLevel;                     // 16
  std::optional<bool> fadeIn;                        // 17 "FI1"
  std::optional<int> fadeInStep;                     // 18
  std::optional<bool> fadeOut;                       // 19 "FO1"
  std::optional<int> fadeOutStep;                    // 20
  std::optional<std::string> base;                   // 21: "NO" gives the empty text
  std::optional<bool> keepAspectRatio;               // 22 "KAR1"
  std::optional<bool> noScale;                       // 23 "SCA1" true, "SCA0" false, else absent
  std::optional<uint32_t> panelColour;               // 24: absent for "NO"; empty line is black
  std::optional<std::string> movieColour;            // 25: the text, as the movie's BGColor
  std::optional<uint32_t> keyColour;                 // 25: the colour that text encodes
  std::optional<bool> trayIcon;                      // 27 "SIT1"
  std::optional<bool> hideTaskbarButton;             // 28 "SIT1"
  std::optional<bool> popupStyle;                    // 29 "SC1"
  std::optional<bool> loop;                          // 32 "LM1"
  std::optional<bool> reinstallPlayer;               // 33 "Yes"

  // The first line whose number or colour does not convert, with the conversion's
  // message ("'x' is not a valid integer value").
  std::optional<size_t> badLine;
  std::string badLineError;

  bool Has(size_t index) const { return index < lines.size(); }
};

// Parses option lines. Only the first 34 lines mean anything.
ProjectorOptions ParseProjectorOptions(std::vector<std::string> lines);

// The options up to the first bad line, which is what the set-up applies.
ProjectorOptions UsableProjectorOptions(const ProjectorOptions& options);

// The border kind of option line 1 ("BT1".."BT6"); any other text keeps sizeable.
platform::BorderStyle BorderFromOption(std::string_view text);

// Lines end at CR LF, a lone CR or a lone LF; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace quorvane::commands
