/*
 * Chooses the launch mode from the first command-line argument, compared in ASCII upper case, and
 * from the program's file extension.
 */
#include "shell/LaunchMode.h"

#include "bridge/Tokens.h"

namespace quorvane::shell {

static std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

LaunchMode ChooseLaunchMode(const std::vector<std::string>& arguments, std::string_view programPath) {
  const std::string first = arguments.empty() ? std::string() : AsciiUpper(arguments.front());
  // Only an exact "/S" means screen saver, while /C, -C and /P match as prefixes. So "/c:1234"
  // opens About, and "/S:5" falls through to the extension check.
  if (first == "/S") return LaunchMode::ScreenSaver;
  const std::string_view head = std::string_view(first).substr(0, 2);
  if (head == "/C" || head == "-C") return LaunchMode::About;
  if (head == "/P") return LaunchMode::Preview;
  // The .scr rule applies whenever the first argument matched nothing, even when unrelated
  // arguments are present.
  if (programPath.size() >= 4 && AsciiUpper(programPath.substr(programPath.size() - 4)) == ".SCR") {
    return LaunchMode::About;
  }
  return LaunchMode::Main;
}

}  // namespace quorvane::shell
