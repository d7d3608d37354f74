#include "shell/PreviewWindow.h"

#include <cstdio>
#include <memory>

#include "bridge/CommandError.h"
#include "bridge/Numbers.h"
#include "movie/player.h"
#include "platform/linux/GLibEventLoop.h"
#include "platform/linux/GtkDialogs.h"
#include "platform/linux/GtkPreviewWindow.h"
#include "platform/linux/GtkServices.h"
#include "shell/MoviePlayback.h"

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
    size_t at = Upper(rest).find("/C:");
    if (at != std::string::npos) rest.erase(at, 3);
    id = bridge::StrictInt(rest);
  } else {
    id = bridge::StrictInt(arguments.size() > 1 ? arguments[1] : std::string());
  }
  if (id <= 0) throw bridge::CommandError("'" + std::to_string(id) + "' is not a window");
  return static_cast<unsigned long>(id);
}

int RunPreviewWindow(const Resources& resources, const std::vector<std::string>& arguments) {
  if (!platform::InitGtk()) {
    std::fprintf(stderr, "quorvane: the preview needs a display\n");
    return 1;
  }
  platform::EventLog log(stdout);
  auto dialogs = platform::MakeGtkDialogs(log);
  // A host that cannot be used is reported, and the run ends: nothing would ever
  // show or end it otherwise.
  unsigned long host = 0;
  try {
    host = PreviewHostId(arguments);
  } catch (const std::exception& e) {
    dialogs->MessageBox(platform::DialogKind::Error, "Error", e.what(), platform::Buttons::Ok);
    return 1;
  }
  platform::GLibEventLoop loop;
  loop.OnQuitSignal([&loop] { loop.Quit(); });
  std::string error;
  auto preview = platform::OpenGtkPreviewWindow(host, [&loop] { loop.Quit(); }, &error);
  if (!preview) {
    dialogs->MessageBox(platform::DialogKind::Error, "Error", error, platform::Buttons::Ok);
    return 1;
  }

  auto movie = resources.Find("ABOUT_SWF");
  if (!movie) movie = resources.Find("FLASHRES");
  auto player = std::make_unique<movie::Player>();
  std::unique_ptr<MoviePlayback> playback;
  if (movie && player->LoadBytes(std::vector<uint8_t>(movie->begin(), movie->end()))) {
    const auto* main = player->MainMovie();
    preview->SetMovieBackground(main && main->backgroundColor ? *main->backgroundColor : 0xffffff);
    playback = std::make_unique<MoviePlayback>(*player, loop);
    playback->Start();
  }
  loop.Run();
  return 0;
}

}  // namespace quorvane::shell
