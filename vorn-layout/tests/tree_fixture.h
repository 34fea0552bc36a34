/*
 * Tests describe a tree as nested TNode values, flatten it into a store, and lay it out with a
 * measure function that returns preset sizes. The preorder index ties the steps together: it
 * addresses the slots and change flags in Flat, is handed to the store with each node, and comes
 * back to the measure function to pick a size.
 */
#pragma once
// A small element tree flattened into a layout store the way the framework does it: children
// before parents, each parent forced when a child changed.
#include <cstdint>
#include <vector>

#include "base/src/fatal.h"
#include "vorn-layout/src/store.h"
#include "vorn-layout/src/view.h"

namespace vorn_layout::testing {

struct TNode {
  uint64_t key = 0;
  style::CompactStyle style;
  bool measured = false;
  const void* content = nullptr;  // measure identity of a measured leaf
  std::vector<TNode> kids;
};

struct Flat {
  store::SlotId root = 0;
  std::vector<store::SlotId> slot;  // by preorder node index
  std::vector<bool> changed;        // sync result, by preorder node index
};

inline store::SlotId flatten_node(store::LayoutStore& st, const TNode& n, Flat& flat, bool& changed_out) {
  // The index is claimed on entry but the node is synced on exit. For a root with leaves a and b
  // the indices are 0, 1 and 2, while the sync order is a, b, root.
  uint32_t index = static_cast<uint32_t>(flat.slot.size());
  flat.slot.push_back(0);
  flat.changed.push_back(false);
  // Taken before the recursion, so this relies on nested calls leaving the stack at the height
  // they found. The children's ids are pushed only once all of them are flattened, which keeps
  // them adjacent and in order from start.
  size_t start = st.stack.size();
  std::vector<store::SlotId> kids;
  bool any_child_changed = false;
  for (const TNode& c : n.kids) {
    bool ch = false;
    kids.push_back(flatten_node(st, c, flat, ch));
    any_child_changed |= ch;
  }
  for (store::SlotId k : kids) st.push_child(k);
  auto r = st.sync_node(n.key, index, n.style, n.measured, n.content, false, start, any_child_changed);
  // Written by index, not at the back, because the descendants have appended their own entries
  // since.
  flat.slot[index] = r.slot;
  flat.changed[index] = r.changed;
  changed_out = r.changed;
  return r.slot;
}

inline size_t count_nodes(const TNode& n) {
  size_t count = 1;
  for (const TNode& c : n.kids) count += count_nodes(c);
  return count;
}

inline Flat flatten(store::LayoutStore& st, const TNode& root) {
  Flat flat;
  size_t nodes = count_nodes(root);
  flat.slot.reserve(nodes);
  flat.changed.reserve(nodes);
  st.begin_flatten(nodes);
  bool changed = false;
  flat.root = flatten_node(st, root, flat, changed);
  st.finish_flatten();
  return flat;
}

// Measures leaves as fixed content sizes by node index and counts the calls.
class CountingMeasure final : public layout_engine::MeasureFunction {
 public:
  std::vector<layout_engine::Size<float>> sizes;
  mutable std::vector<int> calls_by_node;
  mutable int calls = 0;
  mutable int calls_without_node = 0;

  layout_engine::Size<float> measure(std::optional<uint32_t> node, layout_engine::Size<std::optional<float>>,
                                     layout_engine::Size<layout_engine::AvailableSpace>) const override {
    ++calls;
    // A call without a node is counted in both totals, so equal totals mean that no call named a
    // node.
    if (!node) {
      ++calls_without_node;
      return {0.0f, 0.0f};
    }
    // Grows on demand and keeps earlier counts: a first call for node 7 makes eight entries, with
    // 0 to 6 at zero.
    if (calls_by_node.size() <= *node) calls_by_node.resize(*node + 1);
    ++calls_by_node[*node];
    return *node < sizes.size() ? sizes[*node] : layout_engine::Size<float>{0.0f, 0.0f};
  }
};

inline void lay_out(store::LayoutStore& st, store::SlotId root, float w, float h,
                    const layout_engine::MeasureFunction& m) {
  using layout_engine::AvailableSpace;
  // A refused tree ends the run here; a test that expects the refusal calls compute_root itself.
  if (!view::compute_root(st, root, {AvailableSpace::definite(w), AvailableSpace::definite(h)}, m))
    vorn::fatal(view::kTooDeepMessage);
}

inline layout_engine::Style flex_style() {
  layout_engine::Style s;
  s.display = layout_engine::Display::Flex;
  return s;
}

}  // namespace vorn_layout::testing
