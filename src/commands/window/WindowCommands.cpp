// Window appearance and placement: colours, state, size and position, shaking,
// opacity and colour-key transparency, title and caption bar, monitors, movie
// scaling, the shaped window, window dragging and dropped files.

#include <chrono>
#include <string>
#include <thread>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "bridge/Numbers.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/imaging/Bitmap.h"
#include "commands/imaging/ImageFiles.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "commands/SessionControl.h"
#include "commands/system/FileHelpers.h"
#include "commands/window/WindowLayout.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using platform::MainWindow;
using platform::WindowRect;

// Every command here reaches the main window through this accessor.
MainWindow& Window(Context& c) { return *c.platform.window; }

void SetBgColour(Context& c, Args& a) {
  bridge::MovieProperties p = c.movie.Properties();
  // The colour text is stored as given; the relayout then applies it.
  p.bgColor = a.value(1);
  c.movie.SetProperties(p);
  c.session.RelayoutMovie();
}

void Minimize(Context& c, Args&) { Window(c).Minimize(); }

void Maximize(Context& c, Args&) { Window(c).Maximize(); }

void Restore(Context& c, Args&) { Window(c).Restore(); }

void Size(Context& c, Args& a) {
  // Only the outer size changes; left and top are kept from the current bounds.
  WindowRect r = Window(c).Bounds();
  r.width = a.strictInt(1);
  r.height = a.strictInt(2);
  Window(c).SetBounds(r);
}

void Position(Context& c, Args& a) {
  WindowRect r = Window(c).Bounds();
  r.left = a.strictInt(1);
  r.top = a.strictInt(2);
  Window(c).SetBounds(r);
}

// Two-pixel diagonal moves 10 ms apart; nothing else runs meanwhile.
void Shake(Context& c, Args& a) {
  // A count of zero or less skips the loop, but the window is still put back at its start.
  const int count = a.strictInt(1);
  MainWindow& window = Window(c);
  const WindowRect start = window.Bounds();
  // Offsets are taken from the starting position, not the current one, so no drift builds up: left
  // 100 goes 102, 98, … and ends at 100.
  auto moveTo = [&](int dx, int dy) {
    WindowRect r = window.Bounds();
    r.left = start.left + dx;
    r.top = start.top + dy;
    window.SetBounds(r);
  };
  for (int i = 0; i < count; ++i) {
    moveTo(kShakeOffset, kShakeOffset);
    std::this_thread::sleep_for(std::chrono::milliseconds(kShakePauseMs));
    moveTo(-kShakeOffset, -kShakeOffset);
    std::this_thread::sleep_for(std::chrono::milliseconds(kShakePauseMs));
  }
  moveTo(0, 0);
}

void Alpha(Context& c, Args& a) {
  MainWindow& window = Window(c);
  // Blending is switched on before the value is checked, so it stays on even when the value is
  // rejected.
  window.SetAlphaBlending(true);
  const std::string text = a.value(1);
  int level = 0;
  try {
    level = bridge::StrictInt(text);
  } catch (const bridge::CommandError&) {
    // Text that is not an integer gets a message box; the level is left as it was.
    c.platform.dialogs->MessageBox(platform::DialogKind::Message, c.session.Title(),
                                   "Alpha values can only be integers between 0 and 255.",
                                   platform::Buttons::Ok);
    return;
  }
  // Integers outside 0..255 are ignored without a message.
  if (level >= 0 && level <= 255) window.SetAlpha(level);
}

// The colour reduction of the second argument has no counterpart: an X screen's
// colour depth is fixed while the server runs.
void SetTransparency(Context& c, Args& a) {
  const std::string on = a.value(1);
  a.value(2);
  // Only the exact texts "true" and "false" act; anything else leaves the colour key as it is.
  if (on == "true") Window(c).SetColourKey(true);
  else if (on == "false") Window(c).SetColourKey(false);
}

void SetTransparentColor(Context& c, Args& a) {
  Window(c).SetKeyColour(bridge::ColourFromText(a.value(1)));
}

void SetWindowTitle(Context& c, Args& a) { Window(c).SetCaption(a.value(1)); }

void HideCaption(Context& c, Args& a) {
  const std::string flag = a.value(1);
  MainWindow& window = Window(c);
  if (flag == "true") {
    // The outer height is read while the caption is still shown and becomes the client height, so
    // a 600-pixel window with a 30-pixel caption keeps its 600 pixels.
    const int outerHeight = window.Bounds().height;
    window.SetDecorated(false);
    window.SetClientSize({window.ClientSize().width, outerHeight});
  } else if (flag == "false") {
    // Read while undecorated, then restored after redecorating, so the outer height stays the
    // same.
    const int outerHeight = window.Bounds().height;
    // The normal style again: the pop-up style of option line 29 still applies.
    window.SetDecorated(!c.session.Options().popupStyle.value_or(false));
    WindowRect r = window.Bounds();
    r.height = outerHeight;
    window.SetBounds(r);
  }
}

void ShowInScreen(Context& c, Args& a) {
  const int monitor = a.lenientInt(1);
  MainWindow& window = Window(c);
  const auto monitors = window.Monitors();
  // Monitors are counted from 0; with two monitors, index 2 throws "List index out of bounds (2)".
  if (monitor < 0 || static_cast<size_t>(monitor) >= monitors.size()) {
    throw bridge::CommandError("List index out of bounds (" + std::to_string(monitor) + ")");
  }
  // The window keeps its size and is moved only as far as needed to lie on that monitor.
  window.SetBounds(MoveOntoMonitor(window.Bounds(), monitors[static_cast<size_t>(monitor)]));
}

