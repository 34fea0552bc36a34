/*
 * Delays a shadow's recomputation until a frame of the new shape is on screen. `redraw` requests
 * it, `presented` fixes the frame to wait for and wakes the main loop once that is reached, and
 * `turn` then invalidates the shadow.
 */
#include "vorn/src/services/platform/window_shape.h"

namespace vorn::platform::native::window_shape {

namespace ui = sys::native_ui;

bool resamples(const ui::Window& window, bool drawn_shape) { return drawn_shape && window.has_shadow; }

std::optional<Shadow> Shadow::make(std::shared_ptr<ui::Window> window, std::shared_ptr<ui::PresentLog> log, bool wanted) {
  if (!window || !log) return std::nullopt;
  Shadow s;
  s.window_ = std::move(window);
  s.log_ = std::move(log);
  if (wanted) s.redraw();
  return s;
}

void Shadow::redraw() {
  // A change while already waiting starts over, so the next `presented` takes a newer target.
  state_ = State::RedrawWanted;
  log_->wake_on_present = true;
}

void Shadow::presented() {
  if (state_ == State::RedrawWanted) {
    state_ = State::WaitingForFrame;
    target_ = log_->acquired;
  }
  // Presents keep waking the loop only while a shadow is pending.
  log_->wake_on_present = state_ != State::Idle;
  if (state_ != State::Idle && log_->presented >= target_) ++ui::server().main_loop_wakes;
}

bool Shadow::turn() {
  if (state_ == State::WaitingForFrame && log_->presented >= target_) {
    ++window_->shadow_invalidations;
    window_->log.push_back("invalidateShadow");
    state_ = State::Idle;
    target_ = 0;
  }
  log_->wake_on_present = state_ != State::Idle;
  return state_ != State::Idle;
}

}  // namespace vorn::platform::native::window_shape
