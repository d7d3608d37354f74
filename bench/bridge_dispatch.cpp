// Dispatching simple commands through the bridge: a literal argument and a
// variable argument, against the in-memory movie. Reports nanoseconds per command.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bridge/MemoryMovie.h"
#include "platform/headless/HeadlessServices.h"
#include "shell/Session.h"

namespace {

using namespace quorvane;

// Members are built in declaration order, so sink is opened before log uses it and answers and log
// exist before session takes them; the event log writes to /dev/null.
struct Fixture {
  std::FILE* sink = std::fopen("/dev/null", "w");
  platform::EventLog log{sink};
  platform::AnswerQueue answers;
  shell::Session session{shell::Session::Config{{"quorvane"}, {}, shell::LaunchMode::Main},
                         platform::MakeHeadlessServices(answers, log),
                         std::make_unique<bridge::MemoryMovie>()};
  // Seeds "v" so that the benchmarks that name v unquoted read a real value.
  Fixture() { session.movie().SetVariable("v", "some value"); }
  ~Fixture() { std::fclose(sink); }
};

void LiteralArgument(benchmark::State& state) {
  Fixture f;
  // Both arguments are quoted, so neither should need a variable lookup.
  for (auto _ : state) f.session.bridge().OnFSCommand("quorvane.setvar", "\"a\",\"hello\"");
  // One item per iteration makes the reported rate commands per second.
  state.SetItemsProcessed(state.iterations());
}

void VariableArgument(benchmark::State& state) {
  Fixture f;
  // The second argument is an unquoted v, which is meant to be resolved as a movie variable ("some
  // value").
  for (auto _ : state) f.session.bridge().OnFSCommand("quorvane.setvar", "\"a\",v");
  state.SetItemsProcessed(state.iterations());
}

void LiteralWithAmpersands(benchmark::State& state) {
  Fixture f;
  // Joins two quoted pieces and the variable v with &, so one argument is built from three parts.
  for (auto _ : state) f.session.bridge().OnFSCommand("quorvane.setvar", "\"a\",\"x\"&v&\"@amp@y\"");
  state.SetItemsProcessed(state.iterations());
}

void UnknownCommand(benchmark::State& state) {
  Fixture f;
  // A command name the dispatcher should not know, timing the cost of a miss.
  for (auto _ : state) f.session.bridge().OnFSCommand("quorvane.nosuchcommand", "a,b");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(LiteralArgument);
BENCHMARK(VariableArgument);
BENCHMARK(LiteralWithAmpersands);
BENCHMARK(UnknownCommand);

}  // namespace
