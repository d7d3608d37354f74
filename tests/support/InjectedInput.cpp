/*
 * Parses a JSON event list into InjectedEvent batches and replays each batch through an
 * InputRouter. EventReader walks the text with one cursor and rejects the whole list if any event
 * is malformed. ReadInjectedInput then splits the events into batches at each Wait. RunNextBatch
 * replays one batch per call. It turns key names into movie key codes and characters with
 * KeyFromName, and TextControl codes into router edit commands with CommandFromName. The router's
 * clipboard is served from a string held by the InjectedInput.
 */
#include "support/InjectedInput.h"

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "movie/input/InputRouter.h"
#include "movie/input/KeyCodes.h"
#include "movie/swf/Utf8.h"

namespace quorvane::testing {

namespace {

// Just enough JSON for the event files: an array of flat objects whose values
// are strings, numbers or arrays of numbers.
class EventReader {
 public:
  // Keeps its own copy of the text; i_ is the single read position that every helper advances.
  explicit EventReader(std::string text) : s_(std::move(text)) {}

  // Accepts only a complete array. Any event that fails to parse, or a missing closing bracket,
  // makes the whole result nullopt rather than a partial list; "[]" gives an empty vector.
  std::optional<std::vector<InjectedEvent>> Read() {
    std::vector<InjectedEvent> out;
    if (!Take('[')) return std::nullopt;
    if (Take(']')) return out;
    do {
      auto e = ReadEvent();
      if (!e) return std::nullopt;
      out.push_back(*e);
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    return out;
  }

 private:
  void Blank() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Skips whitespace first, so callers never need to. On a mismatch the position stays after the
  // whitespace and nothing else is consumed.
  bool Take(char c) {
    Blank();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Decodes one quoted string into UTF-8. Gives nullopt when not at a quote, or when the text ends
  // before the closing quote or right after a backslash; unknown escapes such as \" or \/ keep the
  // escaped character.
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      char e = s_[i_++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u': {
          if (i_ + 4 > s_.size()) return std::nullopt;
          uint32_t c16 = static_cast<uint32_t>(std::stoul(s_.substr(i_, 4), nullptr, 16));
          i_ += 4;
          if (c16 >= 0xD800 && c16 < 0xDC00 && s_.compare(i_, 2, "\\u") == 0 && i_ + 6 <= s_.size()) {
            uint32_t low = static_cast<uint32_t>(std::stoul(s_.substr(i_ + 2, 4), nullptr, 16));
            c16 = 0x10000 + ((c16 - 0xD800) << 10) + (low - 0xDC00);
            i_ += 6;
          }
          movie::swf::AppendUtf8(out, c16);
          break;
        }
        default: out.push_back(e); break;
      }
    }
    // The text ended with no closing quote.
    if (i_ >= s_.size()) return std::nullopt;
    ++i_;
    return out;
  }
  // stod parses at most 32 characters from here and reports how many it used, so the cursor moves
  // past exactly the number. Text with no number makes stod throw, which becomes nullopt.
  std::optional<double> Number() {
    Blank();
    size_t used = 0;
    try {
      double v = std::stod(s_.substr(i_, 32), &used);
      i_ += used;
      return v;
    } catch (...) {
      return std::nullopt;
    }
  }
  // Reads one flat object into an InjectedEvent; names it does not know are parsed and dropped, so
  // extra fields are allowed. The kind of value is chosen by its first character: quote, null,
  // brace, bracket, otherwise a number.
  std::optional<InjectedEvent> ReadEvent() {
    if (!Take('{')) return std::nullopt;
    InjectedEvent e;
    if (Take('}')) return e;
    do {
      auto name = String();
      if (!name || !Take(':')) return std::nullopt;
      Blank();
      if (i_ < s_.size() && s_[i_] == '"') {
        auto v = String();
        if (!v) return std::nullopt;
        // Both codepoint and text fill e.text, already decoded to UTF-8 by String.
        if (*name == "type") e.type = *v;
        else if (*name == "key") e.key = *v;
        else if (*name == "code") e.code = *v;
        else if (*name == "btn") e.button = *v;
        else if (*name == "codepoint" || *name == "text") e.text = *v;
      } else if (s_.compare(i_, 4, "null") == 0) {
        i_ += 4;  // no value (an input method's cursor)
      } else if (Take('{')) {
        // A key given as {"Char": "a"}.
        if (!Take('}')) {
          do {
            auto inner = String();
            if (!inner || !Take(':')) return std::nullopt;
            auto v = String();
            if (!v) return std::nullopt;
            // Only the Char member of a key object is kept; other members are parsed and ignored.
            if (*name == "key" && *inner == "Char") e.key = *v;
          } while (Take(','));
          if (!Take('}')) return std::nullopt;
        }
      } else if (Take('[')) {
        std::vector<double> values;
        if (!Take(']')) {
          do {
            auto v = Number();
            if (!v) return std::nullopt;
            values.push_back(*v);
          } while (Take(','));
          if (!Take(']')) return std::nullopt;
        }
        // pos is used only when it has exactly two numbers; any other length leaves x and y at 0.
        if (*name == "pos" && values.size() == 2) {
          e.x = values[0];
          e.y = values[1];
        }
        if (*name == "cursor" && !values.empty()) e.cursor = static_cast<int>(values[0]);
      } else {
        auto v = Number();
        if (!v) return std::nullopt;
        if (*name == "lines") e.lines = *v;
        // Pixel deltas become lines at 40 pixels per line: 120 pixels gives 3.
        if (*name == "pixels") e.lines = *v / 40;
      }
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return e;
  }

  std::string s_;
  size_t i_ = 0;
};

// The movie key code and the character a named key gives.
std::pair<int, uint32_t> KeyFromName(const std::string& name) {
  using namespace movie::input;
  // Each entry pairs the key code with the character the key types, or 0 for keys that type none;
  // left and right variants share one code.
  static const std::map<std::string, std::pair<int, uint32_t>> kNamed = {
      {"Backspace", {kKeyBackspace, 8}}, {"Tab", {kKeyTab, 9}},         {"Enter", {kKeyEnter, 13}},
      {"LeftShift", {kKeyShift, 0}},     {"RightShift", {kKeyShift, 0}}, {"Shift", {kKeyShift, 0}},
      {"LeftControl", {kKeyControl, 0}}, {"RightControl", {kKeyControl, 0}}, {"Control", {kKeyControl, 0}},
      {"LeftAlt", {kKeyAlt, 0}},         {"Alt", {kKeyAlt, 0}},          {"CapsLock", {kKeyCapsLock, 0}},
      {"Escape", {kKeyEscape, 27}},      {"Space", {kKeySpace, ' '}},    {" ", {kKeySpace, ' '}},
      {"PageUp", {kKeyPageUp, 0}},       {"PageDown", {kKeyPageDown, 0}}, {"End", {kKeyEnd, 0}},
      {"Home", {kKeyHome, 0}},           {"ArrowLeft", {kKeyLeft, 0}},   {"ArrowUp", {kKeyUp, 0}},
      {"ArrowRight", {kKeyRight, 0}},    {"ArrowDown", {kKeyDown, 0}},   {"Insert", {kKeyInsert, 0}},
      {"Delete", {kKeyDelete, 127}},
  };
  if (auto it = kNamed.find(name); it != kNamed.end()) return it->second;
  // A one-character name is the typed character. A letter gives its uppercase code with the
  // lowercase character ('a' gives 65 and 'a'); a digit gives its own code for both.
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (std::isalpha(c)) return {std::toupper(c), c};
    if (std::isdigit(c)) return {c, c};
    // Punctuation keys by their US layout code (an ASCII keysym is its character).
    return {movie::input::KeyCodeFromKeysym(c), c};
  }
  // F keys map to 111 plus their number: F1 gives 112 and F12 gives 123. Names matching nothing
  // fall through to 0 and 0.
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1])))
    return {111 + std::stoi(name.substr(1)), 0};
  return {0, 0};
}

