#pragma once
// The frame clock turns wall-clock instants into the time a frame advances the runtime by,
// capping long gaps; the frame reports hand one record per frame to an optional callback.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vorn::runtime {
class Runtime;
}

namespace vorn::frame {

using Instant = std::chrono::steady_clock::time_point;

namespace clock {

class FrameClock {
 public:
  explicit FrameClock(Instant start) : last_(start) {}

  // (main part, last part) in seconds. Continuing: the time since the last step, at most 0.25 s,
  // with its last 1/120 s as the last part. Otherwise one short step and the gap is not replayed.
  std::pair<double, double> step(Instant now, bool continuing);

  // Runs the runtime's frame over the time since the last frame: (the runtime asks for more
  // frames, the whole step in seconds). Defined with the runtime (runtime/frame/clock_advance.cpp), which this library
  // sits below.
  std::pair<bool, double> advance(runtime::Runtime& runtime, Instant now, bool extra);

  // A frame on virtual time (headless runs): the clock moves to `at`, and the runtime advances by
  // exactly `elapsed` seconds, all of it after the frame's input and commits, so the runtime's
  // clock stays on the run's timeline whatever its frame rate. Same answer as `advance`.
  std::pair<bool, double> advance_by(runtime::Runtime& runtime, Instant at, double elapsed);

  // Moves the clock to `t` when later, so a step taken with zero time does not count the gap.
  void hold(Instant t) { last_ = std::max(last_, t); }
  Instant last() const { return last_; }

 private:
  Instant last_;
};

}  // namespace clock

namespace encoded {

enum class ReportKind : std::uint8_t { Drawn = 0, Unchanged = 1, Skipped = 2 };

struct FrameReport {
  ReportKind kind = ReportKind::Drawn;
  std::uint64_t sequence = 0;
  Instant at;
  std::optional<Instant> target;
  std::optional<double> refresh_rate;
  std::optional<Instant> started;
  std::optional<double> build_ms, encode_ms;
  std::shared_ptr<const std::string> label;
};

using ReportCallback = std::function<void(const FrameReport&)>;

class FrameReports {
 public:
  // Off (costing nothing) without a callback. `now` reads the clock for reports made now.
  FrameReports(ReportCallback callback, std::shared_ptr<const std::string> label,
               std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); });

  bool on() const { return bool(callback_); }
  std::optional<double> refresh_rate;

  // A drawn frame submitted at `at` (none when reports were off at submission).
  void drawn(std::optional<Instant> at, std::optional<Instant> target, Instant started, double build_ms);
  void unchanged(std::optional<Instant> target);
  void skipped();

 private:
  struct Timing {
    Instant started;
    double build_ms, encode_ms;
  };
  void report(ReportKind kind, Instant at, std::optional<Instant> target, std::optional<Timing> timing);

  ReportCallback callback_;
  std::shared_ptr<const std::string> label_;
  std::function<Instant()> now_;
  std::uint64_t sequence_ = 0;
};

}  // namespace encoded

}  // namespace vorn::frame
