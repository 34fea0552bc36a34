/*
 * Follows one interaction at a time from its input to its presented frame, then judges whether it
 * was slow and why. noted() opens or joins the current record, committed() adds reasons, built()
 * closes it to further input, and finish() turns it into a Finished and a histogram entry. roll()
 * hands the gathered histograms on. These steps share their state without a lock, so calls on one
 * tracker must not overlap.
 */
#include "vorn/src/tooling/interaction/tracker.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/src/fatal.h"
#include "vorn/src/core/diagnostics/interaction.h"
#include "vorn/src/core/diagnostics/runq.h"

namespace vorn::tooling::interaction {

namespace {

using runtime::interaction_timing::kCauseBlocked;
using runtime::interaction_timing::kCauseCpu;
using runtime::interaction_timing::kCauseQueued;
using runtime::interaction_timing::kCauseSchedulerWait;
using runtime::interaction_timing::kNoCause;

constexpr double kFrameAt60Hz = 1000.0 / 60.0;

// Counts only the calling thread's CPU time, so a difference means something only when both
// readings come from the same thread.
double thread_cpu_ms() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) vorn::fatal("thread CPU clock unavailable");
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ms_between(Instant from, Instant to) {
  return to > from ? std::chrono::duration<double, std::milli>(to - from).count() : 0.0;
}

// The class of a note is not part of the key, so notes that differ only in class share one roll. A
// null action counts as empty text.
uint64_t key_of(const Note& note) {
  FxState state;
  state.add(note.route.hash);
  state.add(note.control.hash);
  state.write_str(note.action ? note.action : "");
  return state.finish();
}

}  // namespace

double slow_threshold(std::optional<std::string_view> variable) {
  if (!variable) return kFrameAt60Hz;
  std::string_view s = *variable;
  while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
  double v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number: "16ms" falls back to the default, as do zero, negatives and
  // NaN, which the negated comparison catches.
  if (s.empty() || error != std::errc() || end != s.data() + s.size() || !(v > 0)) return kFrameAt60Hz;
  return v;
}

double slow_ms() {
  static const double threshold = [] {
    const char* v = std::getenv("VORN_PERF_SLOW_MS");
    return slow_threshold(v ? std::optional<std::string_view>(v) : std::nullopt);
  }();
  return threshold;
}

// Each bucket's upper bound is 15% above the one before, starting at 0.1 ms. For 1 ms the quotient
// is about 16.5, so it lands in bucket 17; very long times share the last bucket.
size_t bucket_of(double ms) {
  if (!(ms > 0.1)) return 0;
  const double b = std::ceil(std::log(ms / 0.1) / std::log(1.15));
  return size_t(std::clamp(b, 0.0, double(kBuckets - 1)));
}

Tracker::Tracker()
    : Tracker(Clocks{[] { return std::chrono::steady_clock::now(); }, thread_cpu_ms, diagnostics::perf_warn::runq::overloaded},
              slow_ms()) {}

Tracker::Tracker(Clocks clocks, double slow) : clocks_(std::move(clocks)), slow_ms_(slow) {}

std::optional<Finished> Tracker::frame_begins(bool measure) {
  std::optional<Finished> out;
  // A built frame whose finish never came is closed here, with its build time standing in for
  // submission and presentation.
  if (current_ && current_->built_at) out = finish(*current_->built_at, std::nullopt);
  const Instant now = clocks_.now();
  if (measure) {
    work_start_ = now;
    frame_start_ = {now, clocks_.cpu_ms()};
  } else {
    work_start_.reset();
    frame_start_ = {now, std::nullopt};
  }
  return out;
}

void Tracker::noted(const Note& note, std::optional<Instant> input_at, Instant dispatch_start,
                    std::chrono::nanoseconds handler) {
  if (!work_start_) work_start_ = dispatch_start;
  // Outside a measured frame, work starts at the dispatch. Taking the earlier time keeps the input
  // from lying after the work it caused.
  const Instant arrived = input_at ? std::min(*input_at, *work_start_) : *work_start_;
  const double handler_ms = std::chrono::duration<double, std::milli>(handler).count();
  if (!current_ || current_->built_at) {
    Timed t;
    t.cpu_start = frame_start_ ? frame_start_->second : std::nullopt;
    t.input_at = arrived;
    t.work_start = *work_start_;
    t.note = note;
    t.handler_ms = handler_ms;
    current_ = std::move(t);
    diagnostics::interaction::TIMES = {};
    diagnostics::interaction::ACTIVE = true;
    return;
  }
  current_->input_at = std::min(current_->input_at, arrived);
  current_->handler_ms += handler_ms;
  // Only a strictly higher class takes over the name; on a tie the earlier note stays. Handler
  // time adds up either way.
  if (note.klass > current_->note.klass) current_->note = note;
}

