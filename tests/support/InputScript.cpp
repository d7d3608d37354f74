/*
 * Parses a JSON event list into InputEvents and replays them through an InputRouter, one
 * Wait-delimited batch per DeliverBatch call. Reader scans leniently: on a structural error it
 * stops and keeps the events read so far, and it steps over unreadable strings or numbers rather
 * than rejecting them. DeliverBatch walks events_ from next_, which persists across calls. It
 * places the pointer before presses, encodes code points as UTF-8 and turns TextControl codes into
 * key presses with Shift or Control. The clipboard is a string held by the script.
 */
#include "support/InputScript.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "movie/input/InputRouter.h"
#include "movie/input/KeyCodes.h"

namespace quorvane::testing {

namespace {

// Just enough JSON for an array of flat event objects: strings, numbers and arrays of numbers.
class Reader {
 public:
  // Keeps a reference, not a copy, so the string must outlive the Reader; Parse uses the Reader
  // only within one expression.
  explicit Reader(const std::string& s) : s_(s) {}

  // A missing '[' gives an empty list. A missing '{' or ':', or text ending inside an object,
  // returns the events finished so far; commas between events and fields are optional.
  std::vector<InputEvent> Events() {
    std::vector<InputEvent> out;
    if (!Eat('[')) return out;
    while (Skip(), pos_ < s_.size() && s_[pos_] != ']') {
      if (!Eat('{')) return out;
      InputEvent e;
      while (Skip(), pos_ < s_.size() && s_[pos_] != '}') {
        std::string key = String();
        if (!Eat(':')) return out;
        Skip();
        if (pos_ >= s_.size()) return out;
        if (s_[pos_] == '"') {
          std::string v = String();
          if (key == "type") e.type = v;
          else if (key == "btn") e.button = v;
          else if (key == "key") e.key = v;
          else if (key == "code") e.code = v;
          else if (key == "text") e.text = v;
        } else if (s_[pos_] == '[') {
          // Numbers are read until ']'. pos needs at least two of them, and any extra ones are
          // ignored.
          ++pos_;
          std::vector<double> nums;
          while (Skip(), pos_ < s_.size() && s_[pos_] != ']') {
            nums.push_back(Number());
            Eat(',');
          }
          Eat(']');
          if (key == "pos" && nums.size() >= 2) {
            e.x = nums[0];
            e.y = nums[1];
            e.hasPos = true;
          }
        } else if (s_[pos_] == '{') {
          // {"Lines": n} or {"Pixels": n}
          ++pos_;
          while (Skip(), pos_ < s_.size() && s_[pos_] != '}') {
            std::string unit = String();
            Eat(':');
            double n = Number();
            // With several members the last one wins. Pixels are divided by 40 to give lines; any
            // other unit is taken as lines.
            e.lines = unit == "Pixels" ? n / 40.0 : n;
            Eat(',');
          }
          Eat('}');
        } else {
          double n = Number();
          // codepoint is truncated to an integer; a value that is not numeric reads as 0 through
          // Number.
          if (key == "codepoint") e.codepoint = static_cast<uint32_t>(n);
          else if (key == "lines") e.lines = n;
          else if (key == "pixels") e.lines = n / 40.0;
        }
        Eat(',');
      }
      Eat('}');
      out.push_back(std::move(e));
      Eat(',');
    }
    return out;
  }

 private:
  void Skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool Eat(char c) {
    Skip();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::string String() {
    std::string out;
    if (!Eat('"')) {
      ++pos_;  // not a string: step over it so parsing always advances
      return out;
    }
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c == '\\' && pos_ < s_.size()) {
        char e = s_[pos_++];
        if (e == 'n') c = '\n';
        else if (e == 't') c = '\t';
        else if (e == 'r') c = '\r';
        else if (e == 'u' && pos_ + 4 <= s_.size()) {
          unsigned cp = std::stoul(s_.substr(pos_, 4), nullptr, 16);
          pos_ += 4;
          if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
          } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
          } else {
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
          }
          continue;
        } else {
          c = e;
        }
      }
      out.push_back(c);
    }
    ++pos_;
    return out;
  }
  // Takes the run of digits, signs, dots and exponent letters and converts it with strtod. An
  // empty run steps over one character and returns 0, so the caller's loop still advances.
  double Number() {
    Skip();
    size_t start = pos_;
    while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '-' ||
                                s_[pos_] == '+' || s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E'))
      ++pos_;
    if (start == pos_) {
      ++pos_;
      return 0;
    }
    return std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
  }

  const std::string& s_;
  size_t pos_ = 0;
};

// Any name other than Right or Middle, including an empty one, is button 1.
int ButtonNumber(const std::string& btn) { return btn == "Right" ? 3 : btn == "Middle" ? 2 : 1; }

}  // namespace

// Letters map to their uppercase code and digits to their own; other single characters give 0. F1
// to F15 map to 112 to 126, while F0 and F16 or higher give 0.
int KeyCodeFromKeyName(const std::string& key) {
  using namespace movie::input;
  static const std::map<std::string, int> named = {
      {"Backspace", kKeyBackspace}, {"Tab", kKeyTab}, {"Enter", kKeyEnter}, {"Shift", kKeyShift},
      {"Control", kKeyControl}, {"Alt", kKeyAlt}, {"CapsLock", kKeyCapsLock}, {"Escape", kKeyEscape},
      {" ", kKeySpace}, {"PageUp", kKeyPageUp}, {"PageDown", kKeyPageDown}, {"End", kKeyEnd}, {"Home", kKeyHome},
      {"ArrowLeft", kKeyLeft}, {"ArrowUp", kKeyUp}, {"ArrowRight", kKeyRight}, {"ArrowDown", kKeyDown},
      {"Insert", kKeyInsert}, {"Delete", kKeyDelete},
  };
  if (auto it = named.find(key); it != named.end()) return it->second;
  if (key.size() == 1) {
    unsigned char c = static_cast<unsigned char>(key[0]);
    if (std::isalpha(c)) return std::toupper(c);
    if (std::isdigit(c)) return c;
  }
  if (key.size() >= 2 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1]))) {
    int n = std::atoi(key.c_str() + 1);
    if (n >= 1 && n <= 15) return 111 + n;
  }
  return 0;
}

