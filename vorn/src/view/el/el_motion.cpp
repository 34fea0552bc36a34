// Motion builders that check their values before the runtime ever sees them.
#include <cmath>
#include <cstdio>
#include <mutex>

#include "vorn-motion/src/looping.h"
#include "vorn-motion/src/transition.h"
#include "vorn/src/view/el/el.h"

namespace vorn::el {

namespace {

bool loop_runs(const vorn_motion::looping::LoopSpec& spec) {
  return std::isfinite(spec.period) && spec.period > 0 && std::isfinite(spec.delay) && spec.delay >= 0;
}

}  // namespace

El&& El::loop_motion(vorn_motion::looping::LoopSpec spec) && {
  if (!loop_runs(spec)) {
    // A view rebuilds every commit: one line says it, not one per frame.
    static std::once_flag said;
    std::call_once(said, [&] {
      std::fprintf(stderr, "vorn: a loop needs a finite period above 0 and a finite delay of at least 0 "
                           "(period %g, delay %g); the loop is dropped\n", spec.period, spec.delay);
    });
    return std::move(*this);
  }
  rare.deref_mut().looping = Owned<vorn_motion::looping::LoopSpec>::make(std::move(spec));
  return std::move(*this);
}

El&& El::child_transition(const vorn_motion::transition::Transition& value) && {
  visual.cold.deref_mut().own_transition = Owned<vorn_motion::transition::Transition>::make(value);
  return std::move(*this);
}

}  // namespace vorn::el
