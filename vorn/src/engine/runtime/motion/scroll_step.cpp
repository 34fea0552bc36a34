// The per-frame scroll step: every viewport's range is refreshed from its layout, then touch
// momentum, glides and flings move its offsets, which end inside the range; stick-to-bottom
// viewports that come to rest at their end pin there.
#include "vorn/src/engine/runtime/motion/scroll_step.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scroll/bottom/content.h"

namespace vorn::runtime {

namespace scroll_motion {

namespace {
// Momentum loses speed as e^(-kDecay t), so a fling left alone covers velocity / kDecay points in
// all: 1000 points per second runs about 500 points.
constexpr float kDecay = 2.002f;
constexpr double kOmega = 14.0;  // the edge spring, per second
}  // namespace

float decay(float dt) { return std::exp(-kDecay * dt); }

bool momentum(double& offset, float& velocity, double max, float e) {
  bool moved = false;
  if (std::fabs(velocity) > 1) {
    // The integral of the decaying velocity is used instead of velocity times dt, so the distance
    // does not depend on how time is cut into frames. At 1000 points per second and dt 0.1, e is
    // about 0.8186: the offset gains about 90.6 and the velocity leaves at about 819.
    offset += double((1 - e) * velocity / kDecay);
    // It stops dead at the edge it moves into; one it moves away from (a fling down from the
    // top, met by a zero-time step first) lets it go.
    const bool at_edge = (offset >= max && velocity > 0) || (offset <= 0 && velocity < 0);
    velocity = at_edge ? 0 : velocity * e;
    moved = true;
  } else {
    velocity = 0;
  }
  // The clamp also runs at rest, so an offset left beyond a shrunken range is pulled back without
  // being reported as movement. max must not be negative, which std::clamp requires; step_scroll
  // floors it at 0 first.
  offset = std::clamp(offset, 0.0, max);
  return moved;
}

void touch_momentum(double& x, float& velocity, double max, float dt) {
  const double C = std::min(max, std::max(x, 0.0));
  if (x == C) {
    const float e = decay(dt);
    // This step may carry x past an edge. It is left there with its velocity, and the next step
    // finds x != C and takes the spring branch below.
    x += double((1 - e) * velocity / kDecay);
    velocity = e * velocity;
    return;
  }
  const double d = x - C, v = velocity;
  // Closed form of a critically damped spring, with d the signed distance past the edge. For x =
  // -10, velocity 0 and dt = 1/14, F is -140 and E about 0.368, so x becomes about -7.4 and
  // velocity about 51.5, heading back inside.
  const double F = kOmega * d + v, E = std::exp(-kOmega * double(dt));
  x = C + (d + F * dt) * E;
  velocity = float((v - kOmega * F * dt) * E);
  // The exponential only approaches the edge, so x is set exactly onto it once close and slow.
  // Without that, x == C might not hold and the spring would keep running.
  if (std::fabs(x - C) < 0.1 && std::fabs(velocity) < 1) {
    x = C;
    velocity = 0;
  }
}

}  // namespace scroll_motion

namespace scroll_offset {

bool glide_axis(double& offset, std::optional<float>& velocity, float duration, float bounce, double target, float dt) {
  if (!velocity) return false;
  // The spring works on the distance to the target, so only that difference is narrowed to float
  // while the offset itself stays double.
  const auto [d, v] = vorn_motion::spring::Spring{duration, bounce}.sample_motion(float(offset - target), *velocity, dt);
  // Both tests are needed: a bouncing glide crosses its target with a small distance but high
  // speed, and turns round with low speed but a large distance.
  if (std::fabs(d) < 0.1f && std::fabs(v) < 4.0f) {
    offset = target;
    velocity.reset();
    return false;
  }
  offset = target + d;
  velocity = v;
  return true;
}

}  // namespace scroll_offset

namespace {

constexpr uint8_t kVerticalOnly = 0, kHorizontalOnly = 1;
constexpr float kDefaultGlide = 0.32f;

float height(const types::Node& n) { return n.layout_result[3] - n.layout_result[1]; }
float width(const types::Node& n) { return n.layout_result[2] - n.layout_result[0]; }

bool sticks(const types::Node& n) { return n.cold->scroll.value_or(0) != 0; }

// The viewport is the key of a keep or of a pending reveal.
bool held_viewport(const Runtime& rt, const std::string& path) {
  return std::any_of(rt.flights.keeps.begin(), rt.flights.keeps.end(), [&](const sticky::Keep& k) { return k.viewport_path == path; }) ||
         std::any_of(rt.flights.reveals.begin(), rt.flights.reveals.end(), [&](const sticky::Reveal& r) { return r.viewport_path == path; });
}

}  // namespace

std::optional<double> Runtime::stack_extent(size_t index) const {
  const types::Node& c = tree.nodes[index];
  if (!c.cold.present() || !c.cold->growth) return std::nullopt;
  const auto stack = motion.stacks.find(c.id);
  if (stack == motion.stacks.end()) return std::nullopt;
  double sum = -0.0;
  size_t n = 0;
  // Rows without a growth track add neither height nor gap. With lead 4, tail 6, gap 8 and two
  // tracks at 20 and 30, the extent is 6 + (4 + 50 + 8) = 68. The n > 0 test keeps the unsigned n
  // - 1 from wrapping for an empty stack.
  for (const auto row : stack->second.rows)
    if (const auto track = motion.grow_tracks.find(row); track != motion.grow_tracks.end()) {
      sum += double(track->second.current);
      ++n;
    }
  const types::Stack& s = stack->second;
  return double(s.tail) + ((double(s.lead) + sum) + double(s.gap) * double(n > 0 ? n - 1 : 0));
}

// Takes the lowest child bottom measured from the viewport's top, preferring a stack's animated
// extent to its laid-out height. A 400-point viewport with a 900-point child at its top and 20 of
// padding gives 520. Content shorter than the viewport gives a negative result, so callers floor
// it at 0.
double Runtime::scroll_overflow(size_t index) const {
  const types::Node& v = tree.nodes[index];
  double extent = 0;
  bool first = true;
  for (auto c = scroll_bottom::next_scroll_child(*this, index, index); c; c = scroll_bottom::next_scroll_child(*this, index, *c)) {
    const types::Node& n = tree.nodes[*c];
    const double reach = double(n.layout_result[1] - v.layout_result[1]) + stack_extent(*c).value_or(height(n));
    if (first) extent = reach;
    else if (!std::isnan(reach)) extent = std::max(extent, reach);
    first = false;
  }
  // The viewport's own bottom padding is content too: a virtual list that is its own viewport
  // reserves the rows it has not mounted there.
  return extent + double(v.layout_result[11]) - double(height(v));
}

double Runtime::scroll_overflow_x(size_t index) const {
  const types::Node& v = tree.nodes[index];
  double extent = 0;
  bool first = true;
  for (auto c = scroll_bottom::next_scroll_child(*this, index, index); c; c = scroll_bottom::next_scroll_child(*this, index, *c)) {
    const double reach = double(tree.nodes[*c].layout_result[2] - v.layout_result[0]);
    if (first) extent = reach;
    else if (!std::isnan(reach)) extent = std::max(extent, reach);
    first = false;
  }
  return extent + double(v.layout_result[10]) - double(width(v));
}

// Returns 2 when the touch does not own this node's axis and the caller must step it, 1 while the
// touch motion still runs, and 0 when it is owned but needs no further stepping. Axis 0 is
// vertical and 1 horizontal; a touch axis of 2 means none.
uint8_t Runtime::step_touch_scroll(vorn_motion::props::NodeId id, uint8_t axis, double max, float dt) {
  if (scrolling.touch.axis == 2 || scrolling.touch.axis != axis || scrolling.touch.node != id) return 2;
  const auto found = scrolling.states.find(id);
  if (found == scrolling.states.end()) return 2;
  types::ScrollState& s = found->second;
  const double M = std::max(max, 0.0);
  (axis == 0 ? s.max_y : s.max_x) = M;
  if (scrolling.touch.finger_down) {
    s.moving = s.moved_since_report = true;
    return 0;
  }
  double& x = axis == 0 ? s.offset_y : s.offset_x;
  float& v = axis == 0 ? s.velocity_y : s.velocity_x;
  // Sampled before the step, so the frame in which the speed falls below the threshold still
  // counts as moving.
  s.moving = std::fabs(v) > 1;
  s.moved_since_report |= s.moving;
  s.input_moved = false;
  scroll_motion::touch_momentum(x, v, M, dt);
  if (std::fabs(v) > 1) return 1;
  // A slow offset inside the range ends the touch's ownership. One still past an edge, say at -5,
  // keeps it so that the spring can finish.
  if (x >= 0 && x <= M) {
    scrolling.touch.axis = 2;
    return 0;
  }
  return 1;
}

bool Runtime::step_scroll(float dt) {
  // Taken before the early return, so motion time is consumed even with an empty tree and cannot
  // be applied again by a later step.
  const float motion_time = std::exchange(turn.frame_motion, 0.0f);
  if (tree.nodes.empty()) return false;
  const float e = scroll_motion::decay(dt);
  bool any = false;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& n = tree.nodes[i];
    if (!n.cold.present() || !n.cold->scroll || subtree_exiting(i)) continue;
    const uint8_t axes = n.cold->scroll_x;
    const auto id = n.id;

    // 1. Across.
    if (axes != kVerticalOnly) {
      const double max = scroll_overflow_x(i);
      const uint8_t touch = step_touch_scroll(id, 1, max, dt);
      if (touch != 2) {
        // A touch owns the axis: its rubber band and edge spring reach past the range, so no clamp.
        any |= touch == 1;
      } else if (const auto st = scrolling.states.find(id); st != scrolling.states.end()) {
        types::ScrollState& s = st->second;
        s.max_x = std::max(max, 0.0);
        bool moved;
        if (s.glide_velocity_x) {
          const vorn_motion::spring::Spring sp = s.glide_spring.value_or(vorn_motion::spring::Spring{kDefaultGlide, 0});
          // The target is capped against this frame's range, so content that narrows during a
          // glide does not leave it aiming past the edge.
          const double target = std::isnan(s.max_x) ? s.glide_target_x : std::min(s.glide_target_x, s.max_x);
          moved = scroll_offset::glide_axis(s.offset_x, s.glide_velocity_x, sp.duration, sp.bounce, target, dt);
        } else {
          moved = scroll_motion::momentum(s.offset_x, s.velocity_x, s.max_x, e);
        }
        // glide_axis does not clamp, and a spring with bounce can overshoot, so the range is
        // enforced here.
        s.offset_x = std::clamp(s.offset_x, 0.0, s.max_x);
        any |= moved;
      }
    }
    // 2.-3. Down: touch first.
    const double max = axes == kHorizontalOnly ? 0.0 : scroll_overflow(i);
    if (const uint8_t touch = step_touch_scroll(id, 0, max, dt); touch != 2) {
      any |= touch == 1;
      // A touch that owns the vertical axis skips the rest of the loop body, so nothing pins,
      // glides or clamps the offset under it.
      continue;
    }
    // 4. Holds.
    const bool is_held = !flights.keeps.empty() || !flights.reveals.empty() ? held_viewport(*this, n.path) : false;
    const std::optional<size_t> stack_child = axes != kHorizontalOnly ? scroll_bottom::scroll_stack(*this, i) : std::nullopt;
    const types::Stack* stack = nullptr;
    if (stack_child)
      if (const auto st = motion.stacks.find(tree.nodes[*stack_child].id); st != motion.stacks.end()) stack = &st->second;
    const bool held_stack = is_held && stack && stack->growing;
    const auto st = scrolling.states.find(id);
    // 5. Stack look.
    bool growing = false;
    double end = std::nan("");
    if (stack) {
      growing = stack->growing || !stack->pending.empty();
      double X = std::nan("");
      for (auto c = scroll_bottom::next_scroll_child(*this, i, i); c; c = scroll_bottom::next_scroll_child(*this, i, *c)) {
        const double b = tree.nodes[*c].layout_result[3];
        if (std::isnan(b)) continue;
        X = std::isnan(X) ? b : std::max(X, b);
      }
      if (std::isnan(X)) X = tree.nodes[*stack_child].layout_result[3];
      // The offset at which the lowest laid-out child bottom meets the viewport's bottom: 900
      // against 600 gives 300. It ignores padding and track heights, both of which max includes,
      // so the two can differ.
      end = std::max(X - double(n.layout_result[3]), 0.0);
      if (st != scrolling.states.end()) {
        types::ScrollState& s = st->second;
        bool hold = is_held || clock.reduced_motion;
        if (!s.glide_velocity_y) s.easing_to_end = false;
        // Once set, this stays set until growth ends, so one user movement stops the automatic
        // ease for the whole growth. It has to read input_moved before step 6 clears it.
        s.user_holds_end = growing && (s.user_holds_end || s.input_moved || std::fabs(s.velocity_y) > 1);
        hold |= s.user_holds_end;
        if (s.easing_to_end) {
          // The ease only moves the offset up to a nearer end. When the end has reached the offset
          // again, or something holds the viewport, it is dropped and the offset stays where it
          // is.
          if (hold || end >= s.offset_y) {
            s.glide_velocity_y.reset();
            s.glide_target_y.reset();
            s.easing_to_end = false;
          } else {
            s.glide_target_y = end;
          }
        } else if (!hold && growing && !s.glide_velocity_y && !s.stuck && s.offset_y <= max && s.offset_y - end > 0.5) {
          s.glide_velocity_y = 0.0f;
          s.glide_target_y = end;
          s.glide_spring.reset();
          s.easing_to_end = true;
        }
      }
    }
    // 6. The vertical step.
    if (st == scrolling.states.end()) continue;
    types::ScrollState& s = st->second;
    s.moving = s.input_moved || std::fabs(s.velocity_y) > 1 || std::fabs(s.velocity_x) > 1;
    s.moved_since_report |= s.moving;
    s.input_moved = false;
    s.max_y = std::max(max, 0.0);
    const bool sticky_end = sticks(n);
    if (sticky_end && s.stuck) {
      // A pinned viewport follows the growing end only if it has not passed it. With end 300 and
      // max 340, an offset of 280 goes to 300, while 310 goes to 340.
      s.offset_y = growing && !std::isnan(end) && s.offset_y <= end + 0.000001 ? std::min(s.max_y, end) : s.max_y;
      s.velocity_y = 0;
      s.glide_velocity_y.reset();
      s.glide_target_y.reset();
    } else if (s.glide_velocity_y) {
      any |= scroll_bottom::glide(s, dt);
    } else {
      any |= scroll_motion::momentum(s.offset_y, s.velocity_y, s.max_y, e);
    }
    s.offset_y = std::clamp(s.offset_y, 0.0, s.max_y);
    // 7. Sticking.
    if (sticky_end) {
      // While the end falls short of the range, the usual half-point tolerance shrinks to 0.001.
      // With max 340 and end 300, an offset of 339.7 does not stick; once growth is over it does.
      const bool short_end = growing && end < s.max_y - 0.5;
      const bool at_bottom = s.offset_y >= s.max_y - (short_end ? 0.001 : 0.5);
      if (at_bottom && !held_stack && std::fabs(s.velocity_y) <= 1) s.stuck = true;
    }
    // 8. The end while the stack grows.
    s.growth_end = growing ? std::optional<double>(end) : std::nullopt;
    // 9. The slack moves only with motion time.
    if (sticky_end && axes != kHorizontalOnly && motion_time > 0) any |= scroll_bottom::step_slack(*this, i, s, motion_time);
  }
  return any;
}

}  // namespace vorn::runtime
