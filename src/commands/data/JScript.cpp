// Script commands: JScript functions run by Duktape, compiled into the program with
// its execution time-out. Every call gets a fresh heap, so no script state survives
// it; the script sees only its language's built-ins.

#include <duktape.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeLimit = std::chrono::milliseconds(10000);
constexpr size_t kMemoryLimit = size_t(256) << 20;

// What one heap may spend: its time and its memory.
struct HeapBudget {
  Clock::time_point deadline = Clock::time_point::max();
  bool timedOut = false;
  size_t used = 0;
  bool outOfMemory = false;
};

// Every block carries its size in front, so that the heap's total can be kept.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(void* udata, duk_size_t size) {
  auto* budget = static_cast<HeapBudget*>(udata);
  if (size > kMemoryLimit - budget->used) {
    budget->outOfMemory = true;
    return nullptr;
  }
  auto* block = static_cast<char*>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budget->used += size;
  return block + kHeader;
}

void Free(void* udata, void* pointer) {
  if (!pointer) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  static_cast<HeapBudget*>(udata)->used -= size;
  std::free(block);
}

void* Reallocate(void* udata, void* pointer, duk_size_t size) {
  if (!pointer) return Allocate(udata, size);
  if (size == 0) {
    Free(udata, pointer);
    return nullptr;
  }
  auto* budget = static_cast<HeapBudget*>(udata);
  char* block = static_cast<char*>(pointer) - kHeader;
  size_t old = 0;
  std::memcpy(&old, block, sizeof old);
  if (size > old && size - old > kMemoryLimit - budget->used) {
    budget->outOfMemory = true;
    return nullptr;
  }
  auto* grown = static_cast<char*>(std::realloc(block, size + kHeader));
  if (!grown) return nullptr;
  std::memcpy(grown, &size, sizeof size);
  budget->used = budget->used - old + size;
  return grown + kHeader;
}

// Only reached for an error outside a protected call, which this code never makes.
void Fatal(void*, const char* message) {
  std::fprintf(stderr, "quorvane: script engine failure: %s\n", message ? message : "");
  std::abort();
}

struct HeapDeleter {
  void operator()(duk_context* ctx) const { duk_destroy_heap(ctx); }
};

// The protected body of a call: stack [source, a, b, c] -> [result text].
duk_ret_t RunMain(duk_context* ctx, void*) {
  duk_dup(ctx, 0);
  duk_push_string(ctx, "script");
  duk_compile(ctx, 0);
  duk_call(ctx, 0);  // the global code declares the functions
  duk_pop(ctx);
  if (!duk_get_global_string(ctx, "main") || !duk_is_callable(ctx, -1)) {
    return duk_error(ctx, DUK_ERR_REFERENCE_ERROR, "the script has no function main");
  }
  for (duk_idx_t i = 1; i <= 3; ++i) duk_dup(ctx, i);
  duk_call(ctx, 3);
  if (duk_is_undefined(ctx, -1)) {
    duk_push_string(ctx, "");
  } else if (duk_is_null(ctx, -1)) {
    return duk_error(ctx, DUK_ERR_TYPE_ERROR, "the return value null cannot be converted to text");
  } else if (duk_is_boolean(ctx, -1)) {
    duk_push_string(ctx, duk_get_boolean(ctx, -1) ? "true" : "false");
  } else {
    duk_dup(ctx, -1);
    duk_to_string(ctx, -1);  // strings unchanged, numbers in decimal
  }
  return 1;
}

}  // namespace

}  // namespace quorvane::commands

// Called by the engine's interrupt counter while a script runs: true ends the script.
extern "C" int QuorvaneScriptTimedOut(void* udata) {
  auto* budget = static_cast<quorvane::commands::HeapBudget*>(udata);
  if (!budget) return 0;
  if (!budget->timedOut && quorvane::commands::Clock::now() >= budget->deadline) budget->timedOut = true;
  return budget->timedOut ? 1 : 0;
}

namespace quorvane::commands {
namespace {

// Runs function main of source with three string arguments; returns its result as
// text. Errors of the script come back as CommandError with the engine's message.
std::string RunJScriptMain(const std::string& source, const std::string& a, const std::string& b,
                           const std::string& c) {
  HeapBudget budget;
  std::unique_ptr<duk_context, HeapDeleter> heap(duk_create_heap(Allocate, Reallocate, Free, &budget, Fatal));
  if (!heap) throw CommandError("Microsoft ActiveX Script Control create failed.\r\nOut of memory");
  duk_context* ctx = heap.get();
  duk_push_lstring(ctx, source.data(), source.size());
  duk_push_lstring(ctx, a.data(), a.size());
  duk_push_lstring(ctx, b.data(), b.size());
  duk_push_lstring(ctx, c.data(), c.size());
  budget.deadline = Clock::now() + kTimeLimit;
  const duk_int_t rc = duk_safe_call(ctx, RunMain, nullptr, 4, 1);
  if (budget.timedOut) throw CommandError("The script was stopped: it ran longer than 10 seconds");
  if (rc != DUK_EXEC_SUCCESS) {
    if (budget.outOfMemory) throw CommandError("The script was stopped: it used more than 256 MB of memory");
    throw CommandError(duk_safe_to_string(ctx, -1));
  }
  size_t length = 0;
  const char* text = duk_get_lstring(ctx, -1, &length);
  return std::string(text ? text : "", length);
}

void RunJScript(Context& c, Args& a) {
  std::string source = a.value(1);
  std::string first = a.value(2);
  std::string second = a.value(3);
  std::string third = a.value(4);
  std::string variable = a.result(5);
  c.movie.SetVariable(variable, RunJScriptMain(source, first, second, third));
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.runjscript", RunJScript},
};

}  // namespace

std::span<const bridge::CommandDef> ScriptCommands() { return kCommands; }

}  // namespace quorvane::commands