// Maps a TextControl code to a router edit command. Codes not in the table give nullopt, and
// RunNextBatch then skips them.
std::optional<movie::input::InputRouter::EditCommand> CommandFromName(const std::string& code) {
  using C = movie::input::InputRouter::EditCommand;
  static const std::map<std::string, C> kCommands = {
      {"MoveLeft", C::MoveLeft},   {"MoveRight", C::MoveRight}, {"MoveLeftLine", C::LineStart},
      {"MoveRightLine", C::LineEnd}, {"SelectAll", C::SelectAll}, {"Copy", C::Copy},
      {"Cut", C::Cut},             {"Paste", C::Paste},         {"Backspace", C::Backspace},
      {"Delete", C::Delete},       {"Enter", C::Enter}};
  if (auto it = kCommands.find(code); it != kCommands.end()) return it->second;
  return std::nullopt;
}

}  // namespace

// A file that cannot be opened, or a list that cannot be parsed, gives an InjectedInput with no
// batches.
InjectedInput ReadInjectedInput(const std::filesystem::path& file) {
  InjectedInput input;
  std::ifstream in(file, std::ios::binary);
  if (!in) return input;
  std::stringstream ss;
  ss << in.rdbuf();
  auto events = EventReader(ss.str()).Read();
  if (!events) return input;
  // The first batch exists before any event, so the events before the first Wait form batch one
  // and each Wait opens the next: two Waits give three batches. Wait events themselves are not
  // stored.
  input.batches.emplace_back();
  for (auto& e : *events) {
    if (e.type == "Wait") input.batches.emplace_back();
    else input.batches.back().push_back(std::move(e));
  }
  return input;
}

