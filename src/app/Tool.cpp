#include "app/Tool.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>

#include "app/Console.h"
#include "app/MovieHttp.h"
#include "app/MovieInfo.h"
#include "app/SecondaryWindows.h"
#include "app/ToolOptions.h"
#include "bridge/Tokens.h"
#include "commands/CommandTables.h"
#include "commands/data/DataSources.h"
#include "movie/player.h"
#include "movie/render/Renderer.h"
#include "platform/AudioOutput.h"
#include "platform/FileSystem.h"
#include "platform/MappedFile.h"
#include "platform/SingleInstance.h"
#include "platform/System.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/linux/GtkDialogs.h"
#include "platform/linux/GtkServices.h"
#include "shell/LoggedMovie.h"
#include "shell/MovieDownloads.h"
#include "shell/MoviePlayback.h"
#include "shell/OptionResource.h"
#include "shell/Payload.h"
#include "shell/PlayerView.h"
#include "shell/Session.h"
#include "shell/WindowBehaviour.h"

namespace quorvane::app {

using platform::SingleInstance;
using shell::ChooseLaunchMode;
using shell::OptionListProblem;
using shell::LaunchMode;
using shell::Resources;
using shell::LoggedMovie;
using shell::MoviePlayback;
using shell::ScheduledMovie;
using shell::Session;
using shell::WindowBehaviour;
namespace payload = shell::payload;

namespace {

constexpr const char* kUsage =
    "usage: quorvane COMMAND [OPTIONS]\n"
    "\n"
    "  run MOVIE.swf [--options FILE] [--resource NAME=FILE]... [--headless] [-- ARGS...]\n"
    "      play a movie as a projector would; test mode: [--frames N | --ticks N [--tick-ms MS]]\n"
    "      [--trace] [--fixed-clock] [--end-on-fscommand NAME] [--snapshot OUT.png]\n"
    "  info MOVIE.swf\n"
    "      version, compression, stage size, frame rate, frame count and tags of a movie\n"
    "  pack --movie MOVIE.swf [--options FILE] [--about-text FILE] [--about-bmp FILE]\n"
    "       [--about-swf FILE] [--resource NAME=FILE]... -o OUT\n"
    "      write a projector: this program with the movie and its options as payload\n"
    "  console [--movie FILE.swf] [--options FILE] [--title TEXT] [--resource NAME=FILE]...\n"
    "          [--set NAME=VALUE]... [--answer WORD]... [--gui] [-- ARGS...]\n"
    "      read commands from standard input and print what they do\n"
    "  commands\n"
    "      list every command name\n"
    "  convert-mdb IN.mdb OUT.sqlite3\n"
    "      copy the tables of an Access database into a new SQLite database\n"
    "  --help, --version\n";

// How a run plays: in real time on the main loop, or in test mode (a fixed number
// of frames or clock ticks as fast as possible).
struct PlayOptions {
  bool headless = false;     // --headless, or no display
  int frames = -1;           // --frames N
  int ticks = -1;            // --ticks N
  double tickMs = 0;         // --tick-ms MS (default: one frame)
  bool trace = false;        // --trace: trace lines only on standard output
  bool fixedClock = false;   // --fixed-clock
  std::string endOnFSCommand;  // --end-on-fscommand NAME
  std::string snapshot;        // --snapshot OUT.png: the last frame, at stage size
  std::string audioOut;        // --audio-out FILE.wav: the mix goes to this file
  SingleInstance* instance = nullptr;  // a projector's single-instance guard

