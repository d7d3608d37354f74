// The process environment: what a variable set here looks like to a program started
// afterwards.

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/ProcessEnvironment.h"

namespace quorvane::platform {
namespace {

// Runs a shell command and returns everything it printed, so a test can see what a started program
// observed. An empty result means either that popen failed or that the command printed nothing.
std::string Output(const char* command) {
  std::string out;
  FILE* p = ::popen(command, "r");
  if (!p) return out;
  // fread returns 0 only at the end of output or on an error, which ends the loop, and then pclose
  // waits for the shell to finish.
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  ::pclose(p);
  return out;
}

TEST(Environment, StartedProgramsInheritChanges) {
  ASSERT_TRUE(SetEnvironmentValue("QVN_INHERITED", "from the projector"));
  EXPECT_EQ(EnvironmentValue("QVN_INHERITED"), "from the projector");
  // The shell started by popen inherits this process's environment. "printf %s" adds no newline,
  // so the output compares exactly with the value that was set.
  EXPECT_EQ(Output("printf %s \"$QVN_INHERITED\""), "from the projector");
}

TEST(Environment, RefusedNames) {
  // The three names are empty, one containing '=', and one with an embedded NUL. The length-3
  // constructor keeps the NUL, which a plain C string would cut off. Each is refused and
  // afterwards reads as unset.
  for (const std::string& name : {std::string(), std::string("A=B"), std::string("A\0B", 3)}) {
    EXPECT_FALSE(SetEnvironmentValue(name, "x"));
    EXPECT_EQ(EnvironmentValue(name), std::nullopt);
  }
  // A value holding a NUL is refused as well.
  EXPECT_FALSE(SetEnvironmentValue("QVN_NUL_VALUE", std::string("a\0b", 3)));
  EXPECT_EQ(EnvironmentValue("QVN_SURELY_NOT_SET_ANYWHERE"), std::nullopt);
}

}  // namespace
}  // namespace quorvane::platform
