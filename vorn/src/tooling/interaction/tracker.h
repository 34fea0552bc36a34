#pragma once
// The interaction tracker of one window's runtime: times each interaction from the arrival of an
// input a handler took, through the frame step that handled it, to the present of the frame that
// shows it; decides whether it was slow and why; and keeps per-name statistics for the periodic
// rollup. Runs on the runtime's thread, and only while the collector gate is on.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn/src/engine/runtime/input/interaction/records.h"
#include "vorn/src/tooling/interaction/names.h"

namespace vorn::tooling::interaction {

using runtime::interaction_timing::Finished;
using runtime::interaction_timing::Note;
using Instant = input::time::Instant;

inline constexpr size_t kBuckets = 64;

// The slow threshold: VORN_PERF_SLOW_MS (trimmed) when it is a number above 0, else one frame at
// 60 Hz.
double slow_threshold(std::optional<std::string_view> variable);
double slow_ms();

// The histogram bucket of a duration: 0 up to 0.1 ms, then geometric with ratio 1.15, capped at 63.
size_t bucket_of(double ms);

// The statistics of one named interaction.
struct Roll {
  names::Name route, control;
  const char* action = "";
  double max_ms = 0;
  std::array<uint32_t, kBuckets> histogram{};
  uint32_t count = 0, slow = 0, scheduler_wait = 0;
};

struct Rollup {
  std::vector<Roll> rolls;
  Instant since, until;
};

class Tracker {
 public:
  // What the tracker reads of the world; tests pass their own.
  struct Clocks {
    std::function<Instant()> now;
    std::function<double()> cpu_ms;  // this thread's CPU time
    std::function<bool()> overloaded;
  };
  Tracker();
  explicit Tracker(Clocks clocks, double slow_ms);

  std::optional<Finished> frame_begins(bool measure);
  void noted(const Note& note, std::optional<Instant> input_at, Instant dispatch_start,
             std::chrono::nanoseconds handler);
  void committed(uint16_t reasons);
  void built(uint32_t shaped);
  std::optional<Finished> finish(Instant submitted, std::optional<Instant> presented);
  // Hands the rollup over when its minute is up, or at once when forced.
  void roll(bool force);

  // Where rollups go; none drops them.
  std::function<void(Rollup)> send_rollup;
  names::Names names;

 private:
  struct Timed {
    std::optional<double> cpu_start, cpu;
    Instant input_at, work_start;
    std::optional<Instant> built_at;
    std::array<double, 6> phases{};
    uint32_t shaped = 0;
    Note note;
    double handler_ms = 0;
    uint32_t commits = 0;
    uint16_t reasons = 0;
  };

  Clocks clocks_;
  double slow_ms_;
  std::optional<Timed> current_;
  std::optional<std::pair<Instant, std::optional<double>>> frame_start_;
  std::optional<Instant> rollup_since_, work_start_, report_window_;
  uint32_t report_count_ = 0;
  FxHashMap<uint64_t, Roll> rolls_;
};

}  // namespace vorn::tooling::interaction
