// Facts about the machine that the system-information commands report.
#pragma once
#include <cstdint>
#include <string>

namespace quorvane::platform {

// The processor clock in MHz, measured over about half a second with the
// time-stamp counter (a 64-bit difference against the monotonic clock); where there
// is no counter, the kernel's figure. 0 when neither is known.
long long CpuSpeedMhz();

// The physical memory the kernel manages, in KiB (no 4 GiB cap).
uint64_t PhysicalMemoryKiB();

// The current local time, without the date, in the locale's long time format
// (LC_TIME's T_FMT; "%H:%M:%S" in the C locale).
std::string LocalTimeText();

}  // namespace quorvane::platform
