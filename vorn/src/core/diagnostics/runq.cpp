#include "vorn/src/core/diagnostics/runq.h"

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace vorn::diagnostics::perf_warn::runq {

namespace {

std::mutex cache_mutex;
std::optional<std::pair<std::chrono::steady_clock::time_point, bool>> cache;

}  // namespace

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? unsigned(n) : 1;
}

bool overloaded_for(std::optional<double> load, unsigned processors) { return load && *load >= double(processors); }

bool overloaded() {
  std::lock_guard lock(cache_mutex);
  const auto now = std::chrono::steady_clock::now();
  if (cache && std::chrono::duration_cast<std::chrono::seconds>(now - cache->first).count() <= 4) return cache->second;
  double sample = 0;
  const std::optional<double> load = getloadavg(&sample, 1) == 1 ? std::optional(sample) : std::nullopt;
  const bool answer = overloaded_for(load, usable_processors());
  cache = {now, answer};
  return answer;
}

}  // namespace vorn::diagnostics::perf_warn::runq
