// The runtime's clock and timers, and the answers it gives the window host between frames: may
// the loop sleep, must a frame be drawn, and from which moment are new wakes counted.
#include <algorithm>
#include <cmath>

#include "vorn/src/core/live_values/live.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {

namespace {

// Busy tests of concerns that are not built yet: each answers "not busy" until its owner lands
// with the state it tests.
bool a11y_awaits_update(const Runtime&) { return false; }
bool hover_pending(const Runtime&) { return false; }
bool press_repeat_later(const Runtime&) { return false; }
bool drag_out_outcomes_waiting(const Runtime&) { return false; }
bool drag_out_starting(const Runtime&) { return false; }
bool surfaces_drawing(const Runtime&) { return false; }
bool frame_markers_pending(const Runtime&) { return false; }

// A help tag showing later than now (beyond a microsecond) keeps the host awake for it.
bool help_due_later(const Runtime& rt) { return rt.help.armed && *rt.help.armed > rt.clock.now + 1e-6; }

// A visible window whose live values changed since the last frame.
bool live_changed(const Runtime& rt) {
  return rt.window.visible && (rt.live_values.pending || rt.live_values.wake->pending.load(std::memory_order_acquire));
}

bool zero_delay(const el::tx::WakeDelay& d) { return d.seconds == 0 && d.nanos == 0; }

}  // namespace

double Runtime::clock_reading() const {
  if (!clock.start) return clock.now;
  const auto elapsed = std::chrono::steady_clock::now() - *clock.start;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  return double(secs.count()) + double(nanos.count()) / 1e9;
}

void Runtime::schedule_wakes_from(std::vector<el::tx::WakeDelay> delays, double base) {
  const auto before = [](double a, double b) { return std::strong_order(a, b) < 0; };
  for (const el::tx::WakeDelay& delay : delays) {
    const double due = base + double(delay.seconds) + double(delay.nanos) / 1e9;
    const auto at = std::lower_bound(clock.timers.begin(), clock.timers.end(), due, before);
    if (at != clock.timers.end() && std::strong_order(*at, due) == 0) continue;
    clock.timers.insert(at, due);
  }
}

void Runtime::schedule_pending_wakes(double base) { schedule_wakes_from(std::exchange(frame_input.tx.wakes, {}), base); }

el::tx::Tx Runtime::transaction() {
  el::tx::Tx t;
  t.selection = selection_snapshot();
  t.has_text_selection = t.selection != nullptr;
  return t;
}

bool Runtime::requests_change_view(const el::tx::Tx& request) const {
  if (request.theme != el::tx::Tx::kNoTheme && (request.theme == 1) != window.theme_dark) return true;
  if (request.text_rendering != el::tx::Tx::kNoTextRendering && request.text_rendering != window.text_rendering)
    return true;
  if (request.font_families && text && *request.font_families != text->families()) return true;
  return request.clear_focus && focus.path.has_value();
}

bool Runtime::window_request_pending() const { return window.title.changed; }

bool Runtime::poll_alone() { return poll_alone_at(clock_reading()); }

bool Runtime::poll_alone_at(double reading) {
  clock.wake.pending.reset();
  clock.wake.polled.reset();
  clock.now = reading;
  schedule_pending_wakes(clock.now);
  // Timers due by now are answered by this poll.
  const auto due = std::upper_bound(clock.timers.begin(), clock.timers.end(), clock.now);
  clock.timers.erase(clock.timers.begin(), due);
  if (!app.poll) return false;

  el::tx::Tx poll_tx = transaction();
  states::States model = states();
  const bool changed = (*app.poll)(model, poll_tx, clock.now);
  app.dirty = app.dirty || changed;
  bool needs_frame = requests_change_view(poll_tx);
  latch_requests(poll_tx);
  needs_frame = needs_frame || changed || poll_tx.holds_frame_requests();
  action::merge(frame_input.tx, std::move(poll_tx));
  return needs_frame;
}

bool Runtime::poll_hidden() {
  const double reading = clock_reading();
  if (clock.wake.pending && (clock.timers.empty() || clock.timers.front() > reading)) {
    // The armed timer frame is not due: count the wakes from when it was armed.
    const double armed = *std::exchange(clock.wake.pending, std::nullopt);
    schedule_pending_wakes(armed);
    return app.dirty || frame_input.tx.holds_frame_requests();
  }
  const bool needs_frame = poll_alone();
  schedule_pending_wakes(clock.now);
  return needs_frame;
}

uint8_t Runtime::resting_wake() {
  // A timer is tested against a fresh clock reading, not the `now` of the last frame: on a wall
  // clock a timer that came due since then must draw its frame, and the poll below would
  // otherwise drop it as answered. The poll runs at the same reading, so no timer can come due
  // between the test and the poll.
  const double reading = clock_reading();
  const bool timer_due = !clock.timers.empty() && reading >= clock.timers.front();
  const bool busy = a11y_awaits_update(*this) || app.dirty || frame_input.tx.holds_frame_requests() || app.layout_dirty ||
                    !frame_input.actions.empty() || clock.catch_up.has_value() || hover_pending(*this) ||
                    help_due_later(*this) || press_repeat_later(*this) || drag_out_outcomes_waiting(*this) ||
                    drag_out_starting(*this) || live_changed(*this) || surfaces_drawing(*this) || timer_due ||
                    window_request_pending() || frame_markers_pending(*this);
  if (busy) return 2;
  // A wake after zero seconds asks for another turn at once. The poll schedules the waiting
  // wakes and drops those already due, a zero wake among them, so look before it runs as well
  // as after (the poll function may ask for one too).
  const bool zero_wake_waiting = std::any_of(frame_input.tx.wakes.begin(), frame_input.tx.wakes.end(), zero_delay);
  if (poll_alone_at(reading) || window_request_pending()) return 1;
  return zero_wake_waiting || std::any_of(frame_input.tx.wakes.begin(), frame_input.tx.wakes.end(), zero_delay) ? 1 : 0;
}

void Runtime::resting_wake_frame(bool will_draw) {
  if (will_draw) clock.wake.pending = clock.now;
  else schedule_pending_wakes(clock.now);
}

void Runtime::cancel_timer_frame() {
  if (const auto armed = std::exchange(clock.wake.pending, std::nullopt)) schedule_pending_wakes(*armed);
}

}  // namespace vorn::runtime
