// The axis lock of wheel gestures and horizontal scrolling: a gesture decides once whether it
// scrolls across or down, a horizontal decision remembers its viewport, and flings go to the
// axis they mostly move along.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vorn/src/engine/runtime/action.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

bool finite2(std::array<float, 2> v) { return std::isfinite(v[0]) && std::isfinite(v[1]); }

bool scrolls_across(const types::Node& n) { return n.cold.present() && n.cold->scroll && n.cold->scroll_x != 0; }

// A horizontal viewport that input may reach (not leaving, not inert, in the open modal's reach).
bool reachable_across(const Runtime& rt, size_t i) {
  return scrolls_across(rt.tree.nodes[i]) && !rt.subtree_exiting(i) && rt.live_for_hit(i);
}

// The top-most reachable horizontal viewport containing the point.
std::optional<size_t> across_under(const Runtime& rt, std::array<float, 2> p) {
  for (size_t i = rt.tree.nodes.size(); i-- > 0;)
    if (reachable_across(rt, i) && rt.node_contains(i, p)) return i;
  return std::nullopt;
}

// Without a gesture number, any queued wheel counts.
bool wheel_queued(const Runtime& rt, std::optional<uint64_t> gesture) {
  return std::any_of(rt.frame_input.actions.entries.begin(), rt.frame_input.actions.entries.end(), [&](const action::Queued& q) {
    const auto* w = std::get_if<action::Wheel>(&q.action);
    return w && (!gesture || w->gesture == *gesture);
  });
}

}  // namespace

// Either continues the gesture that just ended or starts a new number. Joining keeps the number,
// and with it the axis, viewport and owner. It needs a start within 0.05 of the end on the runtime
// clock, a gesture that has not joined before, and something to carry on: a decision or a wheel
// still queued.
void Runtime::wheel_began(const gesture::WheelInput&) {
  scroll_x::WheelLock& lock = wheel_lock;
  const double now = clock_reading();
  const bool q = wheel_queued(*this, lock.gesture), free = !wheel_queued(*this, std::nullopt);
  const bool decided = lock.axis != 2 || lock.owner || q;
  const bool soon = lock.ended_at && now - *lock.ended_at <= 0.05;
  // When the lock still belongs to an older gesture, its axis and owner say nothing about the
  // current one, so a queued wheel is the only evidence.
  const bool joins = soon && !lock.joined && (lock.lock_gesture == lock.gesture ? decided : q);
  if (joins) {
    lock.joined = true;
  } else {
    ++lock.gesture;
    // Queued wheels may still rely on the old lock, so it is cleared here only when none wait;
    // otherwise sync_gesture clears it once a wheel with the new number is handled.
    if (free) {
      lock.lock_gesture = lock.gesture;
      lock.axis = 2;
      lock.locked_node.reset();
      lock.owner.reset();
    }
    lock.joined = false;
  }
  lock.phased = true;
  lock.ended_at.reset();
  lock.last_event_at = now;
}

// Moves to a new number with no end time, so the next start cannot join the lost gesture. The lock
// itself stays while wheels are queued.
void Runtime::wheel_lost() {
  scroll_x::WheelLock& lock = wheel_lock;
  ++lock.gesture;
  lock.last_event_at.reset();
  lock.phased = lock.joined = false;
  lock.ended_at.reset();
  if (wheel_queued(*this, std::nullopt)) return;
  lock.locked_node.reset();
  lock.owner.reset();
  lock.lock_gesture = lock.gesture;
  lock.axis = 2;
}

void Runtime::wheel_scroll_for(uint64_t gesture, std::array<float, 2> point, std::array<float, 2> delta) {
  // A delta or point that is not finite would leave an offset NaN for good.
  if (!finite2(point) || !finite2(delta)) return;
  const float dx = delta[0], dy = delta[1];
  if (dx == 0 && dy == 0) return;
  scroll_x::WheelLock& lock = wheel_lock;
  lock.sync_gesture(gesture);
  const bool zero_on_lock = (lock.axis == 0 && dy == 0) || (lock.axis == 1 && dx == 0);
  // A phased gesture keeps its first decision. Without phases, a delta with no movement along the
  // locked axis decides again.
  if (lock.axis == 2 || (!lock.phased && zero_on_lock)) {
    // Ties go down: (6, 6) scrolls vertically, while (6, 2) scrolls across if a reachable
    // horizontal viewport lies under the point.
    const std::optional<size_t> across = std::fabs(dx) > std::fabs(dy) ? across_under(*this, point) : std::nullopt;
    lock.axis = across ? 1 : 0;
    lock.locked_node = across ? std::optional(tree.nodes[*across].id) : std::nullopt;
  }
  if (lock.axis == 0) {
    if (dy != 0) wheel(point[0], point[1], dy);
    return;
  }
  if (dx == 0) return;
  release_hover_hold();
  dismiss_help();
  std::optional<size_t> v;
  if (lock.locked_node)
    if (const auto at = tree.node_index.find(*lock.locked_node); at != tree.node_index.end() && reachable_across(*this, at->second))
      v = at->second;
  // The chosen viewport may have left the tree or become unreachable since the decision; then the
  // one under the point takes this delta, and the lock is not rewritten.
  if (!v) v = across_under(*this, point);
  if (!v) return;
  const auto state = scrolling.states.find(tree.nodes[*v].id);
  if (state == scrolling.states.end()) return;
  types::ScrollState& s = state->second;
  const double old = s.offset_x;
  // A positive delta moves towards the start: from 30, a delta of 50 stops at 0.
  s.offset_x = std::clamp(old - double(dx), 0.0, s.max_x);
  // Direct input ends any horizontal fling or glide, which would otherwise keep moving the offset.
  s.velocity_x = 0;
  s.glide_velocity_x.reset();
  s.input_moved = true;
  log_event(fmt::format("wheel-x {:.1f}", dx));
  // A delta swallowed by the clamp moved nothing, so the press is left alone.
  if (s.offset_x != old) scrolled_press(tree.nodes[*v].id);
}

// Picks the axis from the velocity alone, without consulting wheel_lock; ties, or no horizontal
// viewport under the point, go to the vertical fling.
void Runtime::fling_xy(float x, float y, std::array<float, 2> v) {
  if (!std::isfinite(x) || !std::isfinite(y) || !finite2(v)) return;
  const float vx = v[0], vy = v[1];
  const std::optional<size_t> across = std::fabs(vy) >= std::fabs(vx) ? std::nullopt : across_under(*this, {x, y});
  if (!across) {
    fling(x, y, vy);
    return;
  }
  release_hover_hold();
  drop_scroll_holds();
  dismiss_help();
  const auto state = scrolling.states.find(tree.nodes[*across].id);
  if (state == scrolling.states.end()) return;
  // Negated for the same reason the wheel delta is subtracted: offsets grow against the movement.
  state->second.velocity_x = -vx;
  state->second.glide_velocity_x.reset();
  log_event(fmt::format("fling-x {}", vx));
  if (vx != 0) scrolled_press(tree.nodes[*across].id);
}

}  // namespace vorn::runtime
