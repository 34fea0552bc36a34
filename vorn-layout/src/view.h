#pragma once
// LayoutStoreView: the tree the layout engine lays out, over a layout store, for one run. It
// answers children and styles from the slots, keeps results and caches in them, and dispatches
// each slot to the engine's flexbox, block, grid, leaf or hidden layout.
#include <optional>

#include <absl/container/flat_hash_map.h>
#include <absl/container/node_hash_map.h>

#include "sys/layout_engine/compute.h"
#include "sys/layout_engine/flex_run_record.h"
#include "sys/layout_engine/limits.h"
#include "sys/layout_engine/tree.h"
#include "vorn-layout/src/store.h"

namespace vorn_layout::view {

using layout_engine::AvailableSpace;
using layout_engine::LayoutInput;
using layout_engine::LayoutOutput;
using layout_engine::MeasureFunction;
using layout_engine::NodeId;
using layout_engine::Size;

class LayoutStoreView final : public layout_engine::LayoutTree {
 public:
  // The measure callback receives the node index of a measured leaf, or no node; its answers
  // are kept within the engine's range.
  LayoutStoreView(store::LayoutStore& store, const MeasureFunction& measure) : store_(store), measure_(measure) {}

  uint32_t child_count(NodeId node) const override { return store_.slot(node).child_count(); }
  NodeId child(NodeId node, uint32_t index) const override;
  const layout_engine::Style& style(NodeId node, layout_engine::Style& scratch) const override {
    return store_.slot(node).style.read(scratch);
  }
  bool same_style(NodeId a, NodeId b) const override {
    const style::CompactStyle& sa = store_.slot(a).style;
    const style::CompactStyle& sb = store_.slot(b).style;
    return !sa.cold && !sb.cold && sa.hot_equal(sb);
  }
  void set_unrounded_layout(NodeId node, const layout_engine::Layout& layout) override;
  LayoutOutput compute_child_layout(NodeId node, const LayoutInput& input) override;
  std::optional<LayoutOutput> cache_get(NodeId node, const LayoutInput& input) override;
  void cache_store(NodeId node, const LayoutInput& input, const LayoutOutput& output) override;
  void cache_clear(NodeId node) override { store_.slot(node).cache.clear(); }
  layout_engine::flex::RunRecord* run_record(NodeId node, bool create) override;
  bool width_ignores_given_height(NodeId node) const override;
  // A childless slot other than a grid is laid out as a leaf, whose final layout is its box.
  bool final_layout_needed(NodeId node) const override;
  void note_layout_width(NodeId node, const layout_engine::FirstLayoutWidth& width) override {
    first_widths_.try_emplace(node, width);
  }
  std::optional<layout_engine::FirstLayoutWidth> first_layout_width(NodeId node) const override {
    auto it = first_widths_.find(node);
    if (it == first_widths_.end()) return std::nullopt;
    return it->second;
  }
  // A grid notes the widths of its items that have children of their own: a subtree of two
  // levels or fewer holds no such item.
  bool may_note_layout_widths(NodeId node) const override { return store_.slot(node).height > 2; }
  // Requests the engine asked of this view so far (what a pass saves, for tests).
  uint64_t requests() const { return requests_; }

 private:
  // What `compute_child_layout` answers, before the asking container notes it.
  LayoutOutput answer(NodeId node, const LayoutInput& input);
  // The slot's cached answer to `request`, or its layout, stored before it is returned.
  LayoutOutput cached_layout(NodeId node, store::RetainedSlot& slot, const LayoutInput& request);
  // Whether a wide flex container notes what it asks its children in this final layout.
  bool notes_questions(NodeId node, const store::RetainedSlot& slot, const LayoutInput& input) const;
  // A flex container's layout, noting its questions where it should (see child_questions.h).
  LayoutOutput noted_flexbox_layout(NodeId node, const store::RetainedSlot& slot, const LayoutInput& input);
  // Whether the final layout the container noted for `request` stands (into `out`): every child
  // cleared since answers its questions as before. Such children are laid out again on the way.
  bool answers_stand(NodeId node, const store::RetainedSlot& slot, const LayoutInput& request, LayoutOutput& out);
  LayoutOutput dispatch(NodeId node, const store::RetainedSlot& slot, const LayoutInput& input);
  // For a size request at a given height that a leaf answers with that height whatever it
  // measures (its measure's width ignores the height): the height it answers.
  std::optional<double> given_height_apart(NodeId node, const store::RetainedSlot& slot, const LayoutInput& in) const;

  // Whether the slot is a hot leaf whose measured width ignores the height it is given or
  // offered and whose height limits are auto.
  bool leaf_width_ignores_height(NodeId node, const store::RetainedSlot& slot) const;

  store::LayoutStore& store_;
  layout_engine::LimitedMeasure measure_;
  // What the run's flex rows found, kept for their later runs and final layouts (one layout
  // run: the view lives for one). Nodes, so that a row's record stays where it is while its
  // items' runs add their own.
  absl::node_hash_map<NodeId, layout_engine::flex::RunRecord> run_records_;
  // The width each grid item was first laid out at in the run.
  absl::flat_hash_map<NodeId, layout_engine::FirstLayoutWidth> first_widths_;
  uint64_t requests_ = 0;
  // The container whose final layout is noting the questions it asks, while its own steps run.
  questions::ChildQuestions* noting_ = nullptr;
  // A leaf's full style. Leaves side by side mostly share one hot style, so it is expanded again
  // only when the next leaf's differs from the one last expanded.
  const layout_engine::Style& leaf_style(const style::CompactStyle& style);
  // What a hot leaf's layout resolves from its style and parent size, found again only when
  // the style expanded or the parent size differs from the last leaf's.
  const layout_engine::LeafResolved& leaf_resolved(const layout_engine::Style& style,
                                                   layout_engine::Size<std::optional<double>> parent);

  // Where a leaf's style is expanded: a leaf's layout asks nothing of the tree, so one serves all.
  layout_engine::Style leaf_style_;
  style::CompactStyle leaf_source_;  // the hot style `leaf_style_` holds, once it holds one
  bool leaf_style_valid_ = false;
  layout_engine::LeafResolved leaf_resolved_;
  layout_engine::Size<std::optional<double>> leaf_resolved_parent_;
  bool leaf_resolved_valid_ = false;  // for `leaf_style_` at `leaf_resolved_parent_`
};

// The deepest tree a layout run takes, in levels of boxes.
inline constexpr uint32_t kMaxLayoutDepth = 8192;
inline constexpr const char* kTooDeepMessage = "the layout tree is nested deeper than 8192 boxes";

// Lays the store out from `root` in the given space; results land in the slots. A tree deeper
// than kMaxLayoutDepth is refused (false) and its slots are left as they were.
[[nodiscard]] bool compute_root(store::LayoutStore& store, store::SlotId root, Size<AvailableSpace> available,
                                const MeasureFunction& measure);

// The request a slot answers exactly as it answers `input`, keyed so that every request asking
// that question meets the same cache entry: a size request's axis where the slot lays out both
// alike, and the height offered to a single-line row, which its items never see.
LayoutInput same_question(const store::RetainedSlot& slot, const LayoutInput& input);

// Whether a slot's size may depend on its parent's height, so that cached sizes must match it.
bool depends_on_parent_height(const style::CompactStyle& style);

}  // namespace vorn_layout::view
