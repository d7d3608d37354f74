/*
 * Runs a console around a Session, driven by input lines. It parses the options and loads the
 * resources, then builds GTK or headless services. The movie host is either a real-time player or
 * an in-memory movie that only holds variables, and it is wrapped in a LoggedMovie for the
 * session. Each line is a comment ('#'), a ':' directive (wait, read or set variables, queue
 * dialog answers, click menus) or an FSCommand name and arguments passed to the session's bridge.
 * With --gui, a LineReader thread feeds the lines so the window's loop keeps running between them.
 */
#include "app/Console.h"

#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "app/MovieHttp.h"
#include "app/ToolOptions.h"
#include "bridge/MemoryMovie.h"
#include "movie/player.h"
#include "platform/System.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/linux/GtkServices.h"
#include "shell/LoggedMovie.h"
#include "shell/MovieDownloads.h"
#include "shell/MoviePlayback.h"
#include "shell/PlayerView.h"
#include "shell/Session.h"

namespace quorvane::app {

using shell::LoggedMovie;
using shell::MoviePlayback;
using shell::Resources;
using shell::ScheduledMovie;
using shell::Session;

namespace {

struct ConsoleOptions {
  MovieSources sources;
  // Applied to the movie only after Session::SetUp, so the session's own setup cannot overwrite
  // them.
  std::vector<std::pair<std::string, std::string>> sets;
  // Pushed onto the answer queue before the services are built, so the first dialog can already
  // take them.
  std::vector<std::string> answers;
  bool gui = false;
};

// Unknown words throw UsageError; everything after "--" is kept untouched for the session's
// command line, behind the executable path.
ConsoleOptions ParseConsoleOptions(const std::vector<std::string>& args) {
  ConsoleOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--movie") o.sources.movie = OptionValue(args, i);
    else if (a == "--options") o.sources.options = OptionValue(args, i);
    else if (a == "--title") o.sources.title = OptionValue(args, i);
    else if (a == "--resource") o.sources.extras.push_back(SplitAssignment(a, OptionValue(args, i)));
    else if (a == "--set") o.sets.push_back(SplitAssignment(a, OptionValue(args, i)));
    else if (a == "--answer") o.answers.push_back(OptionValue(args, i));
    else if (a == "--gui") o.gui = true;
    else if (a == "--") {
      o.sources.passThrough.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else throw UsageError("unknown console option '" + a + "'");
  }
  return o;
}

// Accepts only a whole non-negative integer: "250" gives 250, while "25x" (2 of 3 characters
// used), "-1" or a value too large for stoi all end in the UsageError below.
int ParseMs(const std::string& text) {
  try {
    size_t used = 0;
    int ms = std::stoi(text, &used);
    if (used == text.size() && ms >= 0) return ms;
  } catch (const std::exception&) {
  }
  throw UsageError("not a number of milliseconds: '" + text + "'");
}

// ":click bar|context|tray CAPTION" chooses the first item so captioned (in the
// bar: under any header), ":click balloon" clicks the balloon and ":expire
// balloon" lets it time out, as the user would.
void ClickDirective(const std::string& word, const std::string& rest, platform::Menus& menus,
                    platform::EventLog& log) {
  // The balloon is checked before any splitting; when the menus give no event sink, the directive
  // does nothing.
  if (rest == "balloon") {
    if (platform::MenuEvents* events = menus.Events()) {
      if (word == "click") events->BalloonClicked();
      else events->BalloonTimedOut();
    }
    return;
  }
  size_t space = rest.find(' ');
  std::string which = rest.substr(0, space);
  std::string caption = space == std::string::npos ? std::string() : rest.substr(space + 1);
  std::optional<platform::MenuId> id;
  if (which == "bar") id = platform::MenuId::Bar;
  if (which == "context") id = platform::MenuId::Context;
  if (which == "tray") id = platform::MenuId::Tray;
  // ":expire" is only valid for the balloon, so ":expire tray X" throws the same as an unknown
  // menu word.
  if (word != "click" || !id) throw UsageError(":click bar|context|tray CAPTION, :click balloon, :expire balloon");
  // A caption that matches no item is logged as a "missing" event rather than thrown.
  if (!menus.Click(*id, caption)) log.Event("missing", caption);
}

// One ":" directive; false when it is not one the console knows.
void RunDirective(const std::string& line, Session& session, LoggedMovie& movie,
                  platform::AnswerQueue& answers, platform::EventLog& log) {
  size_t space = line.find(' ');
  // The word drops the leading ':': ":get folder" has its space at 4, so the word is substr(1, 3)
  // = "get" and the rest is "folder".
  std::string word = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
  std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  platform::EventLoop& loop = *session.platform().loop;
  if (word == "wait") {
    loop.RunFor(ParseMs(rest));
  } else if (word == "until") {
    size_t first = rest.find(' ');
    size_t last = rest.rfind(' ');
    if (first == std::string::npos) throw UsageError(":until NAME VALUE MS");
    std::string name = rest.substr(0, first);
    // The value lies between the first and last space and may hold spaces: ":until clicked hello
    // there 500" gives name "clicked", value "hello there" and 500 ms. With a single space, first
    // equals last and the value is empty.
    std::string value = last > first ? rest.substr(first + 1, last - first - 1) : std::string();
    int ms = ParseMs(rest.substr(last + 1));
    // GetVariable yields an optional, so a variable that does not exist never equals the value.
    bool reached = loop.RunUntil([&] { return movie.GetVariable(name) == value; }, ms);
    // A timeout is logged only if the session did not end while waiting.
    if (!reached && !session.Terminated()) log.Event("timeout", name);
  } else if (word == "get") {
    if (auto value = movie.GetVariable(rest)) log.Variable(rest, *value);
    else log.Event("missing", rest);
  } else if (word == "set") {
    size_t sep = rest.find(' ');
    // Without a space the whole rest is the name and the variable is set to an empty string.
    movie.inner().SetVariable(rest.substr(0, sep), sep == std::string::npos ? "" : rest.substr(sep + 1));
  } else if (word == "answer") {
    answers.Push(rest);
  } else if (word == "click" || word == "expire") {
    ClickDirective(word, rest, *session.platform().menus, log);
  } else {
    throw UsageError("unknown directive ':" + word + "'");
  }
}

}  // namespace

// Input lines read on a thread of their own, so that the window keeps running
// while the console waits for the next line (--gui).
class LineReader {
 public:
  LineReader(std::istream& in, platform::EventLoop& loop) {
    // The thread captures its own copy of the shared state, so the State outlives this reader
    // after the thread is detached.
    std::thread([this, &in, &loop, state = state_] {
      std::string line;
      while (std::getline(in, line)) {
        std::lock_guard lock(state->mutex);
        state->lines.push_back(line);
        // The empty task only wakes the loop, so that the RunUntil in Next checks again.
        if (state->alive) loop.Post([] {});
      }
      std::lock_guard lock(state->mutex);
      state->eof = true;
      if (state->alive) loop.Post([] {});
    }).detach();
  }
  // The reading thread may outlive the console: it no longer wakes the loop.
  ~LineReader() {
    std::lock_guard lock(state_->mutex);
    // Set under the mutex, so once the destructor returns the thread never posts to a loop that
    // may already be gone.
    state_->alive = false;
  }

