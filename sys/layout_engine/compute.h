#pragma once
// The engine's entry points. A host calls `compute_root_layout` once per run; inside its
// `compute_child_layout` it calls `compute_cached_layout` with a dispatch to one of the
// algorithms, and `place_out_of_flow` on freshly performed results.
#include <optional>

#include "sys/layout_engine/request.h"
#include "sys/layout_engine/resolve.h"
#include "sys/layout_engine/tree.h"

namespace layout_engine {

// Lays the root out in the given space: an automatic width fills a definite available width
// (as a block-level box would), an automatic height follows the content. Every out-of-flow
// candidate still unplaced afterwards is placed into the root.
void compute_root_layout(LayoutTree& tree, NodeId root, Size<AvailableSpace> available);

// Cache lookup first; on a miss `compute()` runs and its result is stored.
template <class Compute>
LayoutOutput compute_cached_layout(LayoutTree& tree, NodeId node, const LayoutInput& input, Compute&& compute) {
  if (std::optional<LayoutOutput> hit = tree.cache_get(node, input)) return std::move(*hit);
  LayoutOutput out = compute();
  tree.cache_store(node, input, out);
  return out;
}

LayoutOutput compute_flexbox_layout(LayoutTree& tree, NodeId node, const LayoutInput& input);
// Block layout of stacked children. `inherits_context` tells whether the node joins its
// parent's block formatting context.
LayoutOutput compute_block_layout(LayoutTree& tree, NodeId node, const LayoutInput& input, bool inherits_context);
LayoutOutput compute_grid_layout(LayoutTree& tree, NodeId node, const LayoutInput& input);
LayoutOutput compute_leaf_layout(const LayoutInput& input, const Style& style, const MeasureFunction& measure,
                                 std::optional<uint32_t> measure_node);
// What a leaf's layout resolves from its style and its parent's size alone. Leaves side by side
// mostly share one style and one parent, and each is asked several times a run, so a host may
// resolve this once for all of them (`resolve_leaf(style, input.parent)`).
struct LeafResolved {
  Edges pb;  // padding plus border
  StyleSizes sizes;
  Size<double> margins;  // the margins of each axis together, auto ones as zero
  // No size, minimum or maximum resolves, and no ratio or keyword sizes: the leaf's own size is
  // the request's, floored by its padding and border.
  bool plain = false;
};
LeafResolved resolve_leaf(const Style& style, Size<std::optional<double>> parent);
LayoutOutput compute_leaf_layout(const LayoutInput& input, const Style& style, const LeafResolved& resolved,
                                 const MeasureFunction& measure, std::optional<uint32_t> measure_node);
// A hidden node and all its descendants: caches cleared, zero layouts, zero size.
LayoutOutput compute_hidden_layout(LayoutTree& tree, NodeId node);

// Places the absolutely positioned candidates of `output` inside `node` when `place_here` is set
// (the node is their containing block); others stay in the list for an ancestor. Fixed
// candidates are placed only when `is_root` is set. The content extent grows to cover what was
// placed here.
void place_out_of_flow(LayoutTree& tree, NodeId node, LayoutOutput& output, bool place_here, bool is_root);
// Places one absolutely positioned candidate inside `box` (a grid area, say) of the node whose
// result is `output`; the content extent grows to cover it and the fixed descendants it holds
// join the output's candidates. `whole` is the padding box around such an area, which a box
// that overflows the space between its insets keeps toward.
void place_out_of_flow_in(LayoutTree& tree, const OutOfFlowCandidate& candidate, const ContainingBox& box,
                          const ContainingBox& whole, LayoutOutput& output);

}  // namespace layout_engine
