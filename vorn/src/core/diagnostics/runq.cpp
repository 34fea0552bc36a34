/*
 * Compares the one-minute load average with the processors in this process's affinity mask, and
 * keeps the yes or no for a few seconds behind a mutex shared by all threads.
 */
#include "vorn/src/core/diagnostics/runq.h"

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace vorn::diagnostics::perf_warn::runq {

namespace {

std::mutex cache_mutex;
Cached cache;

}  // namespace

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? unsigned(n) : 1;
}

// Reaching the count is enough: 4.0 on 4 processors is overloaded, 3.9 is not. A missing load
// counts as not overloaded.
bool overloaded_for(std::optional<double> load, unsigned processors) { return load && *load >= double(processors); }

bool Cached::answer(std::chrono::steady_clock::time_point now, const std::function<bool()>& measure) {
  // Whole seconds: an answer is kept while its age rounds down to at most 4.
  if (last_ && std::chrono::duration_cast<std::chrono::seconds>(now - last_->first).count() <= 4) return last_->second;
  last_ = {now, measure()};
  return last_->second;
}

bool overloaded() {
  // Held while measuring too, so callers arriving together wait and share one answer.
  std::lock_guard lock(cache_mutex);
  return cache.answer(std::chrono::steady_clock::now(), [] {
    double sample = 0;
    const std::optional<double> load = getloadavg(&sample, 1) == 1 ? std::optional(sample) : std::nullopt;
    return overloaded_for(load, usable_processors());
  });
}

}  // namespace vorn::diagnostics::perf_warn::runq
