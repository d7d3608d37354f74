// Global functions (escape, parseInt, timers...) and the Mouse, Stage, System
// and Selection objects, kept as state (Key has its own file).

#include <algorithm>
#include <iterator>
#include <limits>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/PlayerVersion.h"
#include "movie/avm1/builtins/KeyClass.h"
#include "movie/avm1/Utf16.h"
#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// Takes one of two call forms: (function, interval, extra args...) or (object, method name,
// interval, extra args...). It answers undefined when neither form fits or the interval is
// missing. Otherwise the timer gets the next rt.nextTimerId, which is what clearInterval and
// clearTimeout later match.
Value AddTimer(Activation& act, Args args, bool repeat) {
  if (args.empty()) return Value();
  Timer t;
  t.repeat = repeat;
  size_t i = 0;
  // A function in the first place always selects the callback form, even when a second argument
  // follows that could be a method name.
  if (args[0].IsObject() && args[0].AsObject()->IsFunction()) {
    t.callback = args[0];
    i = 1;
  } else if (args.size() >= 2 && args[0].IsObject()) {
    t.thisObj = args[0].AsObject();
    t.method = act.ToString(args[1]);
    i = 2;
  } else {
    return Value();
  }
  if (i >= args.size()) return Value();
  double ms = act.ToNumber(args[i]);
  // NaN and negative intervals are stored as 0. For example, setInterval(f, -5) keeps intervalMs
  // 0.
  t.intervalMs = std::isnan(ms) || ms < 0 ? 0 : ms;
  for (size_t k = i + 1; k < args.size(); ++k) t.args.push_back(args[k]);
  Runtime& rt = act.rt();
  t.id = rt.nextTimerId++;
  // The first due time lies at least 1 ms after now, even for a zero interval: with intervalMs 0
  // and TimerMs() 1000, nextMs is 1001.
  t.nextMs = rt.host.TimerMs() + std::max(t.intervalMs, 1.0);
  rt.timers.push_back(t);
  return Value(static_cast<double>(t.id));
}

// The id is compared as a number, and only the first timer with that id is removed. An unknown or
// NaN id leaves the list as it was. The call always answers undefined.
Value ClearTimer(Activation& act, Args args) {
  if (args.empty()) return Value();
  double id = act.ToNumber(args[0]);
  auto& timers = act.rt().timers;
  for (auto it = timers.begin(); it != timers.end(); ++it)
    if (it->id == id) {
      timers.erase(it);
      break;
    }
  return Value();
}

// Only ASCII letters and digits pass UrlEscape unchanged; '-', '_', '.' and every other byte are
// escaped.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

Value ParseInt(Activation& act, Args args) {
  if (args.empty()) return Value();  // not NaN
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  int radix = 0;
  if (args.size() > 1) {
    int32_t r = act.ToInt32(args[1]);
    // ToInt32 truncates the radix, so 16.9 works as 16. A radix outside 2..36 gives NaN before the
    // string is even read.
    if (r < 2 || r > 36) return Value(nan);
    radix = r;
  }
  std::string s = act.ToString(args[0]);
  std::string_view v = s;
  auto isSign = [](char c) { return c == '+' || c == '-'; };
  bool hasSign = !v.empty() && isSign(v[0]);
  size_t off = hasSign ? 1 : 0;
  // The "0x" and leading-zero tests look just past an optional sign, but before any whitespace: in
  // " 0x1F", hex is not detected.
  bool zero = v.size() > off && v[off] == '0';
  bool hex = zero && v.size() > off + 1 && (v[off + 1] == 'x' || v[off + 1] == 'X');
  bool ignoreSign = false;
  if (hex) {
    if (hasSign) {
      // A sign before "0x" gives NaN unless "0x" are digits of the radix.
      if (radix <= 33) return Value(nan);
      // With radix 34 or more, 'x' is a digit, so "-0x1" keeps its characters and drops the minus
      // sign. The digits are 0, 33 and 1, giving 33*34+1 = 1123, which is positive.
      ignoreSign = true;
    } else {
      // The prefix goes whatever the radix, and only before spaces and sign.
      if (!radix) radix = 16;
      v.remove_prefix(2);
    }
  } else if (zero && !radix && std::all_of(v.begin() + 1, v.end(), [](char c) { return c >= '0' && c <= '7'; })) {
    radix = 8;  // a leading zero means octal, with nothing else after it
  } else if (!radix) {
    radix = 10;
  }
  while (!v.empty() && (v[0] == ' ' || v[0] == '\t' || v[0] == '\n' || v[0] == '\r')) v.remove_prefix(1);
  double sign = 1;
  if (!v.empty() && isSign(v[0])) {
    if (v[0] == '-' && !ignoreSign) sign = -1;
    v.remove_prefix(1);
  }
  double result = 0;
  bool any = false;
  for (char c : v) {
    // Characters that are not digits or letters map to 99, which ends the scan for every radix.
    // Parsing stops at the first character that is not a digit of the radix, and a string with no
    // leading digit gives NaN.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
    if (d >= radix) break;
    result = result * radix + d;
    any = true;
  }
  if (!any) return Value(nan);
  // copysign keeps the sign of a zero result, so "-0" yields negative zero.
  return Value(std::copysign(result, sign));
}

}  // namespace

