#pragma once
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

namespace quorvane::app {

// quorvane console [--movie FILE.swf] [--options FILE] [--title TEXT]
//   [--resource NAME=FILE]... [--set NAME=VALUE]... [--answer WORD]... [--gui] [-- ARGS...]
// Reads command lines from input and writes one event a line to out.
// Returns the exit status.
int RunConsole(const std::vector<std::string>& args, std::istream& in, std::FILE* out);

}  // namespace quorvane::app
