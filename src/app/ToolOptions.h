#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/Resources.h"

namespace quorvane::app {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What run, pack and console share: where the movie, options and extra resources come from.
struct MovieSources {
  std::string movie;                                        // --movie, or run's first argument
  std::string options;                                      // --options
  std::string title;                                        // --title
  std::vector<std::pair<std::string, std::string>> extras;  // --resource NAME=FILE, --about-*
  std::vector<std::string> passThrough;                     // after "--"
};

// The value after the option at args[i], stepping i past it; UsageError when
// the option is the last word.
const std::string& OptionValue(const std::vector<std::string>& args, size_t& i);

// Splits "NAME=VALUE"; UsageError naming the option when there is no "=".
std::pair<std::string, std::string> SplitAssignment(const std::string& option, const std::string& text);

// The resources of a loose movie: FLASHRES, INIRES (the file, or the default list
// with the title) and the extras. Throws std::runtime_error for unreadable files
// or an option list that is not text.
shell::Resources LoadResources(const MovieSources& sources);

}  // namespace quorvane::app