  // The next line; false at the end of input or when the run ended meanwhile.
  bool Next(std::string& line, platform::EventLoop& loop, const Session& session) {
    auto ready = [&] {
      std::lock_guard lock(state_->mutex);
      return !state_->lines.empty() || state_->eof || session.Terminated();
    };
    while (!ready()) loop.RunUntil(ready, 60 * 60 * 1000);
    std::lock_guard lock(state_->mutex);
    // The end of the session wins over lines still queued; an empty queue here means end of input.
    if (session.Terminated() || state_->lines.empty()) return false;
    line = std::move(state_->lines.front());
    state_->lines.pop_front();
    return true;
  }

 private:
  struct State {
    std::mutex mutex;
    std::deque<std::string> lines;
    bool eof = false;
    bool alive = true;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

int RunConsole(const std::vector<std::string>& args, std::istream& in, std::FILE* out) {
  ConsoleOptions options;
  Resources resources;
  try {
    options = ParseConsoleOptions(args);
    // A UsageError from either step gives status 2 and any other failure status 1, both before any
    // service exists.
    resources = LoadResources(options.sources);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quorvane console: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane console: %s\n", e.what());
    return 1;
  }

  platform::EventLog log(out);
  platform::AnswerQueue answers;
  for (const std::string& a : options.answers) answers.Push(a);
  // --gui: the real window; dialogs still take their answers from the queue.
  std::optional<platform::Services> gtk;
  if (options.gui) {
    gtk = platform::MakeGtkServices(answers, log, false);
    if (!gtk) {
      std::fprintf(stderr, "quorvane console: --gui needs a display\n");
      return 1;
    }
  }
  // Without --gui the headless services log what dialogs and windows would do.
  platform::Services services = gtk ? std::move(*gtk) : platform::MakeHeadlessServices(answers, log);
  platform::EventLoop& loop = *services.loop;
  // With a movie the host is the runtime playing it in real time; without one, an
  // in-memory movie that is only its variables.
  std::unique_ptr<bridge::MovieHost> host;
  MoviePlayback* playback = nullptr;
  movie::Player* player = nullptr;
  if (!options.sources.movie.empty()) {
    auto owned = std::make_unique<movie::Player>();
    player = owned.get();
    player->SetFileReader(shell::ReadMovieFile);
    shell::UseHttpDownloads(*player);
    player->SetFetcher(FetchOverHttp);
    player->SetTraceSink([&log](const std::string& text) { log.Event("trace", text); });
    player->SetWarningSink([](const std::string& text) {
      std::fprintf(stderr, "quorvane console: %s\n", text.c_str());
    });
    // The scheduled movie takes ownership of the player; the raw player and playback pointers stay
    // valid because the host that owns them is moved into the session.
    auto scheduled = std::make_unique<ScheduledMovie>(std::move(owned), loop);
    playback = &scheduled->playback();
    host = std::move(scheduled);
  } else {
    host = std::make_unique<bridge::MemoryMovie>();
  }
  auto logged = std::make_unique<LoggedMovie>(std::move(host), log);
  // The reference is taken before the LoggedMovie is moved into the Session, which keeps it alive
  // for the rest of the run.
  LoggedMovie& movie = *logged;

  Session::Config config;
  config.commandLine.push_back(platform::ExecutablePath());
  for (const std::string& a : options.sources.passThrough) config.commandLine.push_back(a);
  config.resources = std::move(resources);
  Session session(std::move(config), std::move(services), std::move(logged));
  session.SetUp();
  for (const auto& [name, value] : options.sets) movie.inner().SetVariable(name, value);
  if (playback) {
    // The view is attached before playback starts, so the first frame already has somewhere to go.
    AttachPlayerView(session, *player, *playback, options.gui);
    playback->Start();
  }
  if (!session.Terminated()) session.platform().window->Show();

  std::unique_ptr<LineReader> reader;
  // Without --gui, std::getline blocks directly, since nothing else needs the loop between lines.
  if (options.gui) reader = std::make_unique<LineReader>(in, loop);
  std::string line;
  while (!session.Terminated() && (reader ? reader->Next(line, loop, session) : !!std::getline(in, line))) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == ':') {
      try {
        RunDirective(line, session, movie, answers, log);
      } catch (const UsageError& e) {
        std::fprintf(stderr, "quorvane console: %s\n", e.what());
      }
      continue;
    }
    size_t space = line.find(' ');
    std::string command = line.substr(0, space);
    std::string arguments = space == std::string::npos ? std::string() : line.substr(space + 1);
    // "quorvane.appdir \"folder\"" is split at the first space into the command and the arguments
    // "\"folder\"".
    session.bridge().OnFSCommand(command, arguments);
    // Runs the work the command queued on the loop before the next line is read.
    if (!session.Terminated()) session.platform().loop->ProcessPending();
  }
  // An input that ends without the session terminating counts as success.
  return session.Terminated() ? session.ExitCode() : 0;
}

}  // namespace quorvane::app
