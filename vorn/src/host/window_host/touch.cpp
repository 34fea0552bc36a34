#include "vorn/src/host/window_host/touch.h"

#include <chrono>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::window::host {

namespace shell = sys::window_shell;

double touch_seconds(shell::Instant at) {
  // Set on first use, from the first touch's own arrival when it has one.
  static const shell::Instant start = at == shell::Instant{} ? shell::Clock::now() : at;
  return std::chrono::duration<double>(at - start).count();
}

void touch(runtime::Runtime& rt, const shell::WindowEvent& e, float scale) {
  const shell::Instant at = e.timestamp == shell::Instant{} ? shell::Clock::now() : e.timestamp;
  rt.touch(e.touch_id, static_cast<uint8_t>(e.phase), float(e.x / scale), float(e.y / scale), touch_seconds(at));
}

}  // namespace vorn::window::host
