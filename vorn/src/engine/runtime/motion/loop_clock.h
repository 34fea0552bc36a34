#pragma once
// How far looping animations lag behind wall time. Late or skipped frames leave the motion clock
// behind the clock the user sees; once the lag passes a thirtieth of a second the loops are moved
// forward by it so they stay in phase.
#include <optional>
#include <utility>

namespace vorn::runtime::motion {

inline constexpr double kLoopLagLimit = 1.0 / 30.0;

struct LoopClock {
  std::optional<std::pair<double, double>> last;  // (now, motion time) at the previous measurement
  double drift = 0;   // lag of motion time behind wall time; never below -1/30
  double offset = 0;  // motion time the frame's motion step is still to add

  // Measures the lag since the previous call. Returns the lag the loops must catch up (and
  // forgets it), or 0 while it stays within a thirtieth of a second.
  double measure(double now, double motion_clock, float time_scale);
};

}  // namespace vorn::runtime::motion
