// One finger on a touch surface: a press like the primary button's that, once it has moved far
// enough, becomes a pointer drag or scrolls the viewport under it. The momentum after the finger
// lifts belongs to the scroll step, which reads the touch-scroll record.
#include <algorithm>
#include <cmath>

#include "vorn/src/engine/runtime/input/node_traits.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

using node_traits::has_drag;
using node_traits::has_drag_out;

// Points a finger moves before it counts as a drag or a scroll rather than a tap.
constexpr float kTouchSlop = 8;
// Past an end the content follows the finger this much, and never further than the reach.
constexpr double kTouchRubberBand = 0.55, kTouchRubberReach = 300;
// A finger that rests this long before it lifts leaves no fling.
constexpr double kTouchRestBeforeLift = 0.1;
constexpr float kTouchMaxFling = 8000;

constexpr uint8_t kTouchDown = 0, kTouchAcross = 1, kTouchNoAxis = 2;

bool touch_scrolls(const types::Node& n, bool horizontal) {
  if (!n.cold.present() || !n.cold->scroll) return false;
  return horizontal ? n.cold->scroll_x != 0 : n.cold->scroll_x != 1;
}

// The top-most viewport scrolling along the axis that input may reach at `p`.
std::optional<size_t> touch_viewport_under(const Runtime& rt, std::array<float, 2> p, bool horizontal) {
  for (size_t i = rt.tree.nodes.size(); i-- > 0;) {
    if (touch_scrolls(rt.tree.nodes[i], horizontal) && !rt.subtree_exiting(i) && rt.live_for_hit(i) && rt.node_contains(i, p))
      return i;
  }
  return std::nullopt;
}

types::ScrollState* touch_scroll_state(Runtime& rt, vorn_motion::props::NodeId id) {
  const auto it = rt.scrolling.states.find(id);
  return it == rt.scrolling.states.end() ? nullptr : &it->second;
}

// The finger lets go of the viewport it held; with `stop`, the viewport's momentum on that axis
// is zeroed too (no fling).
void release_touch_scroll(Runtime& rt, const pointer::ActiveTouch& t, std::optional<float> fling) {
  if (rt.scrolling.touch.axis == kTouchNoAxis) return;
  rt.scrolling.touch.finger_down = false;
  if (!t.target || *t.target != rt.scrolling.touch.node) return;
  types::ScrollState* s = touch_scroll_state(rt, *t.target);
  if (!s) return;
  (rt.scrolling.touch.axis == kTouchAcross ? s->velocity_x : s->velocity_y) = fling.value_or(0);
}

// Whether the element at `e` lies inside the node with id `target`.
bool touch_target_holds(const Runtime& rt, size_t e, vorn_motion::props::NodeId target) {
  for (std::optional<size_t> at = rt.tree.nodes[e].parent; at; at = rt.tree.nodes[*at].parent)
    if (rt.tree.nodes[*at].id == target) return true;
  return false;
}

}  // namespace

