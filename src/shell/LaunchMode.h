#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell {

enum class LaunchMode {
  Main,         // the main window
  ScreenSaver,  // the main window with the screen-saver exit rules ("/S")
  About,        // the About window ("/C", "-C", or a ".scr" program without arguments)
  Preview,      // the movie inside another window ("/P" and its id)
};

// arguments: the command-line arguments after the program path.
LaunchMode ChooseLaunchMode(const std::vector<std::string>& arguments, std::string_view programPath);

}  // namespace quorvane::shell
