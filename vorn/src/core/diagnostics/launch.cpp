/*
 * Computes how long ago this process started, from its start time in /proc/self/stat and the boot
 * clock; nullopt when either can't be read.
 */
#include "vorn/src/core/diagnostics/launch.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vorn::diagnostics::perf_warn::launch {

std::optional<std::chrono::nanoseconds> process_age() {
  std::ifstream in("/proc/self/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The command name may hold spaces and parentheses; the fields after it start past the last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skipping the parenthesis and the space makes field 3 the first one read, which is why the
  // count below starts at 3; field 22 is the start time in clock ticks since boot.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) start_ticks = std::stoull(field);
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  timespec now{};
  if (start_ticks == 0 || ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const auto since_boot = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  // At 100 ticks a second, one tick is 10,000,000 ns.
  const auto started = std::chrono::nanoseconds(static_cast<long long>(start_ticks * (1'000'000'000ULL / ticks)));
  if (since_boot < started) return std::chrono::nanoseconds(0);
  return since_boot - started;
}

}  // namespace vorn::diagnostics::perf_warn::launch
