#include "platform/EventLog.h"

namespace quorvane::platform {

std::string EventLog::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

void EventLog::Line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void EventLog::Variable(std::string_view name, std::string_view value) {
  Line(Escape(name) + "=" + Escape(value));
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