// The index is the position of the name in kNames inside InstallGlobalFunctions. Any other index
// answers undefined.
Value GlobalNative(Activation& act, uint16_t index, Args args) {
  switch (index) {
    case 0: return args.empty() ? Value() : Value(UrlEscape(act.ToString(args[0])));
    case 1: return args.empty() ? Value() : Value(UrlUnescape(act.ToString(args[0])));
    case 2: return ParseInt(act, args);
    case 3: return args.empty() ? Value() : Value(ParseFloat(act.ToString(args[0]), false));
    case 4:
      // The function form of trace: undefined prints as the version converts it.
      act.rt().host.Trace(act.ToString(Arg(args, 0)));
      return Value();
    default: return Value();
  }
}

// Every byte other than an ASCII letter or digit becomes '%' plus two uppercase hex digits, so
// multi-byte text is escaped byte by byte. For example, "a b/c" becomes "a%20b%2Fc".
std::string UrlEscape(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Splits at each space, escapes each piece with UrlEscape and joins the pieces with '+'. Because
// the loop runs while start equals the length, a trailing space still gives a trailing '+': "a "
// becomes "a+". Empty text gives empty output.
std::string FormEscape(std::string_view text) {
  std::string out;
  for (size_t start = 0; start <= text.size();) {
    size_t space = text.find(' ', start);
    out += UrlEscape(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) break;
    out += '+';
    start = space + 1;
  }
  return out;
}

// '+' turns into a space, and '%' starts a two-digit hex escape. A '%' inside an escape restarts
// it, so "%%41" gives "A". A bad digit drops the escape together with that character, so "a%2Gb"
// gives "ab". An escape cut off by the end of the text produces nothing.
std::string UrlUnescape(std::string_view text) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  int remaining = 0;  // hex digits still expected after a '%'
  int byte = 0;
  for (char c : text) {
    if (c == '%') {
      remaining = 2;
      byte = 0;
    } else if (remaining > 0) {
      int d = hexValue(c);
      if (d < 0) {
        remaining = 0;  // the escape and this character are dropped
        continue;
      }
      byte = byte * 16 + d;
      // The byte is emitted only once both digits have arrived; until then nothing is written for
      // the escape.
      if (--remaining == 0) out.push_back(static_cast<char>(byte));
    } else if (c == '+') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void InstallGlobalFunctions(Runtime& rt) {
  Object* g = rt.global;
  // The player's own start-up script leaves a variable "o" behind, set to null.
  g->DefineValue("o", Value::Null(), 0);
  // SWF 4 movies see neither NaN nor Infinity.
  rt.Accessor(g, "NaN", [](Activation& act, Object*, Args) -> Value {
    // Getters without a setter run on each read, so the answer follows the version of whichever
    // movie's code is reading.
    return act.SwfVersion() > 4 ? Value(std::numeric_limits<double>::quiet_NaN()) : Value();
  }, nullptr);
  rt.Accessor(g, "Infinity", [](Activation& act, Object*, Args) -> Value {
    return act.SwfVersion() > 4 ? Value(std::numeric_limits<double>::infinity()) : Value();
  }, nullptr);
  rt.Method(g, "setInterval", [](Activation& act, Object*, Args args) { return AddTimer(act, args, true); });
  rt.Method(g, "setTimeout", [](Activation& act, Object*, Args args) { return AddTimer(act, args, false); });
  rt.Method(g, "clearInterval", [](Activation& act, Object*, Args args) { return ClearTimer(act, args); });
  rt.Method(g, "clearTimeout", [](Activation& act, Object*, Args args) { return ClearTimer(act, args); });
  rt.Method(g, "updateAfterEvent", [](Activation&, Object*, Args) { return Value(); });
  rt.Method(g, "getVersion", [](Activation&, Object*, Args) { return Value(PlayerVersionText()); });
  rt.Method(g, "isNaN", [](Activation& act, Object*, Args args) -> Value {
    // With no argument, isNaN answers true and isFinite answers false.
    return Value(args.empty() || std::isnan(act.ToNumber(args[0])));
  });
  rt.Method(g, "isFinite", [](Activation& act, Object*, Args args) -> Value {
    return Value(!args.empty() && std::isfinite(act.ToNumber(args[0])));
  });
  // The array position of each name is the index GlobalNative switches on; reordering the names
  // here reassigns the functions.
  static const char* const kNames[] = {"escape", "unescape", "parseInt", "parseFloat", "trace"};
  for (uint16_t i = 0; i < std::size(kNames); ++i)
    rt.Method(g, kNames[i], [i](Activation& act, Object*, Args args) { return GlobalNative(act, i, args); });
}

void InstallSystemObjects(Runtime& rt) {
  InstallKey(rt);

  Object* mouse = rt.NewObject();
  rt.mouseObject = mouse;
  rt.global->DefineValue("Mouse", Value(mouse), kDontEnum);
  // show and hide always answer 1 and change nothing.
  rt.Method(mouse, "show", [](Activation&, Object*, Args) { return Value(1.0); });
  rt.Method(mouse, "hide", [](Activation&, Object*, Args) { return Value(1.0); });
  InitializeBroadcaster(rt, mouse);

  Object* stage = rt.NewObject();
  rt.stageObject = stage;
  rt.global->DefineValue("Stage", Value(stage), kDontEnum);
  // Width and height are asked of the host on every read rather than stored.
  rt.Accessor(stage, "width", [](Activation& act, Object*, Args) { return Value(act.rt().host.StageWidth()); }, nullptr);
  rt.Accessor(stage, "height", [](Activation& act, Object*, Args) { return Value(act.rt().host.StageHeight()); }, nullptr);
  stage->DefineValue("scaleMode", Value("showAll"), kDontEnum);
  stage->DefineValue("align", Value(""), kDontEnum);
  stage->DefineValue("showMenu", Value(true), kDontEnum);
  InitializeBroadcaster(rt, stage);

  Object* system = rt.NewObject();
  rt.global->DefineValue("System", Value(system), kDontEnum);
  Object* caps = rt.NewObject();
  system->DefineValue("capabilities", Value(caps), kDontEnum);
  caps->DefineValue("version", Value(PlayerVersionText()), kDontEnum);
  caps->DefineValue("os", Value("Linux"), kDontEnum);
  caps->DefineValue("playerType", Value("StandAlone"), kDontEnum);
  caps->DefineValue("manufacturer", Value("Quorvane"), kDontEnum);
  caps->DefineValue("language", Value("en"), kDontEnum);
  caps->DefineValue("hasAudio", Value(true), kDontEnum);
  // These capability values are fixed and do not come from the host.
  caps->DefineValue("screenResolutionX", Value(1920.0), kDontEnum);
  caps->DefineValue("screenResolutionY", Value(1080.0), kDontEnum);
  Object* security = rt.NewObject();
  system->DefineValue("security", Value(security), kDontEnum);
  // The sandbox of the movie whose code asks: one loaded over the network is
  // remote; a local movie that asks for network access in its file attributes
  // plays in the network sandbox, any other in the local-file one.
  rt.Accessor(security, "sandboxType", [](Activation& act, Object*, Args) -> Value {
    const display::DisplayObject* asking = act.TargetClipOrRoot();
    // Code with no target clip, or whose clip has no movie, is judged by the movie on level 0.
    if (!asking || !asking->movie) asking = act.rt().host.Level(0);
    const swf::Movie* movie = asking ? asking->movie.get() : nullptr;
    if (movie && (movie->url.rfind("http://", 0) == 0 || movie->url.rfind("https://", 0) == 0))
      return Value("remote");
    bool network = movie && (movie->fileAttributes & 0x01);
    return Value(network ? "localWithNetwork" : "localWithFile");
  }, nullptr);
  rt.Method(security, "allowDomain", [](Activation&, Object*, Args) { return Value(); });
  rt.Method(security, "allowInsecureDomain", [](Activation&, Object*, Args) { return Value(); });
  system->DefineValue("useCodepage", Value(false), kDontEnum);
  system->DefineValue("exactSettings", Value(true), kDontEnum);
  rt.Method(system, "setClipboard", [](Activation& act, Object*, Args args) {
    // Runs only when the runtime has a clipboard hook and an argument was given; a non-string
    // argument is converted to text first.
    if (act.rt().setClipboard && !args.empty()) act.rt().setClipboard(act.ToString(args[0]));
    return Value();
  });
  rt.Method(system, "showSettings", [](Activation&, Object*, Args) { return Value(); });

  // The input method editor: none is attached to the movie, so it reports
  // itself off and refuses changes; its listener list is a broadcaster's.
  Object* ime = rt.NewObject();
  system->DefineValue("IME", Value(ime), kDontEnum);
  for (const char* mode : {"ALPHANUMERIC_FULL", "ALPHANUMERIC_HALF", "CHINESE", "JAPANESE_HIRAGANA",
                           "JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_HALF", "KOREAN", "UNKNOWN"})
    ime->DefineValue(mode, Value(mode), kDontEnum);
  rt.Method(ime, "getEnabled", [](Activation&, Object*, Args) { return Value(false); });
  rt.Method(ime, "getConversionMode", [](Activation&, Object*, Args) { return Value("UNKNOWN"); });
  for (const char* refused : {"setEnabled", "setConversionMode", "setCompositionString", "doConversion"})
    rt.Method(ime, refused, [](Activation&, Object*, Args) { return Value(false); });
  InitializeBroadcaster(rt, ime);

  Object* selection = rt.NewObject();
  rt.selectionObject = selection;
  rt.global->DefineValue("Selection", Value(selection), kDontEnum);
  rt.Method(selection, "getFocus", [](Activation& act, Object*, Args) -> Value {
    display::DisplayObject* focus = act.rt().stage ? act.rt().stage->Focus() : nullptr;
    // The focused object is given as its dot path string, or as null when nothing has focus or
    // there is no stage.
    return focus ? Value(focus->DotPath()) : Value::Null();
  });
  rt.Method(selection, "setFocus", [](Activation& act, Object*, Args args) -> Value {
    display::Stage* stage = act.rt().stage;
    if (!stage) return Value(false);
    Value v = Arg(args, 0);
    // null or undefined clears the focus and answers true. Any other value must resolve to an
    // object the stage accepts for focus, or the call answers false and the focus is unchanged.
    if (v.IsNullish()) {
      stage->SetFocus(nullptr);
      return Value(true);
    }
    display::DisplayObject* d = act.ResolveTarget(v);
    if (!stage->CanTakeFocus(act, d)) return Value(false);
    stage->SetFocus(d);
    return Value(true);
  });
  // Indices into the focused field's text; -1 when no field has the focus.
  auto index = [](size_t (display::EditText::*read)() const) {
    return [read](Activation& act, Object*, Args) {
      display::EditText* t = act.rt().stage ? act.rt().stage->FocusedText() : nullptr;
      return Value(t ? static_cast<double>((t->*read)()) : -1.0);
    };
  };
  rt.Method(selection, "getBeginIndex", index(&display::EditText::SelectionBegin));
  rt.Method(selection, "getEndIndex", index(&display::EditText::SelectionEnd));
  rt.Method(selection, "getCaretIndex", index(&display::EditText::SelectionCaret));
  rt.Method(selection, "setSelection", [](Activation& act, Object*, Args args) {
    display::EditText* t = act.rt().stage ? act.rt().stage->FocusedText() : nullptr;
    if (!t || args.empty()) return Value();
    // (anchor, caret); a missing caret stays where it is.
    auto unit = [&](size_t i) {
      const double n = act.ToNumber(Arg(args, i));
      // NaN, zero and negative numbers become 0, and large values are capped at 2147483647. For
      // example, setSelection(-3, 5.7) sets anchor 0 and caret 5.
      return n > 0 ? static_cast<size_t>(std::min(n, 2147483647.0)) : size_t{0};
    };
    t->SetSelection(unit(0), args.size() >= 2 ? unit(1) : t->SelectionCaret());
    return Value();
  });
  InitializeBroadcaster(rt, selection);
}


}  // namespace quorvane::movie::avm1::builtins
