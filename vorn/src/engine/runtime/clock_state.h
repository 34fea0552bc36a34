#pragma once
// The runtime's clock and timers (clock.cpp): wall or virtual time, the wakes the application
// asked for, the host's timer-frame handshake, and the animation clock the motion scene runs on.
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/src/engine/runtime/timer_wake.h"

namespace vorn::runtime::clock_state {

struct ClockState {
  std::optional<std::chrono::steady_clock::time_point> start;  // none: virtual time
  double now = 0;                                              // seconds since start
  std::vector<double> timers;  // due times on the `now` scale, ascending, no duplicates
  timer_wake::TimerWake wake;
  double motion = 0;  // animation time handed to the scene
  float time_scale = 1;
  bool scaled_nodes = false;
  bool reduced_motion = false;
  std::optional<std::pair<double, double>> catch_up;  // (wall deadline, motion-clock target)
};

}  // namespace vorn::runtime::clock_state
