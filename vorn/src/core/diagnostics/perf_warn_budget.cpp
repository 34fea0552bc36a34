/*
 * Times commits against a millisecond budget and writes a line to stderr when an outermost commit
 * overruns. The budget is read once under a mutex and mirrored into the BUDGET flag. A Scope opens
 * around a commit, add collects phase times into the thread's TIMES, and finish passes the total
 * to judge, which rate-limits and calls report for the text. TIMES, DEPTH and PRINTED are per
 * thread, so commits on different threads do not mix.
 */
#include "vorn/src/core/diagnostics/perf_warn_budget.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "base/src/fatal.h"

namespace vorn::diagnostics::perf_warn::budget {
namespace {

// The position is the bit number in the reasons mask: 5 (bits 0 and 2) prints "poll, layout". Bits
// from 10 up have no name and are ignored by report.
constexpr std::string_view kReasonNames[] = {"poll",     "input",  "layout",  "read",  "dirty",
                                             "relayout", "settle", "virtual", "route", "instant"};

std::mutex g_budget_mutex;
std::optional<std::optional<double>> g_budget;  // outer: read yet; inner: the budget

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void store(std::optional<double> value) {
  // This engages the outer optional even when value is empty, so "no budget" is remembered and the
  // environment is not read again. Callers hold g_budget_mutex.
  g_budget = value;
  BUDGET.store(value.has_value(), std::memory_order_relaxed);
}

}  // namespace

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  const auto d = std::chrono::steady_clock::now() - since;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
  return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

std::optional<double> parse_budget(const char* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // strtod needs a terminated string, and the trimmed view may end before white space, hence the
  // copy. " 16.5 " gives 16.5, while "16ms" stops early and is refused.
  const std::string owned(text);
  char* end = nullptr;
  const double parsed = std::strtod(owned.c_str(), &end);
  if (end != owned.c_str() + owned.size()) return std::nullopt;  // trailing text: not a number
  if (!(parsed > 0)) return std::nullopt;                       // 0, negatives and NaN
  return parsed;
}

std::optional<double> budget() {
  std::lock_guard lock(g_budget_mutex);
  if (!g_budget) store(parse_budget(std::getenv("VORN_COMMIT_BUDGET_MS")));
  return *g_budget;
}

void override_budget(std::optional<double> milliseconds) {
  // An override made before the first budget() call also keeps the environment from being read,
  // because the outer optional is then set.
  std::lock_guard lock(g_budget_mutex);
  store(milliseconds);
}

double add(std::size_t phase, double milliseconds) {
  // TIMES has six slots, so a phase of 6 or more is fatal rather than a write past the array.
  if (phase >= TIMES.size()) vorn::fatal("commit budget phase out of range");
  TIMES[phase] += milliseconds;
  return TIMES[phase];
}

std::string report(const std::array<double, 6>& times, uint16_t reasons, uint32_t held_back, double total,
                   double budget) {
  const double view = times[0], layout = times[2], text = times[3], apply = times[5];
  std::string line = fmt::format(
      "vorn: commit took {:.1f} ms, over VORN_COMMIT_BUDGET_MS={}: view {:.1f}, layout {:.1f} (text {:.1f}), "
      "apply {:.1f} ms",
      total, budget, view, layout, text, apply);

  // The largest share; on a tie the later candidate wins.
  const std::pair<std::string_view, double> candidates[] = {
      {"the view", view}, {"layout", std::max(layout - text, 0.0)}, {"text", text}, {"apply", apply}};
  auto chosen = candidates[0];
  for (const auto& candidate : candidates) {
    if (!(chosen.second > candidate.second)) chosen = candidate;
  }
  if (chosen.second > 0) {
    line += fmt::format("; most in {} ({}%)", chosen.first, std::round(chosen.second * 100.0 / total));
  }

  std::string named;
  for (size_t bit = 0; bit < std::size(kReasonNames); ++bit) {
    if ((reasons >> bit) & 1u) {
      if (!named.empty()) named += ", ";
      named += kReasonNames[bit];
    }
  }
  if (!named.empty()) line += "; committed for " + named;
  if (held_back != 0) line += fmt::format(" ({} more over budget since the last line)", held_back);
  return line;
}

std::optional<std::string> judge(double total, double budget, uint16_t reasons,
                                 std::chrono::steady_clock::time_point now) {
  if (!(total > budget)) return std::nullopt;  // a commit exactly at the budget is fine
  uint32_t held_back = 0;
  if (PRINTED) {
    const auto since = now > PRINTED->at ? now - PRINTED->at : std::chrono::steady_clock::duration::zero();
    // The second runs from the last printed line; silent commits do not extend it. After a line at
    // 0 s, overruns at 0.4 s and 0.9 s are counted, and one at 1.2 s prints with 2 held back.
    if (since < std::chrono::seconds(1)) {
      ++PRINTED->held_back;
      return std::nullopt;
    }
    held_back = PRINTED->held_back;
  }
  PRINTED = Printed{now, 0};
  return report(TIMES, reasons, held_back, total, budget);
}

Scope::Scope(std::optional<double> budget) : budget_(budget) {
  if (!budget_) return;
  // Zeroing at entry of the outermost scope lets nested commits add to the same sums.
  if (DEPTH++ == 0) TIMES = {};
  open_ = true;
  start_ = std::chrono::steady_clock::now();
}

Scope::~Scope() {
  if (open_) --DEPTH;
}

void Scope::finish(uint16_t reasons) {
  if (!open_) return;
  // Cleared before the depth drops, so the destructor or a second finish does not lower DEPTH
  // again.
  open_ = false;
  if (--DEPTH != 0) return;  // a nested commit is judged with its outer one
  // The budget is asked again because override_budget may have changed or removed it while the
  // commit ran.
  const auto still = budget();
  if (!still) return;
  const double total = elapsed_ms(start_);
  if (auto line = judge(total, *still, reasons, std::chrono::steady_clock::now())) {
    std::fprintf(stderr, "%s\n", line->c_str());
  }
}

}  // namespace vorn::diagnostics::perf_warn::budget
