/*
 * Adds a time to the calling thread's own sums, with the phase checked before it indexes them.
 */
#include "vorn/src/tooling/perf_warn_budget.h"

#include "base/src/fatal.h"

namespace vorn::tooling::perf_warn::budget {

void add(std::size_t phase, double milliseconds) {
  if (phase >= TIMES.size()) vorn::fatal("commit budget phase out of range");
  TIMES[phase] += milliseconds;
}

}  // namespace vorn::tooling::perf_warn::budget
