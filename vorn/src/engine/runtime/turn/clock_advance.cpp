// The frame clock's step over the runtime. It is compiled into the runtime library: the runtime
// draws through the renderer, which already depends on the frame library, so the frame library
// cannot depend on the runtime in turn.
#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::frame::clock {

std::pair<bool, double> FrameClock::advance(runtime::Runtime& runtime, Instant now, bool extra) {
  const bool continuing = extra || runtime.turn.animating;
  const auto [main, last] = step(now, continuing);
  runtime.turn.frame_instant = now;
  return {runtime.frame_split(main, last), main + last};
}

std::pair<bool, double> FrameClock::advance_by(runtime::Runtime& runtime, Instant at, double elapsed) {
  hold(at);
  runtime.turn.frame_instant = at;
  return {runtime.frame_split(0, elapsed), elapsed};
}

}  // namespace vorn::frame::clock
