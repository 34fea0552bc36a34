#pragma once
// Unseen entries: which nodes of a new commit were out of sight before it and stay out of sight
// after it, so that apply spends no enter or change animation on them. "Out of sight after"
// means the node's box, swept over every scroll offset between where its viewports are and where
// they settle, stays more than 32 points away from every clip around it; "before" means nothing
// of its subtree drew in the last paint.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/engine/runtime/clean_node.h"
#include "vorn/src/engine/runtime/node_states.h"

namespace vorn::runtime::types { class Node; }
namespace vorn::runtime::flatten { class StayedRuns; }

namespace vorn::runtime::unseen_presence {

// How far outside a clip a box still counts as reachable.
inline constexpr float kReachSlack = 32;

struct UnseenInputs {
  std::span<const types::Node> old_nodes;  // the applied list
  std::span<const types::Node> new_nodes;  // the commit being applied
  // The last paint: whether it belongs to `old_nodes`, which nodes drew, and where (x, y, w, h).
  bool boxes_current = false;
  std::span<const uint8_t> drew;
  std::span<const std::array<float, 4>> drawn_boxes;
  const FxHashMap<vorn_motion::props::NodeId, size_t>* node_index = nullptr;  // id to new index
  std::span<const memo_reuse::CleanSpan> clean;
  const FxHashMap<vorn_motion::props::NodeId, types::ScrollState>* scroll_states = nullptr;
  std::array<float, 2> viewport{};
  // The runs the commit carried where they stood (stayed_runs.h), when their entries of
  // `old_nodes` after each run's first may be unwritten: `seen_before` then reads the parents and
  // ids of those entries from the nodes of `new_nodes` at the same indexes, which share them.
  const flatten::StayedRuns* stayed = nullptr;
};

// What the last paint saw of the old nodes: per old node, whether something of its subtree drew
// (empty when the last paint is not current), and whether an undrawn node may have changed (it
// is in the new list outside every clean span), so that the reach pass has something to judge.
struct SeenBefore {
  std::vector<bool> drew;
  bool needed = false;
};
SeenBefore seen_before(const UnseenInputs& in);
// The reach pass over what `seen_before` found, which reads every old node: one flag per new node
// (true: unseen before and after), or an empty list when nothing is needed.
std::vector<bool> unseen_after(const UnseenInputs& in, const SeenBefore& before);

// Both: one flag per new node, or an empty list when every old node drew, the last paint is not
// current, or no undrawn node can have changed.
std::vector<bool> unseen_before_and_after(const UnseenInputs& in);

// `drew` with every ancestor of a drawing node drawing as well.
std::vector<bool> drew_in_subtree(std::span<const types::Node> nodes, std::span<const uint8_t> drew);

// The settled scroll offset on one axis: `raw` held inside [0, bound], or the bound itself for
// a viewport stuck to its end. A negative bound counts as 0 and a NaN offset or bound as 0, so
// the range is never inverted.
float settled_offset(float raw, float bound, bool stuck);

}  // namespace vorn::runtime::unseen_presence
