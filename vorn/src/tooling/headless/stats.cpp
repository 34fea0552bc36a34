/*
 * Summarises frame times and bounds a run's frame count. frame_stats takes its median, 95th
 * percentile and maximum from percentile, which sorts its own copy, so the caller's times keep
 * their order.
 */
#include "vorn/src/tooling/headless/stats.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <vector>

#include "vorn/src/tooling/script/timeline.h"

namespace vorn::tooling::headless {

double percentile(std::span<const double> times_ms, double q) {
  if (times_ms.empty()) return 0;
  std::vector<double> sorted(times_ms.begin(), times_ms.end());
  // strong_order ranks NaN too; a plain less-than would break the ordering std::sort requires.
  std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
  // Four times at q 0.5 give 1.5, rounded to index 2, the third smallest.
  const auto index = static_cast<std::size_t>(std::round(double(sorted.size() - 1) * q));
  return sorted[std::min(index, sorted.size() - 1)];
}

FrameStats frame_stats(std::span<const double> times_ms) {
  FrameStats s;
  if (times_ms.empty()) return s;
  // For 50, 10, 20 the mean is 15, while the maximum is still 50.
  std::span<const double> after_first = times_ms.size() == 1 ? times_ms : times_ms.subspan(1);
  double sum = 0;
  for (double t : after_first) sum += t;
  s.mean = sum / double(after_first.size());
  s.p50 = percentile(times_ms, 0.5);
  s.p95 = percentile(times_ms, 0.95);
  s.max = percentile(times_ms, 1.0);
  return s;
}

std::optional<std::string> too_many_frames(const Timeline& timeline) {
  // Counted here with saturation: the timeline's own last frame may have wrapped for a start or
  // a count near the top of the 64-bit range.
  auto add = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
  // Zero frames are handled apart because frames - 1 would wrap.
  const std::uint64_t last_written =
      timeline.frames == 0 ? timeline.start_frame : add(timeline.start_frame, timeline.frames - 1);
  // The later of the last written frame and at_frame decides, plus one because frames count from
  // 0: start 100 with 50 frames ends at 149, so at_frame 200 gives 201.
  const std::uint64_t count = add(std::max(last_written, timeline.at_frame), 1);
  if (count <= kMaxFrames) return std::nullopt;
  return fmt::format("the run would be {} frames; at most {}", count, kMaxFrames);
}

}  // namespace vorn::tooling::headless
