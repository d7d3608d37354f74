#pragma once
// Caps the address space of the test process, so a test can show that some work
// stays within a memory budget: an allocation past the cap fails (std::bad_alloc)
// instead of quietly succeeding. Use it inside a death test, whose child process
// takes the cap with it and leaves the test program as it was:
//
//   EXPECT_EXIT({ LimitAddressSpace(size_t(256) << 20); Work(); std::exit(0); },
//               ::testing::ExitedWithCode(0), "");

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace quorvane::testing {

// Allows `extra` bytes of address space on top of what the process maps now.
inline void LimitAddressSpace(size_t extra) {
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
  const rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
}

}  // namespace quorvane::testing