void Runtime::touch(uint64_t id, uint8_t phase, float x, float y, double time) {
  const Point p{x, y};
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(time)) return;
  if (phase == 0) {
    if (pointer.active_touch) return;  // one finger at a time
    bool reheld = false;
    if (const std::optional<size_t> h = touch_viewport_under(*this, p, true)) {
      const vorn_motion::props::NodeId hid = tree.nodes[*h].id;
      if (types::ScrollState* s = touch_scroll_state(*this, hid)) {
        s->velocity_x = 0;  // a running fling stops under the finger
        if (scrolling.touch.axis == kTouchAcross && scrolling.touch.node == hid) {
          scrolling.touch.finger_down = true;
          scrolling.touch.start_offset = s->offset_x;
          reheld = true;
        }
      }
    }
    std::optional<vorn_motion::props::NodeId> target;
    if (const std::optional<size_t> v = touch_viewport_under(*this, p, false)) {
      const vorn_motion::props::NodeId vid = tree.nodes[*v].id;
      if (types::ScrollState* s = touch_scroll_state(*this, vid)) {
        s->velocity_y = 0;
        s->glide_velocity_y.reset();
        s->glide_target_y.reset();
        s->easing_to_end = false;
        target = vid;
        if (!reheld) scrolling.touch = {vid, s->offset_y, true, kTouchDown};
      }
    }
    move_pointer(x, y, true);
    pointer_down(x, y);
    pointer.active_touch = pointer::ActiveTouch{target, id, p, time, 0, 0, false, 0};
    return;
  }
  if (!pointer.active_touch || pointer.active_touch->id != id) return;
  pointer::ActiveTouch& t = *pointer.active_touch;

  if (phase == 1) {
    const float dx = x - t.start[0], dy = y - t.start[1];
    if (t.mode == 0 && std::sqrt(dx * dx + dy * dy) > kTouchSlop) {
      const std::optional<size_t> e = pointer.capture ? pressed_element() : std::nullopt;
      std::optional<size_t> across;
      if (e && has_drag(tree.nodes[*e]) && !(pointer.drag_out_ok && has_drag_out(tree.nodes[*e]))) {
        t.mode = 1;
        t.target.reset();
        t.horizontal = false;
      } else if (std::fabs(dx) > std::fabs(dy) && (across = touch_viewport_under(*this, t.start, true)) &&
                 touch_scroll_state(*this, tree.nodes[*across].id)) {
        const vorn_motion::props::NodeId hid = tree.nodes[*across].id;
        scrolling.touch = {hid, touch_scroll_state(*this, hid)->offset_x, true, kTouchAcross};
        t.target = hid;
        t.horizontal = true;
        t.mode = 2;
      } else {
        t.horizontal = false;
        if (scrolling.touch.axis == kTouchAcross) {
          scrolling.touch.finger_down = false;
          if (t.target) {
            if (types::ScrollState* s = touch_scroll_state(*this, *t.target))
              scrolling.touch = {*t.target, s->offset_y, true, kTouchDown};
          }
        }
        t.mode = t.target ? 2 : 1;
      }
    }
    const float v = t.horizontal ? dx : dy;
    if (time - t.last_time > 0) {
      t.velocity = float((v - t.last_offset) / (time - t.last_time));
      t.last_offset = v;
      t.last_time = time;
    }
    if (t.mode == 1) {
      move_pointer(x, y, true);
    } else if (t.mode == 2 && t.target && scrolling.touch.node == *t.target && scrolling.touch.axis != kTouchNoAxis) {
      types::ScrollState* s = touch_scroll_state(*this, *t.target);
      if (!s) return;
      const bool across = scrolling.touch.axis == kTouchAcross;
      const double max = across ? s->max_x : s->max_y;
      const double wanted = scrolling.touch.start_offset - double(v);
      const double clamped = std::clamp(wanted, 0.0, std::max(max, 0.0));
      const double over = wanted - clamped;
      const double offset = clamped + kTouchRubberBand * over / (1 + kTouchRubberBand * std::fabs(over) / kTouchRubberReach);
      (across ? s->offset_x : s->offset_y) = offset;
      if (!across) s->stuck = false;
      s->input_moved = true;
      // A scroll that starts on a press target takes the press over: lifting presses nothing.
      if (const std::optional<size_t> e = pointer.capture ? pressed_element() : std::nullopt;
          e && touch_target_holds(*this, *e, *t.target) && !has_drag(tree.nodes[*e])) {
        pointer.press_scrolled = true;
        pointer.click_armed = false;
      }
    }
    return;
  }

  const pointer::ActiveTouch ended = *std::exchange(pointer.active_touch, std::nullopt);
  if (phase == 3) {
    release_touch_scroll(*this, ended, std::nullopt);
    cancel_pointer();
    return;
  }
  if (phase != 2) return;
  Point release = p;
  if (ended.mode == 2) {
    const float fling = time - ended.last_time >= kTouchRestBeforeLift ? 0.0f : ended.velocity;
    // The content runs opposite to the finger.
    release_touch_scroll(*this, ended, -std::clamp(fling, -kTouchMaxFling, kTouchMaxFling));
    release = ended.start;
  } else {
    if (ended.mode == 1) move_pointer(x, y, true);
    release_touch_scroll(*this, ended, std::nullopt);
  }
  if (pointer.capture && pointer.capture_button != action::Button{}) {
    pointer.position = release;
  } else {
    const Point at = pointer.position.value_or(release);
    release_capture(at[0], at[1]);
  }
  pointer_leave();
}

}  // namespace vorn::runtime
