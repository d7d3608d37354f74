#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace quorvane::platform {

struct WindowRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};

// Border kinds of option line 1: single, sizeable, dialog frame, tool window,
// sizeable tool window, none.
enum class BorderStyle { Single, Sizeable, Dialog, ToolWindow, SizeableToolWindow, None };

// Where the window goes when it is first shown.
enum class StartPlacement { AsSet, ScreenCentre, DesktopCentre };

enum class WindowState { Normal, Minimized, Maximized };

// A width x height rectangle centred in an area (halves truncated toward zero).
inline WindowRect CentreIn(const WindowRect& area, int width, int height) {
  return {area.left + (area.width - width) / 2, area.top + (area.height - height) / 2, width, height};
}

// One input event as the main window receives it, before anything handles it.
// While a text field has the keyboard, keys pass the desktop's input method
// first: a key it takes comes as KeyDown with textApart set, and what it types
// as Text (committed) and Composing (the text it is still composing).
struct InputEvent {
  enum class Kind { KeyDown, ButtonPress, ButtonRelease, Motion, KeyUp, FocusLost, Text, Composing };
  Kind kind = Kind::Motion;
  int button = 0;             // 1 left, 2 middle, 3 right
  unsigned key = 0;           // key symbol of a KeyDown or KeyUp (X keysyms: kKeyEscape, ...)
  uint32_t character = 0;     // the character the key types (Unicode), 0 for none
  int screenX = 0, screenY = 0;  // pointer position in screen coordinates
  bool shift = false, control = false, alt = false;  // modifiers held with a key
  bool textApart = false;     // KeyDown: what the key types comes as Text events
  std::string text;           // Text and Composing (UTF-8; Composing empty when it ends)
  int cursor = -1;            // Composing: the caret in UTF-16 units into text (-1: at its end)
};
inline constexpr unsigned kKeyEscape = 0xff1b;
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 3;

// What the main window reports to its owner (the shell's window behaviour).
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void Shown() {}
  virtual void Activated() {}
  virtual void Resized() {}
  virtual void BeforePaint() {}
  // Close button, Alt+F4, the window manager's close: the owner decides.
  virtual void CloseRequested() {}
  // The application's message filter; true when the event is consumed.
  virtual bool Filter(const InputEvent&) { return false; }
  virtual void FilesDropped(const std::vector<std::string>&) {}
  // The tray icon menu's exit item.
  virtual void TrayExit() {}
  // A message another projector sent this window ("sendmessage").
  virtual void MessageReceived(int32_t /*message*/, int32_t /*wParam*/, int32_t /*lParam*/) {}
};

// Paints the movie into the movie area. The renderer implements it; until one is
// set the window shows the movie's background colour.
class MovieView {
 public:
  virtual ~MovieView() = default;
  // The movie's current frame; (0, 0) is the movie area's top-left corner and the
  // area is width x height pixels. The background is already filled.
  virtual void Paint(cairo_t* cr, int width, int height) = 0;
  // Input the message filter did not consume, in movie-area coordinates. Not
  // called while the movie's input is disabled (option line 12 "ALLOFF").
  virtual void Input(const InputEvent&, int /*x*/, int /*y*/) {}
  // The caret of the text field that has the keyboard, in movie-area pixels;
  // nullopt while none has it. The window's input method follows it.
  virtual std::optional<WindowRect> TextCaret() { return std::nullopt; }
};

// The movie's own context menu: the menus family installs the pop-up function and
// enables it; the message filter calls it on a right-button press.
struct ContextMenuHook {
  bool enabled = false;
  std::function<void(int screenX, int screenY)> popup;
};

// The projector's main window. The GTK window and the headless virtual window
// (state only) implement it, so window commands behave the same in both.
// Sizes and positions are of the outer window (frame included) in screen pixels
// unless the name says client.
class MainWindow {
 public:
  virtual ~MainWindow() = default;

  // The owner of the window's events; the window keeps it alive.
  virtual void SetEvents(std::shared_ptr<WindowEvents> events) = 0;
  virtual WindowEvents* Events() const = 0;

