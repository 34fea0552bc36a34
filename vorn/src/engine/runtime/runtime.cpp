#include "vorn/src/engine/runtime/runtime.h"

#include "vorn/src/view/playground/core.h"
#include "vorn/src/engine/runtime/a11y/a11y_text.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"

#include "vorn/src/core/live_values/live.h"
#include "vorn/src/media/recorder/recorder.h"
#include "vorn/src/engine/runtime/commit/apply_snap.h"
#include "vorn/src/engine/runtime/commit/prune_rules.h"
#include "vorn/src/engine/runtime/event_log.h"
#include "vorn/src/engine/runtime/scroll/sticky_headers.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/media/video/video.h"

namespace vorn::runtime {

Runtime::Runtime(bool dark_theme, std::unique_ptr<text::TextSystem> text_system, float width, float height,
                 float scale)
    : text(std::move(text_system)) {
  window.dark = dark_theme;
  window.pixel_scale = scale;
  window.viewport = {width, height};
  // Until the host installs its own waker, notifications only raise the pending flag.
  live_values.wake = live::Wake::make([] {});
  motion.scene.set_pixel_scale(window.pixel_scale);
  turn.prune_exited = prune_rules::prune_if_removed;  // nodes whose exits finished leave the list
  paint.sticky_fade = [this](size_t parent, size_t viewport, uint8_t side, uint8_t outer) {
    return scroll::sticky_fade(*this, parent, viewport, side, outer != 0);
  };
  // A new runtime never inherits a recording or players left on this thread by an earlier one.
  recorder::headless_reset();
  video::headless_reset();
}

Runtime::~Runtime() = default;

std::unique_ptr<text::TextSystem> inter_text_system() {
  return std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                            std::pair<std::string, std::string>{"Inter", "Inter"});
}

uint16_t Runtime::take_commit_reasons() {
  // A snapped commit shows as the instant cause (both bit 9).
  const uint16_t reasons = uint16_t(commits.reasons | (commits.frame_events & apply_snap::kSnappedEvent));
  commits.reasons = 0;
  commits.frame_events = 0;
  return reasons;
}

void Runtime::log_event(std::string line) {
  if (motion.scene.trace) motion.scene.trace->event(line);
  if (tracing.names) event_log::push(tracing.log, std::move(line));
}

}  // namespace vorn::runtime
