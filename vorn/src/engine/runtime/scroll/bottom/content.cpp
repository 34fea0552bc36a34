/*
 * Finds the child that marks the end of a scroll viewport's content and steps the vertical glide.
 * The child searches walk the node list forward from the viewport and keep nothing between calls,
 * so a result is an index into the list as it stands. The glide works on the scroll state alone
 * and reads `max_y` as its bottom, so that must be current before the call.
 */
#include "vorn/src/engine/runtime/scroll/bottom/content.h"

#include <cmath>
#include <compare>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::scroll_bottom {

namespace {

constexpr float kDefaultGlide = 0.32f;

bool present(const Runtime& rt, size_t i) {
  const auto phase = rt.motion.scene.phase(rt.tree.nodes[i].id);
  // A node without a phase passes the first test, so the scene lookup decides for it.
  return !(phase && phase->first == vorn_motion::scene::Phase::Exiting) && rt.motion.scene.contains(rt.tree.nodes[i].id);
}

bool is_stack(const types::Node& n) { return n.cold.present() && static_cast<bool>(n.cold->growth); }

}  // namespace

std::optional<size_t> next_scroll_child(const Runtime& rt, size_t viewport, size_t after) {
  for (size_t i = after + 1; i < rt.tree.nodes.size(); ++i) {
    const std::optional<size_t> parent = rt.tree.nodes[i].parent;
    // Relies on a subtree being contiguous after its root: with the viewport at 4, parents 4, 5,
    // 4, 2 end the walk at the 2.
    if (!parent || *parent < viewport) return std::nullopt;
    if (*parent == viewport && present(rt, i)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> scroll_stack(const Runtime& rt, size_t viewport) {
  // The same walk as `next_scroll_child`, asking the scene only about stacks: most viewports
  // have none, and this runs for every viewport in every frame.
  for (size_t i = viewport + 1; i < rt.tree.nodes.size(); ++i) {
    const std::optional<size_t> parent = rt.tree.nodes[i].parent;
    if (!parent || *parent < viewport) return std::nullopt;
    if (*parent == viewport && is_stack(rt.tree.nodes[i]) && present(rt, i)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> scroll_content(const Runtime& rt, size_t viewport) {
  if (const auto stack = scroll_stack(rt, viewport)) return stack;
  std::optional<size_t> best;
  double best_reach = 0;
  const float top = rt.tree.nodes[viewport].layout_result[1];
  for (auto c = next_scroll_child(rt, viewport, viewport); c; c = next_scroll_child(rt, viewport, *c)) {
    const types::Node& n = rt.tree.nodes[*c];
    // With the viewport's top at 10, a child from 40 to 90 without a stack extent reaches 30 + 50
    // = 80.
    const double reach = double(n.layout_result[1] - top) + rt.stack_extent(*c).value_or(n.layout_result[3] - n.layout_result[1]);
    // The total order of doubles: a later child wins a tie.
    if (!best || std::strong_order(reach, best_reach) >= 0) {
      best = c;
      best_reach = reach;
    }
  }
  return best;
}

bool glide(types::ScrollState& s, float dt) {
  const double K = s.max_y;
  // A target of 800 with `max_y` 500 gives 500; a NaN `max_y` leaves the target unclamped.
  const double goal = s.glide_target_y ? (std::isnan(K) ? *s.glide_target_y : std::min(*s.glide_target_y, K)) : K;
  if (s.offset_y >= K && goal >= K) {
    s.offset_y = K;
    s.glide_velocity_y.reset();
    s.glide_target_y.reset();
    return false;
  }
  // No velocity means no glide is running: the offset stays and a leftover target is dropped.
  if (!s.glide_velocity_y) {
    s.glide_target_y.reset();
    return false;
  }
  const vorn_motion::spring::Spring spring = s.glide_spring.value_or(vorn_motion::spring::Spring{kDefaultGlide, 0});
  const auto [d, v] = spring.sample_motion(float(s.offset_y - goal), *s.glide_velocity_y, dt);
  // Distance alone would stop a spring that is crossing its goal at speed.
  if (std::fabs(d) < 0.1f && std::fabs(v) < 4.0f) {
    s.offset_y = goal;
    s.glide_velocity_y.reset();
    s.glide_target_y.reset();
    return false;
  }
  s.offset_y = goal + d;
  s.glide_velocity_y = v;
  return true;
}

}  // namespace vorn::runtime::scroll_bottom
