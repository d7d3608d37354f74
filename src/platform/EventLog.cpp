/*
 * Writes the event log one line at a time, flushing after each. Every text passes through Escape,
 * so a line break inside it cannot start a new line. Variable lines read "name=value", with the
 * name further escaped so its first '=' ends it. Error, dialog and other events start with '!'.
 */
#include "platform/EventLog.h"

#include <glib.h>

#include <cstdint>

namespace quorvane::platform {

namespace {

void AppendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  // Writes digits hex digits, most significant first, after the prefix; 0x1b with 2 digits gives
  // "1b".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xf];
}

}  // namespace

std::string EventLog::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Printable ASCII other than "\\" stays as it is: copy the whole run at once.
    size_t run = i;
    while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7f && text[run] != '\\') ++run;
    if (run > i) {
      out.append(text.substr(i, run - i));
      i = run;
      continue;
    }
    // A well-formed character (no overlong form, surrogate or value past U+10FFFF),
    // or a byte to escape.
    const gunichar cp = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
    // Invalid or cut-off sequences come back as values of 0x110000 or above, so len 0 marks a byte
    // to escape one at a time.
    const size_t len = cp < 0x110000 ? static_cast<size_t>(g_utf8_skip[static_cast<unsigned char>(text[i])]) : 0;
    if (len == 0) {
      AppendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    if (cp == '\\') out += "\\\\";
    else if (cp == '\r') out += "\\r";
    else if (cp == '\n') out += "\\n";
    else if (cp == '\t') out += "\\t";
    else if (cp < 0x20 || cp == 0x7f) AppendHex(out, "\\x", cp, 2);
    else if ((cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029) AppendHex(out, "\\u", cp, 4);
    else out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::string EventLog::EscapeName(std::string_view name) {
  std::string out = Escape(name);
  // A name never starts an event line, and its first "=" ends it.
  if (!out.empty() && (out[0] == '!' || out[0] == ':')) out.replace(0, 1, out[0] == '!' ? "\\x21" : "\\x3a");
  // The search resumes at the inserted "\x3d", which holds no '=', so every later '=' is still
  // found.
  for (size_t at = out.find('='); at != std::string::npos; at = out.find('=', at)) out.replace(at, 1, "\\x3d");
  return out;
}

void EventLog::Line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  // Flushing after each line puts it in the file as soon as it is logged.
  std::fflush(out_);
}

void EventLog::Variable(std::string_view name, std::string_view value) {
  Line(EscapeName(name) + "=" + Escape(value));
}

void EventLog::Error(std::string_view text) { Line("!error " + Escape(text)); }

void EventLog::Dialog(std::string_view kind, std::string_view text) {
  Line("!dialog " + std::string(kind) + " " + Escape(text));
}

void EventLog::Event(std::string_view word, std::string_view text) {
  std::string line = "!" + std::string(word);
  if (!text.empty()) line += " " + Escape(text);
  Line(line);
}

}  // namespace quorvane::platform
