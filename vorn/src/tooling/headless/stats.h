#pragma once
// Frame-time statistics of a headless run and the frame-count guard of its timeline.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn::tooling::headless {

struct Timeline;

struct FrameStats {
  double mean = 0, p50 = 0, p95 = 0, max = 0;
};

// Mean over every frame but the first (the first alone when it is the only one); median, 95th
// percentile and maximum over all, at index round((n - 1) x q) of the sorted times.
FrameStats frame_stats(std::span<const double> times_ms);

// The element at index round((n - 1) x q) of the sorted times; 0 for none.
double percentile(std::span<const double> times_ms, double q);

// Runs longer than this many frames are refused before they start.
inline constexpr std::uint64_t kMaxFrames = 10'000'000;

// "the run would be {n} frames; at most 10000000" when the timeline reaches too far.
std::optional<std::string> too_many_frames(const Timeline& timeline);

}  // namespace vorn::tooling::headless
