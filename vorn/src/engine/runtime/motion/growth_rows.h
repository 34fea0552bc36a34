#pragma once
// Growth-row placement: once a frame, before anything is painted, the growth stacks and their
// rows' growth tracks become per-node paint values. Rows are drawn one below the other at their
// tracks' current heights instead of at their laid-out places, so the rows under a growing row
// follow it smoothly; a row whose content rides up (its track's lift) takes its children with
// it, except the one labelled node that must stay where it is.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/virtual_list.h"
#include "vorn/src/engine/runtime/node_states.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::growth_rows {

using vorn_motion::props::NodeId;

// What placement leaves for the paint pass: per node (by node index) the points added to its
// laid-out y (0), the height to draw a row or a stack with (-1: none), and how much of a
// still-changing row's content shows beyond that height (-1: none); and the rows lifted this
// frame, (row node index, lift) in placement order. The caller owns the lists, which keep their
// capacity.
struct Outputs {
  std::vector<float>& growth_shift;
  std::vector<float>& growth_height;
  std::vector<float>& growth_reveal;
  std::vector<std::pair<uint64_t, float>>& lifted_rows;
};

// The runtime state placement reads.
struct Inputs {
  std::span<const types::Node> nodes;
  const FxHashMap<NodeId, types::Stack>& stacks;
  const FxHashMap<NodeId, growth::GrowTrack>& tracks;
  const FxHashMap<NodeId, size_t>& node_index;
  const FxHashMap<std::string, NodeId>& node_ids;  // by key path
  const FxHashMap<std::string, el::virtual_list::VirtualList>& virtual_lists;  // by the list's key path
  float pixel_scale = 1;
};

// Fills `out` from scratch and drops the labels of rows that are not lifted this frame.
// `labels` maps a row to the key path of the node inside it that stays put while it is lifted.
void place(const Inputs& in, const Outputs& out, FxHashMap<NodeId, std::string>& labels);

}  // namespace vorn::runtime::growth_rows
