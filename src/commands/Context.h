#pragma once

namespace quorvane::bridge {
class Bridge;
class MovieHost;
}
namespace quorvane::platform {
struct Services;
}

namespace quorvane::commands {

class SessionControl;
struct ShellState;

// What a command handler works with: the session around it, the shared run-time
// state, the bridge, the movie and the desktop's services.
struct Context {
  SessionControl& session;
  ShellState& state;
  bridge::Bridge& bridge;
  bridge::MovieHost& movie;
  platform::Services& platform;
};

}  // namespace quorvane::commands
