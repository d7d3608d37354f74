#pragma once

namespace quorvane::app {

// The program's entry: projector mode when the program carries a payload, else
// the tool (run, pack, console, commands). Returns the exit status.
int Main(int argc, char** argv);

}  // namespace quorvane::app
