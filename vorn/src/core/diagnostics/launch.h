#pragma once
// How long the process has been running, from the kernel's own record of its start.
#include <chrono>
#include <optional>

namespace vorn::diagnostics::perf_warn::launch {

// Time since the process started; none when the kernel's record cannot be read.
std::optional<std::chrono::nanoseconds> process_age();

}  // namespace vorn::diagnostics::perf_warn::launch
