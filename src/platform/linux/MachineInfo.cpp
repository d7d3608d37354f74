/*
 * Reports machine figures: CPU speed, physical memory and the local time as text. On x86 the speed
 * is measured by counting time-stamp-counter ticks across a half-second sleep. Elsewhere, or when
 * that measurement gives nothing usable, the kernel's own figure is read instead. The time text
 * uses the environment's LC_TIME format.
 */
#include "platform/MachineInfo.h"

#include <langinfo.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace quorvane::platform {

namespace {

// The kernel's own figure: "cpu MHz" of /proc/cpuinfo, else cpufreq's maximum.
long long KernelCpuMhz() {
  // Only the first "cpu MHz" line (the first processor) is used; "cpu MHz : 2400.123" gives 2400.
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("cpu MHz", 0) == 0) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) return std::llround(std::stod(line.substr(colon + 1)));
    }
  }
  std::ifstream freq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  long long khz = 0;
  // cpufreq gives kHz, so 3600000 becomes 3600.
  if (freq >> khz) return std::llround(khz / 1000.0);
  return 0;
}

}  // namespace

long long CpuSpeedMhz() {
#if defined(__x86_64__) || defined(__i386__)
  using Clock = std::chrono::steady_clock;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Clock::time_point start = Clock::now();
  unsigned long long first = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  unsigned long long second = __rdtsc();
  Clock::time_point end = Clock::now();
  double micros = std::chrono::duration<double, std::micro>(end - start).count();
  // Ticks per microsecond equals MHz: 1,200,000,000 ticks over 500,000 µs gives 2400. If the clock
  // or the counter did not advance, the kernel figure is used.
  if (micros > 0 && second > first) return std::llround(static_cast<double>(second - first) / micros);
#endif
  return KernelCpuMhz();
}

uint64_t PhysicalMemoryKiB() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes, so it is multiplied before dividing; 4,000,000 units
  // of 4096 bytes gives 16,000,000 KiB.
  return static_cast<uint64_t>(info.totalram) * info.mem_unit / 1024;
}

std::string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // An empty name takes the locale from the environment; "C" and then a fixed format are the
  // fallbacks.
  locale_t locale = ::newlocale(LC_TIME_MASK, "", nullptr);
  if (!locale) locale = ::newlocale(LC_TIME_MASK, "C", nullptr);
  const char* format = locale ? ::nl_langinfo_l(T_FMT, locale) : "%H:%M:%S";
  if (!format || !*format) format = "%H:%M:%S";
  char text[128] = {};
  // strftime returns 0 when the text does not fit in 128 bytes, which gives an empty string.
  size_t n = locale ? ::strftime_l(text, sizeof text, format, &local, locale) : std::strftime(text, sizeof text, format, &local);
  if (locale) ::freelocale(locale);
  return std::string(text, n);
}

}  // namespace quorvane::platform
