#pragma once

namespace quorvane::bridge {
class Bridge;
class MovieHost;
}
namespace quorvane::platform {
struct Services;
}
namespace quorvane::shell {
class Session;
struct ShellState;
}

namespace quorvane::commands {

// What a command handler works with.
struct Context {
  shell::Session& session;
  shell::ShellState& state;
  bridge::Bridge& bridge;
  bridge::MovieHost& movie;
  platform::Services& platform;
};

}  // namespace quorvane::commands
