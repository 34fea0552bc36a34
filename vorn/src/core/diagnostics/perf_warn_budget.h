#pragma once
// The commit time budget. When `VORN_COMMIT_BUDGET_MS` sets a budget, every commit measures where
// its time goes (six per-phase sums in milliseconds on each thread) and a commit that runs over
// the budget prints one warning line, at most one a second per thread. Without a budget nothing
// is measured: callers test `budget()` (or the `BUDGET` switch) first.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::diagnostics::perf_warn::budget {

// Indices of `TIMES`.
enum class CommitPhase : std::size_t { View = 0, Commit = 1, Layout = 2, Text = 3, Paint = 4, Apply = 5 };

// Raised once a budget is known to be set: the cheap test for hot paths.
inline std::atomic<bool> BUDGET{false};
inline thread_local std::array<double, 6> TIMES{};
// Nesting depth of budgeted commits on this thread; only the outermost one zeroes `TIMES` and
// may warn.
inline thread_local uint32_t DEPTH = 0;

// The last printed warning and how many over-budget commits stayed silent since.
struct Printed {
  std::chrono::steady_clock::time_point at;
  uint32_t held_back = 0;
};
inline thread_local std::optional<Printed> PRINTED;

// The budget in milliseconds, read from the environment on the first call and kept for the life
// of the process; none when unset, not a number or not above 0.
std::optional<double> budget();
// The reading rule on its own: trimmed of white space, a float above 0, else none.
std::optional<double> parse_budget(const char* value);
// Replaces the process's budget (tests and probes that cannot set the environment in time).
void override_budget(std::optional<double> milliseconds);

// Milliseconds since `since` on the monotonic clock: seconds plus nanoseconds / 1e9, times 1000.
double elapsed_ms(std::chrono::steady_clock::time_point since);

// Adds the milliseconds to the phase of the current commit and returns the phase's new total.
double add(std::size_t phase, double milliseconds);

// The warning text, without its line feed.
std::string report(const std::array<double, 6>& times, uint16_t reasons, uint32_t held_back, double total,
                   double budget);

// The end of an outermost budgeted commit that took `total` milliseconds: the line to print, when
// the commit ran over and no warning was printed in the last second. Updates `PRINTED`.
std::optional<std::string> judge(double total, double budget, uint16_t reasons,
                                 std::chrono::steady_clock::time_point now);

// One budgeted commit: entering raises `DEPTH` (zeroing `TIMES` for the outermost commit) and
// notes the start; `finish` lowers it again and prints the warning that `judge` decides on.
// A scope destroyed without `finish` (an unwinding commit) only lowers the depth.
class Scope {
 public:
  explicit Scope(std::optional<double> budget);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  void finish(uint16_t reasons);

 private:
  std::optional<double> budget_;
  std::chrono::steady_clock::time_point start_;
  bool open_ = false;
};

}  // namespace vorn::diagnostics::perf_warn::budget
