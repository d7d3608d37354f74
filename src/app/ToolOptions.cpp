/*
 * Helpers for the tool's option parsing: reading the value after an option, splitting NAME=VALUE
 * words, and building the resources a loose movie runs with. LoadResources reads the movie,
 * settles the option list from a file or a default, then adds the extras in their given order.
 */
#include "app/ToolOptions.h"

#include <filesystem>

#include "commands/ProjectorOptions.h"
#include "shell/OptionResource.h"

namespace quorvane::app {

using shell::DefaultOptionList;
using shell::OptionListProblem;
using shell::ReadWholeFile;
using shell::Resources;

const std::string& OptionValue(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
  return args[++i];
}

std::pair<std::string, std::string> SplitAssignment(const std::string& option, const std::string& text) {
  size_t eq = text.find('=');
  // Splits at the first "=", so "A=b=c" gives ("A", "b=c"); "=x" is refused because the name would
  // be empty, while "A=" gives an empty value.
  if (eq == std::string::npos || eq == 0) throw UsageError(option + " expects NAME=VALUE, got '" + text + "'");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

shell::Resources LoadResources(const MovieSources& sources) {
  Resources resources;
  if (!sources.movie.empty()) resources.Add("FLASHRES", ReadWholeFile(sources.movie, shell::kMovieSizeLimit));
  std::string options;
  if (!sources.options.empty()) {
    std::vector<uint8_t> bytes = ReadWholeFile(sources.options);
    options.assign(bytes.begin(), bytes.end());
    if (std::string problem = OptionListProblem(options); !problem.empty()) {
      throw std::runtime_error(sources.options + ": " + problem);
    }
    if (!sources.title.empty()) {
      std::vector<std::string> lines = commands::SplitLines(options);
      // A file with fewer than three lines is padded with empty ones so the title lands on the
      // third line; every line, the last one too, is rewritten ending in CRLF.
      if (lines.size() < 3) lines.resize(3);
      lines[2] = sources.title;
      options.clear();
      for (const std::string& line : lines) options += line + "\r\n";
    }
  } else {
    std::string title = sources.title;
    if (title.empty()) {
      // Falls back to the movie's file name without its extension ("intro.swf" gives "intro"), or
      // to "Quorvane" when there is no movie either.
      title = sources.movie.empty() ? "Quorvane" : std::filesystem::path(sources.movie).stem().string();
    }
    options = DefaultOptionList(title);
  }
  resources.Add("INIRES", std::vector<uint8_t>(options.begin(), options.end()));
  for (const auto& [name, file] : sources.extras) resources.Add(name, ReadWholeFile(file));
  return resources;
}

}  // namespace quorvane::app
