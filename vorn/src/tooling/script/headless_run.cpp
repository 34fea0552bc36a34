/*
 * Builds a run's record from its events and timeline, keeps it in one process-wide pointer and
 * collects window frames into it. The published record is const, yet its log still grows, because
 * the log sits behind a shared pointer to a mutable object.
 */
#include "vorn/src/tooling/script/headless_run.h"

#include <utility>

namespace vorn::tooling::headless_run {

TimedEvent timed_event(const Ev& event) { return TimedEvent{event.t, event.target, event.kind}; }

void FrameLog::add(WindowFrame frame) {
  std::lock_guard hold(lock_);
  frames_.push_back(std::move(frame));
}

// Returns a copy made under the lock, so a caller can walk it while other threads add.
std::vector<WindowFrame> FrameLog::frames() const {
  std::lock_guard hold(lock_);
  return frames_;
}

HeadlessRun describe(const std::vector<Ev>& events, std::optional<std::string> script, const headless::Timeline& timeline,
                     std::array<float, 2> viewport, float scale) {
  HeadlessRun run;
  for (const Ev& e : events) run.events.push_back(timed_event(e));
  run.script = std::move(script);
  run.fps = timeline.fps;
  run.viewport = viewport;
  run.start = double(timeline.start_frame) * timeline.dt;
  run.frame_count = timeline.frames;
  run.end = double(timeline.last_frame) * timeline.dt;
  run.scale = scale;
  return run;
}

void publish(HeadlessRun run) {
  RUN = std::make_shared<const HeadlessRun>(std::move(run));
}

void record_frame(WindowFrame frame) {
  if (RUN) RUN->frames->add(std::move(frame));
}

}  // namespace vorn::tooling::headless_run
