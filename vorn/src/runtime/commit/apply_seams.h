#pragma once
// Continuity services apply calls that are built later: content slides of growth-stack rows,
// row reorder animations, element launches and text flights. Each is called by its final name;
// until its own work lands it keeps its records and answers "nothing moves": no reorder jumps,
// a slide is the shift itself and lands at once, launches lead nowhere.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn-motion/src/scene/layout_anim.h"
#include "vorn-motion/src/value.h"

namespace vorn::growth { class GrowTrack; }

namespace vorn::runtime::content_slide {

using vorn_motion::props::NodeId;

// The content slides of one growth stack's rows.
class ContentSlides {
 public:
  // Starts or retargets `node`'s slide inside `row` by `amount` and returns how far the node is
  // displaced now. Interim: the whole amount, at once.
  float follow(NodeId node, NodeId row, const growth::GrowTrack& track, float amount);
  // Ends `node`'s slide at once.
  void land(NodeId node);
  bool empty() const { return true; }
};

}  // namespace vorn::runtime::content_slide

namespace vorn::runtime::row_reorder {

using vorn_motion::props::NodeId;

// Row moves measured for the reorder animation of one growth stack.
class Reorder {
 public:
  // Interim: measures nothing, so no row jumps.
  void measure(bool animate, std::span<const NodeId> old_rows, std::span<const NodeId> new_rows, float gap,
               const FxHashMap<NodeId, growth::GrowTrack>& tracks);
  // The vertical jump of a row; 0 while nothing is measured.
  float jump(NodeId row) const;
};

}  // namespace vorn::runtime::row_reorder

namespace vorn::runtime::flights {

using vorn_motion::props::NodeId;

// One element launch: the node and where it starts from.
struct Launch {
  NodeId id;
  vorn_motion::value::Rect from;
};

// A request to launch the element a selector names from a window point, served by the next apply.
struct LaunchRequest {
  std::string selector;
  vorn_motion::value::Vec2 point;
};

// A launch in progress. It starts with the node and the paint translation of the ancestor its
// start point was mapped through; the carried fields start at zero.
struct Launched {
  NodeId node;
  vorn_motion::value::Vec2 start;
  double fixed_at = 0;
  uint64_t fix_generation = 0;
  vorn_motion::value::Vec2 landing_velocity, carry, carry_window;
  std::optional<vorn_motion::value::Vec2> landing;
};

// Element launches queued or flying.
class Launches {
 public:
  std::vector<Launch> queued;
  std::vector<Launch> flying;
  // --- filled by apply's matching and launching ---
  std::vector<LaunchRequest> requests;  // queued since the last apply; the next apply takes them all
  std::vector<Launched> launched;       // at most one per node
  std::vector<NodeId> unclipped;        // matched nodes the transaction asked to fly unclipped

  // Keeps only the launches of `ids`.
  void keep(std::span<const NodeId> ids);
  // How far the launch of `id` still leads its node, and how fast: zeros while launches do not fly.
  vorn_motion::value::Rect lead(NodeId id) const;
  // Restarts the launch of `id` toward a new rectangle and gives the offset and velocity it had,
  // for the restarted travel. Interim: nothing carried, zeros.
  vorn_motion::scene::DrawnOffset restart(NodeId id, const vorn_motion::value::Rect& to);
};

}  // namespace vorn::runtime::flights