  bool TestMode() const { return frames >= 0 || ticks >= 0; }
  // A run in real time that may open windows: neither --headless nor test mode.
  bool OnDesktop() const { return !headless && !TestMode(); }
};

// For a run on the desktop with a display, shows why the run cannot start in an
// error message box titled with the program's name: a projector started from a
// file manager has no terminal, and its standard error is thrown away.
void ShowStartError(const std::string& reason, bool onDesktop) {
  if (onDesktop && platform::InitGtk()) {
    platform::EventLog log(stdout);
    const std::string title = std::filesystem::path(platform::ExecutablePath()).filename().string();
    platform::MakeGtkDialogs(log)->MessageBox(platform::DialogKind::Error, title, reason, platform::Buttons::Ok);
  }
}

// Ends a run that cannot start with status 1: the reason on standard error and,
// on the desktop, in a message box.
int StartFailed(const std::string& reason, bool onDesktop) {
  std::fprintf(stderr, "quorvane: %s\n", reason.c_str());
  ShowStartError(reason, onDesktop);
  return 1;
}

// The question when a script runs past the time limit.
constexpr const char* kSlowScriptQuestion =
    "A script in this movie is causing the player to run slowly. If it continues to run, your computer may "
    "become unresponsive. Do you want to abort the script?";

// The clock of the conformance runs: 2001-02-03 04:05:06 at UTC+05:45.
constexpr double kFixedClockEpochMs = 981152406000.0;
constexpr int kFixedClockOffsetMinutes = 5 * 60 + 45;

// Draws the player's current frame at the stage's size into a PNG file.
bool WriteSnapshot(const movie::Player& player, const std::string& path) {
  if (!player.MainMovie()) return false;
  const auto& frame = player.MainMovie()->header.frameSize;
  const int width = std::clamp((frame.xMax - frame.xMin) / 20, 1, 8192);
  const int height = std::clamp((frame.yMax - frame.yMin) / 20, 1, 8192);
  movie::render::CairoRenderer renderer;
  cairo_surface_t* surface = renderer.RenderToSurface(player, movie::render::Viewport::For(player, width, height));
  return surface && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Plays the movie of these resources until the run ends; the run's events go to
// standard output when there is no display.
int Play(Resources resources, std::vector<std::string> commandLine, const PlayOptions& options = {}) {
  std::vector<std::string> arguments(commandLine.begin() + 1, commandLine.end());
  LaunchMode mode = ChooseLaunchMode(arguments, commandLine.front());
  if (mode == LaunchMode::About) return RunAboutWindow(resources);
  if (mode == LaunchMode::Preview) return RunPreviewWindow(resources, arguments);
  if (!resources.Find("FLASHRES")) return StartFailed("no movie (resource FLASHRES)", options.OnDesktop());
  if (!resources.Find("INIRES")) return StartFailed("no option list (resource INIRES)", options.OnDesktop());
  // With --trace only trace lines reach standard output; the events go nowhere.
  std::FILE* events = options.trace ? std::fopen("/dev/null", "w") : stdout;
  platform::EventLog log(events ? events : stdout);
  platform::AnswerQueue answers;
  // A display gives the GTK window; test-mode runs stay headless.
  std::optional<platform::Services> gtk;
  if (options.OnDesktop()) gtk = platform::MakeGtkServices(answers, log);
  platform::Services services = gtk ? std::move(*gtk) : platform::MakeHeadlessServices(answers, log);
  platform::EventLoop& loop = *services.loop;

  // The sound goes to the file asked for, else on the desktop to the sound
  // server; test runs without a file, and runs without a server, are silent.
  std::unique_ptr<platform::AudioOutput> audio;
  if (!options.audioOut.empty()) {
    std::string error;
    audio = platform::MakeWavAudioOutput(options.audioOut, &error);
    if (!audio) return StartFailed(error, options.OnDesktop());
  } else if (!options.TestMode()) {
    audio = platform::MakePulseAudioOutput("quorvane");
  }
  auto player = std::make_unique<movie::Player>();
  movie::Player& p = *player;
  if (audio) p.SetAudioSink([&output = *audio](std::span<const int16_t> samples) { output.Write(samples); });
  p.SetFileReader(shell::ReadMovieFile);
  shell::UseHttpDownloads(p);
  p.SetFetcher(FetchOverHttp);
  if (options.fixedClock) p.PinClock(kFixedClockEpochMs, kFixedClockOffsetMinutes);
  // Real-time play reads the real clock inside scripts; test mode keeps the frame clock.
  p.UseRealClock(!options.TestMode());
  p.SetTraceSink([&](const std::string& text) {
    if (options.trace) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    } else {
      log.Event("trace", text);
    }
  });
  p.SetWarningSink([](const std::string& text) { std::fprintf(stderr, "quorvane: %s\n", text.c_str()); });
  auto scheduled = std::make_unique<ScheduledMovie>(std::move(player), loop);
  MoviePlayback& playback = scheduled->playback();
  auto movie = std::make_unique<LoggedMovie>(std::move(scheduled), log);

  Session::Config config{std::move(commandLine), std::move(resources), mode};
  Session session(std::move(config), std::move(services), std::move(movie));
  bool endRequested = false;
  if (!options.endOnFSCommand.empty()) {
    const std::string watched = bridge::AsciiLower(options.endOnFSCommand);
    p.SetFSCommandHandler([&](const std::string& command, const std::string& args) {
      if (bridge::AsciiLower(command) == watched) endRequested = true;
      session.bridge().OnFSCommand(command, args);
    });
  }
  loop.OnQuitSignal([&session] { session.Terminate(0); });
  if (WindowBehaviour* window = WindowBehaviour::Of(*session.platform().window)) {
    window->ownBackground = [&p]() -> std::optional<uint32_t> {
      return p.MainMovie() ? p.MainMovie()->backgroundColor : std::nullopt;
    };
    window->showAbout = [&session] {
      const Resources& resources = session.resources();
      session.Terminate(RunAboutWindow(resources));
    };
  }
  if (options.instance) {
    options.instance->OnActivate([&session] { session.platform().window->Present(); });
  }
  // A script past the time limit: in a window the user is asked whether to stop
  // it; headless runs stop it (the warning sink prints why).
  if (gtk) {
    p.SetSlowScriptHandler([&session] {
      const std::string title = std::filesystem::path(platform::ExecutablePath()).filename().string();
      return session.platform().dialogs->MessageBox(platform::DialogKind::Warning, title, kSlowScriptQuestion,
                                                    platform::Buttons::YesNo) == platform::Answer::Yes;
    });
  }
  session.SetUp();
  // A movie the player cannot read ends the run with its reason (printed by the
  // warning sink) instead of leaving an empty window, or a headless run, idling.
  if (!p.MovieError().empty()) {
    ShowStartError(p.MovieError(), options.OnDesktop());
    if (events && events != stdout) std::fclose(events);
    return 1;
  }
  AttachPlayerView(session, p, playback, gtk.has_value());
  if (!session.Terminated()) session.platform().window->Show();

  if (options.TestMode()) {
    const bool byTicks = options.ticks >= 0;
    const int steps = byTicks ? options.ticks : options.frames;
    const double tickMs = options.tickMs > 0 ? options.tickMs : p.FrameDurationMs();
    for (int i = 0; i < steps && !session.Terminated() && !p.QuitRequested() && !endRequested; ++i) {
      if (byTicks) p.AdvanceTime(tickMs);
      else p.AdvanceFrame();
      loop.ProcessPending();
    }
  } else if (!session.Terminated()) {
    playback.Start();
    loop.Run();
  }
  if (events && events != stdout) std::fclose(events);
  if (!options.snapshot.empty() && !WriteSnapshot(p, options.snapshot)) {
    std::fprintf(stderr, "quorvane: cannot write snapshot %s\n", options.snapshot.c_str());
    return 1;
  }
  return session.ExitCode();
}

int RunProjector(const payload::Directory& directory, std::shared_ptr<platform::MappedFile> file,
                 int argc, char** argv) {
  Resources resources;
  resources.KeepAlive(file);
  for (const Resources::Entry& e : directory.records) resources.AddView(e.type, e.name, e.bytes);
  if (auto ini = resources.Find("INIRES")) {
    std::string_view text(reinterpret_cast<const char*>(ini->data()), ini->size());
    if (std::string problem = OptionListProblem(text); !problem.empty()) return StartFailed(problem, true);
  }
  std::vector<std::string> commandLine{platform::ExecutablePath()};
  for (int i = 1; i < argc; ++i) commandLine.emplace_back(argv[i]);
  // A second start of the same projector brings the running one to the front.
  bool otherRunning = false;
  std::error_code ec;
  std::string key = std::filesystem::weakly_canonical(commandLine.front(), ec).string();
  std::unique_ptr<SingleInstance> instance = SingleInstance::Claim(ec ? commandLine.front() : key, &otherRunning);
  if (otherRunning) return 0;
  PlayOptions play;
  play.instance = instance.get();
  return Play(std::move(resources), std::move(commandLine), play);
}

int RunTool(const std::vector<std::string>& args) {
  MovieSources sources;
  PlayOptions play;
  auto number = [](const std::string& option, const std::string& text) {
    try {
      size_t used = 0;
      double v = std::stod(text, &used);
      if (used == text.size() && v >= 0) return v;
    } catch (const std::exception&) {
    }
    throw UsageError(option + " needs a number, got '" + text + "'");
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--options") sources.options = OptionValue(args, i);
    else if (a == "--resource") sources.extras.push_back(SplitAssignment(a, OptionValue(args, i)));
    else if (a == "--headless") play.headless = true;
    else if (a == "--frames") play.frames = static_cast<int>(number(a, OptionValue(args, i)));
    else if (a == "--ticks") play.ticks = static_cast<int>(number(a, OptionValue(args, i)));
    else if (a == "--tick-ms") play.tickMs = number(a, OptionValue(args, i));
    else if (a == "--trace") play.trace = true;
    else if (a == "--fixed-clock") play.fixedClock = true;
    else if (a == "--end-on-fscommand") play.endOnFSCommand = OptionValue(args, i);
    else if (a == "--snapshot") play.snapshot = std::filesystem::absolute(OptionValue(args, i)).string();
    else if (a == "--audio-out") play.audioOut = OptionValue(args, i);
    else if (a == "--") {
      sources.passThrough.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (!a.starts_with("-") && sources.movie.empty()) sources.movie = a;
    else throw UsageError("unknown run option '" + a + "'");
  }
  if (sources.movie.empty()) throw UsageError("run needs a movie");
  std::vector<std::string> commandLine{platform::ExecutablePath()};
  commandLine.insert(commandLine.end(), sources.passThrough.begin(), sources.passThrough.end());
  Resources resources;
  try {
    resources = LoadResources(sources);
  } catch (const std::runtime_error& e) {
    return StartFailed(e.what(), play.OnDesktop());
  }
  // The movie's folder is the run's application folder and base, as for a
  // projector placed beside the movie.
  const std::filesystem::path folder = std::filesystem::absolute(sources.movie).parent_path();
  if (!platform::ChangeDirectory(folder.string())) return StartFailed("cannot enter " + folder.string(), play.OnDesktop());
  return Play(std::move(resources), std::move(commandLine), play);
}

// A file size as a file manager shows it: "74 bytes", "12.3 kB", "2.1 MB".
std::string SizeText(size_t bytes) {
  char text[32];
  if (bytes < 1000) std::snprintf(text, sizeof text, "%zu bytes", bytes);
  else if (bytes < 1000 * 1000) std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
  else std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

bool IsMovie(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 8) return false;
  std::string sig(bytes.begin(), bytes.begin() + 3);
  return sig == "FWS" || sig == "CWS" || sig == "ZWS";
}

int Pack(const std::vector<std::string>& args) {
  MovieSources sources;
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--movie") sources.movie = OptionValue(args, i);
    else if (a == "--options") sources.options = OptionValue(args, i);
    else if (a == "--about-text") sources.extras.emplace_back("ABOUT_TXT", OptionValue(args, i));
    else if (a == "--about-bmp") sources.extras.emplace_back("ABOUT_BMP", OptionValue(args, i));
    else if (a == "--about-swf") sources.extras.emplace_back("ABOUT_SWF", OptionValue(args, i));
    else if (a == "--resource") sources.extras.push_back(SplitAssignment(a, OptionValue(args, i)));
    else if (a == "-o" || a == "--output") out = OptionValue(args, i);
    else throw UsageError("unknown pack option '" + a + "'");
  }
  if (sources.movie.empty()) throw UsageError("pack needs --movie");
  if (out.empty()) throw UsageError("pack needs -o OUT");
  Resources resources = LoadResources(sources);
  std::vector<payload::Record> records;
  for (const Resources::Entry& e : resources.entries()) {
    records.push_back({e.type, e.name, std::vector<uint8_t>(e.bytes.begin(), e.bytes.end())});
  }
  if (!IsMovie(records.front().bytes)) {
    throw std::runtime_error(sources.movie + " is not a SWF movie (no FWS, CWS or ZWS signature)");
  }

  // The program without any payload it may already carry.
  auto self = platform::MappedFile::OpenRunningProgram();
  std::span<const uint8_t> program = self->bytes();
  if (auto existing = payload::Read(program)) program = program.first(existing->payloadStart);
  std::vector<uint8_t> tail = payload::Build(program.size(), records);

  // Written beside and renamed over OUT in one step, as a program (umask applied).
  std::string file(program.begin(), program.end());
  file.append(tail.begin(), tail.end());
  if (platform::ReplaceFile(out, file, 0777) != platform::ReplaceResult::Written) {
    throw std::runtime_error("cannot write " + out);
  }
  std::printf("wrote %s (%s)\n", out.c_str(), SizeText(file.size()).c_str());
  return 0;
}

int ListCommands() {
  std::set<std::string> names;
  for (auto table : commands::AllCommandTables()) {
    for (const auto& def : table) names.emplace(def.name);
  }
  for (const std::string& name : names) std::printf("%s\n", name.c_str());
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "");
  const std::string self = platform::ExecutablePath();
  try {
    std::shared_ptr<platform::MappedFile> file = platform::MappedFile::OpenRunningProgram();
    if (auto directory = payload::Read(file->bytes())) return RunProjector(*directory, file, argc, argv);
  } catch (const std::exception& e) {
    return StartFailed(self + ": " + e.what(), true);
  }

  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::printf("quorvane %s\n", QUORVANE_VERSION);
    return 0;
  }
  const std::string verb = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const std::string& a : rest) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("quorvane %s\n", QUORVANE_VERSION);
      return 0;
    }
  }
  try {
    if (verb == "run") return RunTool(rest);
    if (verb == "pack") return Pack(rest);
    if (verb == "console") return RunConsole(rest, std::cin, stdout);
    if (verb == "commands") return ListCommands();
    if (verb == "info") {
      if (rest.size() != 1) throw UsageError("info needs one movie");
      PrintMovieInfo(rest[0], stdout);
      return 0;
    }
    if (verb == "convert-mdb") {
      if (rest.size() != 2) throw UsageError("convert-mdb needs IN.mdb and OUT.sqlite3");
      const int tables = commands::data::ConvertAccessToSqlite(rest[0], rest[1]);
      std::printf("wrote %s (%d tables)\n", rest[1].c_str(), tables);
      return 0;
    }
    throw UsageError("unknown command '" + verb + "'");
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quorvane: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane: %s\n", e.what());
    return 1;
  }
}

}  // namespace quorvane::app
