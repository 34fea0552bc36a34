#pragma once
// The commit time budget: a process-wide switch set when a budget is configured, and the
// current commit's six per-phase sums in milliseconds on each thread. Text layout adds to slot 3.
#include <array>
#include <cstddef>
#include <atomic>

namespace vorn::tooling::perf_warn::budget {

inline std::atomic<bool> BUDGET{false};
inline thread_local std::array<double, 6> TIMES{};

// Adds the milliseconds to the phase of the current commit.
void add(std::size_t phase, double milliseconds);

}  // namespace vorn::tooling::perf_warn::budget
