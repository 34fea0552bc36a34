// Press repeat: a drag handler may ask to be called again after a delay while its press is held
// (stepper arrows, scroll buttons); the frame queues a `DragRepeat` when the deadline passes.
#include <algorithm>
#include <compare>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

void Runtime::arm_press_repeat(const std::string& key, el::tx::WakeDelay delay) {
  if (!pointer.capture || pointer.capture->key_path != key) return;  // no press in progress, or another element's
  const double due = clock.now + double(delay.seconds) + double(delay.nanos) / 1e9;
  turn.press_repeat = std::pair{key, due};
  const auto at = std::lower_bound(clock.timers.begin(), clock.timers.end(), due,
                                   [](double t, double d) { return std::strong_order(t, d) < 0; });
  if (at == clock.timers.end() || std::strong_order(*at, due) != 0) clock.timers.insert(at, due);
}

}  // namespace vorn::runtime