void InjectedInput::RunNextBatch(movie::input::InputRouter& router) {
  if (next_ >= batches.size()) return;
  // Re-registers the clipboard callbacks on every call. Both capture this, so they read and write
  // this object's clipboard_.
  router.SetClipboard([this] { return clipboard_; }, [this](const std::string& s) { clipboard_ = s; });
  // Modifier state starts cleared for each batch and is changed only by Shift and Control key
  // events within it.
  movie::input::Modifiers mods;
  for (const InjectedEvent& e : batches[next_++]) {
    // A missing btn counts as Left; presses and releases of other buttons are ignored.
    const bool left = e.button.empty() || e.button == "Left";
    if (e.type == "MouseMove") {
      router.StagePointerMove(e.x, e.y);
    } else if (e.type == "MouseDown" && left) {
      // Moves the pointer first only when the event's position differs from where the router has
      // it, so a press at the current position comes without a move.
      if (e.x != router.StageMouseX() || e.y != router.StageMouseY()) router.StagePointerMove(e.x, e.y);
      router.PointerDown();
    } else if (e.type == "MouseUp" && left) {
      if (e.x != router.StageMouseX() || e.y != router.StageMouseY()) router.StagePointerMove(e.x, e.y);
      router.PointerUp();
    } else if (e.type == "MouseWheel") {
      // The line count is truncated toward zero, so pixel deltas below 40 give 0 lines.
      router.PointerWheel(static_cast<int>(e.lines));
    } else if (e.type == "KeyDown" || e.type == "KeyUp") {
      auto [code, ch] = KeyFromName(e.key);
      bool down = e.type == "KeyDown";
      if (code == movie::input::kKeyShift) mods.shift = down;
      if (code == movie::input::kKeyControl) mods.control = down;
      if (down) {
        // While Shift is held, a lowercase letter is sent as uppercase ('a' becomes 'A'); the key
        // code stays the same.
        if (mods.shift && ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
        router.PressKey(code, ch, mods);
      } else {
        router.KeyUp(code, mods);
      }
    } else if (e.type == "TextInput") {
      router.TextInput(e.text);
    } else if (e.type == "ImePreedit") {
      router.Compose(e.text, e.cursor);
    } else if (e.type == "TextControl") {
      if (auto command = CommandFromName(e.code)) router.Edit(*command);
    } else if (e.type == "SetClipboardText") {
      // Changes what the router's paste callback returns from now on, without calling the router.
      clipboard_ = e.text;
    } else if (e.type == "FocusLost") {
      router.KeyboardLost();
    }
  }
}

}  // namespace quorvane::testing