// A file that cannot be opened gives a default script with no events.
InputScript InputScript::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str());
}

InputScript InputScript::Parse(const std::string& json) {
  InputScript script;
  script.events_ = Reader(json).Events();
  return script;
}

void InputScript::DeliverBatch(movie::input::InputRouter& input) {
  using namespace movie::input;
  // Registered on each delivery. The callbacks capture this, so the router's copy and paste go
  // through clipboard_.
  input.SetClipboard([this] { return clipboard_; }, [this](const std::string& t) { clipboard_ = t; });
  while (next_ < events_.size()) {
    const InputEvent& e = events_[next_++];
    // The Wait is consumed and delivery stops. next_ now points at the event after it, where the
    // next call resumes.
    if (e.type == "Wait") return;
    // A press or release where the pointer already is comes without a move.
    if (e.hasPos && (e.type == "MouseMove" || ((e.type == "MouseDown" || e.type == "MouseUp") &&
                                               (!pointerPlaced_ || e.x != input.StageMouseX() ||
                                                e.y != input.StageMouseY())))) {
      // Positions are window pixels at the stage's own size, so a frame
      // rectangle that does not start at (0, 0) moves them (the router's own viewport).
      input.PointerMove(e.x, e.y);
      // After the first placement, later presses at the router's current position skip the move;
      // before it, any press with a position moves the pointer.
      pointerPlaced_ = true;
    }
    if (e.type == "MouseDown") {
      input.PointerDown(ButtonNumber(e.button));
    } else if (e.type == "MouseUp") {
      input.PointerUp(ButtonNumber(e.button));
    } else if (e.type == "MouseWheel") {
      input.PointerWheel(static_cast<int>(e.lines));
    } else if (e.type == "KeyDown") {
      // A one-character key carries that character as typed, with no shift applied. Enter carries
      // '\r' and other named keys carry 0.
      uint32_t ch = e.key.size() == 1 ? static_cast<unsigned char>(e.key[0]) : 0;
      if (e.key == "Enter") ch = '\r';
      input.KeyDown(KeyCodeFromKeyName(e.key), ch);
    } else if (e.type == "KeyUp") {
      input.KeyUp(KeyCodeFromKeyName(e.key));
    } else if (e.type == "TextInput") {
      std::string utf8;
      // An event with no codepoint has 0 and sends a single NUL byte. U+20AC takes the three-byte
      // branch and gives 0xE2 0x82 0xAC.
      uint32_t cp = e.codepoint;
      if (cp < 0x80) {
        utf8.push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        utf8 += {static_cast<char>(0xc0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3f))};
      } else if (cp < 0x10000) {
        utf8 += {static_cast<char>(0xe0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3f)),
                 static_cast<char>(0x80 | (cp & 0x3f))};
      } else {
        utf8 += {static_cast<char>(0xf0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3f)),
                 static_cast<char>(0x80 | ((cp >> 6) & 0x3f)), static_cast<char>(0x80 | (cp & 0x3f))};
      }
      input.TextInput(utf8);
    } else if (e.type == "SetClipboardText") {
      clipboard_ = e.text;
    } else if (e.type == "FocusLost") {
      input.KeyboardLost();
    } else if (e.type == "TextControl") {
      static const std::map<std::string, int> keys = {
          {"Backspace", kKeyBackspace}, {"Delete", kKeyDelete}, {"Enter", kKeyEnter}, {"MoveLeft", kKeyLeft},
          {"MoveRight", kKeyRight}, {"SelectLeft", kKeyLeft}, {"SelectRight", kKeyRight},
          {"MoveLineStart", kKeyHome}, {"MoveLineEnd", kKeyEnd}, {"SelectLineStart", kKeyHome},
          {"SelectLineEnd", kKeyEnd}};
      static const std::map<std::string, char> shortcuts = {
          {"SelectAll", 'A'}, {"Copy", 'C'}, {"Paste", 'V'}, {"Cut", 'X'}};
      if (auto it = keys.find(e.code); it != keys.end()) {
        Modifiers mods;
        // Codes starting with Select are the same keys with Shift: SelectLeft is Left with Shift,
        // and MoveLineEnd is End without it. Each code is a press followed at once by a release.
        mods.shift = e.code.rfind("Select", 0) == 0;
        input.KeyDown(it->second, e.code == "Enter" ? '\r' : 0, mods);
        input.KeyUp(it->second, mods);
      } else if (auto sc = shortcuts.find(e.code); sc != shortcuts.end()) {
        Modifiers mods;
        mods.control = true;
        // A shortcut is Control with the uppercase letter as key code and the lowercase letter as
        // character: Copy sends 'C' with 'c'.
        input.KeyDown(sc->second, static_cast<uint32_t>(std::tolower(sc->second)), mods);
        input.KeyUp(sc->second, mods);
      }
    }
  }
}

}  // namespace quorvane::testing
