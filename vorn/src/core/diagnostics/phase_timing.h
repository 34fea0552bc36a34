#pragma once
// The per-phase timing every commit phase and the paint pass share: a phase takes its start
// instant only while the commit budget or the interaction switch is on, and adds its
// milliseconds to the slot of whichever accumulator is on.
#include <chrono>
#include <cstddef>

#include "vorn/src/core/diagnostics/interaction.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"

namespace vorn::diagnostics::phase_timing {

inline bool wanted() { return perf_warn::budget::BUDGET.load(std::memory_order_relaxed) || interaction::ACTIVE; }

inline void add_since(std::size_t slot, std::chrono::steady_clock::time_point started) {
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (perf_warn::budget::BUDGET.load(std::memory_order_relaxed)) perf_warn::budget::add(slot, ms);
  if (interaction::ACTIVE) interaction::add(slot, ms);
}

}  // namespace vorn::diagnostics::phase_timing
