// Moving runs of applied nodes into a new list without touching what they hold.
#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/virtual/remount.h"

namespace vorn::runtime::commit::remount {

// Relies on a parent standing before its subtree, with the whole subtree in one run: the first
// node whose parent lies before i, or that has none, ends it. With parents none, 0, 1, 1, 0 and i
// = 1, the result is 4.
size_t subtree_end(std::span<const types::Node> nodes, size_t i) {
  size_t end = i + 1;
  while (end < nodes.size() && nodes[end].parent && *nodes[end].parent >= i) ++end;
  return end;
}

// The slice lands at the end of fresh in unchanged order, and index_map records where each node
// went. A parent outside the slice must have been moved by an earlier call.
void move_slice(std::span<types::Node> previous, size_t first, size_t end, std::vector<types::Node>& fresh,
                std::vector<uint32_t>& index_map, vorn_layout::store::LayoutStore& store,
                std::vector<memo_reuse::MovedSpan>& moved, uint8_t quiet) {
  if (first >= end) return;
  if (end > previous.size() || end > index_map.size()) vorn::fatal("move_slice: slice outside the node list");
  const size_t base = fresh.size();
  for (size_t k = 0; k < end - first; ++k) {
    const size_t o = first + k;
    index_map[o] = static_cast<uint32_t>(base + k);

    types::Node& old = previous[o];
    const uint32_t s = old.slot;
    if (s >= store.node_of_slot.size()) vorn::fatal("move_slice: slot outside the layout store");
    store.claim_slot(s, static_cast<uint32_t>(base + k));
    vorn_layout::store::RetainedSlot& slot = store.slot(s);
    const uint32_t count = slot.child_count();
    const size_t start = store.children.size();
    // child_start still points into prev_children here, so the copy has to come before it is
    // rewritten for children.
    if (count != 0) {
      if (size_t{slot.child_start} + count > store.prev_children.size())
        vorn::fatal("move_slice: child list outside the previous child array");
      const auto from = store.prev_children.begin() + slot.child_start;
      store.children.insert(store.children.end(), from, from + count);
    }
    slot.child_start = static_cast<uint32_t>(start);

    types::Node node = std::move(old);
    old = types::Node::vacated_from(node);
    node.text_layout.reset();
    node.elided_range.reset();
    node.clear_run_layout();
    node.layout_flags = {};
    // Only the first node of the slice can carry the quiet value; its descendants get 0.
    node.quiet_mount = (k == 0 && quiet != kQuietNone) ? quiet : 0;
    if (node.parent) {
      if (*node.parent >= index_map.size() || index_map[*node.parent] == kNotMoved)
        vorn::fatal("move_slice: a node moved before its parent");
      // With first = 10 and base = 4, a node whose parent was 10 now has parent 4.
      node.parent = index_map[*node.parent];
    }
    node.layout_result = {};
    fresh.push_back(std::move(node));
  }
  moved.push_back(memo_reuse::MovedSpan{static_cast<uint32_t>(base), static_cast<uint32_t>(first),
                                        static_cast<uint32_t>(end - first), true, true});
}

}  // namespace vorn::runtime::commit::remount
