#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/Args.h"
#include "bridge/MovieHost.h"

namespace quorvane::commands {
struct Context;
}

namespace quorvane::bridge {

using Handler = void (*)(commands::Context&, Args&);

// One row of a family's command table.
struct CommandDef {
  std::string_view name;  // full command name, lower case: "quorvane.exit"
  Handler handler;
};

// How the bridge shows its error dialog; implemented by the shell.
class ErrorPresenter {
 public:
  virtual ~ErrorPresenter() = default;
  // Shows the error dialog (caption "Error", Abort and Ignore); true for Abort.
  virtual bool ShowError(const std::string& text) = 0;
  // Ends the application at once, without the close handling.
  virtual void Abort() = 0;
};

inline constexpr int kNoParameter = 10000;

// Receives every fscommand, dispatches it by exact lower-cased name, and reports
// what a handler lets escape in the error dialog.
class Bridge {
 public:
  Bridge(MovieHost& movie, ErrorPresenter& errors) : movie_(movie), errors_(errors) {}

  // Adds a family table; a name registered twice throws std::logic_error.
  void Register(std::span<const CommandDef> table);
  void SetContext(commands::Context* context) { context_ = context; }

  void OnFSCommand(std::string_view command, std::string_view arguments);

  bool Has(std::string_view name) const;
  std::vector<std::string> Names() const;  // sorted

  MovieHost& movie() { return movie_; }

  // The value of a movie variable; a missing or null one throws "Unspecified error".
  std::string Variable(std::string_view name);
  // The value of a literal token ("..." pieces joined with & and variables, @amp@).
  std::string EvaluateLiteral(std::string_view token);
  // GetToken that records n as the parameter number.
  std::string Token(std::string_view text, std::string_view delimiter, int n);

  // The text of the error dialog for one failed call.
  std::string ErrorText(std::string_view command, std::string_view arguments,
                        const std::string& message);

  int parameterNumber = kNoParameter;
  bool trapErrors = false;

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  MovieHost& movie_;
  ErrorPresenter& errors_;
  commands::Context* context_ = nullptr;
  std::unordered_map<std::string, Handler, NameHash, std::equal_to<>> handlers_;
};

}  // namespace quorvane::bridge
