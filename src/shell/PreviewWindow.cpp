/*
 * Finds the preview host window's id in the arguments, either in a /C:ID first argument or as the
 * second argument.
 */
#include "shell/PreviewWindow.h"

#include "bridge/CommandError.h"
#include "bridge/Numbers.h"

namespace quorvane::shell {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

unsigned long PreviewHostId(const std::vector<std::string>& arguments) {
  const std::string first = arguments.empty() ? std::string() : Upper(arguments.front());
  int id = 0;
  if (first.starts_with("/C")) {
    std::string rest = arguments.front();
    // The search is case-insensitive and removes only the first "/C:": "/c:1234" leaves "1234";
    // with "/P" and "5678" the id comes from the second argument.
    size_t at = Upper(rest).find("/C:");
    if (at != std::string::npos) rest.erase(at, 3);
    id = bridge::StrictInt(rest);
  } else {
    id = bridge::StrictInt(arguments.size() > 1 ? arguments[1] : std::string());
  }
  if (id <= 0) throw bridge::CommandError("'" + std::to_string(id) + "' is not a window");
  return static_cast<unsigned long>(id);
}

}  // namespace quorvane::shell
