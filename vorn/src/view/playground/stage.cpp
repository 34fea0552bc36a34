#include "vorn/src/view/playground/stage.h"

#include <chrono>
#include <cmath>
#include <compare>

namespace vorn::playground::stage {

bool total_less(double a, double b) { return std::strong_order(a, b) < 0; }

std::optional<size_t> next_due(std::span<const double> due, double horizon) {
  std::optional<size_t> pick;
  for (size_t i = 0; i < due.size(); ++i) {
    if (total_less(horizon, due[i])) continue;
    if (!pick || total_less(due[i], due[*pick])) pick = i;
  }
  return pick;
}

std::optional<double> wake_delay(std::span<const double> due, double horizon) {
  if (due.empty()) return std::nullopt;
  double earliest = due[0];
  for (const double d : due)
    if (total_less(d, earliest)) earliest = d;
  // A step due at +inf or +NaN never falls due: no wake-up would ever find it ready.
  const double until = earliest - horizon;
  if (std::isnan(until) || until == HUGE_VAL) return std::nullopt;
  return std::max(0.0, until);
}

void wake_after_seconds(el::tx::Tx& tx, double seconds) {
  // Far beyond any clock this runs on, and still inside the nanosecond count's range.
  seconds = std::min(seconds, 1e9);
  tx.wake_after(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
}

}  // namespace vorn::playground::stage
