#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace quorvane::platform {

// The event lines of a headless run and of the console, one event a line:
// NAME=VALUE, !error TEXT, !dialog KIND TEXT, !goto LABEL, ... In names, values and
// texts backslash is written \\, CR \r, LF \n and TAB \t, every other control
// character and every byte that is not well-formed UTF-8 \xNN, C1 controls and the
// Unicode line and paragraph separators \uNNNN; so one line is always one event.
// A name's "=" is written \x3d and a leading "!" or ":" \x21 or \x3a, so a name
// can neither end early nor pass for an event.
//
//   EventLog log(stdout);
//   log.Variable("size", "12");  // size=12
class EventLog {
 public:
  explicit EventLog(std::FILE* out = stdout) : out_(out) {}
  static std::string Escape(std::string_view text);
  static std::string EscapeName(std::string_view name);

  void Variable(std::string_view name, std::string_view value);
  void Error(std::string_view text);
  void Dialog(std::string_view kind, std::string_view text);
  // "!" + word, and an escaped text after a space when there is one.
  void Event(std::string_view word, std::string_view text = {});
  void Line(std::string_view line);  // written as given

 private:
  std::FILE* out_;
};

}  // namespace quorvane::platform
