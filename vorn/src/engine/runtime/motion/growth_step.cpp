#include "vorn/src/engine/runtime/motion/growth_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

motion::GrowthSteps motion::growth_steps(float dt, float carry) {
  const float t = dt + carry;
  const float whole = std::floor(t / kGrowthStep);
  uint32_t n = 0;
  if (whole > 0) n = whole >= float(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max() : uint32_t(whole);
  // A negative step would leave a negative carry that swallows the next frames' growth.
  float left = t - float(n) * kGrowthStep;
  if (!(left > 0)) left = 0;
  return {std::min(n, kMaxGrowthSteps), left};
}

namespace {

using vorn_motion::props::NodeId;
constexpr float kGrowthRest = 1.0f / 128.0f;

// A row's extent that grew (positive) in one frame, to be handed to the scroll viewport around
// the stack so the content the user reads stays put.
struct GrowthLift {
  size_t container;
  NodeId row;
  float amount;
};

// What a following row's shrink carries its keep along by in one frame (see `keep_keys`).
struct GrowthRide {
  NodeId row;
  float amount;
};

// Advances every row of one stack by `substeps` fixed steps ending at motion time `now`; true
// while the stack still moves.
bool step_growth_stack(Runtime& rt, size_t container, types::Stack& stack, uint32_t substeps, double now,
                       std::vector<GrowthLift>& lifts, std::vector<GrowthRide>& rides) {
  const el::GrowthSpec& spec = *rt.tree.nodes[container].cold->growth;
  bool growing = !stack.pending.empty(), moving = growing;
  const size_t count = stack.rows.size();
  for (size_t i = 0; i < count; ++i) {
    const NodeId r = stack.rows[i];
    const auto found = rt.motion.grow_tracks.find(r);
    if (found == rt.motion.grow_tracks.end()) continue;
    growth::GrowTrack& track = found->second;
    const float before = track.current;
    if (const auto leave = stack.leaving.find(r); leave != stack.leaving.end() && leave->second <= now) {
      if (rt.clock.reduced_motion) track = growth::GrowTrack{};
      else track.retarget(0);
    }
    // Only the row before the last is held to the lower speed cap.
    const bool cap = count >= 2 && i == count - 2;
    for (uint32_t k = substeps; k >= 1; --k) {
      // Heights held while the stack settled land at the substep their settle time falls in.
      if (!stack.pending.empty() && stack.settle.first <= now - double(rt.motion.growth_carry) - k * double(growth::kStep)) {
        if (const auto held = stack.pending.find(r); held != stack.pending.end()) {
          const float height = held->second;
          stack.pending.erase(held);
          track.retarget(height);
        }
      }
      track.step(spec, cap);
    }
    if (track.settled_lift > 0) lifts.push_back({container, r, track.settled_lift});
    track.settled_lift = 0;
    if (track.follow) rides.push_back({r, (before - track.current) * track.follow_rate});
    const bool settled = track.at_rest();
    if (settled) track.follow = false;
    stack.grown += std::max(track.current - before, 0.0f);
    const bool row_moving = !settled || std::abs(track.current - before) > 1e-5f;
    const bool slid = stack.slides.step(r, track, substeps, spec.base_spring);
    growing = growing || track.current + kGrowthRest < track.target;
    moving = moving || row_moving || slid;
  }

  // Rows that left and have shrunk away are dropped with their tracks.
  std::erase_if(stack.rows, [&](NodeId r) {
    if (!stack.leaving.contains(r)) return false;
    const auto track = rt.motion.grow_tracks.find(r);
    const bool gone = track == rt.motion.grow_tracks.end() || (track->second.current <= 0.01f && track->second.target <= 0);
    if (gone && track != rt.motion.grow_tracks.end()) rt.motion.grow_tracks.erase(track);
    return gone;
  });
  absl::erase_if(stack.leaving, [&](const auto& e) {
    return std::find(stack.rows.begin(), stack.rows.end(), e.first) == stack.rows.end();
  });
  stack.slides.keep(stack.rows);
  stack.growing = growing;
  stack.moving = moving;
  return moving;
}

// The first vertical scroll viewport above the container, if any.
std::optional<size_t> growth_viewport_above(const std::vector<types::Node>& nodes, size_t container) {
  for (auto p = nodes[container].parent; p; p = nodes[*p].parent) {
    if (*p >= nodes.size()) vorn::fatal("step_growth: parent index out of range");
    const types::Node& n = nodes[*p];
    if (n.cold.present() && n.cold->scroll.has_value() && n.cold->scroll_x != 1) return *p;
  }
  return std::nullopt;
}

// Extent a row handed to its lift grew above what the user reads: the viewport scrolls on by
// that much, and keeps of rows at or below it are corrected so they stay where they are seen.
void apply_growth_lift(Runtime& rt, const GrowthLift& lift) {
  const auto a = growth_viewport_above(rt.tree.nodes, lift.container);
  if (!a) return;
  const types::Node& view = rt.tree.nodes[*a];
  const float zoom = *a < rt.paint.node_zooms.size() ? rt.paint.node_zooms[*a] : 1.0f;
  const float y = lift.amount * zoom;
  if (const auto st = rt.scrolling.states.find(view.id); st != rt.scrolling.states.end() && !st->second.stuck) {
    st->second.offset_y += lift.amount;
    if (!std::isnan(st->second.offset_y)) st->second.max_y = std::max(st->second.max_y, st->second.offset_y);
  }
  const auto ri = rt.tree.node_index.find(lift.row);
  if (ri == rt.tree.node_index.end()) return;
  for (sticky::Keep& keep : rt.flights.keeps) {
    if (keep.viewport_path != view.path) continue;
    const auto kept = std::find_if(rt.tree.nodes.begin(), rt.tree.nodes.end(), [&](const types::Node& n) { return n.path == keep.node_path; });
    if (kept != rt.tree.nodes.end() && size_t(kept - rt.tree.nodes.begin()) <= ri->second) keep.held_offset -= y;
  }
}

// A following row's change moves the keeps riding on it: each keep whose `inner` path is the
// row's key, by the amount times the zoom of the keep's viewport.
void apply_growth_ride(Runtime& rt, const GrowthRide& ride) {
  const auto key = rt.motion.keep_keys.find(ride.row);
  if (key == rt.motion.keep_keys.end()) return;
  for (sticky::Keep& keep : rt.flights.keeps) {
    if (keep.sticky_path != key->second) continue;
    const auto port =
        std::find_if(rt.tree.nodes.begin(), rt.tree.nodes.end(), [&](const types::Node& n) { return n.path == keep.viewport_path; });
    const size_t at = size_t(port - rt.tree.nodes.begin());
    const float zoom = port != rt.tree.nodes.end() && at < rt.paint.node_zooms.size() ? rt.paint.node_zooms[at] : 1.0f;
    keep.held_offset += ride.amount * zoom;
  }
}

}  // namespace

bool Runtime::step_growth(float dt) {
  if (motion.stacks.empty()) return false;
  const motion::GrowthSteps steps = motion::growth_steps(dt, motion.growth_carry);
  motion.growth_carry = steps.carry;
  std::vector<GrowthLift> lifts;
  std::vector<GrowthRide> rides;
  bool any = false;
  for (auto& [id, stack] : motion.stacks) {
    if (tree.node_index.empty()) break;
    const auto at = tree.node_index.find(id);
    if (at == tree.node_index.end()) continue;
    if (at->second >= tree.nodes.size()) vorn::fatal("step_growth: node index out of range");
    const types::Node& container = tree.nodes[at->second];
    if (!container.cold.present() || !container.cold->growth) continue;
    any = step_growth_stack(*this, at->second, stack, steps.run, clock.motion, lifts, rides) || any;
  }
  for (const GrowthLift& lift : lifts) apply_growth_lift(*this, lift);
  if (!motion.keep_keys.empty()) {
    for (const GrowthRide& ride : rides) apply_growth_ride(*this, ride);
  }
  return any;
}

}  // namespace vorn::runtime