void Tracker::committed(uint16_t reasons) {
  if (!current_ || current_->built_at) return;
  current_->reasons |= reasons;
  ++current_->commits;
}

void Tracker::built(uint32_t shaped) {
  // Cleared even when no interaction is open, so that a later note outside a frame does not
  // inherit this frame's start.
  work_start_.reset();
  frame_start_.reset();
  if (!current_ || current_->built_at) return;
  current_->built_at = clocks_.now();
  current_->phases = std::exchange(diagnostics::interaction::TIMES, {});
  current_->shaped = shaped;
  const double cpu_now = clocks_.cpu_ms();
  if (current_->cpu_start) current_->cpu = cpu_now - *current_->cpu_start;
  diagnostics::interaction::ACTIVE = false;
}

std::optional<Finished> Tracker::finish(Instant submitted, std::optional<Instant> presented) {
  if (!current_ || !current_->built_at) return std::nullopt;
  Timed t = std::move(*current_);
  current_.reset();
  // These two clamps keep built, submitted and presented in order even if the caller's times are
  // not.
  const Instant submitted_at = std::max(*t.built_at, submitted);
  const Instant presented_at = presented ? std::max(submitted_at, *presented) : submitted_at;
  const double total = ms_between(t.input_at, presented_at), work = ms_between(t.work_start, submitted_at);
  const bool slow = total > slow_ms_ || work > slow_ms_;
  uint8_t cause = kNoCause;
  if (slow) {
    const std::optional<double> share = t.cpu && work > 0 ? std::optional(*t.cpu / work) : std::nullopt;
    // The work itself was fast, so the time went by before it began or after submission. With a
    // 16.7 ms limit, 5 ms of work presented 35 ms after the input is queued.
    if (work <= slow_ms_) {
      cause = kCauseQueued;
    } else if (share && *share >= 0.5) {
      cause = kCauseCpu;
    } else {
      const bool overloaded = clocks_.overloaded && clocks_.overloaded();
      cause = overloaded ? kCauseSchedulerWait : share ? kCauseBlocked : kCauseCpu;
    }
  }

  Roll& roll = rolls_[key_of(t.note)];
  if (roll.count == 0) roll.route = t.note.route, roll.control = t.note.control, roll.action = t.note.action;
  ++roll.count;
  // Scheduler waits are counted apart from slow ones, but they still enter the maximum and the
  // histogram.
  if (slow && cause != kCauseSchedulerWait) ++roll.slow;
  if (cause == kCauseSchedulerWait) ++roll.scheduler_wait;
  roll.max_ms = std::max(roll.max_ms, total);
  ++roll.histogram[bucket_of(total)];

  bool report = false;
  if (slow) {
    if (!report_window_ || presented_at - *report_window_ >= std::chrono::seconds(1)) {
      report_window_ = presented_at;
      report_count_ = 1;
      report = true;
    } else {
      // The count is already 1 from the report that opened the window, so nine more pass: ten a
      // second at most. Later ones are still returned and counted in their roll, only without the
      // slow flag.
      report = report_count_++ < 10;
    }
  }
  if (!rollup_since_) rollup_since_ = t.input_at;

  Finished f;
  f.measured.note = t.note;
  f.measured.cpu_ms = t.cpu;
  f.measured.input_at = t.input_at;
  f.measured.work_start = t.work_start;
  f.measured.built_at = *t.built_at;
  f.measured.submitted_at = submitted_at;
  f.measured.presented_at = presented_at;
  f.measured.phases = t.phases;
  f.measured.handler_ms = t.handler_ms;
  f.measured.commits = t.commits;
  f.measured.shaped = t.shaped;
  f.measured.reasons = t.reasons;
  f.slow = report;
  f.cause = cause;
  return f;
}

void Tracker::roll(bool force) {
  if (!rollup_since_ || rolls_.empty()) return;
  const Instant now = clocks_.now();
  // `force` skips the minute's wait, but an empty set of rolls still sends nothing.
  if (!force && now - *rollup_since_ < std::chrono::seconds(60)) return;
  Rollup r{{}, *rollup_since_, now};
  r.rolls.reserve(rolls_.size());
  for (auto& [key, roll] : rolls_) r.rolls.push_back(std::move(roll));
  rolls_.clear();
  // The next finished interaction starts the new period at its own input time.
  rollup_since_.reset();
  if (send_rollup) send_rollup(std::move(r));
}

}  // namespace vorn::tooling::interaction
