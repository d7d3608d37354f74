#include "support/ConsoleRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::testing {

namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

}  // namespace

bool ConsoleResult::Has(const std::string& line) const {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvn-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ConsoleResult RunProgram(const std::vector<std::string>& args, const std::string& input,
                         const std::vector<std::string>& env, const std::string& cwd) {
  return RunFile(QUORVANE_BINARY, args, input, env, cwd);
}

ConsoleResult RunFile(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::vector<std::string>& env,
                      const std::string& cwd) {
  TempDir io;
  WriteText(io / "in", input);
  std::string cmd;
  if (!cwd.empty()) cmd += "cd " + Quote(cwd) + " && ";
  if (!env.empty()) {
    cmd += "env";
    for (const std::string& e : env) cmd += " " + Quote(e);
    cmd += " ";
  }
  cmd += Quote(program);
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " <" + Quote(io / "in") + " >" + Quote(io / "out") + " 2>" + Quote(io / "err");
  int raw = std::system(cmd.c_str());
  ConsoleResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(io / "out");
  r.err = ReadText(io / "err");
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    r.lines.push_back(line);
    if (!line.empty() && line[0] != '!') {
      size_t eq = line.find('=');
      if (eq != std::string::npos) r.variables[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return r;
}

ConsoleResult RunConsole(const std::string& script, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd) {
  std::vector<std::string> all{"console"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(all, script, env, cwd);
}

std::string OwnTempFolder(const std::string& shared) {
  return shared + "/quorvane-" + std::to_string(::geteuid());
}

}  // namespace quorvane::testing
