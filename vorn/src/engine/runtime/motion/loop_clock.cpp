/*
 * Measures how far motion time trails scaled wall time and moves loop starts back by that lag,
 * which advances their phase.
 */
#include "vorn/src/engine/runtime/motion/loop_clock.h"

#include <algorithm>
#include <variant>

#include "vorn-motion/src/looping.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

double motion::LoopClock::measure(double now, double motion_clock, float time_scale) {
  const double m = motion_clock + offset;
  if (last) {
    const auto [last_now, last_motion] = *last;
    // With scale 1, 0.050 s of wall time against 0.016 s of motion adds 0.034 s, just past the
    // limit, so all of it is returned and drift restarts at zero.
    drift = std::max((now - last_now) * double(time_scale) + drift - (m - last_motion), -kLoopLagLimit);
  }
  last = {now, m};
  if (drift <= kLoopLagLimit) return 0;
  return std::exchange(drift, 0.0);
}

void Runtime::catch_loops_up() {
  const double lag = turn.loop_clock.measure(clock.now, clock.motion, clock.time_scale);
  if (lag == 0) return;
  for (auto& [id, track] : motion.loop_tracks) {
    // A play of beats starts and stops without a settle motion; it is not pulled along.
    if (std::holds_alternative<vorn_motion::looping::Beats>(track.spec.kind)) continue;
    track.start -= double(motion.scene.store.node_time_scale(id)) * lag;
  }
}

}  // namespace vorn::runtime
