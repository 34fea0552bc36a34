/*
 * Fills the runtime's timing hooks with small lambdas that forward to one shared Tracker, and
 * connects that tracker's rollups to the exporter.
 */
#include "vorn/src/tooling/interaction/install.h"

#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/tooling/interaction/export.h"
#include "vorn/src/tooling/interaction/gate.h"

namespace vorn::tooling::interaction {

std::shared_ptr<Tracker> install(runtime::Runtime& rt) {
  auto tracker = std::make_shared<Tracker>();
  auto& hooks = rt.dispatch.timing.hooks;
  hooks.gate = [] { return gate::on(); };
  // Each lambda that uses the tracker captures the shared pointer by value, so the tracker
  // outlives the caller's copy for as long as one of these hooks remains.
  hooks.route = [tracker](std::optional<std::string_view> screen, std::optional<std::string_view> modal) {
    return tracker->names.route(screen, modal);
  };
  hooks.control = [tracker](std::string_view key_path) { return tracker->names.control(key_path); };
  hooks.fixed = [tracker](std::string_view word) { return tracker->names.fixed(word); };
  hooks.noted = [tracker](const Note& note, std::optional<Instant> input_at, Instant start,
                          std::chrono::nanoseconds handler) { tracker->noted(note, input_at, start, handler); };
  hooks.committed = [tracker](uint16_t reasons) { tracker->committed(reasons); };
  hooks.built = [tracker](uint32_t shaped) { tracker->built(shaped); };
  hooks.frame_begins = [tracker](bool measure) { return tracker->frame_begins(measure); };
  hooks.finish = [tracker](Instant presented, std::optional<Instant> display) {
    return tracker->finish(presented, display);
  };
  hooks.roll = [tracker](bool force) { tracker->roll(force); };
  hooks.send = [](Slow slow) { send(std::move(slow)); };
  hooks.flush = [] { flush(); };
  // This callback is stored inside the tracker, so it captures nothing; holding the shared pointer
  // here would make the tracker own itself and never be freed.
  tracker->send_rollup = [](Rollup rollup) { send_rollup(std::move(rollup)); };
  rt.dispatch.timing.gate = runtime::interaction_timing::Timing::Gate::Undecided;
  return tracker;
}

}  // namespace vorn::tooling::interaction
