#pragma once
// Present times: when the display really showed each frame, carried into the motion trace. The
// surface numbers every drawable it hands out and logs when each was presented; the trace holds
// each frame's line (at most 32 frames) until its present time arrives, then completes it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/services/frame_timing/clock.h"

namespace vorn::frame::present_time {

// (to - from) in milliseconds, negative when `to` is earlier, rounded to 0.001 ms.
double ms_since(Instant from, Instant to);

// Where present times come from: (drawable number, when it was presented or none when it never was).
class Source {
 public:
  virtual ~Source() = default;
  virtual void take(std::vector<std::pair<std::uint64_t, std::optional<Instant>>>& out) = 0;
};

// The log a surface fills: drawables are numbered 1, 2, 3, ... as they are acquired, and each
// present (or failure to present) is recorded from whatever thread learns of it.
class Log final : public Source {
 public:
  // Numbers the next drawable.
  std::uint64_t acquire();
  // The number of the last drawable acquired since the last call, or none.
  std::optional<std::uint64_t> acquired();
  void presented(std::uint64_t number, std::optional<Instant> at);
  std::uint64_t max_presented() const { return max_presented_.load(); }
  void take(std::vector<std::pair<std::uint64_t, std::optional<Instant>>>& out) override;

 private:
  std::atomic<std::uint64_t> acquired_{0}, last_acquired_{0}, max_presented_{0};
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::optional<Instant>>> entries_;
};

constexpr std::uint32_t MOST_WAITING_FRAMES = 32;

class Presents {
 public:
  Presents(Instant base, Source& source) : base_(base), source_(source) {}

  // Queues a frame's trace line (its text without the closing brace) and writes every line
  // whose present time is known, or that waited too long, to `file`.
  void push(std::string line, std::optional<std::uint64_t> drawable, bool continues, std::FILE* file);
  void poll();
  // Waits at most `timeout` (polling every 2 ms) while a queued line still waits for its
  // present, then writes every queued line in order.
  void settle(std::chrono::milliseconds timeout, std::FILE* file);
  // The system's text of the first write error, which makes the traced run fail; the trace
  // reports it.
  const std::optional<std::string>& error() const { return error_; }

  enum class State : std::uint8_t { Waiting, Presented, NotPresented };
  struct Pending {
    std::optional<std::uint64_t> drawable;
    State state = State::Waiting;
    double ms = 0;
    std::string line;
    std::uint32_t age = 0;
    bool continues = false;
  };
  // The line completed with its present keys and the closing brace.
  std::string finish(const Pending& pending);

 private:
  void write(std::string line, std::FILE* file);

  std::optional<double> previous_;
  std::deque<Pending> queue_;
  std::vector<std::pair<std::uint64_t, std::optional<Instant>>> buffer_;
  Instant base_;
  Source& source_;
  std::optional<std::string> error_;
};

struct Spread {
  double p50 = 0, p95 = 0, max = 0;
  static std::optional<Spread> of(std::span<const double> values);
};
// "p50 1.00 p95 2.00 max 3.00 ms", or "none".
std::string display(const std::optional<Spread>& spread);

struct Summary {
  std::optional<Spread> interval, lag;
  double refresh_rate = 60;
  std::uint64_t frames = 0, presented = 0, skipped = 0, bunched = 0, missed = 0;
};
std::string display(const Summary& summary);

}  // namespace vorn::frame::present_time
