/*
 * Runs the two windows shown in place of the main window. Each first starts GTK, returns 1 without
 * a display, and then runs its own GLib loop until a quit signal or the window's close callback
 * ends it. The About window shows content built from the resources. The preview window embeds
 * itself in the host named by the arguments and, when a movie is found and loads, plays it there.
 */
#include "app/SecondaryWindows.h"

#include <cstdio>
#include <memory>

#include "movie/player.h"
#include "platform/glib/GLibEventLoop.h"
#include "platform/linux/GtkAboutWindow.h"
#include "platform/linux/GtkDialogs.h"
#include "platform/linux/GtkPreviewWindow.h"
#include "platform/linux/GtkServices.h"
#include "shell/AboutWindow.h"
#include "shell/MoviePlayback.h"
#include "shell/PreviewWindow.h"

namespace quorvane::app {

using shell::Resources;

int RunAboutWindow(const Resources& resources) {
  if (!platform::InitGtk()) {
    std::fprintf(stderr, "quorvane: the About window needs a display\n");
    return 1;
  }
  shell::AboutContent content = shell::MakeAboutContent(resources, platform::GtkPictureLoads);
  platform::GLibEventLoop loop;
  loop.OnQuitSignal([&loop] { loop.Quit(); });
  platform::ShowGtkAboutWindow(content.picture, content.lines, [&loop] { loop.Quit(); });
  loop.Run();
  return 0;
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
    // Arguments that name no usable host throw; the reason is shown in an error box.
    host = shell::PreviewHostId(arguments);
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
  player->SetFileReader(shell::ReadMovieFile);
  std::unique_ptr<shell::MoviePlayback> playback;
  // When no movie is found or it fails to load, the empty preview still runs until the host goes
  // away.
  if (movie && player->LoadBytes(std::vector<uint8_t>(movie->begin(), movie->end()))) {
    const auto* main = player->MainMovie();
    // Without a background colour in the movie, the preview uses white.
    preview->SetMovieBackground(main && main->backgroundColor ? *main->backgroundColor : 0xffffff);
    // The player and the playback are locals that outlive loop.Run, which the playback drives.
    playback = std::make_unique<shell::MoviePlayback>(*player, loop);
    playback->Start();
  }
  loop.Run();
  return 0;
}

}  // namespace quorvane::app
