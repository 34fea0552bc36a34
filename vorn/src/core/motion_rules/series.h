#pragma once
// Step events of a per-frame value series: a step between still frames (snap), a step out that
// comes back or a drift that snaps back (flash), and one change landing as two (changes-twice).
// Paint channels and window cells both reduce to such series.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vorn::motion_gate::check::series {

using Value = std::array<float, 6>;

struct Params {
  size_t min_rest = 2;
  size_t max_rest = 0;
  size_t window = 0;
  float snap = 1.0f;
  float flash = 0.5f;
  float still = 0.04f;
};

struct Event {
  const char* rule = "";
  size_t frame = 0;
  size_t first = 0;
  size_t last = 0;
  float size = 0;
};

// The nearest whole frame count of `seconds`, halves away from zero; negative gives 0.
size_t nearest_frames(double seconds, double fps);
// The tuning both the paint and the region passes use, with their own `still`.
Params tuning(double fps, float still);

float distance(const Value& a, const Value& b);
// Distance from p to the segment from a to b.
float off_path(const Value& p, const Value& a, const Value& b);

std::vector<Event> events(std::span<const std::optional<Value>> values, const Params& params,
                          const std::function<float(size_t)>& weight);

}  // namespace vorn::motion_gate::check::series