  virtual void SetCaption(std::string_view caption) = 0;
  virtual std::string Caption() const = 0;

  virtual void SetBounds(const WindowRect& outer) = 0;
  virtual WindowRect Bounds() const = 0;
  virtual void SetClientSize(const WindowSize& size) = 0;
  virtual WindowSize ClientSize() const = 0;
  virtual void SetStartPlacement(StartPlacement placement) = 0;

  virtual void SetBorder(BorderStyle border) = 0;
  virtual BorderStyle Border() const = 0;
  // The caption bar (title bar and frame); off for pop-up style, hidecaption and
  // the shaped window.
  virtual void SetDecorated(bool on) = 0;
  virtual bool Decorated() const = 0;
  virtual void SetStayOnTop(bool on) = 0;
  virtual bool StayOnTop() const = 0;
  // No taskbar button.
  virtual void SetSkipTaskbar(bool on) = 0;
  virtual bool SkipTaskbar() const = 0;

  virtual void SetAlphaBlending(bool on) = 0;
  virtual bool AlphaBlending() const = 0;
  virtual void SetAlpha(int alpha) = 0;  // 0 transparent .. 255 opaque
  virtual int Alpha() const = 0;

  // Colour-key transparency: pixels of the key colour are see-through and
  // click-through.
  virtual void SetColourKey(bool on) = 0;
  virtual bool ColourKey() const = 0;
  virtual void SetKeyColour(uint32_t rgb) = 0;
  virtual uint32_t KeyColour() const = 0;
  // The window shape in client coordinates (the shaped window of the mask
  // commands); nullopt: the whole window.
  virtual void SetShape(std::optional<std::vector<WindowRect>> rectangles) = 0;
  virtual std::optional<std::vector<WindowRect>> Shape() const = 0;

  // The panel behind the movie (option line 24); nullopt: the default colour.
  virtual void SetPanelColour(std::optional<uint32_t> rgb) = 0;
  virtual std::optional<uint32_t> PanelColour() const = 0;
  // The movie's background colour, shown where the movie paints nothing.
  virtual void SetMovieBackground(uint32_t rgb) = 0;
  virtual uint32_t MovieBackground() const = 0;
  // Where the movie sits in the client area; nullopt: it fills the client area.
  virtual void SetMoviePlacement(std::optional<WindowRect> placement) = 0;
  virtual std::optional<WindowRect> MoviePlacement() const = 0;
  virtual void SetMovieInputEnabled(bool on) = 0;
  virtual bool MovieInputEnabled() const = 0;
  virtual void SetMovieView(std::shared_ptr<MovieView> view) = 0;
  // Asks for a repaint of the whole client area.
  virtual void Invalidate() = 0;

  // Files dropped from the desktop reach WindowEvents::FilesDropped while on.
  virtual void SetAcceptDrops(bool on) = 0;
  virtual bool AcceptDrops() const = 0;

  // The tray icon with its menu; the menu's one item has the exit caption.
  virtual void SetTrayIcon(bool shown, std::string_view exitCaption) = 0;
  virtual bool TrayIconShown() const = 0;
  virtual std::string TrayExitCaption() const = 0;

  // The monitors' rectangles, the primary one first.
  virtual std::vector<WindowRect> Monitors() const = 0;
  virtual WindowRect Desktop() const = 0;  // all monitors together
  virtual std::pair<int, int> PointerPosition() const = 0;

  virtual void Minimize() = 0;
  virtual void Maximize() = 0;
  virtual void Restore() = 0;  // normal state, back from minimised
  virtual WindowState State() const = 0;
  bool Minimized() const { return State() == WindowState::Minimized; }

  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  // Brings the window to the front and gives it focus (restoring it when minimised).
  virtual void Present() = 0;
  virtual void Destroy() = 0;  // closes the window for good
  virtual bool Destroyed() const = 0;

  // Prints the lines as one job, one line below the other in the default font,
  // with new pages as needed; the print dialog first when asked. Throws
  // std::runtime_error when the job fails.
  virtual void PrintText(const std::vector<std::string>& lines, bool showDialog) = 0;

  ContextMenuHook contextMenu;
};

}  // namespace quorvane::platform
