/*
 * Runs a private PulseAudio daemon whose runtime directory and native socket live in dir_,
 * declared before server_ so the directory exists when the daemon starts; ready means pactl lists
 * a sink whose line contains "null".
 */
#include "support/SoundServer.h"

#include <cstdio>
#include <regex>

namespace quorvane::testing {

SoundServer::SoundServer()
    : server_({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n", "--use-pid-file=no",
               "-L", "module-null-sink", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + dir_ / "native"},
              {"XDG_RUNTIME_DIR=" + dir_.path(), "HOME=" + dir_.path()}) {
  ready_ = WaitUntil([this] { return Pactl("list short sinks").find("null") != std::string::npos; });
}

std::string SoundServer::Pactl(const std::string& arguments) const {
  // The PULSE_SERVER assignment prefixes the shell command, so only this pactl run talks to the
  // test server; a failed popen yields "".
  std::string command = Setting() + " pactl " + arguments + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string SoundServer::Volume() const {
  std::smatch m;
  std::string text = Pactl("get-sink-volume @DEFAULT_SINK@");
  if (!std::regex_search(text, m, std::regex(R"(front-left: (\d+) .*front-right: (\d+) )"))) return text;
  return m[1].str() + " " + m[2].str();
}

}  // namespace quorvane::testing