void AllowScale(Context& c, Args& a) {
  const std::string scale = a.value(1);
  const std::string fit = a.value(2);
  bridge::MovieProperties p = c.movie.Properties();
  // scale "false" gives mode 0 with noScale; "true" gives 2 with fit "true", 0 with fit "false",
  // and otherwise keeps the mode; any other scale text changes nothing but still rewrites the
  // properties.
  if (scale == "false") {
    c.state.noScale = true;
    p.scaleMode = 0;
  } else if (scale == "true") {
    if (fit == "true") p.scaleMode = 2;
    else if (fit == "false") p.scaleMode = 0;
    c.state.noScale = false;
  }
  c.movie.SetProperties(p);
  c.session.RelayoutMovie();
}

void SetShowAllMode(Context& c, Args&) {
  bridge::MovieProperties p = c.movie.Properties();
  p.scale = bridge::StageScale::NoScale;
  c.movie.SetProperties(p);
  // Clearing the placement lets the movie fill the client area again.
  Window(c).SetMoviePlacement(std::nullopt);
  c.session.RelayoutMovie();
}

MaskPicture LoadMaskPicture(const std::string& file) {
  imaging::Bitmap bitmap = imaging::ReadBmp(imaging::ReadWholeFile(PathArgument(file)));
  MaskPicture picture;
  picture.width = bitmap.width;
  picture.height = bitmap.height;
  picture.pixels = std::move(bitmap.pixels);
  // The top byte is cleared so pixels compare as 24-bit colours against the key in KeyRegion.
  for (uint32_t& p : picture.pixels) p &= 0xffffff;
  return picture;
}

void MaskOn(Context& c, Args& a) {
  // The picture is read before the mask changes, so a file that cannot be read leaves the old mask
  // in place.
  MaskPicture picture = LoadMaskPicture(a.value(1));
  WindowMask& mask = c.session.Mask();
  mask.Load(std::move(picture));
  mask.enabled = true;
  c.session.ApplyMask();
}

void MaskOff(Context& c, Args&) {
  c.session.Mask().enabled = false;
  c.session.ApplyMask();
}

void MaskAdd(Context& c, Args& a) {
  // The piece file is read before the coordinates are parsed.
  MaskPicture piece = LoadMaskPicture(a.value(3));
  const int x = a.strictInt(1);
  const int y = a.strictInt(2);
  WindowMask& mask = c.session.Mask();
  // A mask with no picture yet starts at the client size; the result is applied only while the
  // mask is on, so pieces can be built up while it is off.
  mask.Stamp(x, y, piece, Window(c).ClientSize());
  if (mask.enabled) c.session.ApplyMask();
}

void GetPosition(Context& c, Args& a) {
  // Both getters report the outer bounds, not the client area.
  const WindowRect r = Window(c).Bounds();
  c.movie.SetVariable(a.result(1), std::to_string(r.left));
  c.movie.SetVariable(a.result(2), std::to_string(r.top));
}

void GetSize(Context& c, Args& a) {
  const WindowRect r = Window(c).Bounds();
  c.movie.SetVariable(a.result(1), std::to_string(r.width));
  c.movie.SetVariable(a.result(2), std::to_string(r.height));
}

// Only the flag is set; what reads it is outside this file.
void StartDrag(Context& c, Args&) { c.state.leftDrag = true; }

void StopDrag(Context& c, Args&) { c.state.leftDrag = false; }

void SetDnd(Context& c, Args& a) {
  c.state.dropSingleVariable = a.result(1);
  // Single and list drop modes exclude each other: turning one on turns the other off.
  c.state.dropSingleOn = true;
  c.state.dropListOn = false;
  Window(c).SetAcceptDrops(true);
}

void StopDnd(Context& c, Args&) {
  // Drops stop entirely; the list mode is already off whenever the single mode was on.
  Window(c).SetAcceptDrops(false);
  c.state.dropSingleOn = false;
}

void SetDndMultiple(Context& c, Args& a) {
  c.state.dropListVariable = a.result(1);
  c.state.dropListOn = true;
  c.state.dropSingleOn = false;
  Window(c).SetAcceptDrops(true);
}

void StopDndMultiple(Context& c, Args&) {
  Window(c).SetAcceptDrops(false);
  c.state.dropListOn = false;
}

// Both spellings of the background colour command share one handler.
constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.setbgcolour", SetBgColour},
    {"quorvane.setbgcolor", SetBgColour},
    {"quorvane.minimize", Minimize},
    {"quorvane.maximize", Maximize},
    {"quorvane.restore", Restore},
    {"quorvane.size", Size},
    {"quorvane.position", Position},
    {"quorvane.shake", Shake},
    {"quorvane.alpha", Alpha},
    {"quorvane.settransparency", SetTransparency},
    {"quorvane.settransparentcolor", SetTransparentColor},
    {"quorvane.setwindowtitle", SetWindowTitle},
    {"quorvane.hidecaption", HideCaption},
    {"quorvane.showinscreen", ShowInScreen},
    {"quorvane.allowscale", AllowScale},
    {"quorvane.setshowallmode", SetShowAllMode},
    {"quorvane.maskon", MaskOn},
    {"quorvane.maskoff", MaskOff},
    {"quorvane.maskadd", MaskAdd},
    {"quorvane.getposition", GetPosition},
    {"quorvane.getsize", GetSize},
    {"quorvane.startdrag", StartDrag},
    {"quorvane.stopdrag", StopDrag},
    {"quorvane.setdnd", SetDnd},
    {"quorvane.stopdnd", StopDnd},
    {"quorvane.setdnd_multiple", SetDndMultiple},
    {"quorvane.stopdnd_multiple", StopDndMultiple},
};

}  // namespace

std::span<const bridge::CommandDef> WindowCommands() { return kCommands; }

}  // namespace quorvane::commands
