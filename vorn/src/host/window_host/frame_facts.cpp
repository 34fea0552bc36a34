#include "vorn/src/host/window_host/frame_facts.h"

#include <cstdint>
#include <span>

#include "vorn/src/core/live_values/live.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::window::host {

presented::FrameFacts frame_facts(const runtime::Runtime& rt, const gpu::SurfaceConfiguration& config,
                                  std::optional<presented::Instant> wall_wake) {
  presented::FrameFacts f;
  f.input_queued = !rt.frame_input.actions.empty();
  // A live source that asked for a frame of a visible window owes it one.
  f.live_frame_asked = rt.live_values.wake && rt.live_values.wake->visible.load() && rt.live_values.wake->pending.load();
  f.frame_request = rt.turn.latched.window_frame.has_value();
  // Text and images are prepared within the frame here; only native surface draws wait for one.
  f.pending_work = !rt.paint.surface_draws.empty();
  f.at_rest = !rt.stale();
  f.wall_wake = wall_wake;
  f.width = config.width;
  f.height = config.height;
  f.format = uint32_t(config.format);
  f.blends_srgb = rt.commits.srgb_blend;
  f.scale = rt.window.pixel_scale;
  f.clear = rt.clear_color();
  f.translucent = rt.output.transparent_window;
  f.instances = {reinterpret_cast<const uint8_t*>(rt.output.instances.data()), rt.output.instances.size() * sizeof(rt.output.instances[0])};
  return f;
}

}  // namespace vorn::window::host
